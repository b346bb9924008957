// The interchange service over the in-memory deck repository and the real media store on an
// in-memory image storage: what each export writes and names, how a file finds its reader and its
// preview, and how an import is applied (clash-free names, images stored once, skipped cards, a
// failed save that changes nothing); then one trip through a stored library on disk.

#include "Interchange/InterchangeService.h"

#include "CardContent/ImageStorage.h"
#include "Foundation/DecodingError.h"
#include "Foundation/DomainValidationError.h"
#include "Foundation/LibraryText.h"
#include "Foundation/Uuid.h"
#include "Interchange/ForeignDeckFormats.h"
#include "Interchange/NativeInterchangeSerializer.h"
#include "Interchange/ZipArchive.h"
#include "Library/InMemoryDeckRepository.h"
#include "LibraryLocation/Scopes/PinnedScope.h"
#include "Media/LocalMediaStore.h"
#include "Media/MediaStoreError.h"
#include "InterchangeBlockFixtures.h"
#include "MediaStoreFixtures.h"
#include "MediaTestImages.h"
#include "StoredDeckRepositoryFixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

using namespace tavrel;

namespace interchangeservicetest {

// Records what the service hands to the foreign formats and answers with canned values.
class RecordingForeignFormats final : public ForeignDeckFormats {
public:
    // Mutable because the overrides are const while the test wants to inspect, after the service
    // returns, which extensions reached the reader and in what order.
    mutable QStringList csvExtensions;
    mutable int ankiReads = 0;
    bool recognisesAlgoApp = false;
    // Handed out by value on each read, so a test can change it between two imports and the next
    // read sees the change. The fixture and the service share this object, which is what makes
    // such a late change take effect.
    InterchangePackage package;
    QList<InterchangeWarning> warnings;

    ForeignPackageRead readAnkiPackage(const QByteArray &) const override
    {
        ++ankiReads;
        return {package, warnings, {}, {}};
    }
    ForeignPackageRead readCSVPackage(const QByteArray &, const QString &pathExtension) const override
    {
        csvExtensions.append(pathExtension);
        return {package, warnings, {}, {}};
    }
    // The bytes are ignored, so once the flag is set every file counts as such an export, a native
    // archive included. A test that mixes formats has to set the flag before each import.
    bool isAlgoAppExport(const QByteArray &) const override { return recognisesAlgoApp; }
    ForeignPackageRead readAlgoAppExport(const QByteArray &) const override { return {package, warnings, {}, {}}; }
    QByteArray writeAnkiPackage(const InterchangePackage &) const override { return "anki"; }
    QByteArray exportCSVPackage(const InterchangePackage &) const override { return "csv"; }
};

// The kind stays at its default, which the preview counts as basic. An empty string still makes a
// text block, so a side built from one has a block but no content; the tests on refused cards
// build their incomplete cards this way.
InterchangeCard serviceTextCard(const QString &front, const QString &back)
{
    InterchangeCard card;
    card.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    card.front.blocks = {InterchangeContentBlock::text(front)};
    card.back.blocks = {InterchangeContentBlock::text(back)};
    return card;
}

// The default card list is evaluated at each call, so two decks made without cards hold separate
// cards with separate ids. To get a deck with no cards at all, pass an empty list explicitly.
InterchangeDeck serviceDeck(const QString &title, std::optional<QString> folderID = std::nullopt,
                            QList<InterchangeCard> cards = {serviceTextCard("Q", "A")})
{
    return InterchangeDeck{QUuid::createUuid().toString(QUuid::WithoutBraces), std::move(folderID), title, QString(),
                           QStringLiteral("book"), QStringLiteral("blue"), std::move(cards)};
}

// Package ids are plain text and not UUIDs, so short ones such as "f1" will do. The parent may
// name a folder that the package does not contain; several tests depend on that.
InterchangeFolder serviceFolder(const QString &id, std::optional<QString> parentID, const QString &name)
{
    return InterchangeFolder{id, std::move(parentID), name, QStringLiteral("folder"), QStringLiteral("blue")};
}

// The name goes in exactly as given, with its blanks and its case, so a test can store " SCIENCE "
// and see how the service compares it.
Folder libraryFolder(const QString &name, std::optional<QUuid> parent = std::nullopt)
{
    return Folder{QUuid::createUuid(), parent, name, QStringLiteral("folder"), DeckAccent::blue, std::nullopt, {}};
}

// The deck's id is created inside the function, so the cards cannot know it beforehand. They
// arrive with a null deck id and are stamped here.
Deck libraryDeck(const QString &title, std::optional<QUuid> folder = std::nullopt, QList<Flashcard> cards = {})
{
    Deck deck = Deck::full(QUuid::createUuid(), folder, title, QString(), QStringLiteral("book"), DeckAccent::green,
                           SchedulerDescriptor::fsrs6(), std::nullopt, {});
    // Has to run before the list is moved into the deck, because the loop writes through the list
    // that the move gives away.
    for (Flashcard &card : cards)
        card.deckId = deck.id;
    deck.cards = std::move(cards);
    return deck;
}

// The null deck id is a placeholder that libraryDeck replaces. A card used without that step
// belongs to no deck.
Flashcard libraryCard(CardContentDocument document, CardType type = CardType::basic)
{
    return Flashcard::make(QUuid::createUuid(), QUuid(), std::nullopt, 0, CardDirection::forward, {}, std::nullopt, type,
                           std::move(document), {}, ReviewState::newState());
}

CardContentDocument textDocument(const QString &front, const QString &back)
{
    return CardContentDocument::fromLegacySides(CardSide::withText(front), CardSide::withText(back));
}

// Runs the operation and returns a copy of the E it throws, so the caller can look at the kind or
// the text. E cannot be deduced and must be named at the call. Any other standard exception is
// recorded as a test failure and thrown on, which ends the test instead of letting it continue
// with a value that does not exist.
template <typename E>
E serviceFailure(const std::function<void()> &operation)
{
    try {
        operation();
    } catch (const E &error) {
        // This handler has to stand before the one for std::exception, which would otherwise take
        // every E derived from it and report the expected failure as a wrong one.
        return error;
    } catch (const std::exception &other) {
        ADD_FAILURE() << "another failure: " << other.what();
        throw;
    }
    // Reached when the operation returned normally. The throw is outside the try block, so the
    // handlers above do not catch it, and it spares the function from having to invent an E to
    // return.
    ADD_FAILURE() << "nothing failed";
    throw std::logic_error("nothing failed");
}

// For the tests that compare the whole sentence a user would read. Where the category is enough,
// they call serviceFailure and compare the kind.
QString describedInterchangeFailure(const std::function<void()> &operation)
{
    return serviceFailure<InterchangeError>(operation).errorDescription();
}

} // namespace interchangeservicetest

using namespace interchangeservicetest;

// GoogleTest builds a new fixture for each test, so each starts with an empty library, an empty
// image storage and no recorded calls. The tests keep the same shared objects the service uses,
// which lets them prepare state beforehand and inspect it afterwards without going through the
// service.
class InterchangeServiceTest : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared: the media store takes this clock's
    // function and the storage, and the service takes the library, storage, media store and
    // formats. Moving one of them below its user would hand over an object that has not been built
    // yet.
    mediatest::ManualClock clock;
    std::shared_ptr<InMemoryDeckRepository> library = std::make_shared<InMemoryDeckRepository>();
    std::shared_ptr<mediatest::CountingImageStorage> storage = std::make_shared<mediatest::CountingImageStorage>();
    std::shared_ptr<LocalMediaStore> media = LocalMediaStore::withIndexFile(storage, std::nullopt, clock.function());
    std::shared_ptr<RecordingForeignFormats> formats = std::make_shared<RecordingForeignFormats>();
    Sha256Hasher hasher;
    InterchangeService service{library, storage, media, std::make_shared<Sha256Hasher>(), {}, formats};

    // Calls the serializer directly and not an export, so a test can write a package the library
    // never held, such as one with a missing parent folder or with no decks.
    QByteArray nativeArchive(const InterchangePackage &package) const
    {
        return NativeInterchangeSerializer(hasher).write(package.folders, package.decks, package.assets);
    }
    // The package goes through bytes and back, so the session holds what the reader and the
    // preview left of it, which may be less than the argument: cards the library would refuse are
    // gone. Tests that need such content in an apply put it into the session afterwards.
    ImportSession nativeSession(const InterchangePackage &package) const
    {
        return service.importFile(nativeArchive(package), QStringLiteral("tavreldeck"));
    }
    ImportSummary apply(const InterchangePackage &package) const { return service.applyImport(nativeSession(package), {}); }

    // An image the storage holds under a new attachment id.
    QUuid storedImage(const QByteArray &bytes)
    {
        const QUuid id = QUuid::createUuid();
        // Saved straight to the storage, past the media store, under the upper-case text of the
        // id. The tests use the same form for index records and loads, so a lower-case key here
        // would not match them.
        storage->saveImage(bytes, uuidUpperText(id));
        return id;
    }

    // Keeps the order in which the repository returns the folders. The tests compare whole lists,
    // so they check the order along with the names.
    QStringList topLevelNames() const
    {
        QStringList names;
        for (const Folder &folder : library->fetchFoldersInParent(std::nullopt))
            names.append(folder.name);
        return names;
    }
    // Decks inside a folder do not appear here, so a deck that an import filed in the wrong place
    // shows up as a difference in this list.
    QStringList unfiledTitles() const
    {
        QStringList titles;
        for (const Deck &deck : library->fetchDecksInFolder(std::nullopt))
            titles.append(deck.title);
        return titles;
    }
};

// Exports

TEST_F(InterchangeServiceTest, ADeckWithAPngExportsTheManifestAndTheDigestNamedAsset)
{
    const QByteArray png = mediatest::pngImage(4, 3);
    const QUuid image = storedImage(png);
    CardContentDocument document = textDocument("Cell", "Membrane");
    // The image joins the text already on the front, so the report has to count one card and one
    // image from a single side.
    document.front.blocks.append(CardBlock{QUuid::createUuid(), BlockKind::image(ImageBlock{image, std::nullopt, std::nullopt,
                                                                                            BlockAlignment::center, std::nullopt})});
    const Deck deck = libraryDeck(QStringLiteral("Cells"), std::nullopt, {libraryCard(document)});
    library->createDeckWithCards(deck, deck.cards);

    const ExportDocument exported = service.exportScope(InterchangeService::ExportScope::deck(deck.id), InterchangeFormat::native);

    QStringList paths;
    const ZipArchiveView view = ZipArchiveView::open(exported.data);
    for (const ZipArchiveView::Entry &entry : view.entries())
        paths.append(entry.path);
    // Compares the list in order: the manifest is the first entry and the image follows. The name
    // is recomputed from the PNG's own bytes, which ties the entry to the content and not to the
    // attachment id the library used.
    EXPECT_EQ(paths, (QStringList{QStringLiteral("manifest.json"), QStringLiteral("assets/") + hasher.sha256Hex(png) + ".png"}));
    EXPECT_EQ(exported.suggestedFilename, QStringLiteral("Cells.tavreldeck"));
    EXPECT_EQ(exported.report.cardCount, 1);
    EXPECT_EQ(exported.report.imageCount, 1);
}

TEST_F(InterchangeServiceTest, SuggestedNamesFollowTheTitleTheFormatAndTheScope)
{
    const Folder science = libraryFolder(QStringLiteral("Sci: ence?"));
    library->createFolder(science);
    struct Case {
        QString title;
        InterchangeFormat format;
        QString deckName;
        // Left empty where the case is about the deck's title alone; the loop then skips the
        // folder export.
        QString folderName;
    };
    // Each character that is not allowed becomes one underscore, while blanks and dots stay: "a/b:
    // c?d  e.f" gives "a_b_ c_d  e.f", double blank included. A title of blanks alone falls back
    // to "Tavrel", but "//" turns into "__", which is not blank and is kept. The extension depends
    // on format and scope together: a card list is .csv for a deck and .zip for a folder, and a
    // native file is .tavreldeck or .tavrelfolder.
    const QList<Case> cases{
        {QStringLiteral("a/b: c?d  e.f"), InterchangeFormat::native, QStringLiteral("a_b_ c_d  e.f.tavreldeck"),
         QStringLiteral("Sci_ ence_.tavrelfolder")},
        {QStringLiteral(" \t\n "), InterchangeFormat::native, QStringLiteral("Tavrel.tavreldeck"), QString()},
        {QStringLiteral("//"), InterchangeFormat::native, QStringLiteral("__.tavreldeck"), QString()},
        {QStringLiteral("Bio"), InterchangeFormat::csv, QStringLiteral("Bio.csv"), QStringLiteral("Sci_ ence_.zip")},
        {QStringLiteral("Bio"), InterchangeFormat::anki, QStringLiteral("Bio.apkg"), QStringLiteral("Sci_ ence_.apkg")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        const Deck deck = libraryDeck(c.title);
        library->createDeck(deck);
        EXPECT_EQ(service.exportDeck(deck.id, c.format).suggestedFilename, c.deckName);
        if (!c.folderName.isEmpty()) {
            EXPECT_EQ(service.exportFolder(science.id, c.format).suggestedFilename, c.folderName);
        }
        // Each round removes its deck, so the next one starts with the folder alone and the two
        // cases titled "Bio" never meet in the library.
        library->deleteDeck(deck.id);
    }
}

TEST_F(InterchangeServiceTest, AFolderExportsItsSubtreeBreadthFirstWithTheParentsAsStored)
{
    const Folder top = libraryFolder(QStringLiteral("Top"));
    const Folder science = libraryFolder(QStringLiteral("Science"), top.id);
    const Folder bio = libraryFolder(QStringLiteral("Bio"), science.id);
    const Folder chem = libraryFolder(QStringLiteral("Chem"), science.id);
    const Folder cells = libraryFolder(QStringLiteral("Cells"), bio.id);
    const Folder elsewhere = libraryFolder(QStringLiteral("Elsewhere"));
    // Cells is created before Chem although it lies one level deeper. An export that followed the
    // order of creation would list Cells first, so the expected Science, Bio, Chem, Cells shows
    // that the walk goes level by level.
    for (const Folder &folder : {top, science, bio, cells, chem, elsewhere})
        library->createFolder(folder);
    library->createDeck(libraryDeck(QStringLiteral("In cells"), cells.id));
    library->createDeck(libraryDeck(QStringLiteral("Outside"), elsewhere.id));

    // Starts in the middle of the tree, so the result has to leave out the ancestor Top as well as
    // the unrelated Elsewhere with its deck.
    const ExportDocument exported = service.exportFolder(science.id, InterchangeFormat::native);
    const InterchangePackage package = NativeInterchangeSerializer(hasher).read(exported.data);
    QStringList names;
    for (const InterchangeFolder &folder : package.folders)
        names.append(folder.name);
    EXPECT_EQ(names, (QStringList{"Science", "Bio", "Chem", "Cells"}));
    EXPECT_EQ(package.folders.first().parentID, uuidUpperText(top.id)) << "the parent outside the package is kept";
    ASSERT_EQ(package.decks.size(), 1);
    EXPECT_EQ(package.decks.first().title, QStringLiteral("In cells"));

    // Without decks a folder still exports; an archived one does not.
    EXPECT_TRUE(NativeInterchangeSerializer(hasher).read(service.exportFolder(chem.id, InterchangeFormat::native).data).decks.isEmpty());
    // Archiving Bio makes an export that starts at it fail. The failure has the same kind as that
    // of an id the library does not know, so a caller cannot tell the two apart by the kind.
    library->archiveFolder(bio.id, clock.now);
    EXPECT_EQ(serviceFailure<InterchangeError>([&] { (void)service.exportFolder(bio.id, InterchangeFormat::native); }).kind(),
              InterchangeError::Kind::emptyPackage);
    EXPECT_EQ(serviceFailure<InterchangeError>([&] { (void)service.exportFolder(QUuid::createUuid(), InterchangeFormat::native); }).kind(),
              InterchangeError::Kind::emptyPackage);
}

TEST_F(InterchangeServiceTest, ExportsRefuseInactiveDecksEmptyBackupsAndTheImportOnlyFormat)
{
    const Folder folder = libraryFolder(QStringLiteral("Bin"));
    library->createFolder(folder);
    // This deck is not archived itself. It counts as inactive because the folder around it is, so
    // the export has to look at the deck's folder and not just at the deck.
    const Deck inArchivedFolder = libraryDeck(QStringLiteral("Inside"), folder.id);
    const Deck archived = libraryDeck(QStringLiteral("Gone"));
    const Deck kept = libraryDeck(QStringLiteral("Kept"));
    for (const Deck &deck : {inArchivedFolder, archived, kept})
        library->createDeck(deck);
    library->archiveFolder(folder.id, clock.now);
    library->archiveDeck(archived.id, clock.now);

    for (const QUuid &id : {inArchivedFolder.id, archived.id, QUuid::createUuid()}) {
        EXPECT_EQ(serviceFailure<InterchangeError>([&] { (void)service.exportDeck(id, InterchangeFormat::native); }).kind(),
                  InterchangeError::Kind::emptyPackage);
    }
    // The deck could be exported in another format, so the refusal comes from the format alone and
    // has a kind of its own, unlike the empty package of the cases above.
    EXPECT_EQ(serviceFailure<InterchangeError>([&] { (void)service.exportDeck(kept.id, InterchangeFormat::algoApp); }).kind(),
              InterchangeError::Kind::unknownFormat);

    // Takes no scope, and the file name does not depend on any title. Of the three decks just one
    // is still active, so the backup has to filter and not fail.
    const ExportDocument backup = service.exportLibraryBackup();
    EXPECT_EQ(backup.suggestedFilename, QStringLiteral("Tavrel-Library.tavrelbackup"));
    const InterchangePackage package = NativeInterchangeSerializer(hasher).read(backup.data);
    ASSERT_EQ(package.decks.size(), 1) << "archived decks and folders stay out of a backup";
    EXPECT_EQ(package.decks.first().title, QStringLiteral("Kept"));

    // Now no active deck is left, and the backup is refused in the same way as an export of an
    // archived deck.
    library->archiveDeck(kept.id, clock.now);
    EXPECT_EQ(serviceFailure<InterchangeError>([&] { (void)service.exportLibraryBackup(); }).kind(),
              InterchangeError::Kind::emptyPackage);
}

// Reading files

TEST_F(InterchangeServiceTest, TheExtensionAndTheContentPickTheReader)
{
    // The canned package needs a deck with a card, because an import that yields no deck ends in
    // emptyPackage before its format could be compared.
    formats->package = InterchangePackage{{}, {serviceDeck("Listed")}, {}};
    // The bytes are the same in each round and the case of the letters varies, so the choice of
    // reader can rest on nothing but the extension, compared without regard to case.
    for (const char *extension : {"TSV", "Zip", "csv"})
        EXPECT_EQ(service.importFile(QByteArray("a,b"), QString::fromLatin1(extension)).format, InterchangeFormat::csv);
    EXPECT_EQ(formats->csvExtensions, (QStringList{"tsv", "zip", "csv"})) << "the reader gets the extension in lower case";
    EXPECT_EQ(service.importFile(QByteArray("pk"), QStringLiteral("APKG")).format, InterchangeFormat::anki);

    EXPECT_EQ(serviceFailure<InterchangeError>([&] { (void)service.importFile(QByteArray("a"), QStringLiteral("txt")); }).kind(),
              InterchangeError::Kind::unknownFormat);
    EXPECT_EQ(serviceFailure<InterchangeError>([&] { (void)service.importFile(QByteArray("a"), QString()); }).kind(),
              InterchangeError::Kind::unknownFormat);

    // Content that is an AlgoApp export is read as one whatever the extension said.
    formats->recognisesAlgoApp = true;
    // A real native archive with its proper extension: the native reader could open it, so the
    // result shows that the look at the content comes before the extension. It is also built
    // before the decks are cleared below.
    EXPECT_EQ(service.importFile(nativeArchive(formats->package), QStringLiteral("tavreldeck")).format,
              InterchangeFormat::algoApp);
    // The reader now succeeds and returns no deck. That has to be reported as an empty package and
    // not as an unknown format, even though no reader is registered here under the extension
    // "xml".
    formats->package.decks.clear();
    EXPECT_EQ(serviceFailure<InterchangeError>([&] { (void)service.importFile(QByteArray("<deck/>"), QStringLiteral("xml")); }).kind(),
              InterchangeError::Kind::emptyPackage);
}

TEST_F(InterchangeServiceTest, BrokenNativeArchivesFailWithTheirSentence)
{
    const InterchangeAsset png = InterchangeAssetFactory::makeAsset(mediatest::pngImage(2, 2), hasher);
    InterchangeCard card = serviceTextCard("Q", "A");
    // The card shows the asset, so the archive is a consistent one until its image bytes are
    // altered below.
    card.front.blocks.append(InterchangeContentBlock::image(png.id));
    QByteArray archive = nativeArchive(InterchangePackage{{}, {serviceDeck("Cells", std::nullopt, {card})}, {png}});
    // The stored (uncompressed or not) entry's bytes differ once one byte of the asset changes in the
    // inflated copy; rebuild the archive with that one byte flipped.
    QHash<QString, QByteArray> entries = readZipArchive(archive);
    // A reference into the hash, so the change below alters the entry itself. The key has to match
    // exactly, since the subscript operator would insert an empty entry for an unknown one.
    QByteArray &asset = entries[QStringLiteral("assets/") + png.filename];
    // Flipping the lowest bit of the middle byte keeps the length, so a comparison of sizes would
    // notice nothing and it takes the digest to find the change.
    asset[asset.size() / 2] = char(asset.at(asset.size() / 2) ^ 0x01);
    // The manifest goes back in unchanged and still describes the original bytes. Writing a new
    // archive keeps the container itself readable, so the failure comes from the check of the
    // asset and names it, unlike the sentence for junk bytes below.
    const QByteArray flipped = makeZipArchive({{QStringLiteral("manifest.json"), entries.value(QStringLiteral("manifest.json"))},
                                               {QStringLiteral("assets/") + png.filename, asset}});

    EXPECT_EQ(describedInterchangeFailure([&] { (void)service.importFile(flipped, QStringLiteral("tavreldeck")); }),
              QStringLiteral("This file could not be read: Asset ") + png.filename + " failed its integrity check");
    EXPECT_EQ(describedInterchangeFailure([&] { (void)service.importFile(QByteArray("junk bytes"), QStringLiteral("tavrelfolder")); }),
              QStringLiteral("This file could not be read: Not a valid archive"));
    // This archive is well formed and every check on its content passes; it fails because it holds
    // no deck to import.
    const QByteArray foldersOnly = nativeArchive(InterchangePackage{{serviceFolder("f1", std::nullopt, "Empty")}, {}, {}});
    EXPECT_EQ(serviceFailure<InterchangeError>([&] { (void)service.importFile(foldersOnly, QStringLiteral("tavrelfolder")); }).kind(),
              InterchangeError::Kind::emptyPackage);
}

TEST_F(InterchangeServiceTest, ThePreviewNamesCountsAndWarnsOnce)
{
    const InterchangeFolder top = serviceFolder("f1", std::nullopt, "Science");
    const InterchangeFolder middle = serviceFolder("f2", QStringLiteral("f1"), "Bio");
    const InterchangeFolder inner = serviceFolder("f3", QStringLiteral("f2"), "Cells");
    InterchangeCard mcq = serviceTextCard("Which?", "This");
    mcq.kind = InterchangeCardKind::multipleChoice;
    // Two options are the minimum for this kind. With fewer the card would be skipped and mcqCount
    // would be 0.
    mcq.options = {{QStringLiteral("o1"), QStringLiteral("This"), true}, {QStringLiteral("o2"), QStringLiteral("That"), false}};
    // The folders are listed from the innermost outwards, so the path and the root name have to
    // come from following the parent links and not from the position in the file.
    const ImportSession folderSession = nativeSession(
        InterchangePackage{{inner, middle, top}, {serviceDeck("Membranes", QStringLiteral("f3"), {serviceTextCard("Q", "A"), mcq})}, {}});
    // A reference into folderSession, which has to stay alive as long as the preview is read;
    // binding to the preview of a temporary session would not do.
    const ImportPreview &preview = folderSession.preview;
    EXPECT_TRUE(preview.isFolder);
    EXPECT_EQ(preview.rootName, QStringLiteral("Science"));
    ASSERT_EQ(preview.deckSummaries.size(), 1);
    EXPECT_EQ(preview.deckSummaries.first().path, QStringLiteral("Science / Bio / Cells / Membranes"));
    EXPECT_EQ(preview.deckSummaries.first().basicCount, 1);
    EXPECT_EQ(preview.deckSummaries.first().mcqCount, 1);
    EXPECT_EQ(preview.cardCount, 2);
    const InterchangeWarning progressLine{
        InterchangeSeverity::info, QStringLiteral("Review progress doesn\u2019t come with imported cards; every card starts as new.")};
    EXPECT_EQ(preview.warnings.count(progressLine), 1) << "even a native archive's preview carries its report";
    for (const InterchangeWarning &warning : preview.warnings)
        EXPECT_FALSE(warning.message.contains(QStringLiteral("export"))) << "an import speaks of importing";

    // Without folders the name comes from the decks: a single deck lends its title, and several
    // share a general name.
    EXPECT_EQ(nativeSession(InterchangePackage{{}, {serviceDeck("One")}, {}}).preview.rootName, QStringLiteral("One"));
    EXPECT_EQ(nativeSession(InterchangePackage{{}, {serviceDeck("One"), serviceDeck("Two")}, {}}).preview.rootName,
              QStringLiteral("Imported decks"));

    // A warning the reader gave and the report gives again is listed once, the reader's first.
    formats->package = InterchangePackage{{}, {serviceDeck("Listed deck")}, {}};
    const InterchangeWarning detected{InterchangeSeverity::info, QStringLiteral("Read as a card list.")};
    const InterchangeWarning listLine{InterchangeSeverity::info,
                                      QStringLiteral("A card list holds no review progress; every card starts as new.")};
    // The reader supplies both lines, and the report for card lists produces the second one again.
    // Merging has to drop the repeat while keeping the reader's order, so both lines are expected
    // at the start.
    formats->warnings = {detected, listLine};
    const QList<InterchangeWarning> listWarnings = service.importFile(QByteArray("q,a"), QStringLiteral("csv")).preview.warnings;
    EXPECT_EQ(listWarnings.count(listLine), 1);
    // Checked with ASSERT so that the comparison of the first two entries below does not run on a
    // shorter list.
    ASSERT_GE(listWarnings.size(), 2);
    EXPECT_EQ(listWarnings.mid(0, 2), (QList<InterchangeWarning>{detected, listLine}));
}

TEST_F(InterchangeServiceTest, TheNameConflictFlagLooksAtTheTopOfTheLibrary)
{
    // Stored with outer blanks and in capitals. It still has to match "science" and "Science", so
    // names are compared in a trimmed form without case.
    library->createFolder(libraryFolder(QStringLiteral(" SCIENCE ")));
    const Folder holder = libraryFolder(QStringLiteral("Holder"));
    library->createFolder(holder);
    library->createDeck(libraryDeck(QStringLiteral("Résumé")));
    library->createDeck(libraryDeck(QStringLiteral("Filed"), holder.id));

    struct Case {
        const char *label;
        InterchangePackage package;
        bool conflict;
    };
    // What counts is the level a name would have after the import. A folder whose parent is
    // missing from the package lands at the top, so it is compared; a sub-folder goes into a new
    // folder, so it is not. In the same way "Filed" exists in the library, but inside Holder, and
    // an unfiled deck does not meet it there.
    const QList<Case> cases{
        {"top folder, other case and blanks", {{serviceFolder("f", std::nullopt, "science")}, {serviceDeck("d", "f")}, {}}, true},
        {"a sub-folder may share a name", {{serviceFolder("f", std::nullopt, "New"), serviceFolder("g", "f", "Science")}, {serviceDeck("d", "g")}, {}}, false},
        {"a parent outside the package makes it top level", {{serviceFolder("f", "elsewhere", "Science")}, {serviceDeck("d", "f")}, {}}, true},
        {"an unfiled deck, accents folded", {{}, {serviceDeck("resume")}, {}}, true},
        {"a deck filed elsewhere does not clash", {{}, {serviceDeck("Filed")}, {}}, false},
    };
    // Each case stops at the preview and nothing is applied, so the library stays as prepared and
    // the order of the cases does not matter.
    for (const Case &c : cases)
        EXPECT_EQ(nativeSession(c.package).preview.hasNameConflict, c.conflict) << c.label;
}

// Applying

TEST_F(InterchangeServiceTest, ClashingNamesAreMadeUniqueByTheirNormalizedKeys)
{
    library->createDeck(libraryDeck(QStringLiteral("Bio")));
    // The comparison ignores the outer blank and the case, so "bio " clashes with "Bio", but the
    // new name is built from the title as written. Its own blank and the one that starts the
    // suffix together give the two blanks in "bio  (Imported)".
    const InterchangePackage blankEnded{{}, {serviceDeck("bio ")}, {}};
    EXPECT_EQ(apply(blankEnded).importedName, QStringLiteral("bio  (Imported)"));
    EXPECT_EQ(apply(blankEnded).importedName, QStringLiteral("bio  (Imported 2)"));

    library->createFolder(libraryFolder(QStringLiteral("Science")));
    // Holds the same names at several levels: Science inside Science, and two decks called Bio
    // while the library has an unfiled Bio of its own.
    const InterchangePackage tree{{serviceFolder("f1", std::nullopt, "Science"), serviceFolder("f2", "f1", "Science")},
                                  {serviceDeck("Bio", "f2"), serviceDeck("Bio", "f2"), serviceDeck("Cells", "f1")},
                                  {}};
    // The same package is applied three times. The first copy gets the suffix without a number,
    // and the count begins at 2 with the next.
    for (const char *expected : {"Science (Imported)", "Science (Imported 2)", "Science (Imported 3)"})
        EXPECT_EQ(apply(tree).importedName, QString::fromLatin1(expected));
    EXPECT_EQ(topLevelNames(), (QStringList{"Science", "Science (Imported)", "Science (Imported 2)", "Science (Imported 3)"}));

    // Inside a new folder only the imported decks meet each other; the sub-folder keeps its name.
    const Folder created = library->fetchFoldersInParent(std::nullopt).at(1);
    const QList<Folder> children = library->fetchFoldersInParent(created.id);
    ASSERT_EQ(children.size(), 1);
    EXPECT_EQ(children.first().name, QStringLiteral("Science"));
    QStringList titles;
    for (const Deck &deck : library->fetchDecksInFolder(children.first().id))
        titles.append(deck.title);
    // The library's unfiled Bio plays no part here, because names have to be unique within their
    // own folder. The first deck therefore keeps its title and the second clashes with the first,
    // not with the library.
    EXPECT_EQ(titles, (QStringList{"Bio", "Bio (Imported)"}));
    EXPECT_EQ(library->fetchDecksInFolder(created.id).first().title, QStringLiteral("Cells"));
}

TEST_F(InterchangeServiceTest, FoldersAreLinkedByDepthAndAForeignParentStartsAUniqueTree)
{
    library->createFolder(libraryFolder(QStringLiteral("Bio")));
    // The child is listed first and the top folder names a parent that is not in the file.
    const InterchangePackage package{{serviceFolder("c", "p", "Cells"), serviceFolder("p", "outside", "Bio")},
                                     {serviceDeck("Membranes", "c")},
                                     {}};
    // The preview has to treat "p" as a top folder, since its parent "outside" is not in the
    // package; that is why its name is compared with the library's Bio.
    const ImportSession session = nativeSession(package);
    EXPECT_TRUE(session.preview.hasNameConflict);
    EXPECT_EQ(session.preview.rootName, QStringLiteral("Membranes")) << "no folder lacks a parent reference";

    const ImportSummary summary = service.applyImport(session, {});
    // The apply names the top folder it created, while the preview fell back to the deck's title.
    // The two names may therefore differ for a package whose top folder refers to a missing
    // parent.
    EXPECT_EQ(summary.importedName, QStringLiteral("Bio (Imported)"));
    EXPECT_EQ(topLevelNames(), (QStringList{"Bio", "Bio (Imported)"}));
    const Folder top = library->fetchFoldersInParent(std::nullopt).at(1);
    const QList<Folder> children = library->fetchFoldersInParent(top.id);
    // Cells was listed before its parent, so it can be filed correctly only if parents are created
    // first, whatever the order in the file.
    ASSERT_EQ(children.size(), 1);
    EXPECT_EQ(children.first().name, QStringLiteral("Cells"));
    EXPECT_EQ(library->fetchDecksInFolder(children.first().id).size(), 1);
}

TEST_F(InterchangeServiceTest, DecksTakeTheSchedulerOfTheFormatAndAKnownAccent)
{
    struct Case {
        InterchangeFormat format;
        SchedulerDescriptor scheduler;
    };
    for (const Case &c : {Case{InterchangeFormat::anki, SchedulerDescriptor::sm2v1()},
                          Case{InterchangeFormat::native, SchedulerDescriptor::fsrs6()},
                          Case{InterchangeFormat::csv, SchedulerDescriptor::fsrs6()},
                          Case{InterchangeFormat::algoApp, SchedulerDescriptor::fsrs6()}}) {
        // The session is read as a native file and its format is then overwritten, so one path
        // serves all four cases and shows that the apply decides by session.format. The raw format
        // name as title keeps the decks from clashing, and last() finds the newest one.
        ImportSession session = nativeSession(InterchangePackage{{}, {serviceDeck(rawValue(c.format))}, {}});
        session.format = c.format;
        (void)service.applyImport(session, {});
        EXPECT_EQ(library->fetchDecksInFolder(std::nullopt).last().scheduler, c.scheduler) << rawValue(c.format).toStdString();
    }

    // The text is looked up in the interchange's own vocabulary, not among the enum names: "teal"
    // means aqua and "warm" means orange, while "orange" itself is unknown and falls back to blue,
    // as the empty text does.
    const QList<std::pair<QString, DeckAccent>> accents{{"teal", DeckAccent::aqua}, {"warm", DeckAccent::orange},
                                                        {"orange", DeckAccent::blue}, {"", DeckAccent::blue},
                                                        {"pink", DeckAccent::pink}};
    for (const auto &[text, accent] : accents) {
        // The accent text is part of the name, so every round makes a folder without a clash, and
        // last() below is the one just imported.
        InterchangeFolder folder = serviceFolder("f", std::nullopt, "Accent " + text);
        folder.accent = text;
        InterchangeDeck deck = serviceDeck("Deck", "f");
        deck.accent = text;
        (void)apply(InterchangePackage{{folder}, {deck}, {}});
        const Folder made = library->fetchFoldersInParent(std::nullopt).last();
        EXPECT_EQ(made.accent, accent) << text.toStdString();
        EXPECT_EQ(library->fetchDecksInFolder(made.id).first().accent, accent) << text.toStdString();
    }
}

TEST_F(InterchangeServiceTest, CardsTheLibraryRefusesAreLeftOutOfThePreviewAndNamed)
{
    // Its back is empty as well, yet the reason expected below speaks of the options: each kind is
    // judged by its own rule. A typed answer needs a back, a basic card does not.
    InterchangeCard noOptions = serviceTextCard("Which?", "");
    noOptions.kind = InterchangeCardKind::multipleChoice;
    InterchangeCard typedWithoutAnswer = serviceTextCard("Type it", "");
    typedWithoutAnswer.kind = InterchangeCardKind::typedAnswer;
    const InterchangePackage package{
        {serviceFolder("f1", std::nullopt, "Only for refused")},
        {serviceDeck("Cells", std::nullopt, {serviceTextCard("Q", ""), serviceTextCard("", "A"), noOptions, typedWithoutAnswer}),
         serviceDeck("Refused", QStringLiteral("f1"), {serviceTextCard("", "")})},
        {}};
    const ImportSession session = nativeSession(package);
    EXPECT_EQ(session.preview.cardCount, 1) << "a basic card with an empty back comes in";
    EXPECT_EQ(session.preview.deckCount, 1) << "a deck that keeps none of its cards is not made";
    EXPECT_FALSE(session.preview.isFolder) << "nor the folder only it filled";
    // The number is the card's position within its deck in the file, starting at 1 and counting
    // the kept cards too: the first card of Cells is fine, so the first refusal is card 2.
    // Counting starts again with the next deck. The title stands between Unicode isolate marks, so
    // a right-to-left title cannot disturb the order of the sentence around it.
    EXPECT_EQ(session.preview.skipped,
              (QStringList{QStringLiteral("Card 2 of \u201C\u2068Cells\u2069\u201D: the front is empty"),
                           QStringLiteral("Card 3 of \u201C\u2068Cells\u2069\u201D: it has fewer than two answer options"),
                           QStringLiteral("Card 4 of \u201C\u2068Cells\u2069\u201D: the back is empty"),
                           QStringLiteral("Card 1 of \u201C\u2068Refused\u2069\u201D: the front is empty")}));

    const ImportSummary summary = service.applyImport(session, {});
    EXPECT_EQ(summary.cardCount, 1);
    // The session is already free of refused cards, so the apply finds nothing more to skip and
    // passes on the preview's list unchanged.
    EXPECT_EQ(summary.skipped, session.preview.skipped);
    const QList<Deck> decks = library->fetchDecksInFolder(std::nullopt);
    ASSERT_EQ(decks.size(), 1);
    ASSERT_EQ(decks.first().cards.size(), 1);
    EXPECT_FALSE(decks.first().cards.first().document.back.hasContent());
    EXPECT_TRUE(library->folderSummaries().isEmpty());
}

// A large file's cards are checked in shares side by side: every refused card is still named in the
// file's order, across the shares' and the decks' boundaries, and the counts are those of the cards kept.
TEST_F(InterchangeServiceTest, ALargeFilesRefusedCardsAreNamedInTheFilesOrder)
{
    QList<InterchangeDeck> decks;
    QStringList expected;
    qsizetype kept = 0;
    // Together 14,000 cards, with deck sizes that differ, so a share's boundary and a deck's
    // boundary need not fall together.
    for (const auto &[title, size] : {std::pair{QStringLiteral("Cells"), 9'000}, std::pair{QStringLiteral("Tissues"), 5'000}}) {
        QList<InterchangeCard> cards;
        for (int index = 0; index < size; ++index) {
            // The first and last card of each deck, and cards scattered over every share.
            const bool refused = index == 0 || index == size - 1 || index % 1'499 == 7;
            // The remainder rule refuses index 7, 1,506, 3,005, 4,504, 6,003 and 7,502 in the
            // first deck and the first four of these in the second. With the first and last card
            // of each deck that makes 8 and 6 refusals, which leaves 13,986 cards. The expected
            // lines are collected in the same pass, so their order is that of the file.
            InterchangeCard card = serviceTextCard(refused ? QString() : QStringLiteral("Q"), QStringLiteral("A"));
            if (refused)
                expected.append(QStringLiteral("Card %1 of \u201C\u2068%2\u2069\u201D: the front is empty").arg(index + 1).arg(title));
            else
                ++kept;
            cards.append(std::move(card));
        }
        decks.append(serviceDeck(title, std::nullopt, std::move(cards)));
    }
    const ImportSession session = nativeSession(InterchangePackage{{}, decks, {}});
    EXPECT_EQ(session.preview.skipped, expected);
    EXPECT_EQ(session.preview.cardCount, kept);
    ASSERT_EQ(session.package.decks.size(), 2);
    EXPECT_EQ(session.package.decks[0].cards.size() + session.package.decks[1].cards.size(), kept);
    // Refused cards have an empty front, so finding "Q" on every card that remains shows that the
    // right ones were taken out and not merely the right number.
    for (const InterchangeDeck &deck : session.package.decks) {
        for (const InterchangeCard &card : deck.cards)
            ASSERT_EQ(card.front.blocks.first().value, QStringLiteral("Q"));
    }
}

TEST_F(InterchangeServiceTest, CardsRefusedWhileApplyingAreSkippedWithAWarningAndNoEmptyDeck)
{
    library->createDeck(libraryDeck(QStringLiteral("Cells")));
    InterchangeCard noOptions = serviceTextCard("Which?", "");
    noOptions.kind = InterchangeCardKind::multipleChoice;
    // A session the preview did not clean, as one whose images turn out unreadable would be.
    ImportSession session = nativeSession(InterchangePackage{{}, {serviceDeck("Cells"), serviceDeck("Kept")}, {}});
    // Both cards of the first deck are replaced after the preview was made, so the apply itself
    // has to notice that they are incomplete.
    session.package.decks[0].cards = {serviceTextCard("", ""), noOptions};

    const ImportSummary summary = service.applyImport(session, {});
    EXPECT_EQ(summary.deckCount, 1);
    EXPECT_EQ(summary.cardCount, 1);
    const InterchangeWarning skipped{InterchangeSeverity::warning,
                                     QStringLiteral("A card in \u201C\u2068Cells (Imported)\u2069\u201D was skipped because it was incomplete.")};
    // The deck clashes with the library's Cells, so the message uses the name it would have
    // received although the deck is never made. Both cards give the same sentence and both are
    // listed: here repeats are not merged.
    EXPECT_EQ(summary.warnings.count(skipped), 2);
    EXPECT_EQ(summary.warnings.mid(0, session.preview.warnings.size()), session.preview.warnings)
        << "the preview's warnings come first";
    // Without a position, unlike the lines of the preview. The reason for each card is stated
    // here, while the warning just says that it was incomplete.
    EXPECT_EQ(summary.skipped,
              (QStringList{QStringLiteral("A card in \u201C\u2068Cells (Imported)\u2069\u201D: the front is empty"),
                           QStringLiteral("A card in \u201C\u2068Cells (Imported)\u2069\u201D: it has fewer than two answer options")}));
    EXPECT_EQ(unfiledTitles(), (QStringList{QStringLiteral("Cells"), QStringLiteral("Kept")}));
}

TEST_F(InterchangeServiceTest, AReaderFailureBelowItsOwnChecksReadsAsADamagedFile)
{
    // Each reader throws a type other than InterchangeError, one as a JSON decoder would and one
    // as the archive reader would. The service has to turn both into its own error.
    class FailingFormats final : public ForeignDeckFormats {
    public:
        ForeignPackageRead readAnkiPackage(const QByteArray &) const override
        {
            throw DecodingError(DecodingError::Kind::dataCorrupted, "", "The given data was not valid JSON.");
        }
        ForeignPackageRead readCSVPackage(const QByteArray &, const QString &) const override
        {
            throw ZipArchiveError(ZipArchiveError::Kind::damagedEntry, QStringLiteral("Zip inflate error -3"));
        }
    };
    // A separate service, because the formats are handed over at construction. It shares the
    // fixture's library, storage and media store.
    const InterchangeService failing{library, storage, media, std::make_shared<Sha256Hasher>(), {},
                                     std::make_shared<FailingFormats>()};
    // The technical text of the original exception does not reach the user. The sentence names the
    // kind of file instead, so it depends on which reader failed: apkg goes to the Anki reader and
    // zip to the card list reader.
    EXPECT_EQ(describedInterchangeFailure([&] { (void)failing.importFile(QByteArray("pk"), QStringLiteral("apkg")); }),
              QStringLiteral("This file could not be read: The Anki package is damaged."));
    EXPECT_EQ(describedInterchangeFailure([&] { (void)failing.importFile(QByteArray("pk"), QStringLiteral("zip")); }),
              QStringLiteral("This file could not be read: The card list is damaged."));
}

// A title longer than a library name is shortened to fit, its clash suffix kept whole, counting
// user-perceived characters as validation does: the cut never splits an emoji, a surrogate pair or a
// combining sequence, and drops the blanks it ends on.
TEST_F(InterchangeServiceTest, ATooLongTitleIsShortenedToFitWithItsClashSuffix)
{
    const QString eighty(80, QChar(u'x'));
    // Three emoji held together by two zero-width joiners: eight UTF-16 units that count as one
    // character. A cut that counted units would split it.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one character
    const QString smile = QStringLiteral("\U0001F642");                                     // a surrogate pair
    const QString accented = QStringLiteral("e\u0301");                                     // a combining sequence
    const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD ");                     // four letters and a blank
    // The limit is 80 characters including the suffix. " (Imported)" has 11, which leaves 69 for
    // the title, and " (Imported 2)" has 13, which leaves 67. The Hebrew title is cut at 80 after
    // the sixteenth word's blank, the blank is dropped and the result clashes; the second cut at
    // 69 ends on a letter. In the last case the leading blanks go first, then 78 letters and two
    // blanks reach 80, and those two are dropped.
    const struct {
        const char *name;
        QString title;
        QStringList library; // unfiled deck titles before the import
        QString expected;
    } cases[] = {
        {"80 characters", eighty, {}, eighty},
        {"81 characters", eighty + u'y', {}, eighty},
        {"200 characters", QString(200, QChar(u'z')), {}, QString(80, QChar(u'z'))},
        {"80 characters that clash", eighty, {eighty}, QString(69, QChar(u'x')) + " (Imported)"},
        {"80 characters that clash twice", eighty, {eighty, QString(69, QChar(u'x')) + " (Imported)"},
         QString(67, QChar(u'x')) + " (Imported 2)"},
        {"a cut that clashes with the library", eighty + "yz", {eighty}, QString(69, QChar(u'x')) + " (Imported)"},
        {"an emoji sequence at the cut", QString(79, QChar(u'a')) + family + "bbb", {}, QString(79, QChar(u'a')) + family},
        {"a surrogate pair at the cut", QString(79, QChar(u'a')) + smile + smile, {}, QString(79, QChar(u'a')) + smile},
        {"a combining sequence at the cut", QString(79, QChar(u'a')) + accented + accented, {},
         QString(79, QChar(u'a')) + accented},
        {"right-to-left text with a clash", hebrew.repeated(25), {trimmedLibraryText(hebrew.repeated(16))},
         trimmedLibraryText(hebrew.repeated(14).left(69)) + " (Imported)"},
        {"blanks at the cut", QStringLiteral("   ") + QString(78, QChar(u'w')) + "   tail", {},
         QString(78, QChar(u'w'))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's own pointer is replaced, because unfiledTitles reads through it. The
        // fixture's service still holds the earlier repository, so each case also needs a service
        // of its own.
        library = std::make_shared<InMemoryDeckRepository>();
        const InterchangeService fresh{library, storage, media, std::make_shared<Sha256Hasher>(), {}, formats};
        for (const QString &title : c.library)
            library->createDeck(libraryDeck(title));
        const ImportSummary summary =
            fresh.applyImport(fresh.importFile(nativeArchive(InterchangePackage{{}, {serviceDeck(c.title)}, {}}),
                                               QStringLiteral("tavreldeck")),
                              {});
        EXPECT_EQ(summary.importedName, c.expected);
        // One more deck than before the import, checked before last() is taken to be the imported
        // one.
        ASSERT_EQ(unfiledTitles().size(), c.library.size() + 1);
        EXPECT_EQ(unfiledTitles().last(), c.expected);
        // Checks the expectation itself, counted in characters as a reader sees them, so a wrongly
        // written case cannot approve a name above the limit.
        EXPECT_LE(graphemeCount(trimmedLibraryText(c.expected)), 80);
    }
}

// Whichever reader made the package, its titles are fitted by the one apply.
TEST_F(InterchangeServiceTest, EveryFormatsTitlesAreShortenedByTheApply)
{
    const QString long120(120, QChar(u'k'));
    formats->package = InterchangePackage{{}, {serviceDeck(long120)}, {}};
    const QString k69(69, QChar(u'k'));
    const QString k67(67, QChar(u'k'));
    // The order matters, because each row expects the titles of the rows before it in the library.
    // The 120 letters are cut to 80 for the first import, to 69 to make room for the plain suffix,
    // and to 67 for the numbered ones, since " (Imported 3)" is as long as " (Imported 2)".
    const struct {
        const char *extension;
        bool algoApp;
        InterchangeFormat format;
        QString title; // each import after the first clashes with the ones before
    } paths[] = {{"apkg", false, InterchangeFormat::anki, QString(80, QChar(u'k'))},
                 {"csv", false, InterchangeFormat::csv, k69 + " (Imported)"},
                 {"tsv", false, InterchangeFormat::csv, k67 + " (Imported 2)"},
                 {"xml", true, InterchangeFormat::algoApp, k67 + " (Imported 3)"}};
    QStringList expected;
    for (const auto &path : paths) {
        SCOPED_TRACE(path.extension);
        // Set in every round, since a flag left on would send each following file to the same
        // reader whatever its extension.
        formats->recognisesAlgoApp = path.algoApp;
        const ImportSession session = service.importFile(QByteArray("content"), QString::fromLatin1(path.extension));
        ASSERT_EQ(session.format, path.format);
        EXPECT_EQ(service.applyImport(session, {}).importedName, path.title);
        expected.append(path.title);
    }
    EXPECT_EQ(unfiledTitles(), expected);
}

// Folder names are shortened the same way, at the top and inside the new tree.
TEST_F(InterchangeServiceTest, TooLongFolderNamesAreShortenedToo)
{
    const QString long90(90, QChar(u'f'));
    // Exactly what the long name becomes after the cut, so the clash arises only once the name has
    // been shortened. The check for a clash therefore has to come after the cut.
    library->createFolder(libraryFolder(QString(80, QChar(u'f'))));
    const InterchangePackage tree{{serviceFolder("top", std::nullopt, long90), serviceFolder("sub", "top", long90)},
                                  {serviceDeck("Cells", "sub")},
                                  {}};
    EXPECT_EQ(apply(tree).importedName, QString(69, QChar(u'f')) + " (Imported)");
    const Folder top = library->fetchFoldersInParent(std::nullopt).last();
    ASSERT_EQ(library->fetchFoldersInParent(top.id).size(), 1);
    // The sub-folder has the same long name but gets the full 80 characters and no suffix, because
    // nothing else lies in the newly made parent.
    EXPECT_EQ(library->fetchFoldersInParent(top.id).first().name, QString(80, QChar(u'f')));
}

// A deck the library still refuses fails the whole import with a sentence that names the deck and
// why, and nothing of it is saved.
TEST_F(InterchangeServiceTest, ARefusedDeckFailsTheImportWithASentenceAndSavesNothing)
{
    ImportSession session = nativeSession(InterchangePackage{{}, {serviceDeck("Fine"), serviceDeck("Blank")}, {}});
    // Set on the session and not in the package, so it is the apply that meets the blank title. It
    // belongs to the second deck: the first one is valid and must not survive the failure either.
    session.package.decks[1].title = QStringLiteral(" \t ");
    EXPECT_EQ(describedInterchangeFailure([&] { (void)service.applyImport(session, {}); }),
              QStringLiteral("This file could not be read: a deck in it has no name."));
    EXPECT_TRUE(unfiledTitles().isEmpty()) << "nothing of the failed import was saved";
}

TEST_F(InterchangeServiceTest, EachImageIsStoredOnceAndOwnedByTheCardsThatShowIt)
{
    const InterchangeAsset png = InterchangeAssetFactory::makeAsset(mediatest::pngImage(5, 5), hasher);
    // A card with a full document and a card with simple sides name the same asset.
    const QUuid attachment = QUuid::createUuid();
    InterchangeCard rich = serviceTextCard("Q", "A");
    rich.document = CardContentDocument{};
    // The rich card refers to the image by an attachment id of its own, and the attachments map
    // below leads from that id to the asset. The simple card names the asset directly. Both ways
    // have to end at one stored image.
    rich.document->front.blocks = tavrel::testing::everyBlockKind(attachment);
    rich.document->back.blocks = {CardBlock{QUuid::createUuid(), BlockKind::paragraph(ParagraphContent::plain("back"))}};
    rich.attachments = {{attachment, png.id}};
    InterchangeCard simple = serviceTextCard("See", "this");
    simple.front.blocks.append(InterchangeContentBlock::image(png.id));
    const InterchangePackage package{{}, {serviceDeck("Pictures", std::nullopt, {rich, simple})}, {png}};
    const ImportSession session = nativeSession(package);

    // Taken after the file was read, so the difference counts the stores made by the apply alone.
    const int storesBefore = storage->stores;
    const ImportSummary summary = service.applyImport(session, {});
    EXPECT_EQ(storage->stores - storesBefore, 1);
    EXPECT_EQ(summary.cardCount, 2);

    const QList<Flashcard> cards = library->fetchDecksInFolder(std::nullopt).first().cards;
    ASSERT_EQ(cards.size(), 2);
    const QSet<QUuid> referenced = cards.first().document.referencedMediaIDs();
    ASSERT_EQ(referenced.size(), 1);
    // Valid because the set was just asserted to hold exactly one id; dereferencing begin() of an
    // empty set would be undefined.
    const QUuid stored = *referenced.begin();
    EXPECT_EQ(cards.last().document.referencedMediaIDs(), referenced);
    EXPECT_EQ(media->imageData(stored), png.data);
    const LocalMediaStore::Record record = media->index().records.value(uuidUpperText(stored));
    // Owners are keyed by the card's note id and not by its card id. Both cards have to be listed,
    // since an image without any owner is marked as orphaned and may later be purged.
    EXPECT_EQ(record.owners, (QSet<QString>{MediaOwner::card(cards.first().noteID).key(), MediaOwner::card(cards.last().noteID).key()}));
    EXPECT_FALSE(record.orphanedAt);

    // Every block kind came through the archive; only the image's attachment was renamed.
    QList<CardBlock> expected = tavrel::testing::everyBlockKind(attachment);
    const QList<CardBlock> &front = cards.first().document.front.blocks;
    ASSERT_EQ(front.size(), expected.size());
    for (qsizetype i = 0; i < front.size(); ++i) {
        // Position 5 in everyBlockKind is the image block. The import gives it the id of the
        // stored image, so it is compared with that id and not with the original block.
        if (i == 5) {
            EXPECT_EQ(front.at(i).kind.attachmentIDs(), std::vector<QUuid>{stored});
            continue;
        }
        EXPECT_EQ(front.at(i).kind.typeText(), expected.at(i).kind.typeText());
    }
    EXPECT_EQ(cards.first().document.front.blocks.at(1), rich.document->front.blocks.at(1));
}

TEST_F(InterchangeServiceTest, AnUnreadableImageIsSkippedButAnUnusableIndexFailsTheImport)
{
    // An asset without bytes: it has an id and a name like any other, but there is no picture to
    // store.
    const InterchangeAsset empty = InterchangeAssetFactory::makeAsset(QByteArray(), hasher);
    InterchangeCard card = serviceTextCard("Q", "A");
    card.front.blocks.append(InterchangeContentBlock::image(empty.id));
    // Given to the apply as a reader would leave it: the asset is listed, its bytes are empty.
    ImportSession emptyImage = nativeSession(InterchangePackage{{}, {serviceDeck("Pictures", std::nullopt, {card})}, {}});
    emptyImage.package.assets = {empty};

    // One bad image costs the card its picture and not its place: the card still has its text, so
    // it is imported and the loss is reported as a warning.
    const ImportSummary summary = service.applyImport(emptyImage, {});
    EXPECT_EQ(summary.cardCount, 1);
    EXPECT_TRUE(summary.warnings.contains(InterchangeWarning{
        InterchangeSeverity::warning, QStringLiteral("An image in this file could not be read and was skipped.")}));
    const QList<Flashcard> cards = library->fetchDecksInFolder(std::nullopt).first().cards;
    EXPECT_TRUE(cards.first().document.referencedMediaIDs().isEmpty()) << "the reference to the image is dropped";

    // A media store whose index cannot be read keeps nothing, and so the import stops.
    auto brokenMedia = std::make_shared<LocalMediaStore>(storage, std::make_unique<mediatest::ControlledIndex>(std::nullopt),
                                                         clock.function());
    // Shares the library and storage with the fixture's service; the media store is the one thing
    // that differs, so the failure below can be put down to its index.
    const InterchangeService broken(library, storage, brokenMedia, std::make_shared<Sha256Hasher>(), {}, formats);
    const InterchangeAsset png = InterchangeAssetFactory::makeAsset(mediatest::pngImage(2, 2), hasher);
    InterchangeCard pictured = serviceTextCard("Q", "A");
    pictured.front.blocks.append(InterchangeContentBlock::image(png.id));
    const ImportSession session = nativeSession(InterchangePackage{{}, {serviceDeck("Other", std::nullopt, {pictured})}, {png}});
    // The media store's own error passes through without being turned into an InterchangeError:
    // the file is not at fault, so a message about an unreadable file would mislead.
    EXPECT_EQ(serviceFailure<MediaStoreError>([&] { (void)broken.applyImport(session, {}); }).kind(),
              MediaStoreError::Kind::indexUnavailable);
    EXPECT_EQ(unfiledTitles(), QStringList{"Pictures"});
}

TEST_F(InterchangeServiceTest, AFailedSaveChangesNothingAndLeavesItsImagesToThePurge)
{
    library->createDeck(libraryDeck(QStringLiteral("Existing")));
    // An image the library already had, known to the index without an orphan instant, is reused.
    const QByteArray png = mediatest::pngImage(6, 6);
    const QUuid known = storedImage(png);
    // Asking the media store for the image makes it known to the index, since storedImage wrote to
    // the storage alone. Without this step there would be no record to compare after the failure.
    ASSERT_TRUE(media->attachment(known));
    ASSERT_FALSE(media->index().records.value(uuidUpperText(known)).orphanedAt);
    const InterchangeAsset asset = InterchangeAssetFactory::makeAsset(png, hasher);
    InterchangeCard card = serviceTextCard("Q", "A");
    card.front.blocks.append(InterchangeContentBlock::image(asset.id));
    const ImportSession session =
        nativeSession(InterchangePackage{{serviceFolder("f", std::nullopt, "New")}, {serviceDeck("Deck", "f", {card})}, {asset}});

    // Copies of the state before the import, compared as a whole below, so a changed deck is
    // noticed as well as an added one.
    const QList<Folder> foldersBefore = library->storedFolders();
    const QList<Deck> decksBefore = library->storedDecks();
    // The hook throws on a write to the library, which comes after the images have been handled.
    // The failure thus falls at the point where images exist but no card owns them.
    library->setWriteHook([](QStringView) { throw std::runtime_error("disk full"); });
    EXPECT_THROW((void)service.applyImport(session, {}), std::runtime_error);
    EXPECT_EQ(library->storedFolders(), foldersBefore);
    EXPECT_EQ(library->storedDecks(), decksBefore);

    const LocalMediaStore::Record record = media->index().records.value(uuidUpperText(known));
    EXPECT_TRUE(record.owners.isEmpty());
    // The record had no orphan instant before, so this one was set by the failed import. The
    // manual clock stands still, which allows an exact comparison.
    EXPECT_EQ(record.orphanedAt, clock.now) << "the purge of unowned images takes it in time";
}

TEST_F(InterchangeServiceTest, ProgressRisesToTheEndAndACancelledApplySavesNothing)
{
    QList<InterchangeAsset> assets;
    QList<InterchangeCard> cards;
    for (int i = 1; i <= 3; ++i) {
        // The width differs from image to image, so the bytes and digests do too; equal pictures
        // would be stored once and give fewer steps.
        assets.append(InterchangeAssetFactory::makeAsset(mediatest::pngImage(i, 1), hasher));
        InterchangeCard card = serviceTextCard("Q", "A");
        card.front.blocks.append(InterchangeContentBlock::image(assets.last().id));
        cards.append(card);
    }
    const ImportSession session = nativeSession(InterchangePackage{{}, {serviceDeck("A", std::nullopt, cards), serviceDeck("B")}, assets});

    QList<double> steps;
    ImportApplyObserver observer;
    observer.progress = [&](double fraction) { steps.append(fraction); };
    (void)service.applyImport(session, observer);
    ASSERT_FALSE(steps.isEmpty());
    // Equal neighbours are allowed: the fraction may stand still but must not go back.
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    EXPECT_DOUBLE_EQ(steps.last(), 1.0);
    // At least one report lies in the first half, which belongs to the images, so the bar moves
    // before the cards are saved.
    EXPECT_TRUE(std::any_of(steps.begin(), steps.end(), [](double f) { return f > 0 && f <= 0.5; })) << "images first";

    // Asked after the images, before the save: nothing is saved and the new images wait for the purge.
    int asked = 0;
    // Answers false three times, as often as there are images, and true from the fourth question
    // on. The cancel therefore comes once the image stage is past.
    observer.isCancelled = [&] { return ++asked > 3; };
    const qsizetype decksBefore = library->storedDecks().size();
    EXPECT_THROW((void)service.applyImport(nativeSession(InterchangePackage{{}, {serviceDeck("C", std::nullopt, cards)}, assets}), observer),
                 OperationCancelled);
    // Shows that the fourth question was really asked, so the exception came from the cancel that
    // this test is about.
    EXPECT_GT(asked, 3);
    EXPECT_EQ(library->storedDecks().size(), decksBefore);
}

TEST(InterchangeServiceStored, AnExportedDeckComesBackAsASecondCopyInTheStoredLibrary)
{
    // Declared first and so destroyed last: the repository and the container go before the
    // directory that holds their file is removed.
    QTemporaryDir folder;
    Sha256Hasher hasher;
    const auto storage = std::make_shared<InMemoryImageStorage>();
    const QByteArray png = mediatest::pngImage(3, 3);
    const QUuid image = QUuid::createUuid();
    storage->saveImage(png, uuidUpperText(image));

    // The options are built by a lambda that is called on the spot, so the indexes and derived
    // tables are in place when the container opens.
    const auto container = store::ModelContainer::open(store::StoreLocation::file(folder.filePath(QStringLiteral("Tavrel.store"))),
                                                       tavrel::testing::StoredDeckRepositoryFixture::schema(), nullptr, [] {
                                                           store::ContainerOptions options;
                                                           options.indexes = persistence::currentIndexDeclarations();
                                                           options.derivedTables = persistence::currentDerivedTables();
                                                           return options;
                                                       }());
    // The repository that reads the result back below uses the same scope, and so looks at the
    // same part of the store.
    const persistence::FixedSelectedScope scope{QStringLiteral("anonymous:0b6d1c52-3f65-4f8e-8f62-6a1f3f9d7a20")};
    auto repository = std::make_shared<LocalDeckRepository>(container->mainContext(), scope);
    // Built with just the repository and the image storage, which leaves the remaining
    // collaborators to the constructor's defaults.
    const InterchangeService service(repository, storage);

    CardContentDocument document = CardContentDocument::fromLegacySides(CardSide::withText("Cell"), CardSide::withText("Membrane"));
    // Replaces the plain text of the back with one block of every kind, so the trip covers each of
    // them, the image among them.
    document.back.blocks = tavrel::testing::everyBlockKind(image);
    Deck deck = Deck::full(QUuid::createUuid(), std::nullopt, QStringLiteral("Cells"), QString(), QStringLiteral("leaf"),
                           DeckAccent::purple, SchedulerDescriptor::fsrs6(), std::nullopt, {});
    deck.cards = {Flashcard::make(QUuid::createUuid(), deck.id, std::nullopt, 0, CardDirection::forward, {}, std::nullopt,
                                  CardType::basic, document, {}, ReviewState::newState())};
    repository->createDeckWithCards(deck, deck.cards);

    const ExportDocument exported = service.exportDeck(deck.id, InterchangeFormat::native);
    const ImportSummary summary = service.applyImport(service.importFile(exported.data, QStringLiteral("tavreldeck")), {});
    EXPECT_EQ(summary.importedName, QStringLiteral("Cells (Imported)"));

    // A fresh repository on a fresh context reads what was saved to the file.
    const LocalDeckRepository reread(container->newContext(), scope);
    const QList<Deck> decks = reread.fetchDecksInFolder(std::nullopt);
    ASSERT_EQ(decks.size(), 2);
    const Deck copy = decks.last();
    EXPECT_EQ(copy.title, QStringLiteral("Cells (Imported)"));
    EXPECT_EQ(copy.accent, DeckAccent::purple);
    ASSERT_EQ(copy.cards.size(), 1);
    // A copy has an identity of its own; with the same card id the import would collide with the
    // card that is still there.
    EXPECT_NE(copy.cards.first().id, deck.cards.first().id);
    const QList<CardBlock> &back = copy.cards.first().document.back.blocks;
    ASSERT_EQ(back.size(), document.back.blocks.size());
    for (qsizetype i = 0; i < back.size(); ++i) {
        // The image block carries the attachment id that the import chose, so the test follows the
        // id to the stored bytes and compares those. Every other block has to come back equal as a
        // whole.
        if (back.at(i).kind.typeText() == QStringLiteral("image")) {
            ASSERT_EQ(back.at(i).kind.attachmentIDs().size(), 1u);
            EXPECT_EQ(storage->loadImage(uuidUpperText(back.at(i).kind.attachmentIDs().front())), png);
        } else {
            EXPECT_EQ(back.at(i), document.back.blocks.at(i)) << back.at(i).kind.typeText().toStdString();
        }
    }
}

// A large import is written while it is built, a bounded step of cards at a time: when the apply
// asks about a card, the cards built before it are written but for at most a step of them. Every card comes in, in file order, with its deck made once; a deck whose cards the
// apply refuses is not made, one the file had empty is. A cancel after steps were written leaves
// nothing of the import.
TEST(InterchangeServiceStored, AnApplyWritesItsCardsInBoundedStepsAsItBuildsThem)
{
    tavrel::testing::StoredDeckRepositoryFixture fx{[] { return QDateTime::currentDateTimeUtc(); }};
    const auto storage = std::make_shared<InMemoryImageStorage>();
    // Shares the pointer without owning it: the aliasing constructor is given an empty owner, so
    // the service never deletes the repository. The fixture owns it and has to outlive the
    // service, which the order of declaration ensures.
    const InterchangeService service(std::shared_ptr<DeckRepository>(std::shared_ptr<void>(), fx.repository.get()), storage);
    // More than two steps of 5,000 cards, so the apply writes twice within this deck and is left
    // with a remainder.
    constexpr int longCards = 10'500;
    QList<InterchangeCard> cards;
    for (int i = 0; i < longCards; ++i)
        cards.append(serviceTextCard(QStringLiteral("Q%1").arg(i), QStringLiteral("A%1").arg(i)));
    // Four decks for four cases: Long spans several steps, Gone loses its cards in the apply,
    // Empty had none in the file, and Short comes after all of them, so its cards must still find
    // their own deck.
    const InterchangePackage package{{serviceFolder("f", std::nullopt, "Course")},
                                     {serviceDeck("Long", QStringLiteral("f"), cards), serviceDeck("Gone", QStringLiteral("f")),
                                      serviceDeck("Empty", QStringLiteral("f"), {}), serviceDeck("Short", QStringLiteral("f"))},
                                     {}};
    ImportSession session = service.importFile(NativeInterchangeSerializer(Sha256Hasher()).write(package.folders, package.decks, {}),
                                               QStringLiteral("tavrelfolder"));
    // The two beyond the long deck are the single cards of Gone and Short; both are still valid at
    // this point.
    ASSERT_EQ(session.preview.cardCount, longCards + 2);
    // Refused only by the apply, as cards whose images turned out unreadable are.
    session.package.decks[1].cards = {serviceTextCard("", ""), serviceTextCard("", "")};

    // Counts the rows through the fixture's own context, the one the repository writes to, so the
    // number also includes what an apply in progress has written.
    const auto written = [&] { return fx.context.count(QStringLiteral("PersistedFlashcard")); };
    // Cancelled as card 8,000 is asked about: the step before it was written, and none is kept.
    int asked = 0;
    std::int64_t writtenAtCancel = 0;
    ImportApplyObserver cancelling;
    cancelling.isCancelled = [&] {
        if (++asked < 8'000)
            return false;
        // Read at the moment of the cancel, before the apply undoes its work; afterwards the count
        // is back at 0 and would prove nothing.
        writtenAtCancel = written();
        return true;
    };
    EXPECT_THROW((void)service.applyImport(session, cancelling), OperationCancelled);
    // Shows that cards were really written before the cancel. Without it the zero counts below
    // would also hold for an apply that saves everything at the end.
    EXPECT_GE(writtenAtCancel, 5'000);
    for (const char *entity : {"PersistedFolder", "PersistedDeck", "PersistedFlashcard", "PersistedNote",
                               "PersistedContentOutboxEntry"})
        EXPECT_EQ(fx.context.count(QString::fromLatin1(entity)), 0) << entity;

    qsizetype mostPending = 0;
    asked = 0;
    ImportApplyObserver watching;
    watching.isCancelled = [&] {
        // Before the increment, asked is the number of cards asked about so far, so the difference
        // is what has been built and not yet written. With 5,000 asked about and none written it
        // is 5,000, the most that is allowed.
        mostPending = std::max(mostPending, qsizetype(asked++ - written()));
        return false;
    };
    const ImportSummary summary = service.applyImport(session, watching);
    // At least one question for each card of the long deck; with fewer, the bound below would rest
    // on too few samples.
    EXPECT_GT(asked, longCards);
    EXPECT_LE(mostPending, 5'000) << "no more than a step of built cards waits to be written";
    EXPECT_EQ(summary.importedName, QStringLiteral("Course"));
    // Long, Empty and Short. An empty deck that came from the file is kept, whereas Gone became
    // empty through refusals and is not.
    EXPECT_EQ(summary.deckCount, 3);
    EXPECT_EQ(summary.cardCount, longCards + 1);
    EXPECT_EQ(summary.skipped.size(), 2);

    // A new context has no objects left over from the import, so it shows what was saved and not
    // what is still held in memory.
    const LocalDeckRepository reread(fx.container->newContext(), fx.scope);
    const QList<Folder> folders = reread.folderSummaries();
    ASSERT_EQ(folders.size(), 1);
    QStringList titles;
    for (const Deck &deck : reread.fetchDecksInFolder(folders.first().id))
        titles.append(deck.title);
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Long"), QStringLiteral("Empty"), QStringLiteral("Short")}));
    // The listing of the folder supplies the id, and the deck is then fetched by itself to look at
    // its cards.
    const std::optional<Deck> stored = reread.fetchDeck(reread.fetchDecksInFolder(folders.first().id).first().id);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->cards.size(), longCards);
    // Looks at the first and the last card, at both sides of the first step's boundary and at one
    // just past the second. A step written twice, left out or out of order would shift the numbers
    // there.
    for (int i : {0, 4'999, 5'000, 10'001, longCards - 1})
        EXPECT_EQ(stored->cards.at(i).document.front.plainText(), QStringLiteral("Q%1").arg(i)) << i;
}
