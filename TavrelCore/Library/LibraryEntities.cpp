/*
 * Supplies the behaviour of the library's records: study counts, card content checks, tag edits,
 * deck construction and hashing. The three card predicates on review state feed the deck counts,
 * and a folder builds its totals from the decks it holds. A deck has two forms: one counts from
 * its cards, the other carries precomputed counts, which win in every count method. Validation
 * throws on the first broken rule, and the isValid methods turn that throw into false.
 */
#include "Library/LibraryEntities.h"

#include "CardContent/ClozeSyntax.h"
#include "Foundation/DomainValidationError.h"
#include "Foundation/FieldCoding.h"
#include "Foundation/JsonRead.h"
#include "Foundation/QtJson.h"

#include <QHashFunctions>

#include <algorithm>

namespace tavrel {

using VCase = DomainValidationError::Case;

TAVREL_CODED_RECORD_JSON(AnswerOption, "")

std::int64_t DeckStats::newCount() const
{
    // What is neither mastered nor learning is new: 10 cards with 3 mastered and 4 learning leave
    // 3. Precomputed counts need not add up, so 5 cards with 4 mastered and 3 learning would give
    // -2, which is shown as 0.
    const std::int64_t count = cardCount - masteredCount - learningCount;
    return count > 0 ? count : 0;
}

bool isDueCard(const ReviewState &state, const QDateTime &asOf)
{
    // The library's one rule for due, in every count it shows (a deck's counts line, its focus tiles,
    // the library tiles, Home): a card never reviewed is new, not due, whatever its due date says.
    if (!state.lastReviewedAt)
        return false;
    // A reviewed card without a due date counts as due, and so does one due exactly at asOf.
    return !state.dueDate || *state.dueDate <= asOf;
}

// Together with isLearningCard this splits the reviewed cards in two with no overlap: an interval
// equal to the threshold is already mastered. A card never reviewed is in neither group, whatever
// its interval.
bool isMasteredCard(const ReviewState &state)
{
    return state.lastReviewedAt && state.intervalDays >= ReviewState::masteredIntervalThreshold;
}

bool isLearningCard(const ReviewState &state)
{
    return state.lastReviewedAt && state.intervalDays < ReviewState::masteredIntervalThreshold;
}

// Flashcard

Flashcard Flashcard::make(const QUuid &id, const QUuid &deckId, std::optional<QUuid> noteID,
                          std::int64_t templateOrdinal, CardDirection direction, QList<CardTag> tags,
                          std::optional<QUuid> memoryUnitID, CardType type, CardContentDocument document,
                          QList<AnswerOption> options, ReviewState reviewState,
                          std::optional<SchedulerState> schedulerState)
{
    Flashcard card;
    card.id = id;
    // A card given no note becomes its own note, so noteID always holds a value; memoryUnitID
    // falls back to the card's id in the same way.
    card.noteID = noteID.value_or(id);
    card.templateOrdinal = templateOrdinal;
    card.direction = direction;
    card.tags = std::move(tags);
    card.memoryUnitID = memoryUnitID.value_or(id);
    card.deckId = deckId;
    card.type = type;
    card.document = std::move(document);
    card.options = std::move(options);
    card.reviewState = std::move(reviewState);
    card.schedulerState = std::move(schedulerState);
    return card;
}

void Flashcard::addTag(const CardTag &tag)
{
    // An invalid tag is dropped silently, so a caller gets no sign that nothing was added.
    if (!tag.isValid())
        return;
    // Duplicates are judged by normalized name, not id: a tag with a new id but a known name is
    // not added, and the existing one keeps its id.
    const bool known = std::any_of(tags.cbegin(), tags.cend(), [&](const CardTag &existing) {
        return existing.normalizedName == tag.normalizedName;
    });
    if (!known)
        tags.append(tag);
}

void Flashcard::removeTag(const QUuid &tagID)
{
    // Matches by id alone, so passing the id of a tag that addTag turned down as a duplicate
    // removes nothing.
    tags.removeIf([&](const CardTag &tag) { return tag.id == tagID; });
}

void Flashcard::validate() const
{
    // The stored document as the card shows it, not the note's order.
    const CardSideDocument &front = document.front;
    const CardSideDocument &back = document.back;
    // There is no default case and no check after the switch, so a new card type needs its own
    // case here or it would pass unchecked.
    switch (type) {
    case CardType::basic:
    case CardType::basicReverse:
    case CardType::typedAnswer:
    case CardType::imageBased:
        if (!front.hasContent())
            throw DomainValidationError(VCase::emptyFront);
        if (!back.hasContent())
            throw DomainValidationError(VCase::emptyBack);
        return;
    case CardType::cloze:
        if (!front.hasContent())
            throw DomainValidationError(VCase::emptyFront);
        // The deletion is looked for in the front's preview text, after the emptiness check, so an
        // empty front reports emptyFront rather than a missing deletion.
        if (!ClozeSyntax::containsDeletion(front.previewText()))
            throw DomainValidationError(VCase::missingClozeDeletion);
        if (!back.hasContent())
            throw DomainValidationError(VCase::emptyBack);
        return;
    case CardType::multipleChoice: {
        if (!front.hasContent())
            throw DomainValidationError(VCase::emptyFront);
        // The back is not checked for this type, as the answer lies in the options. Two options
        // with one marked correct pass; two marked correct fail with a count of 2.
        if (options.size() < 2)
            throw DomainValidationError::notEnoughOptions(2);
        const auto correct = std::count_if(options.cbegin(), options.cend(),
                                           [](const AnswerOption &option) { return option.isCorrect; });
        if (correct != 1)
            throw DomainValidationError::wrongCorrectOptionCount(1, correct);
        return;
    }
    }
}

bool Flashcard::isValid() const
{
    // Only validation errors become false; any other exception passes through to the caller.
    try {
        validate();
        return true;
    } catch (const DomainValidationError &) {
        return false;
    }
}

// Deck

Deck Deck::full(const QUuid &id, std::optional<QUuid> folderId, QString title, QString subtitle, QString symbolName,
                DeckAccent accent, SchedulerDescriptor scheduler, std::optional<QDateTime> archivedAt,
                QList<Flashcard> cards)
{
    // The values are matched to Deck's fields by position, so reordering those fields means
    // changing this list and the one in summary. The closing nullopt makes the counts come from
    // the cards.
    return Deck{id,        folderId,   std::move(title), std::move(subtitle), std::move(symbolName), accent,
                scheduler, archivedAt, std::move(cards), std::nullopt};
}

Deck Deck::summary(const QUuid &id, std::optional<QUuid> folderId, QString title, QString subtitle,
                   QString symbolName, DeckAccent accent, SchedulerDescriptor scheduler,
                   std::optional<QDateTime> archivedAt, DeckStats stats)
{
    // The card list is left empty, so the counts can come only from stats; an empty list here
    // doesn't mean an empty deck.
    return Deck{id, folderId, std::move(title), std::move(subtitle), std::move(symbolName), accent,
                scheduler, archivedAt, {}, stats};
}

DeckStats Deck::stats() const
{
    if (precomputedStats)
        return *precomputedStats;
    return stats(QDateTime::currentDateTimeUtc());
}

DeckStats Deck::stats(const QDateTime &asOf) const
{
    // Precomputed counts are returned as they stand: asOf has no effect on them.
    if (precomputedStats)
        return *precomputedStats;
    DeckStats result;
    result.cardCount = cards.size();
    for (const Flashcard &card : cards) {
        // Due is counted apart from the other two, so a mastered card whose date has passed adds
        // to both dueCount and masteredCount.
        if (isDueCard(card.reviewState, asOf))
            ++result.dueCount;
        if (isMasteredCard(card.reviewState))
            ++result.masteredCount;
        else if (isLearningCard(card.reviewState))
            ++result.learningCount;
    }
    return result;
}

std::int64_t Deck::cardCount() const
{
    return precomputedStats ? precomputedStats->cardCount : cards.size();
}

std::int64_t Deck::dueCount(const QDateTime &asOf) const
{
    if (precomputedStats)
        return precomputedStats->dueCount;
    return std::count_if(cards.cbegin(), cards.cend(),
                         [&](const Flashcard &card) { return isDueCard(card.reviewState, asOf); });
}

std::int64_t Deck::dueCount() const
{
    return dueCount(QDateTime::currentDateTimeUtc());
}

std::int64_t Deck::masteredCount() const
{
    if (precomputedStats)
        return precomputedStats->masteredCount;
    return std::count_if(cards.cbegin(), cards.cend(),
                         [](const Flashcard &card) { return isMasteredCard(card.reviewState); });
}

double Deck::progress() const
{
    const std::int64_t total = cardCount();
    // An empty deck reports 0.0 instead of dividing by zero.
    if (total < 1)
        return 0.0;
    return static_cast<double>(masteredCount()) / static_cast<double>(total);
}

void Deck::validate() const
{
    validateName(title, VCase::emptyDeckTitle);
}

bool Deck::isValid() const
{
    try {
        validate();
        return true;
    } catch (const DomainValidationError &) {
        return false;
    }
}

// Folder

std::int64_t Folder::cardCount() const
{
    std::int64_t total = 0;
    for (const Deck &deck : decks)
        total += deck.cardCount();
    return total;
}

std::int64_t Folder::dueCount() const
{
    // Covers just the decks in this folder's own list; child folders are not followed. Each deck
    // without precomputed counts reads the current time for itself.
    std::int64_t total = 0;
    for (const Deck &deck : decks)
        total += deck.dueCount();
    return total;
}

double Folder::progress() const
{
    const std::int64_t total = cardCount();
    if (total < 1)
        return 0.0;
    // Weighted by cards, not averaged over decks: a deck with 1 of 1 mastered beside one with 0 of
    // 9 gives 0.1, not 0.5.
    std::int64_t mastered = 0;
    for (const Deck &deck : decks)
        mastered += deck.masteredCount();
    return static_cast<double>(mastered) / static_cast<double>(total);
}

void Folder::validate() const
{
    validateName(name, VCase::emptyFolderName);
}

bool Folder::isValid() const
{
    try {
        validate();
        return true;
    } catch (const DomainValidationError &) {
        return false;
    }
}

// Hashing

std::size_t qHash(const AnswerOption &option, std::size_t seed) noexcept
{
    return qHashMulti(seed, option.id, option.text, option.isCorrect);
}

std::size_t qHash(const DeckStats &stats, std::size_t seed) noexcept
{
    return qHashMulti(seed, stats.cardCount, stats.dueCount, stats.masteredCount, stats.learningCount);
}

namespace {
qint64 instantKey(const std::optional<QDateTime> &value)
{
    // Milliseconds since the epoch make the key depend on the instant, not the time zone it is
    // written in. The lowest integer stands for no date, keeping it apart from the epoch itself,
    // which gives 0.
    return value ? value->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}
} // namespace

std::size_t qHash(const Flashcard &card, std::size_t seed) noexcept
{
    seed = qHashMulti(seed, card.id, card.noteID, card.templateOrdinal, static_cast<int>(card.direction));
    seed = qHashRange(card.tags.cbegin(), card.tags.cend(), seed);
    seed = qHashMulti(seed, card.memoryUnitID, card.deckId, static_cast<int>(card.type), card.document);
    seed = qHashRange(card.options.cbegin(), card.options.cend(), seed);
    // The presence flag goes in before the optional state, so a missing state is told apart from a
    // present one.
    seed = qHashMulti(seed, card.reviewState, card.schedulerState.has_value());
    return card.schedulerState ? qHash(*card.schedulerState, seed) : seed;
}

std::size_t qHash(const Deck &deck, std::size_t seed) noexcept
{
    // Both the flag and the id are mixed in, since value_or alone would make a deck without a
    // folder look like one holding a null folder id.
    seed = qHashMulti(seed, deck.id, deck.folderId.has_value(), deck.folderId.value_or(QUuid()), deck.title,
                      deck.subtitle, deck.symbolName, static_cast<int>(deck.accent), deck.scheduler,
                      instantKey(deck.archivedAt));
    seed = qHashRange(deck.cards.cbegin(), deck.cards.cend(), seed);
    seed = qHashMulti(seed, deck.precomputedStats.has_value());
    return deck.precomputedStats ? qHash(*deck.precomputedStats, seed) : seed;
}

std::size_t qHash(const Folder &folder, std::size_t seed) noexcept
{
    seed = qHashMulti(seed, folder.id, folder.parentFolderId.has_value(), folder.parentFolderId.value_or(QUuid()),
                      folder.name, folder.symbolName, static_cast<int>(folder.accent), instantKey(folder.archivedAt));
    // The range hash depends on order, so the same decks listed in another order generally give
    // another value.
    return qHashRange(folder.decks.cbegin(), folder.decks.cend(), seed);
}

} // namespace tavrel
