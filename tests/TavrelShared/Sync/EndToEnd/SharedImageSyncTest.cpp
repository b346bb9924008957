// Two devices of one account whose cards, or study notes, share one image (equal bytes are one
// attachment): every card or note showing it arrives on the other device, the image owned by each of them, and no connection of either
// device's store ever waits for another's lock (within one thread such a wait lasts the whole busy
// timeout and then fails the write).

#include "CardContent/CardContentDocument.h"
#include "Foundation/Uuid.h"
#include "Library/DeckRepository.h"
#include "LibraryLocation/PersistenceController.h"
#include "Media/LocalMediaStore.h"
#include "Notes/StudyNoteRepository.h"
#include "ObjectStore/ModelContainer.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/RecordLookup.h"
#include "Sync/Conflicts/SyncConflictRepository.h"
#include "Sync/SyncController.h"

#include "FakeBackend.h"
#include "FakeSyncBackend.h"
#include "LiveSyncDevice.h"
#include "MediaDecodableImages.h"
#include "StudyNoteFixtures.h"
#include "Sync/EndToEnd/LiveSyncLibrary.h"
#include "TaskWaiting.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace tavrel::shared_image_sync_test {

using namespace persistence;
using tavrel::testing::FakeBackend;
using tavrel::testing::FakeSyncBackend;
using tavrel::testing::FakeSyncEntity;
using tavrel::testing::LiveSyncDevice;
using tavrel::testing::waitForTask;

// Builds pictured cards and study notes on device a, syncs them through one fake backend, and
// compares what device b's store then holds with the asset the backend keeps. The free functions
// make the content or read one fact from a device: a card, an image's owners, the number of sync
// issues, or lock waits. The tests take an image's identity on b from the server's note payload or
// from the arrived document, not from the ID the import gave on a. Order matters throughout: b can
// receive a change only after a sync of a has pushed it.
CardContentDocument picturedDocument(const QString &question, const QUuid &image)
{
    CardContentDocument document = CardContentDocument::fromLegacySides(CardSide::withText(question),
                                                                        CardSide::withText(question + QLatin1Char('!')));
    ImageBlock block;
    block.attachmentID = image;
    // The text sides come first and the picture is appended to the front side alone, so the
    // document refers to exactly one image. The tests rely on that count wherever they take the
    // first element of the referenced IDs. The block gets a fresh ID on each call, even for the
    // same question and image.
    document.front.blocks.push_back({QUuid::createUuid(), BlockKind::image(block)});
    return document;
}

// A deck of cards each showing the image, made as the card editor makes them: the cards stored, then
// the image owned by each card's note.
Deck addPicturedDeck(const LiveSyncDevice &device, const QUuid &image, const QStringList &questions)
{
    Deck deck = Deck::full(QUuid::createUuid(), std::nullopt, QStringLiteral("Pictures"), QString(),
                           QStringLiteral("book"), DeckAccent::blue, SchedulerDescriptor::fsrs6(), std::nullopt, {});
    QList<Flashcard> cards;
    // Every card gets a note ID of its own, so three questions give one image three different
    // owners rather than one owner counted three times.
    for (const QString &question : questions)
        cards.append(Flashcard::make(QUuid::createUuid(), deck.id, QUuid::createUuid(), 0, CardDirection::forward, {},
                                     std::nullopt, CardType::basic, picturedDocument(question, image), {},
                                     ReviewState::newState()));
    device.container->deckRepository()->createDeckWithCards(deck, cards);
    for (const Flashcard &card : cards)
        device.container->mediaStore().attach(image, MediaOwner::card(card.noteID));
    // The returned deck carries the cards, so a test can read their card and note IDs without
    // fetching them from the store.
    deck.cards = cards;
    return deck;
}

std::optional<Flashcard> cardOn(const LiveSyncDevice &device, const QUuid &cardID)
{
    // An ID the store does not hold gives an empty list, which becomes nullopt here, so a test can
    // assert that the card arrived instead of reading the front of an empty list.
    const QList<Flashcard> found = device.container->deckRepository()->cards({cardID});
    return found.isEmpty() ? std::nullopt : std::optional(found.front());
}

std::uint64_t busyWaitsOf(const LiveSyncDevice &device)
{
    // The tests read this last, after their imports, edits and syncs, and expect zero on both
    // devices.
    return device.container->persistence()->container()->busyWaits();
}

QSet<QString> ownersOf(const LiveSyncDevice &device, const QUuid &image)
{
    // The index is keyed by the uppercase text of the ID. An image missing from it yields a
    // default record without owners, so a comparison of owners fails in the normal way and needs
    // no separate check for presence.
    return device.container->mediaStore().index().records.value(uuidUpperText(image)).owners;
}

std::int64_t issueCount(const LiveSyncDevice &device)
{
    store::ModelContext context = device.container->persistence()->container()->mainContext();
    // Counts the entity's rows without a filter, so zero means that no issue of any kind was
    // recorded on the device.
    return context.count(PersistedSyncIssue::entityName.toString());
}

class SharedImageSync : public tavrel::testing::TwoLiveSyncDevices {
protected:
    // The one asset the backend holds for the image, as B's cards must name it.
    QUuid serverImageOf(const QUuid &noteID) const
    {
        // The answer is a null ID when the backend has no such note, and also when its document
        // names no image or more than one. Callers therefore assert that the ID is not null before
        // using it as the expected value.
        const std::optional<FakeSyncEntity> note = sync.entity(QStringLiteral("note"), noteID);
        if (!note)
            return {};
        const QJsonObject document = note->payload.toObject().value(QLatin1String("document")).toObject();
        // The payload holds the document as a nested JSON object while the parser takes text, so
        // the object is written out again before it is parsed.
        const QSet<QUuid> images =
            CardContentDocument::fromJSONText(QJsonDocument(document).toJson(QJsonDocument::Compact).toStdString())
                .referencedMediaIDs();
        return images.size() == 1 ? *images.begin() : QUuid();
    }
};

TEST_F(SharedImageSync, CardsShowingOneImageAllArriveOnTheOtherDeviceEachOwningTheImage)
{
    const QByteArray png = mediatest::decodablePng(6, 4);
    const QUuid image = a.container->mediaStore().importImage(png, QStringLiteral("shared.png")).id;
    ASSERT_EQ(a.container->mediaStore().importImage(png, QStringLiteral("again.png")).id, image)
        << "equal bytes are one attachment";
    const Deck deck = addPicturedDeck(a, image, {QStringLiteral("Left"), QStringLiteral("Right"), QStringLiteral("Up")});
    a.syncNowAndWait();
    ASSERT_EQ(a.lastOutcome(), SyncOutcome::synced());
    // The first card's asset serves as the reference; the loop below checks the other cards
    // against it.
    const QUuid asset = serverImageOf(deck.cards[0].noteID);
    ASSERT_FALSE(asset.isNull());
    const std::optional<FakeSyncBackend::Asset> uploaded = sync.asset(asset);
    ASSERT_TRUE(uploaded);

    b.syncNowAndWait();
    EXPECT_EQ(b.lastOutcome(), SyncOutcome::synced());
    EXPECT_EQ(issueCount(b), 0) << "no card parked";
    QSet<QString> owners;
    for (const Flashcard &card : deck.cards) {
        SCOPED_TRACE(uuidUpperText(card.id).toStdString());
        EXPECT_EQ(serverImageOf(card.noteID), asset) << "one asset for every card";
        const std::optional<Flashcard> arrived = cardOn(b, card.id);
        ASSERT_TRUE(arrived) << "the card is on the other device";
        EXPECT_EQ(arrived->noteDocument().referencedMediaIDs(), QSet<QUuid>{asset});
        // The expected owners are built from the note IDs made on a, so the comparison after the
        // loop also requires b to keep those IDs. It compares whole sets: with three cards, both a
        // missing owner and a fourth one fail.
        owners.insert(MediaOwner::card(card.noteID).key());
    }
    EXPECT_EQ(b.container->mediaStore().imageData(asset), uploaded->bytes);
    EXPECT_EQ(ownersOf(b, asset), owners) << "each card's note owns the image, so none loses it to a purge";

    // A cycle more changes nothing, and neither device's store waited for a lock once.
    b.syncNowAndWait();
    EXPECT_EQ(b.lastOutcome(), SyncOutcome::synced());
    EXPECT_EQ(busyWaitsOf(a), 0u);
    EXPECT_EQ(busyWaitsOf(b), 0u);
}

// Two study notes showing one image in a block each: both notes and their blocks arrive, and the image
// is owned by both notes.
TEST_F(SharedImageSync, StudyNotesShowingOneImageBothArriveWithTheImageOwnedByEach)
{
    const QUuid image =
        a.container->mediaStore().importImage(mediatest::decodablePng(4, 4), QStringLiteral("river.png")).id;
    std::vector<QUuid> notes;
    for (const QString &title : {QStringLiteral("Rivers"), QStringLiteral("Deltas")}) {
        const QUuid noteID = QUuid::createUuid();
        // The picture is the second block, after the paragraph with the title. The checks on b
        // find it as the last of two blocks, so they also depend on the block order surviving the
        // sync.
        CardBlock pictured{QUuid::createUuid(), BlockKind::image(ImageBlock{image, std::nullopt, std::nullopt,
                                                                            BlockAlignment::center, std::nullopt})};
        const StudyNoteDocument document = tavrel::testing::studyNoteDocument(
            noteID, {tavrel::testing::paragraphBlock(QUuid::createUuid(), title), pictured});
        // The note is created first, and its blocks follow as insert operations that name it by
        // ID.
        a.container->studyNoteRepository()->createNote(document.note());
        QList<StudyNoteBlockOperation> inserts;
        for (const StudyNoteBlock &block : document.blocks())
            inserts.append(StudyNoteBlockOperation::insert(block));
        a.container->studyNoteRepository()->applyBlockOperations(inserts, noteID);
        a.container->mediaStore().attach(image, MediaOwner::studyNote(noteID));
        notes.push_back(noteID);
    }
    a.syncNowAndWait();
    ASSERT_EQ(a.lastOutcome(), SyncOutcome::synced());
    b.syncNowAndWait();
    EXPECT_EQ(b.lastOutcome(), SyncOutcome::synced());
    EXPECT_EQ(issueCount(b), 0);

    std::optional<QUuid> shown;
    QSet<QString> owners;
    for (const QUuid &noteID : notes) {
        const std::optional<StudyNoteDocument> arrived = b.container->studyNoteRepository()->document(noteID);
        ASSERT_TRUE(arrived) << "the note is on the other device";
        ASSERT_EQ(arrived->blocks().size(), 2);
        const QSet<QUuid> images = arrived->blocks().back().block.kind.referencedMediaIDs();
        ASSERT_EQ(images.size(), 1);
        // The first pass has nothing to compare with and only records its image; the second must
        // find the same one.
        if (shown) {
            EXPECT_EQ(*images.begin(), *shown) << "one asset for both notes";
        }
        shown = *images.begin();
        owners.insert(MediaOwner::studyNote(noteID).key());
    }
    ASSERT_TRUE(shown);
    EXPECT_NO_THROW((void)b.container->mediaStore().imageData(*shown));
    EXPECT_EQ(ownersOf(b, *shown), owners);
    EXPECT_EQ(busyWaitsOf(a), 0u);
    EXPECT_EQ(busyWaitsOf(b), 0u);
}

// A note whose image both devices show, edited on both: keeping both makes a copy on B that owns the
// image too, in the resolution's one save, and the copy arrives on A with its image.
TEST_F(SharedImageSync, KeepingBothVersionsOfAPicturedNoteGivesTheCopyTheImageOnBothDevices)
{
    const QUuid image =
        a.container->mediaStore().importImage(mediatest::decodablePng(5, 3), QStringLiteral("shared.png")).id;
    const Deck deck = addPicturedDeck(a, image, {QStringLiteral("Tower")});
    const Flashcard &card = deck.cards[0];
    a.syncNowAndWait();
    // B has to hold the card before either side edits it, so that both edits start from the same
    // synced version.
    b.syncNowAndWait();
    ASSERT_EQ(b.lastOutcome(), SyncOutcome::synced());
    const QUuid asset = serverImageOf(card.noteID);
    ASSERT_FALSE(asset.isNull());

    // A failed ASSERT inside this lambda returns from the lambda alone; the test itself goes on.
    const auto edit = [&](const LiveSyncDevice &device, const QString &question) {
        std::optional<Flashcard> stored = cardOn(device, card.id);
        ASSERT_TRUE(stored);
        // The image ID is read from the device's own stored card, so the edit keeps the picture
        // whichever ID that device uses for it.
        const QSet<QUuid> shown = stored->noteDocument().referencedMediaIDs();
        ASSERT_EQ(shown.size(), 1);
        stored->document = picturedDocument(question, *shown.begin());
        const std::shared_ptr<DeckRepository> &repository = device.container->deckRepository();
        repository->updateCard(*stored, repository->editBaseline(card.id));
    };
    edit(a, QStringLiteral("Tower, from the river"));
    edit(b, QStringLiteral("Tower, from the hill"));
    // A pushes its edit first, so B's edit of the same note is the one that meets a newer server
    // version, and the conflict is looked for on B.
    a.syncNowAndWait();
    b.syncNowAndWait();
    const QList<SyncConflictSummary> conflicts = b.container->conflictRepository()->conflictSummaries();
    ASSERT_EQ(conflicts.size(), 1);

    waitForTask(b.container->conflictRepository()->resolve(conflicts.front().id, ConflictResolution::saveCopy));
    EXPECT_TRUE(b.container->conflictRepository()->conflictSummaries().isEmpty());
    std::optional<QUuid> copyNote;
    for (const Deck &held : b.container->deckRepository()->fetchDecks()) {
        for (const Flashcard &heldCard : held.cards) {
            // The library held a single note before the resolution, so a card with any other note
            // ID must belong to the copy.
            if (heldCard.noteID != card.noteID)
                copyNote = heldCard.noteID;
        }
    }
    ASSERT_TRUE(copyNote) << "the copy is a note of its own";
    EXPECT_TRUE(ownersOf(b, asset).contains(MediaOwner::card(*copyNote).key()))
        << "the copy owns the image it shows";
    EXPECT_TRUE(ownersOf(b, asset).contains(MediaOwner::card(card.noteID).key()));

    // B has to push the copy before A syncs, otherwise A would have nothing to receive.
    b.syncNowAndWait();
    EXPECT_EQ(b.lastOutcome(), SyncOutcome::synced());
    a.syncNowAndWait();
    EXPECT_EQ(a.lastOutcome(), SyncOutcome::synced());
    EXPECT_EQ(serverImageOf(*copyNote), asset) << "the copy names the asset already uploaded";
    // The loop skips cards of other notes, so without this flag a copy that never arrived would
    // pass unnoticed.
    bool copyOnA = false;
    for (const Deck &held : a.container->deckRepository()->fetchDecks()) {
        for (const Flashcard &heldCard : held.cards) {
            if (heldCard.noteID != *copyNote)
                continue;
            copyOnA = true;
            const QSet<QUuid> shown = heldCard.noteDocument().referencedMediaIDs();
            ASSERT_EQ(shown.size(), 1);
            EXPECT_NO_THROW((void)a.container->mediaStore().imageData(*shown.begin()));
            EXPECT_TRUE(ownersOf(a, *shown.begin()).contains(MediaOwner::card(*copyNote).key()));
        }
    }
    EXPECT_TRUE(copyOnA);
    EXPECT_EQ(issueCount(a), 0);
    EXPECT_EQ(busyWaitsOf(a), 0u);
    EXPECT_EQ(busyWaitsOf(b), 0u);
}

} // namespace tavrel::shared_image_sync_test
