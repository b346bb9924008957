/*
 * Makes cards from note drafts and finds them again through origins, the records that tie a card
 * to a note and, where known, to a block. Creating or linking cards writes origins; loading a
 * note's cards or building a session reads the origins first, then fetches the cards they name
 * from the deck repository. The reverse path goes from one card through its origin to the note.
 * Cards that the repository doesn't return simply drop out of the results.
 */
#include "Notes/NoteCardUseCases.h"

#include "Foundation/DateProvider.h"
#include "Library/DeckRepository.h"
#include "Notes/NoteCardDraftBuilder.h"
#include "Notes/StudyNoteCardOriginStore.h"
#include "Notes/StudyNoteRepository.h"

#include <QHash>
#include <QHashFunctions>

namespace tavrel {

namespace {

// The cards of the origins, each once (a store holds one origin per card; should one list a card
// twice, its first origin counts), in origin order.
QList<QUuid> noteOriginCardIDs(const QList<StudyNoteCardOrigin> &origins)
{
    QList<QUuid> cardIDs;
    QSet<QUuid> seen;
    for (const StudyNoteCardOrigin &origin : origins) {
        // The set answers whether a card was seen and the list keeps the order, which the set
        // alone would lose.
        if (!seen.contains(origin.cardID)) {
            seen.insert(origin.cardID);
            cardIDs.append(origin.cardID);
        }
    }
    return cardIDs;
}

} // namespace

StudyNoteStudyState StudyNoteStudyState::fromCards(const QList<StudyNoteCardSummary> &cards)
{
    StudyNoteStudyState state;
    state.cardCount = cards.size();
    for (const StudyNoteCardSummary &card : cards) {
        // Mastered and failed exclude each other, but due is counted separately, so one card can
        // be both weak and due and the counts needn't add up to cardCount.
        state.masteredCount += card.status == CardStatus::mastered ? 1 : 0;
        state.dueCount += card.isDue ? 1 : 0;
        state.weakCount += card.status == CardStatus::failed ? 1 : 0;
    }
    return state;
}

double StudyNoteStudyState::masteredFraction() const
{
    // A note without cards would otherwise divide zero by zero; with 3 of 4 cards mastered the
    // result is 0.75.
    if (cardCount <= 0)
        return 0.0;
    return static_cast<double>(masteredCount) / static_cast<double>(cardCount);
}

std::size_t qHash(const StudyNoteCardSummary &summary, std::size_t seed) noexcept
{
    // The block id goes in with a flag telling whether it exists, so a missing id and a null one
    // hash differently.
    return qHashMulti(seed, summary.id, summary.deckID, summary.sourceBlockID.value_or(QUuid()),
                      summary.sourceBlockID.has_value(), static_cast<int>(summary.type), summary.questionText,
                      static_cast<int>(summary.status), summary.isDue);
}

std::size_t qHash(const StudyNoteStudyState &state, std::size_t seed) noexcept
{
    return qHashMulti(seed, state.cardCount, state.masteredCount, state.dueCount, state.weakCount);
}

std::size_t qHash(const CardSourceNote &source, std::size_t seed) noexcept
{
    return qHashMulti(seed, source.noteID, source.title, source.blockID.value_or(QUuid()), source.blockID.has_value());
}

QList<Flashcard> CreateCardsFromNoteUseCase::execute(const QList<StudyNoteCardDraft> &drafts, const QUuid &deckID) const
{
    if (drafts.isEmpty())
        return {};
    QList<Flashcard> cards;
    cards.reserve(drafts.size());
    // All cards are built before the origin store is touched, so an exception while making one
    // leaves nothing recorded.
    for (const StudyNoteCardDraft &draft : drafts) {
        cards.append(Flashcard::make(
            QUuid::createUuid(), deckID, std::nullopt, 0, CardDirection::forward, {}, std::nullopt, draft.type,
            CardContentDocument{CardContentDocument::currentSchemaVersion, draft.front, draft.back}, draft.options,
            ReviewState::newState(), std::nullopt));
    }
    const QDateTime createdAt = now();
    QList<StudyNoteCardOrigin> origins;
    origins.reserve(cards.size());
    // Cards and drafts are matched by index, so the loop above must append exactly one card per
    // draft, in the same order. The time is read once, giving the whole batch the same creation
    // time.
    for (qsizetype i = 0; i < cards.size(); ++i)
        origins.append(StudyNoteCardOrigin{cards[i].id, drafts[i].sourceNoteID, drafts[i].sourceBlockID, createdAt});
    // A store sharing the deck repository's transaction stages the origins first, so the one save of
    // the batch makes cards and origins durable together.
    originStore->recordOrigins(origins, [this, &cards] { createFlashcard.execute(cards); });
    return cards;
}

void CreateCardsFromNoteUseCase::linkCards(const QList<QUuid> &cardIDs, const QUuid &noteID,
                                           const std::optional<QUuid> &blockID) const
{
    if (cardIDs.isEmpty())
        return;
    const QDateTime createdAt = now();
    QList<StudyNoteCardOrigin> origins;
    origins.reserve(cardIDs.size());
    // The cards exist already, so only origins are written, all with the same note, block and
    // time.
    for (const QUuid &cardID : cardIDs)
        origins.append(StudyNoteCardOrigin{cardID, noteID, blockID, createdAt});
    originStore->recordOrigins(origins);
}

QList<StudyNoteCardSummary> LoadNoteCardsUseCase::execute(const QUuid &noteID) const
{
    const QList<StudyNoteCardOrigin> origins = originStore->originsOfNote(noteID);
    if (origins.isEmpty())
        return {};
    QHash<QUuid, std::optional<QUuid>> blockOfCard;
    for (const StudyNoteCardOrigin &origin : origins) {
        // The first origin wins, the same rule as in noteOriginCardIDs, so the block shown for a
        // card belongs to the origin that counted.
        if (!blockOfCard.contains(origin.cardID))
            blockOfCard.insert(origin.cardID, origin.blockID);
    }
    const QList<Flashcard> cards = deckRepository->cards(noteOriginCardIDs(origins));
    // One moment serves both the status and the due check, so a card can't become due between the
    // two within one result.
    const QDateTime now = dateProvider->now();
    const QHash<QUuid, CardStatus> statuses = classifyStatus.classifyDeck(cards, now);

    QList<StudyNoteCardSummary> summaries;
    summaries.reserve(cards.size());
    for (const Flashcard &card : cards) {
        // A card without a classified status is shown as new.
        summaries.append(StudyNoteCardSummary{card.id, card.deckId, blockOfCard.value(card.id), card.type,
                                              studyNoteSideText(card.document.front),
                                              statuses.value(card.id, CardStatus::new_), card.reviewState.isDue(now)});
    }
    return summaries;
}

std::optional<CardSourceNote> LoadCardSourceNoteUseCase::execute(const QUuid &cardID) const
{
    const std::optional<StudyNoteCardOrigin> origin = originStore->origin(cardID);
    if (!origin)
        return std::nullopt;
    // The title is read from the note on each call instead of from the origin, and an origin whose
    // note isn't found gives no source.
    const std::optional<StudyNote> note = noteRepository->note(origin->noteID);
    if (!note)
        return std::nullopt;
    return CardSourceNote{origin->noteID, note->title, origin->blockID};
}

std::optional<StudySession> BuildNoteStudySessionUseCase::execute(const QUuid &noteID, const QString &title,
                                                                  const std::optional<QSet<QUuid>> &blockIDs,
                                                                  const StudySessionSettings &settings) const
{
    QList<StudyNoteCardOrigin> origins = originStore->originsOfNote(noteID);
    if (blockIDs) {
        // With a block filter, origins that name no block are dropped too, since they can't belong
        // to a chosen one. An empty set therefore leaves nothing and gives no session, while an
        // absent set keeps the whole note.
        origins.removeIf([&blockIDs](const StudyNoteCardOrigin &origin) {
            return !origin.blockID || !blockIDs->contains(*origin.blockID);
        });
    }
    if (origins.isEmpty())
        return std::nullopt;
    const QDateTime now = dateProvider->now();
    const QList<Flashcard> cards = deckRepository->cards(noteOriginCardIDs(origins));
    if (cards.isEmpty())
        return std::nullopt;

    // Cards that are not due follow the due ones, so a session exists while any selected card does.
    QList<Flashcard> ordered;
    ordered.reserve(cards.size());
    // Two passes keep the loaded order within each group: A not due, B due and C due become B, C,
    // A.
    for (const Flashcard &card : cards) {
        if (card.reviewState.isDue(now))
            ordered.append(card);
    }
    for (const Flashcard &card : cards) {
        if (!card.reviewState.isDue(now))
            ordered.append(card);
    }
    const std::int64_t limit = settings.normalized().maxCardsPerSession;
    // Cutting from the end after the ordering drops cards that aren't due first; with a limit of
    // 2, B and C above remain.
    if (ordered.size() > limit)
        ordered.resize(static_cast<qsizetype>(limit));
    return StudySession{cards.front().deckId, title, ordered};
}

} // namespace tavrel
