/*
 * Tests the use cases that link notes with cards: creating cards from drafts, linking existing
 * cards, listing a note's cards, finding a card's note and building a study session from a note.
 * Cards live in a deck repository and their links to notes in a separate origin store, so many
 * tests check what holds when only one of the two has changed. A fixture shares in-memory stores,
 * a fixed clock and a scripted engine among the use cases. It also counts clock reads and logs
 * repository writes, to show when nothing was touched.
 */
#include "Notes/NoteCardUseCases.h"

#include "Foundation/DomainValidationError.h"
#include "Foundation/Uuid.h"
#include "Notes/NoteCardDraftBuilder.h"
#include "Notes/StudyNoteCardOriginStore.h"
#include "Notes/StudyNoteExcerpt.h"
#include "Notes/StudyNoteRepository.h"

#include "Study/UseCases/PlanTestSupport.h"
#include "StudyNoteCardOriginFixtures.h"
#include "StudyNoteFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tavrel {
namespace {

using testing::idOf;
using testing::instant;

const QDateTime kNoteCardsNow = instant("2026-03-10T09:30:00.000Z");
const QUuid kCardsNote = idOf(1);
const QUuid kCardsBlock = idOf(50);

// Sides are set through the replacing calls, so each is one plain paragraph. The draft's id is
// random, and passing no block gives a draft that knows its note but not its place in it.
StudyNoteCardDraft noteCardDraft(CardType type, const QString &front, const QString &back,
                                 std::optional<QUuid> block = kCardsBlock)
{
    return StudyNoteCardDraft{QUuid::createUuid(), type, {}, {}, {}, kCardsNote, block}
        .replacingFront(front)
        .replacingBack(back);
}

// Reviewed once, due at the given instant.
ReviewState noteCardReviewed(const QDateTime &due, std::int64_t lapses = 0)
{
    ReviewState state = testing::reviewed(3, due);
    state.lapses = lapses;
    return state;
}

// Holds the shared stores and makes use cases on demand over them, so a card stored by a helper is
// seen by every use case built in the same test. The test framework makes a new fixture for each
// test, so counts and logs start afresh.
class NoteCardUseCaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        target = testing::deck(QStringLiteral("Biology"));
        // The deck is created before the hook is set, so this write stays out of the log and tests
        // can expect an empty one.
        repository->createDeck(target);
        repository->setWriteHook([this](QStringView operation) {
            // The name is logged before the throw, so a failed write is recorded too.
            writes.append(operation.toString());
            if (operation == failingWrite)
                throw std::runtime_error("store unavailable");
        });
    }

    // Takes the origin store as a parameter so that a test can pass one whose writes fail. The
    // clock is wrapped to count its reads; tests that call clock->now() directly do not change the
    // count.
    CreateCardsFromNoteUseCase creating(std::shared_ptr<StudyNoteCardOriginStore> store)
    {
        return CreateCardsFromNoteUseCase{CreateFlashcardUseCase{repository}, std::move(store), [this] {
                                              ++clockReads;
                                              return clock->now();
                                          }};
    }

    LoadNoteCardsUseCase loading() const
    {
        return LoadNoteCardsUseCase{repository, origins, ClassifyCardStatusUseCase{engine, 0.9}, clock};
    }

    BuildNoteStudySessionUseCase sessions() const { return BuildNoteStudySessionUseCase{repository, origins, clock}; }

    Flashcard storedCard(ReviewState state = {}, const std::optional<QUuid> &deckID = std::nullopt)
    {
        // Without a deck id the card goes into the fixture's deck. It is stored through the hooked
        // repository, so setting up cards can also add to the write log.
        Flashcard made = testing::basicCard(deckID.value_or(target.id), std::move(state));
        repository->createFlashcard(made);
        return made;
    }

    void recordOrigin(const Flashcard &card, const QDateTime &at, std::optional<QUuid> block = kCardsBlock)
    {
        origins->recordOrigins({StudyNoteCardOrigin{card.id, kCardsNote, block, at}});
    }

    // Reads the deck afresh from the repository, so it shows what was stored and not what a use
    // case returned. The deck must exist, since the result is dereferenced unchecked.
    [[nodiscard]] QList<Flashcard> deckCards() const { return repository->fetchDeck(target.id)->cards; }

    std::shared_ptr<InMemoryDeckRepository> repository = std::make_shared<InMemoryDeckRepository>();
    std::shared_ptr<InMemoryStudyNoteCardOriginStore> origins = std::make_shared<InMemoryStudyNoteCardOriginStore>();
    std::shared_ptr<FixedDateProvider> clock = std::make_shared<FixedDateProvider>(kNoteCardsNow);
    std::shared_ptr<testing::ScriptedEngine> engine = std::make_shared<testing::ScriptedEngine>();
    Deck target;
    int clockReads = 0;
    QStringList writes;
    QString failingWrite;
};

TEST_F(NoteCardUseCaseTest, DraftsBecomeCardsWithTheOriginsOfTheirDrafts)
{
    const QList<StudyNoteCardDraft> drafts{
        noteCardDraft(CardType::basic, QStringLiteral("Mitochondria"), QStringLiteral("powerhouse of the cell")),
        noteCardDraft(CardType::cloze, QStringLiteral("The {{c1::nucleus}}"), QStringLiteral("The nucleus")),
        noteCardDraft(CardType::typedAnswer, QStringLiteral("ATP"), QStringLiteral("energy"), std::nullopt)};
    const QList<Flashcard> cards = creating(origins).execute(drafts, target.id);

    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(deckCards(), cards);
    // One read serves the whole batch, so all three origins carry the same instant.
    EXPECT_EQ(clockReads, 1);
    for (qsizetype i = 0; i < cards.size(); ++i) {
        SCOPED_TRACE(i);
        const Flashcard &card = cards[i];
        // A draft's id is never carried over to its card. The new card's id serves as its note id
        // and memory unit id as well.
        EXPECT_NE(card.id, drafts[i].id);
        EXPECT_EQ(card.noteID, card.id);
        EXPECT_EQ(card.memoryUnitID, card.id);
        EXPECT_EQ(card.templateOrdinal, 0);
        EXPECT_EQ(card.direction, CardDirection::forward);
        EXPECT_TRUE(card.tags.isEmpty());
        EXPECT_EQ(card.deckId, target.id);
        EXPECT_EQ(card.type, drafts[i].type);
        EXPECT_EQ(card.document, (CardContentDocument{2, drafts[i].front, drafts[i].back}));
        EXPECT_EQ(card.reviewState, ReviewState::newState());
        EXPECT_FALSE(card.schedulerState);
        // The third draft has no block, so its origin must keep the note and leave the block
        // empty.
        EXPECT_EQ(origins->origin(card.id),
                  (StudyNoteCardOrigin{card.id, kCardsNote, drafts[i].sourceBlockID, kNoteCardsNow}));
    }

    // Origins recorded together list their cards by the card id's text.
    QList<QUuid> byText{cards[0].id, cards[1].id, cards[2].id};
    std::sort(byText.begin(), byText.end(),
              [](const QUuid &a, const QUuid &b) { return uuidUpperText(a) < uuidUpperText(b); });
    QList<QUuid> listed;
    for (const StudyNoteCardSummary &summary : loading().execute(kCardsNote))
        listed.append(summary.id);
    EXPECT_EQ(listed, byText);

    // No drafts: no clock, no store.
    writes.clear();
    EXPECT_TRUE(creating(origins).execute({}, target.id).isEmpty());
    EXPECT_EQ(clockReads, 1);
    EXPECT_TRUE(writes.isEmpty());
    EXPECT_EQ(origins->count(), 3);
}

TEST_F(NoteCardUseCaseTest, OneInvalidDraftOrAFailedInsertStoresNothing)
{
    // The fallback cloze draft left unedited holds no deletion.
    const StudyNoteCardDraft unedited = NoteCardDraftBuilder::clozeDrafts(*StudyNoteExcerptBuilder::excerpt(
        testing::studyNoteDocument(kCardsNote, {testing::paragraphBlock(kCardsBlock, QStringLiteral("Cells divide"))}),
        QList<QUuid>{kCardsBlock}))[0];
    // The bad draft stands between two good ones. An empty log afterwards shows that all drafts
    // are checked before the first write, because checking them one at a time would have stored
    // the first card.
    const QList<StudyNoteCardDraft> drafts{noteCardDraft(CardType::basic, QStringLiteral("Q"), QStringLiteral("A")),
                                           unedited,
                                           noteCardDraft(CardType::basic, QStringLiteral("Q2"), QStringLiteral("A2"))};
    try {
        (void)creating(origins).execute(drafts, target.id);
        ADD_FAILURE() << "an invalid draft was created";
    } catch (const DomainValidationError &error) {
        EXPECT_EQ(error.errorCase(), DomainValidationError::Case::missingClozeDeletion);
    }
    EXPECT_TRUE(writes.isEmpty());
    EXPECT_TRUE(deckCards().isEmpty());
    EXPECT_EQ(origins->count(), 0);

    // The insert fails: its error, not a missing origin, and nothing is kept.
    failingWrite = QStringLiteral("createFlashcard");
    const QList<StudyNoteCardDraft> valid{drafts[0], drafts[2]};
    EXPECT_THROW((void)creating(origins).execute(valid, target.id), std::runtime_error);
    EXPECT_TRUE(deckCards().isEmpty());
    EXPECT_EQ(origins->count(), 0);
}

TEST_F(NoteCardUseCaseTest, CardsStoredWithoutTheirOriginsAreReportedApart)
{
    auto failing = std::make_shared<testing::FailingWriteOriginStore>();
    const QList<StudyNoteCardDraft> drafts{noteCardDraft(CardType::basic, QStringLiteral("Q"), QStringLiteral("A"))};
    // The cards are already stored when the origins fail, and they are kept. The separate error
    // type tells a caller that the cards exist, so running the same drafts again would add them a
    // second time.
    EXPECT_THROW((void)creating(failing).execute(drafts, target.id), StudyNoteCardOriginsNotRecorded);
    EXPECT_EQ(deckCards().size(), 1);
    EXPECT_EQ(failing->count(), 0);
}

TEST_F(NoteCardUseCaseTest, LinkingCardsRecordsOrReplacesTheirOrigins)
{
    const Flashcard linked = storedCard();
    const Flashcard other = storedCard();
    // Gives one card an older origin in another note, so the call below has to replace for this
    // card and add for the other.
    recordOrigin(linked, kNoteCardsNow.addDays(-1));

    creating(origins).linkCards({}, idOf(2), std::nullopt);
    EXPECT_EQ(clockReads, 0);

    // Moves the clock on, so the new origins cannot be mistaken for ones carrying the starting
    // instant.
    clock->advance(60);
    creating(origins).linkCards({linked.id, other.id}, idOf(2), std::nullopt);
    EXPECT_EQ(clockReads, 1);
    EXPECT_EQ(origins->origin(linked.id), (StudyNoteCardOrigin{linked.id, idOf(2), std::nullopt, clock->now()}));
    EXPECT_EQ(origins->origin(other.id), (StudyNoteCardOrigin{other.id, idOf(2), std::nullopt, clock->now()}));
    // A card has one origin at a time: linking it to the second note takes it off the first note's
    // list.
    EXPECT_TRUE(origins->originsOfNote(kCardsNote).isEmpty());

    auto failing = std::make_shared<testing::FailingWriteOriginStore>();
    // Here the store's own error comes through. Linking makes no cards, so there is no half-done
    // result to report as there is in execute.
    EXPECT_THROW(creating(failing).linkCards({linked.id}, idOf(2), kCardsBlock), testing::OriginStoreFailure);
    EXPECT_EQ(failing->count(), 0);
}

TEST_F(NoteCardUseCaseTest, ANotesCardsCarryStatusAndDueFlagNewestOriginFirst)
{
    const Flashcard neverReviewed = storedCard();
    // Due exactly now counts as due, while the learning card, due one second later, does not. The
    // pair fixes the boundary.
    const Flashcard failedDueNow = storedCard(noteCardReviewed(kNoteCardsNow, 1));
    const Flashcard mastered = storedCard(noteCardReviewed(kNoteCardsNow.addDays(30)));
    const Flashcard learning = storedCard(noteCardReviewed(kNoteCardsNow.addSecs(1)));
    Flashcard cloze = testing::card(target.id, CardType::cloze, {"The {{c1::cell}}", "wall"}, {"The cell"});
    repository->createFlashcard(cloze);
    const Flashcard deleted = storedCard();
    // The script tells the cards apart by their due time and never answers new_, so the new_
    // expected for cards without a review cannot come from the engine.
    engine->onClassifyStates = [this](const std::vector<SchedulerState> &states) {
        std::vector<CardStatus> statuses;
        for (const SchedulerState &state : states) {
            statuses.push_back(state.dueAt == kNoteCardsNow               ? CardStatus::failed
                               : state.dueAt == kNoteCardsNow.addDays(30) ? CardStatus::mastered
                                                                          : CardStatus::inProcess);
        }
        return statuses;
    };
    recordOrigin(neverReviewed, kNoteCardsNow.addSecs(-10));
    recordOrigin(failedDueNow, kNoteCardsNow.addSecs(-20), std::nullopt);
    // Placed between two living cards and then deleted from the repository, while its origin
    // stays. The listing must pass over it without failing or leaving a gap.
    recordOrigin(deleted, kNoteCardsNow.addSecs(-25));
    recordOrigin(mastered, kNoteCardsNow.addSecs(-30));
    recordOrigin(learning, kNoteCardsNow.addSecs(-40));
    recordOrigin(cloze, kNoteCardsNow.addSecs(-50));
    repository->deleteFlashcard(deleted.id);

    const QList<StudyNoteCardSummary> summaries = loading().execute(kCardsNote);
    const QList<StudyNoteCardSummary> expected{
        {neverReviewed.id, target.id, kCardsBlock, CardType::basic, QStringLiteral("Q"), CardStatus::new_, true},
        {failedDueNow.id, target.id, std::nullopt, CardType::basic, QStringLiteral("Q"), CardStatus::failed, true},
        {mastered.id, target.id, kCardsBlock, CardType::basic, QStringLiteral("Q"), CardStatus::mastered, false},
        {learning.id, target.id, kCardsBlock, CardType::basic, QStringLiteral("Q"), CardStatus::inProcess, false},
        {cloze.id, target.id, kCardsBlock, CardType::cloze, QString::fromUtf8("The {{c1::cell}} · wall"),
         CardStatus::new_, true}};
    // The order follows the origin times, from 10 to 50 seconds ago, and not the due dates. The
    // cloze front has two blocks, which the summary joins with a middle dot while keeping the
    // deletion markers.
    EXPECT_EQ(summaries, expected);

    const StudyNoteStudyState state = StudyNoteStudyState::fromCards(summaries);
    EXPECT_EQ(state, (StudyNoteStudyState{5, 1, 3, 1}));
    // One mastered card out of five gives 0.2.
    EXPECT_DOUBLE_EQ(state.masteredFraction(), 0.2);
    EXPECT_FALSE(state.isEmpty());
}

TEST_F(NoteCardUseCaseTest, ANoteWithoutCardsAsksNeitherTheLibraryNorTheClock)
{
    class CountingNoteCardsClock final : public DateProvider {
    public:
        // now() is const in the interface, so the counter has to be mutable to be raised there.
        mutable int reads = 0;
        QDateTime now() const override
        {
            ++reads;
            return kNoteCardsNow;
        }
    };
    auto counted = std::make_shared<CountingNoteCardsClock>();
    LoadNoteCardsUseCase useCase{repository, origins, ClassifyCardStatusUseCase{engine, 0.9}, counted};
    EXPECT_TRUE(useCase.execute(kCardsNote).isEmpty());
    EXPECT_EQ(counted->reads, 0);
    EXPECT_TRUE(engine->batchCalls.empty());

    const StudyNoteStudyState state = StudyNoteStudyState::fromCards({});
    EXPECT_EQ(state, StudyNoteStudyState::empty());
    EXPECT_TRUE(state.isEmpty());
    // With no cards the fraction must be plain zero, not the result of dividing by zero.
    EXPECT_EQ(state.masteredFraction(), 0.0);
}

TEST_F(NoteCardUseCaseTest, ACardLeadsBackToItsNoteWhileBothExist)
{
    auto notes = std::make_shared<InMemoryStudyNoteRepository>();
    // The note's only block is a heading, and its text is the title expected below.
    notes->putDocument(testing::studyNoteDocument(
        kCardsNote, {testing::headingBlock(QUuid::createUuid(), 1, QStringLiteral("Cell biology"))}));
    const Flashcard fromBlock = storedCard();
    const Flashcard fromWholeNote = storedCard();
    const Flashcard outsideNotes = storedCard();
    recordOrigin(fromBlock, kNoteCardsNow);
    recordOrigin(fromWholeNote, kNoteCardsNow, std::nullopt);
    const LoadCardSourceNoteUseCase useCase{origins, notes};

    EXPECT_EQ(useCase.execute(fromBlock.id), (CardSourceNote{kCardsNote, QStringLiteral("Cell biology"), kCardsBlock}));
    EXPECT_EQ(useCase.execute(fromWholeNote.id),
              (CardSourceNote{kCardsNote, QStringLiteral("Cell biology"), std::nullopt}));
    EXPECT_FALSE(useCase.execute(outsideNotes.id));
    // Only the note is deleted and the card's origin stays, so the empty result comes from the
    // missing note.
    notes->deleteNote(kCardsNote);
    EXPECT_FALSE(useCase.execute(fromBlock.id));
}

TEST_F(NoteCardUseCaseTest, ANoteSessionHoldsTheDueCardsFirstUpToTheNormalisedLimit)
{
    // 3 due and 10 later cards, interleaved in origin order (newest first).
    QList<QUuid> due;
    QList<QUuid> later;
    for (int i = 0; i < 13; ++i) {
        // Picks i = 1, 5 and 9, giving three due cards among thirteen. The newest card, i = 0, is
        // not due, so due cards have to be moved ahead of newer ones.
        const bool isDue = i % 4 == 1;
        // The card with i = 1 is due now and the other two since yesterday, yet it is expected
        // first. Within the due group the order is by origin, not by how long a card has been due.
        const Flashcard made = storedCard(isDue ? noteCardReviewed(i == 1 ? kNoteCardsNow : kNoteCardsNow.addDays(-1))
                                                : noteCardReviewed(kNoteCardsNow.addDays(1)));
        recordOrigin(made, kNoteCardsNow.addSecs(-i));
        (isDue ? due : later).append(made.id);
    }
    ASSERT_EQ(due.size(), 3);

    const auto sessionIDs = [this](std::int64_t maxCards) {
        StudySessionSettings settings;
        settings.maxCardsPerSession = maxCards;
        settings.includeDueCards = false; // nothing but the card limit applies
        settings.maxNewCardsPerSession = 0;
        QList<QUuid> ids;
        const std::optional<StudySession> session =
            sessions().execute(kCardsNote, QStringLiteral("Cells"), std::nullopt, settings);
        for (const Flashcard &card : session->cards)
            ids.append(card.id);
        return ids;
    };
    // Eight places take the three due cards and the five newest of the others. A limit of 2
    // becomes 5, which leaves room for two others, and 5000 takes all thirteen.
    EXPECT_EQ(sessionIDs(8), due + later.first(5));
    EXPECT_EQ(sessionIDs(2), due + later.first(2)); // raised to 5
    EXPECT_EQ(sessionIDs(5000), due + later);

    const std::optional<StudySession> session =
        sessions().execute(kCardsNote, QStringLiteral("Cells"), std::nullopt, StudySessionSettings{});
    EXPECT_EQ(session->deckId, target.id);
    EXPECT_EQ(session->deckTitle, QStringLiteral("Cells"));
}

TEST_F(NoteCardUseCaseTest, ANoteSessionOfManyCardsStopsAtAThousand)
{
    // One card more than the cap, with a requested limit far above it, so only the cap can bring
    // the result down to 1000.
    for (int i = 0; i < 1001; ++i)
        recordOrigin(storedCard(), kNoteCardsNow.addSecs(-i));
    StudySessionSettings settings;
    settings.maxCardsPerSession = 5000;
    EXPECT_EQ(sessions().execute(kCardsNote, QString(), std::nullopt, settings)->cards.size(), 1000);
}

TEST_F(NoteCardUseCaseTest, ANoteSessionOfChosenBlocksTakesOnlyTheirCards)
{
    const Deck otherDeck = testing::deck(QStringLiteral("Chemistry"));
    repository->createDeck(otherDeck);
    const Flashcard newestGone = storedCard(); // deleted below
    // The only card in the second deck. Once the newer card is deleted it comes first in origin
    // order, and that decides the deck of the whole session.
    const Flashcard firstLeft = storedCard({}, otherDeck.id);
    const Flashcard fromOtherBlock = storedCard();
    const Flashcard wholeNote = storedCard();
    recordOrigin(newestGone, kNoteCardsNow);
    recordOrigin(firstLeft, kNoteCardsNow.addSecs(-1));
    recordOrigin(fromOtherBlock, kNoteCardsNow.addSecs(-2), idOf(51));
    recordOrigin(wholeNote, kNoteCardsNow.addSecs(-3), std::nullopt);
    repository->deleteFlashcard(newestGone.id);
    const StudySessionSettings settings;

    // Cards from two decks: the deck of the first card read, the newest origin whose card still exists.
    const std::optional<StudySession> all = sessions().execute(kCardsNote, QString(), std::nullopt, settings);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->deckId, otherDeck.id);
    EXPECT_EQ(all->cards.size(), 3);

    const std::optional<StudySession> chosen =
        sessions().execute(kCardsNote, QString(), QSet<QUuid>{idOf(51)}, settings);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->cards, QList<Flashcard>{fromOtherBlock});
    EXPECT_EQ(chosen->deckId, target.id);

    // Origins without a block never match a block set; an empty set or one matching nothing gives no session.
    EXPECT_FALSE(sessions().execute(kCardsNote, QString(), QSet<QUuid>{idOf(99)}, settings));
    EXPECT_FALSE(sessions().execute(kCardsNote, QString(), QSet<QUuid>{}, settings));
    // Origins remain, but their cards are gone.
    repository->deleteFlashcard(firstLeft.id);
    EXPECT_FALSE(sessions().execute(kCardsNote, QString(), QSet<QUuid>{kCardsBlock}, settings));
    // A note without origins gives no session rather than an empty one.
    EXPECT_FALSE(sessions().execute(idOf(2), QString(), std::nullopt, settings));
}

} // namespace
} // namespace tavrel
