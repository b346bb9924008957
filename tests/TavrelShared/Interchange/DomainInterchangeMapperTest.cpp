// The mapper between library values and packages, over the real media store on an in-memory image
// storage: shared assets, unreadable and missing images, fresh identities, and the round trip of
// every block kind.

#include "Interchange/DomainInterchangeMapper.h"

#include "CardContent/ImageStorage.h"
#include "Foundation/Uuid.h"
#include "Interchange/HTMLDocumentBuilder.h"
#include "Media/LocalMediaStore.h"
#include "Media/MediaStoreError.h"
#include "MediaStoreFixtures.h"
#include "MediaTestImages.h"

#include <gtest/gtest.h>

using namespace tavrel;

namespace {

// Each block gets its own random id. The import and round-trip tests compare documents or block
// ids directly, so a block's id has to be taken from the built document, never predicted.
CardBlock mapperBlock(BlockKind kind)
{
    return CardBlock{QUuid::createUuid(), std::move(kind)};
}

// Only the attachment id and a centred alignment are set. Nothing is stored here: the caller
// decides whether the id has bytes behind it, which is how the tests get readable and unreadable
// images from the same helper.
CardBlock imageBlockOf(const QUuid &attachment)
{
    return mapperBlock(BlockKind::image(ImageBlock{attachment, std::nullopt, std::nullopt, BlockAlignment::center, std::nullopt}));
}

// Tags and options start empty and are assigned by the test afterwards. Callers here pass a null
// deck id, because the card reaches the exporter inside the deck's own card list.
Flashcard mapperCard(const QUuid &deckId, CardContentDocument document, CardType type = CardType::basic)
{
    return Flashcard::make(QUuid::createUuid(), deckId, std::nullopt, 0, CardDirection::forward, {}, std::nullopt, type,
                           std::move(document));
}

// The orange accent is not arbitrary: the export test expects it to come out under the package's
// own name, "warm". The folder is optional so that a test can check when it is kept and when it is
// dropped.
Deck mapperDeck(QList<Flashcard> cards, std::optional<QUuid> folder = std::nullopt)
{
    return Deck::full(QUuid::createUuid(), folder, QStringLiteral("Cells"), QStringLiteral("sub"), QStringLiteral("leaf"),
                      DeckAccent::orange, SchedulerDescriptor::fsrs6(), std::nullopt, std::move(cards));
}

} // namespace

// Builds one mapper over one image storage that the media store shares, so bytes saved by a test
// can be exported and images imported by the mapper can be looked up in the store. GoogleTest
// creates a new fixture for each test, so load counts and attachments do not carry over.
class DomainInterchangeMapperTest : public ::testing::Test {
protected:
    mediatest::ManualClock clock;
    std::shared_ptr<mediatest::CountingImageStorage> storage = std::make_shared<mediatest::CountingImageStorage>();
    // Members are initialised in declaration order, so the clock and the storage must stay above
    // this line, and the store and the hasher above the mapper that receives them. With no index
    // file given, the store has no file to name here.
    std::unique_ptr<LocalMediaStore> media = LocalMediaStore::withIndexFile(storage, std::nullopt, clock.function());
    Sha256Hasher hasher;
    DomainInterchangeMapper mapper{*storage, *media, hasher};

    // An attachment whose bytes the image storage holds under its id.
    QUuid storedImage(const QByteArray &bytes)
    {
        const QUuid id = QUuid::createUuid();
        // The storage key is the upper-case text of the id, the same form the package uses for
        // ids. The bytes go straight to the image storage, without registering an attachment in
        // the media store.
        storage->saveImage(bytes, uuidUpperText(id));
        return id;
    }
};


TEST_F(DomainInterchangeMapperTest, ExportsADeckWithOneAssetPerDistinctImage)
{
    const QByteArray png = mediatest::pngImage(4, 4);
    const QUuid first = storedImage(png);
    // The same bytes under a second id: the two attachments must stay distinct while their content
    // collapses into one asset.
    const QUuid second = storedImage(png);
    CardContentDocument one;
    one.front.blocks = {imageBlockOf(first)};
    CardContentDocument two;
    // The order is second, then first, and both ids are random. An exporter that merely followed
    // block order would therefore fail the sorted-attachments check below in about half the runs.
    two.back.blocks = {imageBlockOf(second), imageBlockOf(first)};
    const QUuid folder = QUuid::createUuid();
    Flashcard tagged = mapperCard(QUuid(), one, CardType::imageBased);
    tagged.tags = {CardTag::make(QUuid::createUuid(), QStringLiteral("Bio"))};
    tagged.options = {AnswerOption{QUuid::createUuid(), QStringLiteral("o"), true}};
    const Deck deck = mapperDeck({tagged, mapperCard(QUuid(), two)}, folder);

    const DomainInterchangeMapper::ExportResult result = mapper.exportDeck(deck);
    EXPECT_TRUE(result.warnings.isEmpty());
    ASSERT_EQ(result.package.assets.size(), 1);
    const InterchangeAsset &asset = result.package.assets[0];
    // The asset id is the hash of the image bytes, which is what lets three image blocks with two
    // attachment ids end in a single asset.
    EXPECT_EQ(asset.id, hasher.sha256Hex(png));
    EXPECT_EQ(asset.filename, asset.id + QStringLiteral(".png"));
    EXPECT_EQ(asset.mimeType, QStringLiteral("image/png"));

    ASSERT_EQ(result.package.decks.size(), 1);
    const InterchangeDeck &exported = result.package.decks[0];
    EXPECT_FALSE(exported.folderID) << "a single deck leaves its folder behind";
    EXPECT_EQ(exported.id, uuidUpperText(deck.id));
    EXPECT_EQ(exported.accent, QStringLiteral("warm"));
    const InterchangeCard &card = exported.cards[0];
    EXPECT_EQ(card.id, uuidUpperText(tagged.id));
    EXPECT_EQ(card.kind, InterchangeCardKind::image);
    EXPECT_EQ(card.tags, QStringList{QStringLiteral("Bio")});
    EXPECT_EQ(card.options[0].id, uuidUpperText(tagged.options[0].id));
    // The card carries its full document unchanged, still naming attachment ids, next to
    // simplified sides whose image blocks name the asset id instead. The attachment list links the
    // two.
    EXPECT_EQ(card.document, tagged.document);
    EXPECT_EQ(card.front.blocks, QList<InterchangeContentBlock>{InterchangeContentBlock::image(asset.id)});
    const QList<InterchangeAttachment> &attachments = exported.cards[1].attachments;
    ASSERT_EQ(attachments.size(), 2);
    EXPECT_LT(uuidUpperText(attachments[0].attachmentID), uuidUpperText(attachments[1].attachmentID));
    EXPECT_EQ(attachments[0].assetID, asset.id);
    EXPECT_EQ(attachments[1].assetID, asset.id);

    // A folder export keeps the deck's folder id even though the folder list passed here is empty.
    const DomainInterchangeMapper::ExportResult asFolder = mapper.exportFolder({}, {deck});
    EXPECT_EQ(asFolder.package.decks[0].folderID, uuidUpperText(folder));
}

TEST_F(DomainInterchangeMapperTest, AnUnreadableImageIsSkippedWithAWarningPerRead)
{
    // This attachment id was never saved, so reading it yields no image.
    CardContentDocument document;
    document.front.blocks = {imageBlockOf(QUuid::createUuid()),
                             mapperBlock(BlockKind::paragraph(ParagraphContent::plain(QStringLiteral("kept"))))};
    const DomainInterchangeMapper::ExportResult result = mapper.exportDeck(mapperDeck({mapperCard(QUuid(), document)}));
    const InterchangeCard &card = result.package.decks[0].cards[0];
    EXPECT_TRUE(card.attachments.isEmpty());
    EXPECT_EQ(card.front.blocks, QList<InterchangeContentBlock>{InterchangeContentBlock::text(QStringLiteral("kept"))});
    const InterchangeWarning unreadable{InterchangeSeverity::warning,
                                        QStringLiteral("An image could not be read and was skipped during export.")};
    // One broken image block gives two equal warnings, since the exporter resolves it once for the
    // attachment list and once for the simplified front.
    EXPECT_EQ(result.warnings, (QList<InterchangeWarning>{unreadable, unreadable}));

    // A deck without cards is still written to the package, with no warning about it.
    const DomainInterchangeMapper::ExportResult empty = mapper.exportDeck(mapperDeck({}));
    EXPECT_TRUE(empty.package.folders.isEmpty());
    EXPECT_TRUE(empty.package.decks[0].cards.isEmpty());
    EXPECT_TRUE(empty.package.assets.isEmpty());
    EXPECT_TRUE(empty.warnings.isEmpty());
}

TEST_F(DomainInterchangeMapperTest, AnExportReadsEachImageOnce)
{
    // Every image is met as an attachment and again as a placeholder of the simple sides, and here
    // also on a second card and in a second deck of the same export.
    const QUuid shown = storedImage(mediatest::pngImage(4, 4));
    const QUuid lost = QUuid::createUuid();
    CardContentDocument document;
    document.front.blocks = {imageBlockOf(shown), imageBlockOf(lost)};
    const Deck deck = mapperDeck({mapperCard(QUuid(), document), mapperCard(QUuid(), document)});
    // The counter is cleared after the setup so that it covers the loads of the export alone.
    storage->loads = 0;

    const DomainInterchangeMapper::ExportResult result = mapper.exportFolder({}, {deck, deck});
    // One load for the readable image and one for the lost one: a failed read is remembered too,
    // otherwise the lost image would be loaded again at each reference.
    EXPECT_EQ(storage->loads, 2);
    ASSERT_EQ(result.package.assets.size(), 1);
    // Two decks of two cards, each meeting the lost image twice: 2 × 2 × 2 = 8 warnings from a
    // single failed load.
    EXPECT_EQ(result.warnings.size(), 8) << "each reference to the unreadable image still warns";
    for (const InterchangeDeck &exported : result.package.decks) {
        for (const InterchangeCard &card : exported.cards) {
            EXPECT_EQ(card.attachments,
                      (QList<InterchangeAttachment>{InterchangeAttachment{shown, result.package.assets[0].id}}));
            EXPECT_EQ(card.front.blocks,
                      QList<InterchangeContentBlock>{InterchangeContentBlock::image(result.package.assets[0].id)});
        }
    }
}

// Parent links and the deck's folder are written as the upper-case text of the ids, so they match
// the exported folder ids exactly. A top-level folder has no parent id, and the aqua accent is
// written as "teal".
TEST_F(DomainInterchangeMapperTest, ExportsFoldersWithTheirParents)
{
    Folder top{QUuid::createUuid(), std::nullopt, QStringLiteral("Science"), QStringLiteral("atom"), DeckAccent::aqua, {}, {}};
    Folder inner{QUuid::createUuid(), top.id, QStringLiteral("Bio"), QStringLiteral("leaf"), DeckAccent::pink, {}, {}};
    const DomainInterchangeMapper::ExportResult result = mapper.exportFolder({top, inner}, {mapperDeck({}, inner.id)});
    ASSERT_EQ(result.package.folders.size(), 2);
    EXPECT_EQ(result.package.folders[0],
              (InterchangeFolder{uuidUpperText(top.id), std::nullopt, QStringLiteral("Science"), QStringLiteral("atom"), QStringLiteral("teal")}));
    EXPECT_EQ(result.package.folders[1].parentID, uuidUpperText(top.id));
    EXPECT_EQ(result.package.decks[0].folderID, uuidUpperText(inner.id));
}

TEST_F(DomainInterchangeMapperTest, ImportsWithFreshIdentitiesAndStoredImages)
{
    const QByteArray png = mediatest::pngImage(4, 4);
    const InterchangeAsset asset = InterchangeAssetFactory::makeAsset(png, hasher);
    const QUuid oldAttachment = QUuid::createUuid();
    const QUuid unlistedA = QUuid::createUuid();
    const QUuid unlistedB = QUuid::createUuid();
    // This id is listed among the card's attachments but points to an asset the package lacks,
    // unlike the two unlisted ids, which appear only in the document.
    const QUuid missingAsset = QUuid::createUuid();
    CardContentDocument document;
    document.schemaVersion = 7;
    document.front.blocks = {imageBlockOf(oldAttachment), imageBlockOf(unlistedA)};
    document.back.blocks = {mapperBlock(BlockKind::paragraph(ParagraphContent{
                                RichText{{InlineRun::span(QStringLiteral("x")), InlineRun::inlineImage(unlistedB)}}, {}})),
                            imageBlockOf(missingAsset)};
    InterchangeCard card;
    card.id = QStringLiteral("from-file");
    card.kind = InterchangeCardKind::image;
    card.tags = {QStringLiteral("  Biology\n")};
    card.options = {{QStringLiteral("opt"), QStringLiteral("Yes"), true}};
    card.document = document;
    // The third entry names an existing asset but an id the document never uses. It must cause
    // neither a warning nor a reference in the imported document.
    card.attachments = {{oldAttachment, asset.id}, {missingAsset, QStringLiteral("absent")},
                        {QUuid::createUuid(), asset.id}};

    QList<InterchangeWarning> warnings;
    const QUuid deckId = QUuid::createUuid();
    const Flashcard imported = mapper.importCard(card, deckId, {asset}, warnings);

    const InterchangeWarning missing{InterchangeSeverity::warning,
                                     QStringLiteral("A referenced image was missing from the package and was skipped.")};
    EXPECT_EQ(warnings, (QList<InterchangeWarning>{missing, missing})) << "one for the listed one, one for the unlisted two";
    // The file's own card id, "from-file", is not even a UUID. The imported card starts as its own
    // note and memory unit, in a new review state with no scheduler state.
    EXPECT_EQ(imported.noteID, imported.id);
    EXPECT_EQ(imported.memoryUnitID, imported.id);
    EXPECT_EQ(imported.deckId, deckId);
    EXPECT_EQ(imported.type, CardType::imageBased);
    EXPECT_EQ(imported.reviewState, ReviewState::newState());
    EXPECT_FALSE(imported.schedulerState);
    ASSERT_EQ(imported.tags.size(), 1);
    // The tag name is kept exactly as the file has it, while the normalized name is trimmed and
    // lower-cased.
    EXPECT_EQ(imported.tags[0].name, QStringLiteral("  Biology\n"));
    EXPECT_EQ(imported.tags[0].normalizedName, QStringLiteral("biology"));
    ASSERT_EQ(imported.options.size(), 1);
    EXPECT_EQ(imported.options[0].text, QStringLiteral("Yes"));
    EXPECT_EQ(imported.document.schemaVersion, 7);

    const QSet<QUuid> referenced = imported.document.referencedMediaIDs();
    ASSERT_EQ(referenced.size(), 1) << "the unlisted and missing references are gone";
    const QUuid newAttachment = *referenced.begin();
    EXPECT_NE(newAttachment, oldAttachment);
    ASSERT_TRUE(media->attachment(newAttachment));
    // Only attachment ids are replaced; block ids survive the import, which the round-trip
    // comparison also depends on.
    EXPECT_EQ(imported.document.front.blocks[0].id, document.front.blocks[0].id);
    EXPECT_EQ(imported.document.back.blocks.size(), 1);
}

// With no document on the card, the importer builds one from the simple sides. Three front blocks
// become two because the image "nowhere" is dropped, and that is the only warning: the attachment
// list, which also names an unknown asset, is not consulted.
TEST_F(DomainInterchangeMapperTest, ImportsSimpleSidesIntoADocument)
{
    const InterchangeAsset asset = InterchangeAssetFactory::makeAsset(mediatest::pngImage(2, 2), hasher);
    InterchangeCard card;
    card.front.blocks = {InterchangeContentBlock::text(QStringLiteral("Q")), InterchangeContentBlock::image(asset.id),
                         InterchangeContentBlock::image(QStringLiteral("nowhere"))};
    card.back.blocks = {InterchangeContentBlock::formula(QStringLiteral("x^2"))};
    card.attachments = {{QUuid::createUuid(), QStringLiteral("ignored without a document")}};
    QList<InterchangeWarning> warnings;
    const Flashcard imported = mapper.importCard(card, QUuid::createUuid(), {asset}, warnings);
    EXPECT_EQ(warnings.size(), 1);
    EXPECT_EQ(imported.document.schemaVersion, 2);
    ASSERT_EQ(imported.document.front.blocks.size(), 2);
    const auto *image = imported.document.front.blocks[1].kind.as<BlockKind::Image>();
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(media->attachment(image->image.attachmentID));
    EXPECT_NE(imported.document.back.blocks[0].kind.as<BlockKind::Formula>(), nullptr);

    // An asset without bytes makes the media store refuse, and the card with it.
    const InterchangeAsset empty{QStringLiteral("empty"), QStringLiteral("empty.bin"), QStringLiteral("application/octet-stream"), {}};
    InterchangeCard emptyImage;
    emptyImage.front.blocks = {InterchangeContentBlock::image(empty.id)};
    EXPECT_THROW((void)mapper.importCard(emptyImage, QUuid::createUuid(), {empty}, warnings), MediaStoreError);
}

TEST_F(DomainInterchangeMapperTest, EveryBlockKindSurvivesTheRoundTrip)
{
    InterchangeImportContext context;
    const InterchangeMediaMap files{{QStringLiteral("a.png"), mediatest::pngImage(3, 3)}};
    const QList<CardBlock> blocks = HTMLDocumentBuilder::blocksOf(
        u"<p style='text-align:center'><b>bold</b> <a href='https://e.org'>link</a> \\(x\\) <img src='a.png'></p>"
        u"<h2>Head</h2><blockquote>Quote</blockquote><ul><li>one<ul><li>two</li></ul></li></ul>"
        u"<pre><code class='language-cpp'>int x;</code></pre><p><img src='a.png' alt='alt'></p><p>\\[y\\]</p><hr>"
        u"<table><tr><th>A</th><td><img src='a.png'></td></tr></table>",
        files, context);
    // One block per top-level element of the HTML. A paragraph holding only an image or only a
    // display formula counts as a block of its own, and the nested list stays inside its parent.
    ASSERT_EQ(blocks.size(), 9);
    // The attachment ids the builder handed out, stored the way a library card holds them.
    for (auto it = context.assetIDByAttachment.constBegin(); it != context.assetIDByAttachment.constEnd(); ++it)
        storage->saveImage(context.assets.value(it.value()).data, uuidUpperText(it.key()));
    CardContentDocument document;
    document.front.blocks = blocks;
    document.back.blocks = {mapperBlock(BlockKind::paragraph(ParagraphContent::plain(QStringLiteral("back"))))};
    const Deck deck = mapperDeck({mapperCard(QUuid(), document, CardType::cloze)});

    const DomainInterchangeMapper::ExportResult exported = mapper.exportDeck(deck);
    EXPECT_TRUE(exported.warnings.isEmpty());
    QList<InterchangeWarning> warnings;
    const Flashcard imported =
        mapper.importCard(exported.package.decks[0].cards[0], QUuid::createUuid(), exported.package.assets, warnings);
    EXPECT_TRUE(warnings.isEmpty());

    // The same document once its attachments are mapped back to the original ids.
    const QSet<QUuid> importedIDs = imported.document.referencedMediaIDs();
    // The new id must be the only one, since it is the single key of the mapping below. The
    // picture is used three times in the HTML, yet it has one attachment id before the export and
    // one after the import.
    ASSERT_EQ(importedIDs.size(), 1);
    const QSet<QUuid> originalIDs = document.referencedMediaIDs();
    ASSERT_EQ(originalIDs.size(), 1);
    const CardContentDocument mappedBack =
        imported.document.replacingAttachmentIDs({{*importedIDs.begin(), *originalIDs.begin()}});
    // Full equality covers block ids, alignment, links, alt text and the code language, so any
    // detail lost on the way through the package fails here.
    EXPECT_EQ(mappedBack, document);
    EXPECT_EQ(CardContentDocument::fromJSONText(imported.document.toJSONText()), imported.document);
}
