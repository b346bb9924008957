/*
 * Checks how a note's view model turns note blocks into flashcards and finds them again. The
 * fixture wires the view model to in-memory deck, note and origin stores that the tests also hold,
 * so a test can change stored data behind its back and then look at both sides. Text travels from
 * a stored block through an excerpt into drafts or editor seeds, then into a deck card plus a
 * separate origin record that ties the card to the note and block. The view model shows stored
 * cards only after a reload, and choosing the target deck is part of the first one.
 */
#include "ViewModels/Notes/NoteCardsViewModel.h"

#include "Engine/BridgedLearningEngine.h"
#include "Foundation/DateProvider.h"
#include "Library/InMemoryDeckRepository.h"
#include "Notes/StudyNoteRepository.h"

#include "SignalCounter.h"
#include "StudyNoteCardOriginFixtures.h"
#include "StudyNoteFixtures.h"
#include "TestValues.h"

#include <gtest/gtest.h>

#include <memory>

namespace tavrel {
namespace {

using signal_testing::SignalCounter;
using testing::idOf;
using testing::paragraphBlock;

class NoteCardsTestDirectory final : public StudyNoteLinkDirectory {
public:
    // Public and read at call time, so a test may swap the offered decks after the view model has
    // been built.
    QList<StudyNoteLinkTarget> decks;
    [[nodiscard]] QList<StudyNoteLinkTarget> folderTargets() const override { return {}; }
    [[nodiscard]] QList<StudyNoteLinkTarget> deckTargets() const override { return decks; }
};

// A note with a cloze block, a plain one and an empty one, three decks in the library (two of them offered by the
// directory unless a test changes it), and an origin store whose writes can be made to fail.
class NoteCardsViewModelTest : public ::testing::Test {
protected:
    // Notes, blocks and decks take distinct fixed ids. Tests use 390 and 399 for a card and a deck
    // that are never stored.
    const QUuid noteID = idOf(300);
    const QUuid clozeBlockID = idOf(301);
    const QUuid plainBlockID = idOf(302);
    const QUuid blankBlockID = idOf(303);
    const QUuid anatomyID = idOf(310);
    const QUuid botanyID = idOf(311);
    const QUuid chemistryID = idOf(312);
    // One fixed clock serves the deck repository and the use cases. It outlives rebuild(), as the
    // engine does; neither holds cards or notes from a case.
    std::shared_ptr<FixedDateProvider> clock = std::make_shared<FixedDateProvider>(testing::kReferenceNow);
    std::shared_ptr<InMemoryDeckRepository> decks;
    std::shared_ptr<testing::FailingWriteOriginStore> origins;
    std::shared_ptr<InMemoryStudyNoteRepository> notes;
    std::shared_ptr<NoteCardsTestDirectory> directory;
    std::shared_ptr<BridgedLearningEngine> engine = std::make_shared<BridgedLearningEngine>();
    // Declared last, so it is destroyed before the stores above it.
    std::unique_ptr<NoteCardsViewModel> viewModel;

    void SetUp() override { rebuild(); }

    // Everything anew, for a table of cases run in one test.
    void rebuild()
    {
        // The init-capture copies the shared pointer, so the repository's callback keeps the clock
        // alive without holding the fixture.
        decks = std::make_shared<InMemoryDeckRepository>([clock = clock] { return clock->now(); });
        origins = std::make_shared<testing::FailingWriteOriginStore>();
        notes = std::make_shared<InMemoryStudyNoteRepository>();
        directory = std::make_shared<NoteCardsTestDirectory>();
        origins->failsWrites = false;
        for (const auto &[id, name] :
             {std::pair{anatomyID, "Anatomy"}, std::pair{botanyID, "Botany"}, std::pair{chemistryID, "Chemistry"}})
            decks->createDeck(Deck::full(id, std::nullopt, QString::fromLatin1(name), QString(), QStringLiteral("book"),
                                         DeckAccent::blue, SchedulerDescriptor::fsrs6(), std::nullopt, {}));
        // Chemistry is left out on purpose: it exists in the repository but is not offered. With
        // two decks on offer and no link or card, no default deck can be picked, which is why
        // several tests set a target themselves.
        directory->decks = {{anatomyID, QStringLiteral("Anatomy")}, {botanyID, QStringLiteral("Botany")}};
        // Only the first block holds cloze markup, so cloze drafting over the whole note gives
        // exactly one draft. The blank block is a valid selection with nothing to draft from.
        notes->putDocument(testing::studyNoteDocument(
            noteID, {paragraphBlock(clozeBlockID, QStringLiteral("The {{c1::nucleus}} holds the DNA.")),
                     paragraphBlock(plainBlockID, QStringLiteral("Mitochondria: the powerhouse of the cell")),
                     paragraphBlock(blankBlockID, QString())}));
        // All use cases share the same decks and origins, so cards the fixture stores directly are
        // found by the view model's next reload. No reload happens here; each test decides when
        // the first one runs.
        viewModel = std::make_unique<NoteCardsViewModel>(
            noteID, LoadNoteCardsUseCase{decks, origins, ClassifyCardStatusUseCase{engine, 0.9}, clock},
            CreateCardsFromNoteUseCase{CreateFlashcardUseCase{decks}, origins,
                                       [clock = clock] { return clock->now(); }},
            BuildNoteStudySessionUseCase{decks, origins, clock}, directory, notes);
    }

    // Order matters: the first id is the one taken as default deck. The note must be stored, since
    // value() throws on an empty optional.
    void linkDecks(QList<QUuid> deckIDs)
    {
        StudyNote note = notes->note(noteID).value();
        note.linkedDeckIDs = std::move(deckIDs);
        notes->saveNote(note, std::nullopt);
    }

    // Reads the document anew on each call, so earlier block operations show in the excerpt. Call
    // it before the note is deleted, or value() throws.
    [[nodiscard]] StudyNoteExcerpt excerptOf(const QList<QUuid> &blockIDs) const
    {
        return StudyNoteExcerptBuilder::excerpt(notes->document(noteID).value(), blockIDs).value();
    }

    // A card made elsewhere in the deck, recorded as made from the block.
    QUuid cardFromBlock(const QUuid &deckID, const std::optional<QUuid> &blockID)
    {
        StudyNoteCardDraft draft{QUuid::createUuid(), CardType::basic, {}, {}, {}, noteID, blockID};
        // The replacing calls return a changed draft, so the result has to be assigned. Both sides
        // get text because a draft with empty sides makes no card, and first() below needs one.
        draft = draft.replacingFront(QStringLiteral("Question")).replacingBack(QStringLiteral("Answer"));
        // Goes past the view model, which is not told of the new card and shows it only after a
        // reload.
        const QList<Flashcard> made = CreateCardsFromNoteUseCase{
            CreateFlashcardUseCase{decks}, origins, [clock = clock] {
                return clock->now();
            }}.execute({draft}, deckID);
        return made.first().id;
    }

    [[nodiscard]] std::optional<QUuid> recordedBlock(const QUuid &cardID) const
    {
        // Two levels of optional: value() throws when the card has no origin record at all, while
        // an empty result means a record exists without a block.
        return origins->origin(cardID).value().blockID;
    }
};

TEST_F(NoteCardsViewModelTest, NothingIsLoadedBeforeTheFirstReload)
{
    // The card is in the store before the checks, so the empty list shows that construction loads
    // nothing, not that there was nothing to load.
    cardFromBlock(anatomyID, clozeBlockID);
    EXPECT_TRUE(viewModel->cards().isEmpty());
    EXPECT_EQ(viewModel->targetDeckID(), std::nullopt);
    viewModel->reload();
    EXPECT_EQ(viewModel->cards().size(), 1);
}

TEST_F(NoteCardsViewModelTest, TheFirstReloadChoosesTheDefaultDeck)
{
    struct Case {
        const char *name;
        QList<QUuid> linked;
        std::optional<QUuid> cardDeck;
        QList<QUuid> offeredDecks;
        std::optional<QUuid> chosen;
    };
    const QUuid gone = idOf(399); // linked, but no longer a deck: still taken
    // Rows follow the order of precedence: first linked deck, deck of the note's first card, sole
    // offered deck, none. In the first row Botany is linked ahead of Anatomy and the card sits in
    // Chemistry, so Botany wins. The third row shows that a card's deck counts even when the
    // directory does not offer it.
    const QList<Case> cases{
        {"first linked deck before the cards' deck",
         {botanyID, anatomyID},
         chemistryID,
         {anatomyID, botanyID},
         botanyID},
        {"a linked deck without a target", {gone}, std::nullopt, {anatomyID}, gone},
        {"the deck of the first card", {}, chemistryID, {anatomyID, botanyID}, chemistryID},
        {"the only deck of the library", {}, std::nullopt, {anatomyID}, anatomyID},
        {"two decks and nothing else: none", {}, std::nullopt, {anatomyID, botanyID}, std::nullopt},
        {"no deck at all", {}, std::nullopt, {}, std::nullopt},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Needed per row: the Chemistry card of the first row would otherwise still decide the
        // second, and an already chosen target would hide the default.
        rebuild();
        linkDecks(testCase.linked);
        if (testCase.cardDeck)
            cardFromBlock(*testCase.cardDeck, clozeBlockID);
        // Replaces the two decks from the fixture. The view model shares this directory, so the
        // change counts at the reload below.
        directory->decks.clear();
        for (const QUuid &id : testCase.offeredDecks)
            directory->decks.append({id, QStringLiteral("Deck")});

        viewModel->reload();
        EXPECT_EQ(viewModel->targetDeckID(), testCase.chosen);
    }
}

TEST_F(NoteCardsViewModelTest, WithoutATargetDeckNothingCanBeCreated)
{
    viewModel->reload();
    ASSERT_EQ(viewModel->targetDeckID(), std::nullopt);
    // Drafting needs no deck; only creating does.
    viewModel->draftCards(excerptOf({plainBlockID}), CardType::basic);
    ASSERT_EQ(viewModel->drafts().size(), 1);
    EXPECT_FALSE(viewModel->canCreateDrafts());
    // The refusal is silent: no status message, and the draft stays for when a deck is chosen.
    EXPECT_FALSE(viewModel->createDraftedCards());
    EXPECT_EQ(viewModel->statusMessage(), std::nullopt);
    EXPECT_EQ(viewModel->drafts().size(), 1);
    // The deck for composing falls back to Anatomy, first on offer, while the target itself stays
    // empty.
    EXPECT_EQ(viewModel->compositionDeckID(), anatomyID);
    EXPECT_EQ(viewModel->targetDeckName(), std::nullopt);
}

TEST_F(NoteCardsViewModelTest, DraftingReplacesEarlierDraftsAndTellsWhenThereIsNothingToDraft)
{
    // A typed-answer request comes out as a basic draft.
    viewModel->draftCards(excerptOf({plainBlockID}), CardType::typedAnswer);
    ASSERT_EQ(viewModel->drafts().size(), 1);
    EXPECT_EQ(viewModel->drafts().first().type, CardType::basic);
    EXPECT_EQ(viewModel->drafts().first().sourceBlockID, plainBlockID);

    viewModel->draftClozeCards();
    ASSERT_EQ(viewModel->drafts().size(), 1);
    EXPECT_EQ(viewModel->drafts().first().type, CardType::cloze);
    EXPECT_EQ(viewModel->drafts().first().sourceBlockID, clozeBlockID);
    EXPECT_EQ(viewModel->statusMessage(), std::nullopt);

    // A request that yields nothing still drops the earlier cloze draft, and the message says why
    // the list is empty.
    viewModel->draftCards(excerptOf({blankBlockID}), CardType::multipleChoice);
    EXPECT_TRUE(viewModel->drafts().isEmpty());
    EXPECT_EQ(viewModel->statusMessage(), QStringLiteral("There is nothing selected to make a card from."));

    // The block goes from the stored note, not from the view model, so this also shows that cloze
    // drafting reads the note afresh.
    notes->applyBlockOperations({StudyNoteBlockOperation::remove(clozeBlockID)}, noteID);
    viewModel->draftClozeCards();
    EXPECT_EQ(viewModel->statusMessage(),
              QStringLiteral("No cloze deletions in this note yet. Wrap an answer in {{c1::\u2026}} to make one."));
    // Clearing drafts takes the message with it.
    viewModel->clearDrafts();
    EXPECT_EQ(viewModel->statusMessage(), std::nullopt);

    // Without a stored note, cloze drafting does nothing.
    viewModel->draftCards(excerptOf({plainBlockID}), CardType::basic);
    // With the note gone the earlier basic draft must stay, unlike the case above where the note
    // exists but has no cloze.
    notes->deleteNote(noteID);
    viewModel->draftClozeCards();
    EXPECT_EQ(viewModel->drafts().size(), 1);
    EXPECT_TRUE(viewModel->addClozeDrafts().isEmpty());
}

TEST_F(NoteCardsViewModelTest, DraftsAreEditedAndRemovedByID)
{
    viewModel->draftCards(excerptOf({plainBlockID}), CardType::basic);
    StudyNoteCardDraft draft = viewModel->drafts().first();
    draft = draft.replacingBack(QStringLiteral("ATP"));
    viewModel->updateDraft(draft);
    EXPECT_EQ(viewModel->drafts(), QList<StudyNoteCardDraft>{draft});
    // No draft in the list has this id, so the update is ignored and not appended.
    viewModel->updateDraft(StudyNoteCardDraft{});
    EXPECT_EQ(viewModel->drafts(), QList<StudyNoteCardDraft>{draft});
    viewModel->removeDraft(draft.id);
    EXPECT_TRUE(viewModel->drafts().isEmpty());
}

TEST_F(NoteCardsViewModelTest, CreatedDraftsBecomeTheNotesCards)
{
    viewModel->setTargetDeckID(botanyID);
    // Two blocks are selected but only one has a cloze, so one card results and the plain block
    // counts zero below.
    viewModel->draftCards(excerptOf({clozeBlockID, plainBlockID}), CardType::cloze);
    ASSERT_TRUE(viewModel->canCreateDrafts());
    // Attached after drafting, so it counts only what creation emits: one signal for the whole
    // batch.
    SignalCounter cardChanges(viewModel.get(), &NoteCardsViewModel::cardsChanged);

    EXPECT_TRUE(viewModel->createDraftedCards());
    EXPECT_TRUE(viewModel->drafts().isEmpty());
    ASSERT_EQ(viewModel->cards().size(), 1);
    EXPECT_EQ(viewModel->cards().first().deckID, botanyID);
    EXPECT_EQ(viewModel->cards().first().sourceBlockID, clozeBlockID);
    EXPECT_EQ(cardChanges.count(), 1);
    EXPECT_EQ(viewModel->studyState().cardCount, 1);
    EXPECT_EQ(viewModel->studyState({clozeBlockID}).cardCount, 1);
    EXPECT_EQ(viewModel->studyState({plainBlockID}).cardCount, 0);
    EXPECT_EQ(viewModel->cards(clozeBlockID), viewModel->cards());
    EXPECT_EQ(viewModel->targetDeckName(), QStringLiteral("Botany"));

    const std::optional<StudySession> session =
        viewModel->buildSession(QStringLiteral("Cells"), StudySessionSettings{});
    ASSERT_TRUE(session);
    EXPECT_EQ(session->count(), 1);
    // A block without cards gives no session at all, not an empty one.
    EXPECT_EQ(viewModel->buildSession(QStringLiteral("Cells"), QSet<QUuid>{plainBlockID}, StudySessionSettings{}),
              std::nullopt);
}

TEST_F(NoteCardsViewModelTest, CardsWhoseOriginsWereNotRecordedStillAppearWithTheirText)
{
    viewModel->setTargetDeckID(anatomyID);
    viewModel->draftCards(excerptOf({plainBlockID}), CardType::basic);
    // Switched on after drafting, so only the origin write of the creation fails.
    origins->failsWrites = true;

    // Counts as success: the card is already in the deck and is not rolled back, and the drafts
    // are cleared so a second try cannot duplicate it.
    EXPECT_TRUE(viewModel->createDraftedCards());
    EXPECT_TRUE(viewModel->drafts().isEmpty());
    EXPECT_EQ(viewModel->statusMessage(),
              QStringLiteral("The cards were created, but their link to this note could not be recorded."));
    EXPECT_EQ(decks->fetchDeck(anatomyID)->cards.size(), 1);
}

TEST_F(NoteCardsViewModelTest, DraftsThatCannotBecomeCardsStay)
{
    viewModel->setTargetDeckID(anatomyID);
    viewModel->draftCards(excerptOf({plainBlockID}), CardType::basic);
    // Blanks both sides but keeps the id, which is how updateDraft finds the entry to replace.
    viewModel->updateDraft(viewModel->drafts().first().replacingFront(QString()).replacingBack(QString()));

    EXPECT_FALSE(viewModel->createDraftedCards());
    EXPECT_EQ(viewModel->statusMessage(), QStringLiteral("Those cards could not be created."));
    // A failed creation keeps the draft, so the learner can correct it, and nothing reaches the
    // deck.
    EXPECT_EQ(viewModel->drafts().size(), 1);
    EXPECT_TRUE(decks->fetchDeck(anatomyID)->cards.isEmpty());
}

TEST_F(NoteCardsViewModelTest, ASelectionWithoutDraftsSeedsOneCardHoldingIt)
{
    const StudyNoteExcerpt blank = excerptOf({blankBlockID});
    // The blank block gives no draft, so the fallback seed carries the raw fragment: on the front
    // for a cloze card, on the back for a basic one.
    const QList<CardEditorSeed> cloze = viewModel->seeds(blank, CardType::cloze);
    ASSERT_EQ(cloze.size(), 1);
    EXPECT_EQ(cloze.first().document.front, blank.fragment);
    EXPECT_TRUE(cloze.first().document.back.blocks.empty());
    // The whole map is compared here and below, which shows that each seeds() call replaces the
    // entries of the one before.
    EXPECT_EQ(viewModel->seedSourceBlocks(), (QHash<QUuid, std::optional<QUuid>>{{cloze.first().id, blankBlockID}}));

    const QList<CardEditorSeed> basic = viewModel->seeds(blank, CardType::basic);
    ASSERT_EQ(basic.size(), 1);
    EXPECT_TRUE(basic.first().document.front.blocks.empty());
    EXPECT_EQ(basic.first().document.back, blank.fragment);

    const QList<CardEditorSeed> withoutSelection = viewModel->seeds(std::nullopt, CardType::basic);
    ASSERT_EQ(withoutSelection.size(), 1);
    EXPECT_EQ(withoutSelection.first().document, CardContentDocument{});
    // The seed is still listed, with an empty block, when nothing was selected.
    EXPECT_EQ(viewModel->seedSourceBlocks(),
              (QHash<QUuid, std::optional<QUuid>>{{withoutSelection.first().id, std::nullopt}}));
    EXPECT_TRUE(viewModel->drafts().isEmpty());
    EXPECT_EQ(viewModel->statusMessage(), std::nullopt);
}

TEST_F(NoteCardsViewModelTest, ASavedCardRecordsTheBlockOfTheSeedItCameFrom)
{
    const QList<CardEditorSeed> seeds = viewModel->seeds(excerptOf({plainBlockID}), CardType::basic);
    ASSERT_EQ(seeds.size(), 1);
    // Recorded without a block at first, so finding the plain block afterwards proves that
    // saveCard wrote it. The later cards start with the cloze block for the opposite reason.
    const QUuid fromSeed = cardFromBlock(chemistryID, std::nullopt);
    viewModel->saveCard({fromSeed}, seeds.first(), chemistryID);
    EXPECT_EQ(recordedBlock(fromSeed), plainBlockID);
    // Saving moves the target to the deck used in the editor, even one the directory does not
    // offer, and the card list is refreshed without a separate reload.
    EXPECT_EQ(viewModel->targetDeckID(), chemistryID);
    EXPECT_EQ(viewModel->cards().size(), 1);

    // Written from scratch: recorded without a block.
    const QUuid fromScratch = cardFromBlock(chemistryID, clozeBlockID);
    viewModel->saveCard({fromScratch}, std::nullopt, chemistryID);
    EXPECT_EQ(recordedBlock(fromScratch), std::nullopt);

    // A draft restored over the seed: the card no longer comes from the seed's block.
    const QList<CardEditorSeed> replaced = viewModel->seeds(excerptOf({clozeBlockID}), CardType::cloze);
    // The seed object passed to saveCard below is unchanged; what counts is that its id no longer
    // leads to a block.
    viewModel->seedReplaced(replaced.first().id);
    const QUuid fromDraft = cardFromBlock(chemistryID, clozeBlockID);
    viewModel->saveCard({fromDraft}, replaced.first(), chemistryID);
    EXPECT_EQ(recordedBlock(fromDraft), std::nullopt);

    // A seed handed out before the latest seeds: no block either.
    const QUuid fromOldSeed = cardFromBlock(chemistryID, clozeBlockID);
    // The later seeds() call replaced the map, so this older seed's id is not found in it.
    viewModel->saveCard({fromOldSeed}, seeds.first(), chemistryID);
    EXPECT_EQ(recordedBlock(fromOldSeed), std::nullopt);
}

TEST_F(NoteCardsViewModelTest, ADeckChosenInTheCardEditorSurvivesReloadEvenWhenItsOriginFails)
{
    linkDecks({anatomyID});
    // Fixes Anatomy, the linked deck, as the default first, so that Botany below can only come
    // from the editor's choice.
    viewModel->reload();
    ASSERT_EQ(viewModel->targetDeckID(), anatomyID);
    origins->failsWrites = true;

    // No deck holds this card id; saveCard only records the origin, and that write fails here.
    viewModel->saveCard({idOf(390)}, std::nullopt, botanyID);
    EXPECT_EQ(viewModel->statusMessage(),
              QStringLiteral("The card was saved, but its link to this note could not be recorded."));
    EXPECT_EQ(viewModel->targetDeckID(), botanyID);
    // The link to Anatomy still stands, so a reload that worked out the default again would switch
    // back.
    viewModel->reload();
    EXPECT_EQ(viewModel->targetDeckID(), botanyID);
}

TEST_F(NoteCardsViewModelTest, ClozeSeedsComeFromTheWholeNoteAndLeaveTheDraftsAlone)
{
    viewModel->draftCards(excerptOf({plainBlockID}), CardType::basic);
    // A copy taken before seeding, to compare with the list afterwards.
    const QList<StudyNoteCardDraft> drafts = viewModel->drafts();

    const QList<CardEditorSeed> seeds = viewModel->addClozeDrafts();
    ASSERT_EQ(seeds.size(), 1);
    EXPECT_EQ(seeds.first().type, CardType::cloze);
    EXPECT_EQ(viewModel->seedSourceBlocks().value(seeds.first().id), clozeBlockID);
    EXPECT_EQ(viewModel->drafts(), drafts);

    // With no cloze left the old seed entries are dropped too, so the seed returned earlier no
    // longer leads to a block.
    notes->applyBlockOperations({StudyNoteBlockOperation::remove(clozeBlockID)}, noteID);
    EXPECT_TRUE(viewModel->addClozeDrafts().isEmpty());
    EXPECT_TRUE(viewModel->seedSourceBlocks().isEmpty());
    EXPECT_TRUE(viewModel->statusMessage());
}

} // namespace
} // namespace tavrel
