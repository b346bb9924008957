/*
 * Checks what happens to media when a library is opened. attachReferencedMedia() goes through the
 * cards and note blocks of a context and records an owner for each referenced image found in
 * storage; runMediaOpenStep() also brings over an earlier index file. The fixture puts rows into
 * the context and images straight into storage, so the store's index knows of neither until the
 * call under test. The counts compared are a pair: images newly attached, then images referenced
 * but not in storage.
 */
#include "Media/LocalMediaStore.h"
#include "Media/MediaOpenStep.h"

#include "CardContent/CardContentDocument.h"
#include "Foundation/JsonText.h"
#include "Foundation/Uuid.h"
#include "Library/LibraryEntities.h"
#include "Media/LocalImageStorage.h"
#include "ObjectStore/ModelContainer.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/ScopedKeys.h"

#include "MediaDecodableImages.h"
#include "MediaStoreFixtures.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavrel {
namespace {

using namespace mediatest;
// The fixture's clock, not the Foundation one a unity batch may also see.
using mediatest::ManualClock;

std::shared_ptr<const store::Schema> ownerRepairSchema()
{
    // The schema is built once and shared, while each test still opens a container of its own.
    static const auto schema = store::Schema::make({11, 0, 0}, persistence::currentRecordTypes());
    return schema;
}

// Each call makes a new block id, so two blocks showing the same image stay distinct. Apart from
// the alignment, the other image details are left empty.
CardBlock ownerRepairImageBlock(const QUuid &attachmentID)
{
    return CardBlock{QUuid::createUuid(), BlockKind::image(ImageBlock{attachmentID, std::nullopt, std::nullopt,
                                                                      BlockAlignment::center, std::nullopt})};
}

class MediaOwnerRepairTest : public ::testing::Test {
protected:
    std::shared_ptr<store::ModelContainer> container = store::ModelContainer::open(store::StoreLocation::inMemory(), ownerRepairSchema());
    store::ModelContext context = container->mainContext();
    std::shared_ptr<CountingImageStorage> storage = std::make_shared<CountingImageStorage>();
    // Not owned: the store holds the index, so this pointer is good only while the store lives. It
    // has to be declared above the store, or its own initialiser would run later and set it back
    // to null.
    ControlledIndex *backend = nullptr;
    ManualClock clock;
    // Runs during construction of the fixture and uses storage, backend and clock, so those three
    // must be declared before it.
    std::unique_ptr<LocalMediaStore> store = [this] {
        auto owned = std::make_unique<ControlledIndex>();
        backend = owned.get();
        return std::make_unique<LocalMediaStore>(storage, std::move(owned), clock.function());
    }();

    // Saves a card whose own document shows the image on its front. The note is given only as an
    // id and no note row is linked, so the image has to be found in the card itself.
    void addCard(const QString &scope, const QUuid &noteID, const QUuid &attachmentID)
    {
        CardContentDocument document;
        document.front.blocks.push_back(ownerRepairImageBlock(attachmentID));
        document.back.blocks.push_back(CardBlock{QUuid::createUuid(), BlockKind::paragraph(ParagraphContent::plain("back"))});
        const Flashcard card = Flashcard::make(QUuid::createUuid(), QUuid::createUuid(), noteID, 0, CardDirection::forward,
                                               {}, std::nullopt, CardType::basic, document);
        context.insert(persistence::initFlashcard(context.schema(), card, 0, scope).record());
        context.save();
    }

    // Takes raw bytes so that a test can store payloads that do not decode. The block type is
    // "image" whatever the payload holds, and all rows go into one scope.
    void addNoteBlock(const QUuid &noteID, const QByteArray &payload)
    {
        const QString scope = QStringLiteral("anonymous:00000000-0000-0000-0000-0000000000AA");
        const QUuid id = QUuid::createUuid();
        auto row = persistence::PersistedStudyNoteBlock::create(context.schema());
        // The key is built from the same scope and id that are set on the row just below, so the
        // three have to change together.
        row.setScopedKey(persistence::ScopedKeys::scopedKey(scope, id));
        row.setScopeId(scope);
        row.setId(id);
        row.setNoteId(noteID);
        row.setOrderKey("a0");
        row.setBlockType("image");
        row.setPayloadData(payload);
        row.setUpdatedAt(clock.now);
        context.insert(row.record());
        context.save();
    }
};

TEST_F(MediaOwnerRepairTest, RecordsCardImagesUnderTheirNoteInEveryScope)
{
    const QUuid image = QUuid::createUuid();
    const QUuid noteID = QUuid::createUuid();
    // Saved directly in storage, not imported through the store, so the index has no record of the
    // image yet.
    storage->saveImage(decodablePng(30, 20), uuidUpperText(image));
    addCard(QStringLiteral("anonymous:00000000-0000-0000-0000-000000000001"), noteID, image);
    // Same note and image in a second scope. The owner key holds the note id but no scope, so both
    // cards lead to one owner and the image is counted once, not twice.
    addCard(QStringLiteral("account:someone"), noteID, image);

    EXPECT_EQ(store->attachReferencedMedia(context), (LocalMediaStore::ReferencedMediaCounts{1, 0}));
    const MediaIndexRecord record = store->index().records.value(uuidUpperText(image));
    EXPECT_EQ(record.owners, QSet<QString>{"card:" + uuidUpperText(noteID)});
    EXPECT_EQ(record.orphanedAt, std::nullopt);
    // The card's block was given no size, so the width of 30 has to come from the stored 30 by 20
    // image.
    EXPECT_EQ(record.attachment.width, 30);

    // Everything in place: the next open writes nothing.
    const int saves = backend->saves;
    EXPECT_EQ(store->attachReferencedMedia(context), (LocalMediaStore::ReferencedMediaCounts{0, 0}));
    EXPECT_EQ(backend->saves, saves);
}

// A card's content is its linked note's document: the image only the note shows is recorded, and the
// note with the same id in another scope (no card of that scope) adds nothing.
TEST_F(MediaOwnerRepairTest, ReadsTheLinkedNotesDocumentOfTheCardsOwnScope)
{
    const QString scope = QStringLiteral("anonymous:00000000-0000-0000-0000-000000000001");
    const QUuid noteID = QUuid::createUuid();
    const QUuid shown = QUuid::createUuid();
    const QUuid otherScopes = QUuid::createUuid();
    storage->saveImage(decodablePng(8, 8), uuidUpperText(shown));
    // This image is in storage as well, so reading the wrong note would attach it and raise the
    // first count to 2.
    storage->saveImage(decodablePng(8, 8), uuidUpperText(otherScopes));
    // Both notes get the same id; only their scope and the image they show differ.
    const auto noteShowing = [&](const QString &noteScope, const QUuid &image) {
        CardContentDocument document;
        document.front.blocks.push_back(ownerRepairImageBlock(image));
        auto note = persistence::initNote(context.schema(), noteScope, noteID, QUuid::createUuid(),
                                          persistence::encodeNoteDocument(document, CardDirection::forward));
        context.insert(note.record());
        return note;
    };
    const auto note = noteShowing(scope, shown);
    (void)noteShowing(QStringLiteral("account:someone"), otherScopes);
    CardContentDocument plain;
    plain.front.blocks.push_back(CardBlock{QUuid::createUuid(), BlockKind::paragraph(ParagraphContent::plain("front"))});
    // The card's own document holds just text. If it were read in place of the note's document, no
    // image would be found and the first count would be 0.
    const Flashcard card = Flashcard::make(QUuid::createUuid(), QUuid::createUuid(), noteID, 0, CardDirection::reverse,
                                           {}, std::nullopt, CardType::basic, plain);
    auto row = persistence::initFlashcard(context.schema(), card, 0, scope);
    context.insert(row.record());
    // Two notes carry this id, so the id alone does not say which one is meant; the link ties the
    // card to the note of its own scope.
    row.setNote(note);
    context.save();

    EXPECT_EQ(store->attachReferencedMedia(context), (LocalMediaStore::ReferencedMediaCounts{1, 0}));
    const MediaIndexFile index = store->index();
    // One record in total proves that the image of the other scope's note was not picked up.
    EXPECT_EQ(index.records.size(), 1);
    EXPECT_EQ(index.records.value(uuidUpperText(shown)).owners, QSet<QString>{"card:" + uuidUpperText(noteID)});
}

TEST_F(MediaOwnerRepairTest, NoteBlocksCountMissingImagesAndSkipWhatDoesNotDecode)
{
    const QUuid present = QUuid::createUuid();
    const QUuid absent = QUuid::createUuid();
    const QUuid noteID = QUuid::createUuid();
    // Only this image is put in storage, so the block naming the absent one adds to the second
    // count and gets no record.
    storage->saveImage(decodablePng(8, 8), uuidUpperText(present));
    addNoteBlock(noteID, QByteArray::fromStdString(encodeJSONText(ownerRepairImageBlock(present))));
    addNoteBlock(noteID, QByteArray::fromStdString(encodeJSONText(ownerRepairImageBlock(absent))));
    // Broken JSON here, and in the next row valid JSON that is not a full image block. Both are
    // passed over, so four rows give the counts 1 and 1.
    addNoteBlock(noteID, QByteArray("{\"attachmentID\": [not json"));
    addNoteBlock(noteID, QByteArray("{\"type\":\"paragraph\"}"));

    EXPECT_EQ(store->attachReferencedMedia(context), (LocalMediaStore::ReferencedMediaCounts{1, 1}));
    const MediaIndexFile index = store->index();
    EXPECT_EQ(index.records.size(), 1);
    // Blocks of a note use the prefix "studyNote:" where cards use "card:", so the same note id
    // makes two different owner keys.
    EXPECT_EQ(index.records.value(uuidUpperText(present)).owners, QSet<QString>{"studyNote:" + uuidUpperText(noteID)});
}

TEST_F(MediaOwnerRepairTest, AFailedCardFetchCountsAsNoCards)
{
    const QUuid image = QUuid::createUuid();
    storage->saveImage(decodablePng(8, 8), uuidUpperText(image));
    addCard(QStringLiteral("anonymous:00000000-0000-0000-0000-000000000001"), QUuid::createUuid(), image);
    // The failure is tied to one record type. Card and image are both in place, so only the failed
    // fetch can explain a count of 0, and the call has to return its counts and not throw.
    container->failNextFetch(QStringLiteral("PersistedFlashcard"));
    EXPECT_EQ(store->attachReferencedMedia(context), (LocalMediaStore::ReferencedMediaCounts{0, 0}));
}

TEST(MediaOpenStep, ImportsTheEarlierIndexOnlyWhenItCanBeRead)
{
    QTemporaryDir root;
    auto container = store::ModelContainer::open(store::StoreLocation::inMemory(), ownerRepairSchema());
    store::ModelContext context = container->mainContext();
    // The second folder is where the earlier images are placed further down; the open step brings
    // them over from there.
    auto storage = std::make_shared<LocalImageStorage>(root.filePath("Tavrel/Media"), root.filePath("CardImages"));
    ManualClock clock;
    LocalMediaStore store(storage, std::make_unique<InMemoryIndex>(), clock.function());

    const QString indexPath = root.filePath("CardMediaIndex.json");
    // Without a path there is nothing to report, so there is no result at all. A path to a file
    // that does not exist gives a result with the outcome absent.
    EXPECT_EQ(runMediaOpenStep(store, std::nullopt, context), std::nullopt);
    const auto absent = runMediaOpenStep(store, indexPath, context);
    ASSERT_TRUE(absent);
    EXPECT_EQ(absent->outcome, EarlierMediaIndexImport::Outcome::absent);
    // With no earlier file there is nothing left to bring over, so this counts as done; a failed
    // read below does not.
    EXPECT_TRUE(absent->countsAsImported());

    QFile file(indexPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The document breaks off after its first member name, so the file exists but cannot be
    // decoded.
    file.write("{\"records\":");
    file.close();
    const auto corrupt = runMediaOpenStep(store, indexPath, context);
    EXPECT_EQ(corrupt->outcome, EarlierMediaIndexImport::Outcome::failed);
    EXPECT_FALSE(corrupt->countsAsImported());

    // The earlier images come over at every open; the earlier index names them.
    ASSERT_TRUE(QDir().mkpath(root.filePath("CardImages")));
    const QUuid id = QUuid::createUuid();
    const QByteArray png = decodablePng(4, 4);
    // The file is named by the upper-case id plus ".img"; the check on imageExists() below uses
    // the same id text without the ending.
    QFile image(root.filePath("CardImages/" + uuidUpperText(id) + ".img"));
    ASSERT_TRUE(image.open(QIODevice::WriteOnly));
    image.write(png);
    image.close();
    MediaIndexFile earlier;
    // The record has no owners and an orphan instant. The last check compares whole records, so
    // the import must neither drop that instant nor add an owner.
    earlier.records.insert(uuidUpperText(id), MediaIndexRecord{MediaAttachment{id, "a.png", "image/png", png.size(), 4, 4,
                                                                               "c", std::nullopt},
                                                               {}, clock.now});
    // Replaces the broken document at the same path, so the step that failed before now succeeds
    // with the same store.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(encodeMediaIndexDocument(earlier));
    file.close();
    const auto imported = runMediaOpenStep(store, indexPath, context);
    EXPECT_EQ(imported, (EarlierMediaIndexImport{EarlierMediaIndexImport::Outcome::imported, 1}));
    EXPECT_TRUE(storage->imageExists(uuidUpperText(id)));
    EXPECT_EQ(store.index().records.value(uuidUpperText(id)), earlier.records.value(uuidUpperText(id)));
}

} // namespace
} // namespace tavrel
