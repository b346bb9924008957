/*
 * Parses the raw search text into free words and filters, then fills the note, card, deck and
 * folder groups one after the other, each up to the limit. Notes are tested against the filters
 * and the text, while the other groups need free text. The card walk takes one deck at a time: it
 * searches the texts the index holds at the deck's revision, and loads the deck's cards when the
 * index cannot answer. The index is shared between searches, and its entries count only for the
 * revision they were filed under, so a revision is read before the texts it labels.
 */
#include "Search/UniversalSearch.h"

#include "Foundation/LibraryText.h"
#include "Foundation/UnicodeText.h"
#include "Library/DeckRepository.h"
#include "Notes/StudyNoteRepository.h"

#include <QHashFunctions>
#include <QStringList>

#include <algorithm>

namespace tavrel {

using Field = UniversalSearchFilter::Field;

// The names double as the property keys that matches() hands to filterValue, so changing one
// changes which note property is looked up.
QString rawValue(Field field)
{
    switch (field) {
    case Field::course: return QStringLiteral("course");
    case Field::semester: return QStringLiteral("semester");
    case Field::topic: return QStringLiteral("topic");
    case Field::type: return QStringLiteral("type");
    case Field::status: return QStringLiteral("status");
    case Field::tag: return QStringLiteral("tag");
    case Field::exam: return QStringLiteral("exam");
    case Field::deck: return QStringLiteral("deck");
    }
    return {};
}

std::optional<Field> UniversalSearchFilter::fieldForQueryKey(const QString &key)
{
    // The size has to equal the number of rows: a spare slot would hold an empty name, which the
    // empty key of a token like ":x" would match.
    static const std::array<std::pair<QStringView, Field>, 11> names{{
        {u"course", Field::course},
        {u"semester", Field::semester},
        {u"term", Field::semester},
        {u"topic", Field::topic},
        {u"type", Field::type},
        {u"kind", Field::type},
        {u"status", Field::status},
        {u"tag", Field::tag},
        {u"exam", Field::exam},
        {u"examrelevance", Field::exam},
        {u"deck", Field::deck},
    }};
    const QString lowered = lowercasedText(key);
    for (const auto &[name, field] : names) {
        if (lowered == name)
            return field;
    }
    return std::nullopt;
}

bool UniversalSearchFilter::matches(const StudyNoteSummary &note) const
{
    switch (field) {
    case Field::deck:
        // Notes carry deck ids, not titles: any linked deck passes.
        return !note.linkedDeckIDs.isEmpty();
    case Field::tag: {
        // The typed value goes through the same normalization as the tag names, so both sides of
        // the substring test have one form. A part of a name is enough.
        const QString wanted = StudyNoteTag::normalized(value);
        for (const StudyNoteTag &tag : note.tags) {
            if (tag.normalizedName.contains(wanted))
                return true;
        }
        return false;
    }
    case Field::course:
    case Field::semester:
    case Field::topic:
    case Field::type:
    case Field::status:
    case Field::exam: {
        // A note without the property fails the filter, whatever the value is.
        const std::optional<QString> property = note.properties.filterValue(rawValue(field));
        return property && lowercasedText(*property).contains(lowercasedText(value));
    }
    }
    return false;
}

namespace {

// A quote only switches the mode and is never copied, so tag:"exam prep" cell gives the two tokens
// "tag:exam prep" and "cell". A pair of quotes with nothing between them adds no token, since only
// a non-empty run is appended.
QStringList tokens(const QString &raw)
{
    QStringList result;
    QString current;
    bool inQuotes = false;
    for (const QChar ch : raw) {
        if (ch == u'"') {
            inQuotes = !inQuotes;
        } else if (inQuotes || !ch.isSpace()) {
            current.append(ch);
        } else if (!current.isEmpty()) {
            result.append(current);
            current.clear();
        }
    }
    // The last token has no space after it to close it, so it is added here.
    if (!current.isEmpty())
        result.append(current);
    return result;
}

} // namespace

UniversalSearchQuery UniversalSearchQuery::parse(const QString &raw)
{
    UniversalSearchQuery query;
    QStringList words;
    for (const QString &token : tokens(raw)) {
        // Only the first colon separates key and value: topic:a:b is a topic filter with the value
        // "a:b".
        const qsizetype colon = token.indexOf(u':');
        if (colon >= 0) {
            const std::optional<Field> field = UniversalSearchFilter::fieldForQueryKey(token.left(colon));
            QString value = trimmedLibraryText(token.mid(colon + 1));
            if (field && !value.isEmpty()) {
                query.filters.append(UniversalSearchFilter{*field, std::move(value)});
                continue;
            }
        }
        // A token that makes no filter stays whole as a free word, colon included: "12:30" because
        // 12 is no key, and "course:" because its value is empty. This keeps filter values from
        // ever being empty.
        words.append(token);
    }
    query.text = trimmedLibraryText(words.join(QLatin1Char(' ')));
    return query;
}

const UniversalSearchResults &UniversalSearchResults::empty()
{
    static const UniversalSearchResults value{};
    return value;
}

namespace {

// The needle must already be lower-cased, as only the card's side is converted here. The preview
// texts are passed in so that the caller builds them once for the match, the index and the hit.
bool cardMatches(const Flashcard &card, const QString &needle, const QString &question, const QString &answer)
{
    if (lowercasedText(question).contains(needle) || lowercasedText(answer).contains(needle))
        return true;
    for (const CardTag &tag : card.tags) {
        if (tag.normalizedName.contains(needle))
            return true;
    }
    return false;
}

UniversalSearchCardHit searchCardHit(const Flashcard &card, const Deck &deck, QString question, QString answer)
{
    return UniversalSearchCardHit{card.id, deck.id, deck.title, card.type, std::move(question), std::move(answer)};
}

// One deck's cards read from the repository: matched as they are read and, given an index, filed
// under the revision read before them (a write in between moves the revision again, so the next
// search reads the deck once more). False once the walk is stopped or full.
bool searchLoadedDeck(const Deck &deck, const QString &needle, qsizetype limit, const std::stop_token &stop,
                      QList<UniversalSearchCardHit> &hits, UniversalSearchCardIndex *index, std::int64_t revision)
{
    auto indexed = std::make_shared<UniversalSearchIndexedDeck>();
    const bool files = index != nullptr;
    if (files) {
        indexed->revision = revision;
        indexed->cards.reserve(static_cast<std::size_t>(deck.cards.size()));
    }
    bool goesOn = true;
    for (const Flashcard &card : deck.cards) {
        if (stop.stop_requested())
            return false; // a deck left half-read is not filed
        QString question = card.document.front.previewText();
        QString answer = card.document.back.previewText();
        // The index entry is made before the hit below, which moves both strings away. Cards that
        // do not match are filed too, as a later search may look for other words.
        if (files)
            indexed->cards.push_back(UniversalSearchIndexedCard::make(card.id, card.type, question, answer, card.tags));
        // Once the page is full the remaining cards skip the match. With a limit of 1 and a hit on
        // the first of three cards, an index still gets all three, while without one the loop ends
        // at the first.
        if (!goesOn || !cardMatches(card, needle, question, answer))
            continue;
        hits.append(searchCardHit(card, deck, std::move(question), std::move(answer)));
        // A full page ends the walk; the rest of the deck is still read for the index.
        if (hits.size() >= limit) {
            goesOn = false;
            if (!files)
                break;
        }
    }
    // Reached only after the whole deck was read, so an entry never holds just a part of the
    // deck's cards.
    if (files)
        index->store(deck.id, std::move(indexed));
    return goesOn;
}

// The deck's texts held by the index at that revision; else read by their texts alone (or waited for
// while another thread reads them) and filed. None when they cannot be read so or the wait was stopped.
std::shared_ptr<const UniversalSearchIndexedDeck> indexedDeck(UniversalSearchCardIndex &index, const QUuid &deckID,
                                                              std::int64_t revision,
                                                              const UniversalSearchUseCase::DeckTexts &deckTexts,
                                                              const std::stop_token &stop)
{
    // Without a text reader only an entry already held can answer. On a miss the caller loads the
    // cards, and searchLoadedDeck files them.
    if (!deckTexts)
        return index.find(deckID, revision);
    return index.findOrRead(
        deckID, revision,
        [&]() -> std::shared_ptr<const UniversalSearchIndexedDeck> {
            std::optional<std::vector<UniversalSearchIndexedCard>> cards = deckTexts(deckID);
            if (!cards)
                return nullptr;
            // The entry carries the revision it was asked for, which was read before the texts.
            return std::make_shared<const UniversalSearchIndexedDeck>(
                UniversalSearchIndexedDeck{revision, std::move(*cards)});
        },
        stop);
}

// The index's hold on the active decks only: those deleted, archived or of another scope are dropped.
void keepIndexedDecks(UniversalSearchCardIndex &index, const QList<Deck> &headers)
{
    QList<QUuid> ids;
    ids.reserve(headers.size());
    for (const Deck &header : headers)
        ids.append(header.id);
    index.keepOnly(ids);
}

// The active decks walked: those given, else read now (and the index's others dropped).
QList<UniversalSearchCardHit> searchCards(const UniversalSearchUseCase &search, const UniversalSearchQuery &query,
                                          qsizetype limit, const std::stop_token &stop,
                                          const UniversalSearchUseCase::ActiveDecks *given)
{
    const DeckRepository &repository = *search.deckRepository;
    // This pointer also serves as the switch for the index: set to null below, it sends each deck
    // through the loading path.
    UniversalSearchCardIndex *index = search.cardIndex.get();
    const UniversalSearchUseCase::DeckRevision &deckRevision = search.deckRevision;
    QList<UniversalSearchCardHit> hits;
    if (limit <= 0)
        return hits;
    const QString needle = lowercasedText(query.text);
    // Left empty without a deck filter, and then every deck's title passes.
    std::optional<QString> deckNeedle;
    for (const UniversalSearchFilter &filter : query.filters) {
        if (filter.field == Field::deck) {
            deckNeedle = lowercasedText(filter.value);
            break;
        }
    }
    // The index holds texts ended by NUL, so a needle with one is searched without it.
    if (!deckRevision || needle.contains(QChar(u'\0')))
        index = nullptr;
    // The index is searched as bytes, so the needle is converted to UTF-8 once for the whole walk.
    const std::string needleBytes = needle.toStdString();
    const QList<Deck> headers = given ? given->headers : repository.allDeckMetadata();
    // Decks handed in come from activeDecks, which has already dropped the index's other decks.
    if (index && !given)
        keepIndexedDecks(*index, headers);
    for (qsizetype place = 0; place < headers.size(); ++place) {
        const Deck &header = headers[place];
        if (stop.stop_requested())
            return hits;
        if (deckNeedle && !lowercasedText(header.title).contains(*deckNeedle))
            continue;
        std::optional<std::int64_t> revision;
        // A list of revisions shorter than the headers, as activeDecks returns without an index,
        // yields none here instead of reading out of range.
        if (index)
            revision = given ? given->revisions.value(place) : deckRevision(header.id);
        const std::shared_ptr<const UniversalSearchIndexedDeck> indexed =
            revision ? indexedDeck(*index, header.id, *revision, search.deckTexts, stop) : nullptr;
        // No entry can mean a miss, a failed read or a stopped wait, so the stop is checked again
        // before the costlier load of the whole deck.
        if (!indexed) {
            if (stop.stop_requested())
                return hits;
            // Cards are loaded only for decks that pass the deck filter.
            const std::optional<Deck> deck = repository.fetchDeck(header.id);
            // A deck without a revision is searched but not filed, and the 0 is then unused. A
            // deck the repository no longer returns is skipped, and a false result ends the walk
            // over all decks.
            if (deck && !searchLoadedDeck(*deck, needle, limit, stop, hits, revision ? index : nullptr,
                                          revision.value_or(0)))
                return hits;
            continue;
        }
        for (const UniversalSearchIndexedCard &card : indexed->cards) {
            if (stop.stop_requested())
                return hits;
            if (card.searchText.find(needleBytes) == std::string::npos)
                continue;
            // Only a hit's card is read again, for the texts it shows.
            const std::optional<Flashcard> found = repository.deckCard(header.id, card.cardID);
            // The card may have gone since its texts were indexed; it is then passed over and does
            // not count towards the limit.
            if (!found)
                continue;
            hits.append(searchCardHit(*found, header, found->document.front.previewText(),
                                      found->document.back.previewText()));
            if (hits.size() >= limit)
                return hits;
        }
    }
    return hits;
}

} // namespace

bool UniversalSearchQuery::searchesLibrary() const
{
    // all_of holds for an empty list, so plain words search the library. "cell deck:bio" does too,
    // but "cell tag:bio" does not, and neither does "deck:bio" alone, as it has no free text.
    return !text.isEmpty() && std::all_of(filters.cbegin(), filters.cend(), [](const UniversalSearchFilter &filter) {
               return filter.appliesToCards();
           });
}

namespace {

UniversalSearchResults searchEveryGroup(const UniversalSearchUseCase &search, const QString &raw, qsizetype limit,
                                        const std::stop_token &stop, const UniversalSearchUseCase::ActiveDecks *given)
{
    UniversalSearchQuery query = UniversalSearchQuery::parse(raw);
    if (query.isEmpty())
        return UniversalSearchResults::empty();

    UniversalSearchResults results;
    // A limit of zero or less skips every group, yet the parsed query is still returned with the
    // empty lists.
    const qsizetype cap = limit > 0 ? limit : 0;

    if (cap > 0) {
        for (const StudyNoteSummary &note : search.noteRepository->noteSummaries()) {
            const bool passes = std::all_of(query.filters.cbegin(), query.filters.cend(),
                                            [&](const UniversalSearchFilter &filter) { return filter.matches(note); });
            // With filters alone the text test is left out, so "tag:exam" lists each note that
            // passes the filter, up to the cap.
            if (!passes || (!query.text.isEmpty() && !note.matches(query.text)))
                continue;
            results.notes.append(note);
            if (results.notes.size() >= cap)
                break;
        }
    }

    if (query.searchesLibrary() && cap > 0) {
        results.cards = searchCards(search, query, cap, stop, given);
        const QString needle = lowercasedText(query.text);
        for (const Deck &deck : search.deckRepository->deckSummaries()) {
            if (!lowercasedText(deck.title).contains(needle) && !lowercasedText(deck.subtitle).contains(needle))
                continue;
            results.decks.append(deck);
            if (results.decks.size() >= cap)
                break;
        }
        for (const Folder &folder : search.deckRepository->folderSummaries()) {
            if (folder.archivedAt || !lowercasedText(folder.name).contains(needle))
                continue;
            // The decks are cleared on a copy, because the loop's folder is const.
            Folder hit = folder;
            hit.decks.clear();
            results.folders.append(std::move(hit));
            if (results.folders.size() >= cap)
                break;
        }
    }

    // Moved only now, as the groups above still read the query's text and filters.
    results.query = std::move(query);
    return results;
}

} // namespace

UniversalSearchResults UniversalSearchUseCase::execute(const QString &raw, qsizetype limit, std::stop_token stop) const
{
    return searchEveryGroup(*this, raw, limit, stop, nullptr);
}

UniversalSearchResults UniversalSearchUseCase::execute(const QString &raw, qsizetype limit, const ActiveDecks &decks,
                                                       std::stop_token stop) const
{
    return searchEveryGroup(*this, raw, limit, stop, &decks);
}

UniversalSearchUseCase::ActiveDecks UniversalSearchUseCase::activeDecks() const
{
    ActiveDecks decks{deckRepository->allDeckMetadata(), {}};
    if (!cardIndex)
        return decks;
    keepIndexedDecks(*cardIndex, decks.headers);
    decks.revisions.reserve(decks.headers.size());
    // A deck without a revision still gets an empty entry, because the card walk pairs headers and
    // revisions by position.
    for (const Deck &header : decks.headers)
        decks.revisions.append(deckRevision ? deckRevision(header.id) : std::nullopt);
    return decks;
}

void UniversalSearchUseCase::fillIndexWithDeck(UniversalSearchCardIndex &index, const QUuid &deckID,
                                               const DeckRevision &deckRevision, const DeckTexts &deckTexts,
                                               const std::stop_token &stop)
{
    if (!deckRevision || !deckTexts || stop.stop_requested())
        return;
    // The revision is read before the texts: a write in between leaves the entry under the older
    // number, so a search that asks for the newer one reads the deck again.
    if (const std::optional<std::int64_t> revision = deckRevision(deckID))
        (void)indexedDeck(index, deckID, *revision, deckTexts, stop);
}

QList<QUuid> UniversalSearchUseCase::decksToIndex() const
{
    if (!cardIndex)
        return {};
    const QList<Deck> headers = deckRepository->allDeckMetadata();
    // Dropping comes before the fill, so decks that are no longer active do not stay in the index
    // beside the new entries.
    keepIndexedDecks(*cardIndex, headers);
    QList<QUuid> ids;
    ids.reserve(headers.size());
    for (const Deck &header : headers)
        ids.append(header.id);
    return ids;
}

std::size_t qHash(const UniversalSearchFilter &filter, std::size_t seed) noexcept
{
    return qHashMulti(seed, static_cast<int>(filter.field), filter.value);
}

std::size_t qHash(const UniversalSearchQuery &query, std::size_t seed) noexcept
{
    // Each filter's hash seeds the next, so the order of the filters counts, as it does when two
    // queries are compared.
    std::size_t hash = qHashMulti(seed, query.text, query.filters.size());
    for (const UniversalSearchFilter &filter : query.filters)
        hash = qHash(filter, hash);
    return hash;
}

std::size_t qHash(const UniversalSearchCardHit &hit, std::size_t seed) noexcept
{
    return qHashMulti(seed, hit.cardID, hit.deckID, hit.deckTitle, static_cast<int>(hit.type), hit.questionText,
                      hit.answerText);
}

std::size_t qHash(const UniversalSearchResults &results, std::size_t seed) noexcept
{
    // One running hash goes through the query and the four groups in a fixed order, so equal
    // results get equal hashes for the same seed.
    std::size_t hash = qHash(results.query, seed);
    for (const StudyNoteSummary &note : results.notes)
        hash = qHash(note, hash);
    for (const UniversalSearchCardHit &hit : results.cards)
        hash = qHash(hit, hash);
    for (const Deck &deck : results.decks)
        hash = qHash(deck, hash);
    for (const Folder &folder : results.folders)
        hash = qHash(folder, hash);
    return hash;
}

} // namespace tavrel
