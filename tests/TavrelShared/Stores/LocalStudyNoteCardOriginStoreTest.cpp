// The stored card origins: reads per data scope in the order the notes screens list them, writes staged
// in the content outbox and saved together with the card creation they go along with, and the card
// deletion that forgets its card's origin.

#include "Stores/LocalStudyNoteCardOriginStore.h"

#include "LibraryViewModelFixtures.h"
#include "SettingsStoreFixture.h"
#include "TestValues.h"
#include "Library/UseCases/FlashcardUseCases.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tavrel;
using namespace tavrel::persistence;
using tavrel::testing::idOf;

namespace {

// Equal arguments give equal instants, which lets a test build a tie on purpose.
// originStoreInstant(5) lies 4000 ms after originStoreInstant(1). The product second * 1000 is
// worked out as int before it is widened, so arguments must stay below about 2.1 million.
QDateTime originStoreInstant(int second)
{
    return QDateTime::fromMSecsSinceEpoch(1'760'000'000'000 + second * 1000, Qt::UTC);
}

} // namespace

// The settings fixture is a base class, so it is fully built before the members below, whose
// initialisers already use its context, scope and outbox.
class LocalStudyNoteCardOriginStoreTest : public ::testing::Test, protected tavrel::testing::SettingsStoreFixture {
protected:
    LocalStudyNoteCardOriginStore store{context, scope, {&outbox, hooks()}};
    // Built on the same context, scope and outbox as the store. The shared context is what lets
    // one save carry both new cards and their staged origins.
    std::shared_ptr<LocalDeckRepository> decks = std::make_shared<LocalDeckRepository>(
        context, scope, LocalDeckRepository::Collaborators{&outbox, nullptr, {}, {}, {}});
    Deck deck = library_fixtures::deckTitled(QStringLiteral("Cells"));

    // The deck must exist before a test body runs, because the cards are created under deck.id and
    // the tests dereference what fetchDeck returns for it.
    void SetUp() override { decks->createDeck(deck); }

    // Counts rows across all scopes, unlike the store's own reads, so a row written under a second
    // scope shows up here.
    [[nodiscard]] std::size_t originRows() { return fetchAll<PersistedStudyNoteCardOrigin>(context).size(); }
    // The card's pending outbox operation ("upsert", "delete"), empty when none.
    [[nodiscard]] QString pendingOriginOp(const QUuid &cardID)
    {
        using Entry = PersistedContentOutboxEntry;
        // The filter takes kind and card but no scope, so ask only about a card recorded in a
        // single scope.
        const auto rows = fetchAll<Entry>(context, where<Entry>(Entry::Property::kind, QStringLiteral("studyNoteCardOrigin"))
                                                       && where<Entry>(Entry::Property::entityId, cardID));
        return rows.empty() ? QString() : rows.front().op();
    }
};

TEST_F(LocalStudyNoteCardOriginStoreTest, OriginsReadBackNewestFirstInTheirOwnScope)
{
    const StudyNoteCardOrigin early{idOf(3), idOf(100), idOf(200), originStoreInstant(1)};
    const StudyNoteCardOrigin batchB{idOf(2), idOf(100), std::nullopt, originStoreInstant(5)};
    const StudyNoteCardOrigin batchA{idOf(1), idOf(100), idOf(201), originStoreInstant(5)};
    const StudyNoteCardOrigin otherNote{idOf(4), idOf(101), std::nullopt, originStoreInstant(9)};
    // Recorded in neither time nor card order, so the expected list cannot come from insertion
    // order: batchA and batchB tie at second 5 and card 1 comes before card 2, then early at
    // second 1.
    store.recordOrigins({early, batchB, batchA, otherNote});

    EXPECT_EQ(store.originsOfNote(idOf(100)), (QList<StudyNoteCardOrigin>{batchA, batchB, early}));
    EXPECT_EQ(store.origin(idOf(2)), batchB) << "an absent block stays absent";
    EXPECT_EQ(store.origin(idOf(9)), std::nullopt);
    // Card 3 is asked for twice and card 9 has no origin, so four ids give two entries.
    const auto some = store.originsOfCards({idOf(4), idOf(3), idOf(9), idOf(3)});
    EXPECT_EQ(some.size(), 2);
    EXPECT_EQ(some.value(idOf(4)), otherNote);
    EXPECT_TRUE(store.originsOfCards({}).isEmpty());
    EXPECT_EQ(pendingOriginOp(idOf(1)), QStringLiteral("upsert"));
    // Four origins recorded in one call count as one commit, and the reads above add none.
    EXPECT_EQ(syncWorthyCommits, 1);

    // Recording a card again moves its one row; the same card in another scope is a row of its own.
    const StudyNoteCardOrigin moved{idOf(3), idOf(101), std::nullopt, originStoreInstant(20)};
    store.recordOrigins({moved});
    EXPECT_EQ(originRows(), 4u);
    EXPECT_EQ(store.origin(idOf(3)), moved);
    // The store follows the shared scope object, so switching it here changes what the existing
    // store reads and writes.
    scope.select(QStringLiteral("anonymous:other"));
    EXPECT_TRUE(store.originsOfNote(idOf(100)).isEmpty());
    store.recordOrigins({early});
    EXPECT_EQ(originRows(), 5u);
    // Card 3 now has a row in each scope, and the read must pick early here, not moved.
    EXPECT_EQ(store.origin(idOf(3)), early);
}

TEST_F(LocalStudyNoteCardOriginStoreTest, OriginsAreSavedWithTheCardsTheyCameWithOrNotAtAll)
{
    const Flashcard card = library_fixtures::textCard(deck.id, QStringLiteral("Q"), QStringLiteral("A"));
    const StudyNoteCardOrigin origin{card.id, idOf(100), std::nullopt, originStoreInstant(1)};

    // A failing work leaves neither the cards nor the origins.
    EXPECT_THROW(store.recordOrigins({origin}, [] { throw std::runtime_error("creation failed"); }), std::runtime_error);
    EXPECT_EQ(originRows(), 0u);
    EXPECT_FALSE(context.hasChanges());
    faultAt = S3DomainCommitFaultPoint::beforeSave;
    EXPECT_THROW(store.recordOrigins({origin}, [&] { decks->createCards({card}); }), std::runtime_error);
    EXPECT_EQ(originRows(), 0u);
    EXPECT_TRUE(decks->fetchDeck(deck.id)->cards.isEmpty()) << "the work never ran";

    // The fault stays armed until it is reset, so the succeeding case has to clear it first.
    faultAt.reset();
    store.recordOrigins({origin}, [&] { decks->createCards({card}); });
    EXPECT_EQ(decks->fetchDeck(deck.id)->cards.size(), 1);
    EXPECT_EQ(store.origin(card.id), origin);
    EXPECT_FALSE(context.hasChanges()) << "the card creation's own save took the origins along";
    EXPECT_EQ(pendingOriginOp(card.id), QStringLiteral("upsert"));
}

TEST_F(LocalStudyNoteCardOriginStoreTest, DeletingACardForgetsItsOrigin)
{
    const auto origins = std::make_shared<LocalStudyNoteCardOriginStore>(context, scope,
                                                                         LocalStudyNoteCardOriginStore::Collaborators{&outbox, hooks()});
    const DeleteFlashcardUseCase deleteCard(decks, origins);
    const Flashcard fromNote = library_fixtures::textCard(deck.id, QStringLiteral("Q"), QStringLiteral("A"));
    const Flashcard plain = library_fixtures::textCard(deck.id, QStringLiteral("Q2"), QStringLiteral("A2"));
    decks->createCards({fromNote, plain});
    origins->recordOrigins({{fromNote.id, idOf(100), std::nullopt, originStoreInstant(1)}});

    deleteCard.execute(plain.id);
    EXPECT_EQ(originRows(), 1u) << "a card without an origin forgets nothing";
    deleteCard.execute(fromNote.id);
    EXPECT_EQ(originRows(), 0u);
    EXPECT_TRUE(origins->originsOfNote(idOf(100)).isEmpty());
    // The origin row is gone, but the outbox still holds an entry for the card, so the removal
    // stays pending there.
    EXPECT_EQ(pendingOriginOp(fromNote.id), QStringLiteral("delete"));

    // A failing forget is rolled back and thrown to its caller; the card deletion still stands.
    const Flashcard another = library_fixtures::textCard(deck.id, QStringLiteral("Q3"), QStringLiteral("A3"));
    decks->createCards({another});
    origins->recordOrigins({{another.id, idOf(100), std::nullopt, originStoreInstant(2)}});
    // Armed only after the origin is saved, since recordOrigins would throw under it too.
    faultAt = S3DomainCommitFaultPoint::beforeSave;
    EXPECT_THROW(origins->deleteOrigins({another.id}), std::runtime_error);
    EXPECT_EQ(originRows(), 1u);
    EXPECT_FALSE(context.hasChanges());
    // The fault is still armed, so the forget inside execute fails as well, but the use case does
    // not pass that on. The card goes while its origin row stays, which is why one row is left
    // below.
    EXPECT_NO_THROW(deleteCard.execute(another.id));
    EXPECT_TRUE(decks->fetchDeck(deck.id)->cards.isEmpty());
    EXPECT_EQ(originRows(), 1u);
}
