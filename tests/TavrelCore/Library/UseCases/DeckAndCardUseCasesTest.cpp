/*
 * Runs the deck and flashcard use cases against the fixture's repository and checks what they
 * return, what is stored, and that refused calls write nothing. Refusals are compared through
 * caseOf, which gives the error case, or no value when the call succeeds. The fixture records
 * writes in writes; calling resetWrites after the set-up makes a later check for an empty record
 * speak of the use case alone.
 */
#include "LibraryUseCaseFixture.h"

#include "Library/UseCases/DeckUseCases.h"
#include "Library/UseCases/FlashcardUseCases.h"
#include "Notes/StudyNoteCardOriginStore.h"

using namespace tavrel;
using namespace tavrel::testing;
using Case = DomainValidationError::Case;

namespace {

using DeckUseCaseTest = LibraryUseCaseTest;

TEST_F(DeckUseCaseTest, CreatedDeckIsTrimmedFreshAndScheduledWithFsrs6)
{
    // With an sm2v1 deck already in the library, fsrs6 on the new deck cannot have been taken over
    // from an existing one.
    Deck older = deck(QStringLiteral("Old"));
    older.scheduler = SchedulerDescriptor::sm2v1();
    repository->createDeck(older);

    const Deck created = CreateDeckUseCase{repository}.execute(QStringLiteral("  Cells \n"), QStringLiteral("  sub  "),
                                                       std::nullopt, QStringLiteral("leaf"), DeckAccent::green);
    // Only the title is trimmed; the subtitle keeps its spaces as typed.
    EXPECT_EQ(created.title, QStringLiteral("Cells"));
    EXPECT_EQ(created.subtitle, QStringLiteral("  sub  "));
    EXPECT_EQ(created.scheduler, SchedulerDescriptor::fsrs6());
    EXPECT_FALSE(created.id.isNull());
    EXPECT_FALSE(created.archivedAt.has_value());
    EXPECT_TRUE(created.cards.isEmpty());
    EXPECT_FALSE(created.precomputedStats.has_value());
    // The returned deck must equal the stored one, so callers can go on with it without fetching
    // it again.
    EXPECT_EQ(repository->fetchDeck(created.id), created);
}

// Duplicate titles compare by the name key, within one folder, among active decks.
TEST_F(DeckUseCaseTest, DuplicateTitlesByNameKey)
{
    const Folder biology = addFolder(QStringLiteral("Biology"));
    const Folder chemistry = addFolder(QStringLiteral("Chemistry"));
    // Four decks share one name key: one at the top level, one in Biology, one inside a folder
    // that gets archived, and one archived on its own in Chemistry. The last two no longer hold
    // the name.
    addDeck(QStringLiteral("resume"));
    addDeck(QStringLiteral("Résumé"), biology.id);
    const Folder archivedFolder = addFolder(QStringLiteral("Old"));
    addDeck(QStringLiteral("RESUME"), archivedFolder.id);
    repository->archiveFolder(archivedFolder.id, now);
    const Deck archived = addDeck(QStringLiteral("Resume"), chemistry.id);
    repository->archiveDeck(archived.id, now);

    // The key ignores case, accents and outer spaces but no letters: "  RESUME  " meets "resume",
    // while "résumés" does not. The rows run in order on one repository, so a deck created by an
    // accepted row is still there for the rows after it.
    struct Row {
        const char *title;
        std::optional<QUuid> folder;
        std::optional<Case> expected;
    } const rows[] = {
        {"Résumé", std::nullopt, Case::duplicateDeckTitle},
        {"  RESUME  ", std::nullopt, Case::duplicateDeckTitle},
        {"resume", biology.id, Case::duplicateDeckTitle},
        {"résumés", std::nullopt, std::nullopt},
        {"Résumé", chemistry.id, std::nullopt},         // only an archived deck there
        {"Résumé", QUuid::createUuid(), Case::folderNotFound},
        {"Résumé", archivedFolder.id, Case::folderNotFound}, // archived folders are not parents
        {"   ", std::nullopt, Case::emptyDeckTitle},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.title);
        const qsizetype before = repository->storedDecks().size();
        EXPECT_EQ(caseOf([&] {
                      (void)CreateDeckUseCase{repository}.execute(QString::fromUtf8(row.title), {}, row.folder,
                                                          QStringLiteral("book"), DeckAccent::blue);
                  }),
                  row.expected);
        // A refused row must leave the count as it was, and an accepted one adds exactly one deck.
        EXPECT_EQ(repository->storedDecks().size(), before + (row.expected ? 0 : 1));
    }
}

TEST_F(DeckUseCaseTest, RenameSkipsTheDeckItselfAndReadsBack)
{
    const Deck cells = addDeck(QStringLiteral("Cells"));
    addDeck(QStringLiteral("Genes"));

    // "CELLS" has the same key as the deck's own title "Cells". If the deck were compared with
    // itself, changing the case of a title would be refused as a duplicate.
    const Deck renamed = RenameDeckUseCase{repository}.execute(cells.id, QStringLiteral(" CELLS "));
    EXPECT_EQ(renamed.title, QStringLiteral("CELLS"));
    EXPECT_EQ(repository->fetchDeck(cells.id)->title, QStringLiteral("CELLS"));

    EXPECT_EQ(caseOf([&] { (void)RenameDeckUseCase{repository}.execute(cells.id, QStringLiteral("genes")); }),
              Case::duplicateDeckTitle);
    EXPECT_EQ(caseOf([&] { (void)RenameDeckUseCase{repository}.execute(QUuid::createUuid(), QStringLiteral("X")); }),
              Case::deckNotFound);
    // Both refused renames must leave the title from the first one in place.
    EXPECT_EQ(repository->fetchDeck(cells.id)->title, QStringLiteral("CELLS"));
}

TEST_F(DeckUseCaseTest, MoveChecksTheTargetFolderAndItsTitles)
{
    const Folder target = addFolder(QStringLiteral("Target"));
    addDeck(QStringLiteral("Résumé"), target.id);
    const Deck moving = addDeck(QStringLiteral("resume"));
    resetWrites();

    // At the top level "resume" was free; in the target folder it meets "Résumé", so the same
    // title is refused there.
    EXPECT_EQ(caseOf([&] { (void)MoveDeckUseCase{repository}.execute(moving.id, target.id); }),
              Case::duplicateDeckTitle);
    EXPECT_EQ(caseOf([&] { (void)MoveDeckUseCase{repository}.execute(moving.id, QUuid::createUuid()); }),
              Case::folderNotFound);
    EXPECT_TRUE(writes.isEmpty());
    EXPECT_FALSE(repository->fetchDeck(moving.id)->folderId.has_value());

    const Folder other = addFolder(QStringLiteral("Other"));
    const Deck moved = MoveDeckUseCase{repository}.execute(moving.id, other.id);
    EXPECT_EQ(moved.folderId, other.id);
    // No folder stands for the top level, so this takes the deck out of its folder again.
    EXPECT_EQ(MoveDeckUseCase{repository}.execute(moving.id, std::nullopt).folderId, std::nullopt);
}

TEST_F(DeckUseCaseTest, DeckWithCardsValidatesEveryCardBeforeAnyWrite)
{
    // This deck is only built, not stored, because the use case is what creates it. Its id is
    // already fixed, so the cards can name it beforehand.
    Deck d = deck(QStringLiteral("Cells"));
    // The valid card comes first and the one with a blank back second. Code that wrote while it
    // validated would leave the deck or the first card behind.
    const QList<Flashcard> cards{basicCard(d.id), card(d.id, CardType::basic, {"Q"}, {" "})};
    resetWrites();
    EXPECT_EQ(caseOf([&] { CreateDeckUseCase{repository}.execute(d, cards); }), Case::emptyBack);
    EXPECT_TRUE(writes.isEmpty());

    // A card aimed at a deck that does not exist would be dropped by the store.
    const QList<Flashcard> stray{basicCard(d.id), basicCard(QUuid::createUuid())};
    EXPECT_EQ(caseOf([&] { CreateDeckUseCase{repository}.execute(d, stray); }), Case::deckNotFound);
    EXPECT_TRUE(writes.isEmpty());

    d.title = QStringLiteral("  Cells ");
    // The refusals above left nothing stored, so the same id can still be created here.
    CreateDeckUseCase{repository}.execute(d, {cards.first()});
    const auto stored = repository->fetchDeck(d.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title, QStringLiteral("Cells"));
    EXPECT_EQ(stored->cards, QList<Flashcard>{cards.first()});
}

using FlashcardUseCaseTest = LibraryUseCaseTest;

// A new card must land in an active deck; otherwise nothing is written.
TEST_F(FlashcardUseCaseTest, CreatingACardWithoutItsDeckFails)
{
    // Stays active and is paired with each unusable deck below; it must still be empty at the end.
    const Deck kept = addDeck(QStringLiteral("Kept"));
    const Deck deleted = addDeck(QStringLiteral("Deleted"));
    repository->deleteDeck(deleted.id);
    const Deck archived = addDeck(QStringLiteral("Archived"));
    repository->archiveDeck(archived.id, now);
    resetWrites();

    struct Row {
        const char *label;
        QUuid deckID;
    } const rows[] = {
        {"never existed", QUuid::createUuid()},
        {"deleted meanwhile", deleted.id},
        {"archived", archived.id},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(caseOf([&] { CreateFlashcardUseCase{repository}.execute(basicCard(row.deckID)); }),
                  Case::deckNotFound);
        EXPECT_EQ(caseOf([&] {
                      // The card for the usable deck comes first and must not be stored either: a
                      // list is written whole or not at all.
                      CreateFlashcardUseCase{repository}.execute(QList{basicCard(kept.id), basicCard(row.deckID)});
                  }),
                  Case::deckNotFound);
    }
    EXPECT_TRUE(writes.isEmpty());
    EXPECT_TRUE(repository->fetchDeck(kept.id)->cards.isEmpty());
}

TEST_F(FlashcardUseCaseTest, CardsAreValidatedInOrderBeforeTheOneWrite)
{
    const Deck d = addDeck(QStringLiteral("Cells"));
    resetWrites();
    // The second card is a cloze card whose front marks no deletion; the valid card before it must
    // not be written on its own.
    const QList<Flashcard> invalidSecond{basicCard(d.id), card(d.id, CardType::cloze, {"no deletion"}, {"A"})};
    EXPECT_EQ(caseOf([&] { CreateFlashcardUseCase{repository}.execute(invalidSecond); }), Case::missingClozeDeletion);
    EXPECT_TRUE(writes.isEmpty());

    const QList<Flashcard> valid{basicCard(d.id), basicCard(d.id)};
    CreateFlashcardUseCase{repository}.execute(valid);
    // Comparing the lists fixes the order too: cards are stored in the order given.
    EXPECT_EQ(repository->fetchDeck(d.id)->cards, valid);

    // A copy of a stored card that keeps its id and deck, so the empty front is the only reason to
    // refuse it.
    Flashcard edited = valid.first();
    edited.document = CardContentDocument::fromLegacySides(sideOf({""}), sideOf({"A"}));
    resetWrites();
    EXPECT_EQ(caseOf([&] { UpdateFlashcardUseCase{repository}.execute(edited, std::nullopt); }), Case::emptyFront);
    EXPECT_TRUE(writes.isEmpty());
}

// Notes each list of ids before it may throw, so that a failed call is counted as well. The test
// reads from calls whether the removal of origins was attempted, and for which cards.
class RecordingOriginStore final : public EmptyStudyNoteCardOriginStore {
public:
    QList<QList<QUuid>> calls;
    bool fails = false;
    void deleteOrigins(const QList<QUuid> &cardIDs) override
    {
        calls.append(cardIDs);
        if (fails)
            throw StoreFailure();
    }
};

TEST_F(FlashcardUseCaseTest, DeletingACardForgetsItsNoteOriginAndIgnoresThatFailure)
{
    Deck d = addDeck(QStringLiteral("Cells"));
    const Flashcard first = basicCard(d.id);
    const Flashcard second = basicCard(d.id);
    repository->createCards({first, second});
    auto origins = std::make_shared<RecordingOriginStore>();
    origins->fails = true;

    // The origin store throws here, yet the caller sees no error and the card is gone. The origin
    // is secondary: a failure there must not make a finished deletion look failed.
    EXPECT_NO_THROW(DeleteFlashcardUseCase(repository, origins).execute(first.id));
    EXPECT_EQ(origins->calls, QList<QList<QUuid>>{{first.id}});
    EXPECT_EQ(repository->fetchDeck(d.id)->cards, QList<Flashcard>{second});

    // A failed deletion is passed on and the origin is kept.
    failingWrite = QStringLiteral("deleteFlashcard");
    // The fixture lets the first write with the name above fail.
    failOnOccurrence = 1;
    resetWrites();
    EXPECT_THROW(DeleteFlashcardUseCase(repository, origins).execute(second.id), StoreFailure);
    // Still the one call from the first deletion. The card is deleted first and its origin only
    // after that has worked; in the reverse order, a failed deletion would leave a card that has
    // lost its origin.
    EXPECT_EQ(origins->calls.size(), 1);

    failingWrite.clear();
    // The origin store is optional, and without one the card is deleted all the same.
    EXPECT_NO_THROW(DeleteFlashcardUseCase{repository}.execute(second.id));
    EXPECT_TRUE(repository->fetchDeck(d.id)->cards.isEmpty());
}

} // namespace
