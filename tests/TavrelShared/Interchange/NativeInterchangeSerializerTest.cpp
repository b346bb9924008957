// The native archive: its exact entries and manifest, the round trip of a package with every block
// kind, and each way a damaged or foreign archive fails.

#include "Interchange/NativeInterchangeSerializer.h"

#include "CardContent/CardContentDocument.h"
#include "CardContent/JSONValue.h"
#include "Foundation/Uuid.h"
#include "Interchange/InterchangeAssets.h"
#include "InterchangeBlockFixtures.h"
#include "MediaTestImages.h"
#include "RawZipBuilder.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace tavrel;
using tavrel::ziptest::RawZipBuilder;

namespace {

// Takes a C string so that the case tables can hold plain literals, while each comparison is still
// made on the whole error and not just on its text.
InterchangeError nativeMalformed(const char *message)
{
    return InterchangeError::malformed(QString::fromUtf8(message));
}

} // namespace

class NativeInterchangeSerializerTest : public ::testing::Test {
protected:
    // Stays the first member: members are initialised in the order they are declared, and both the
    // serializer and the image below take the hasher while they are being built.
    Sha256Hasher hasher;
    NativeInterchangeSerializer serializer{hasher};
    // The one real image of these tests. Its filename is its id plus ".png", which is why expected
    // paths and messages can be put together from either.
    InterchangeAsset png = InterchangeAssetFactory::makeAsset(mediatest::pngImage(3, 2), hasher);

    // Gives one card that fills its plain fields as well as a document, so a field lost in writing
    // or reading shows up as an unequal deck. The attachment and block ids are fresh on each call:
    // two calls give decks with different ids, so a test that compares has to keep the deck it
    // wrote.
    InterchangeDeck deckWithImage() const
    {
        const QUuid attachment = QUuid::createUuid();
        InterchangeCard card;
        card.id = QStringLiteral("c1");
        card.kind = InterchangeCardKind::multipleChoice;
        card.front.blocks = {InterchangeContentBlock::text(QStringLiteral("Which?")),
                             InterchangeContentBlock::image(png.id)};
        card.back.blocks = {InterchangeContentBlock::formula(QStringLiteral("x^2"))};
        card.options = {{QStringLiteral("o1"), QStringLiteral("This"), true}};
        card.tags = {QStringLiteral("Bio")};
        CardContentDocument document;
        document.front.blocks = tavrel::testing::everyBlockKind(attachment);
        document.back.blocks = {CardBlock{QUuid::createUuid(), BlockKind::paragraph(ParagraphContent::plain("back"))}};
        card.document = document;
        // The same id went into the document's blocks above; this pair ties it to the image's
        // asset id, so the package must carry both for the reference to come back.
        card.attachments = {{attachment, png.id}};
        return InterchangeDeck{QStringLiteral("d1"), QStringLiteral("f1"), QStringLiteral("Cells"), QString(),
                               QStringLiteral("leaf"), QStringLiteral("teal"), {card}};
    }

    // An archive of the manifest text and the given further entries.
    static QByteArray archiveOf(const nlohmann::json &manifest, const ZipEntryList &more = {})
    {
        // The manifest comes first and is dumped without indentation. The entries are packed by
        // the ordinary archive writer, so whatever a test gets wrong lies in the content and not
        // in the ZIP structure.
        ZipEntryList entries{{QStringLiteral("manifest.json"), QByteArray::fromStdString(manifest.dump())}};
        entries.append(more);
        return makeZipArchive(entries);
    }

    // Starts from what the serializer itself writes, so a test that alters one member knows that
    // nothing else in the manifest is off. The card names the image even when no assets are
    // passed, and writing accepts that.
    nlohmann::json manifestWith(const QList<InterchangeAsset> &assets) const
    {
        const QByteArray archive = serializer.write({}, {deckWithImage()}, assets);
        return nlohmann::json::parse(readZipArchive(archive).value(QStringLiteral("manifest.json")).toStdString());
    }

    // Catches only the serializer's own error type; an exception of another type leaves the
    // function and fails the test. If nothing is thrown, the failure is recorded here, and the
    // returned value matches none of the errors the callers expect, so their comparison fails too.
    InterchangeError readFailure(const QByteArray &archive) const
    {
        try {
            (void)serializer.read(archive);
        } catch (const InterchangeError &error) {
            return error;
        }
        ADD_FAILURE() << "the archive was read";
        return InterchangeError::unknownFormat();
    }
};

// Checks the layout on the raw manifest text, since a parsed object would no longer show key order
// or line breaks, and then the asset record on the parsed value.
TEST_F(NativeInterchangeSerializerTest, ADeckWithAnImageGivesTheManifestAndOneAssetEntry)
{
    const QByteArray archive = serializer.write({}, {deckWithImage()}, {png});
    const ZipArchiveView view = ZipArchiveView::open(archive);
    QStringList paths;
    for (const ZipArchiveView::Entry &entry : view.entries())
        paths.append(entry.path);
    EXPECT_EQ(paths, (QStringList{QStringLiteral("manifest.json"), QStringLiteral("assets/") + png.id + ".png"}));

    const QByteArray text = readZipArchive(archive).value(QStringLiteral("manifest.json"));
    const qsizetype assets = text.indexOf("\"assets\""), decks = text.indexOf("\"decks\"");
    // The version is searched with a space after the colon, as indented output has it; a compact
    // dump would not contain this text.
    const qsizetype folders = text.indexOf("\"folders\""), version = text.indexOf("\"formatVersion\": 2");
    // A key that is not found gives -1. With the first position at least 0 and each later one
    // strictly greater, the chain also proves that all four texts are present.
    EXPECT_TRUE(assets >= 0 && assets < decks && decks < folders && folders < version) << text.toStdString();
    EXPECT_TRUE(text.contains('\n')) << "pretty printed";
    const nlohmann::json record = nlohmann::json::parse(text.toStdString())["assets"][0];
    // The whole record is compared, so an additional member would fail as well as a wrong one. The
    // size is signed here and unsigned once parsed, but the JSON library compares numbers by
    // value.
    EXPECT_EQ(record, (nlohmann::json{{"byteCount", png.data.size()}, {"filename", png.filename.toStdString()},
                            {"id", png.id.toStdString()}, {"mimeType", "image/png"}}));
}

TEST_F(NativeInterchangeSerializerTest, APackageComesBackEqualWithEveryBlockKind)
{
    const InterchangeFolder parent{QStringLiteral("f1"), std::nullopt, QStringLiteral("Science"), QStringLiteral("atom"),
                                   QStringLiteral("blue")};
    // Names its parent and leaves its last two texts empty, where the first folder has no parent
    // and both texts set, so each form must survive the trip.
    const InterchangeFolder child{QStringLiteral("f2"), QStringLiteral("f1"), QStringLiteral("Bio"), QString(), QString()};
    const InterchangeAsset other = InterchangeAssetFactory::makeAsset(QByteArrayLiteral("\xFF\xD8\xFF jpeg"), hasher);
    // The package is kept in a variable because the decks hold random ids; the comparison needs
    // the very values that were written. The default deck adds one with no cards and empty texts.
    const InterchangePackage package{{parent, child}, {deckWithImage(), InterchangeDeck{}}, {png, other}};

    const InterchangePackage read = serializer.read(serializer.write(package.folders, package.decks, package.assets));
    EXPECT_EQ(read, package);

    // A deck may name an image that the package does not carry: neither writing nor reading treats
    // the dangling asset id as an error.
    const InterchangePackage bare = serializer.read(serializer.write({}, {deckWithImage()}, {}));
    EXPECT_TRUE(bare.assets.isEmpty());
    EXPECT_EQ(readZipArchive(serializer.write({}, {}, {})).keys(), QStringList{QStringLiteral("manifest.json")});
    // An empty asset list is written as an empty array and not left out. Reading depends on this,
    // because a manifest without the member is refused as unreadable.
    EXPECT_EQ(manifestWith({})["assets"], nlohmann::json::array());
}

TEST_F(NativeInterchangeSerializerTest, ReadsOlderVersionsAndRefusesNewerOnes)
{
    const InterchangeDeck deck = deckWithImage();
    // Written without assets, so the altered manifests can be packed alone and no missing image
    // gets in the way of the version check.
    nlohmann::json manifest = nlohmann::json::parse(readZipArchive(serializer.write({}, {deck}, {})).value(QStringLiteral("manifest.json")).toStdString());
    manifest["formatVersion"] = 1;
    manifest["unknown"] = "ignored";
    EXPECT_EQ(serializer.read(archiveOf(manifest)).decks, QList<InterchangeDeck>{deck});

    manifest["formatVersion"] = 3;
    EXPECT_EQ(readFailure(archiveOf(manifest)), InterchangeError::unsupportedVersion(3));
    // The manifest now has two faults, version 3 and no decks. The error named is the one for the
    // missing member, so the version is judged only after the manifest has been decoded.
    manifest.erase("decks");
    EXPECT_EQ(readFailure(archiveOf(manifest)), nativeMalformed("Manifest is not readable")) << "decoding comes first";
}

// Breaks one thing per case and checks which of three messages results: no manifest entry, a
// manifest that does not decode, or bytes that are no archive.
TEST_F(NativeInterchangeSerializerTest, FailsOnMissingOrUnreadableManifests)
{
    const nlohmann::json good = manifestWith({png});
    nlohmann::json noAssets = good;
    noAssets.erase("assets");
    nlohmann::json countAsText = good;
    countAsText["assets"][0]["byteCount"] = std::to_string(png.data.size());
    nlohmann::json noMime = good;
    noMime["assets"][0].erase("mimeType");
    nlohmann::json versionAsText = good;
    versionAsText["formatVersion"] = "2";

    // The altered manifests are packed without the image, yet the expected message is about the
    // manifest: decoding has to fail before any asset is looked up. An archive with no entries
    // still opens, so it lacks a manifest rather than being invalid, and the manifest is found by
    // its full path, not by its last part.
    const struct {
        const char *name;
        QByteArray archive;
        const char *message;
    } cases[] = {
        {"empty archive", RawZipBuilder().build(), "Missing manifest.json"},
        {"only assets", makeZipArchive({{QStringLiteral("assets/") + png.filename, png.data}}), "Missing manifest.json"},
        {"manifest in a folder", makeZipArchive({{QStringLiteral("deck/manifest.json"), QByteArrayLiteral("{}")}}),
         "Missing manifest.json"},
        {"not JSON", makeZipArchive({{QStringLiteral("manifest.json"), QByteArrayLiteral("{\"assets\": [")}}),
         "Manifest is not readable"},
        {"an array", makeZipArchive({{QStringLiteral("manifest.json"), QByteArrayLiteral("[]")}}), "Manifest is not readable"},
        {"no assets", archiveOf(noAssets), "Manifest is not readable"},
        {"byteCount as text", archiveOf(countAsText), "Manifest is not readable"},
        {"record without mimeType", archiveOf(noMime), "Manifest is not readable"},
        {"version as text", archiveOf(versionAsText), "Manifest is not readable"},
        {"junk", QByteArrayLiteral("PK\x03\x04 but nothing more"), "Not a valid archive"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(readFailure(c.archive), nativeMalformed(c.message)) << c.name;
}

TEST_F(NativeInterchangeSerializerTest, ChecksEveryAssetAgainstItsRecord)
{
    const nlohmann::json manifest = manifestWith({png});
    const QString entry = QStringLiteral("assets/") + png.filename;
    QByteArray flipped = png.data;
    // Flips the lowest bit, which leaves the length as it was, so neither the lookup nor the size
    // check can notice and the digest has to. For a PNG the byte at index 5 is 0x0A and becomes
    // 0x0B.
    flipped[5] = static_cast<char>(flipped[5] ^ 0x01);
    nlohmann::json upperCase = manifest;
    // Only the id changes; the filename still leads to the entry and the size still fits. The
    // digest is therefore compared as text in lower case, and the same digest in capitals does not
    // match.
    upperCase["assets"][0]["id"] = png.id.toUpper().toStdString();

    // The cases follow the order of the checks: is the entry there, has it the recorded length,
    // does its digest match. A wrong length also means a wrong digest, so the message about
    // truncation shows that length is checked first, and it is used for an entry that is too long
    // as well.
    const struct {
        const char *name;
        QByteArray archive;
        QString message;
    } cases[] = {
        {"missing entry", archiveOf(manifest, {{QStringLiteral("assets/other.png"), png.data}}),
         "Missing asset " + png.filename},
        {"one byte longer", archiveOf(manifest, {{entry, png.data + "x"}}), "Asset " + png.filename + " was truncated"},
        {"one byte shorter", archiveOf(manifest, {{entry, png.data.read().chopped(1)}}), "Asset " + png.filename + " was truncated"},
        {"flipped byte", archiveOf(manifest, {{entry, flipped}}), "Asset " + png.filename + " failed its integrity check"},
        {"upper-case digest", archiveOf(upperCase, {{entry, png.data}}),
         "Asset " + png.filename + " failed its integrity check"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(readFailure(c.archive), InterchangeError::malformed(c.message)) << c.name;

    // Pins the full sentence a user sees, with its fixed opening before the message.
    EXPECT_EQ(readFailure(archiveOf(manifest, {{entry, flipped}})).errorDescription(),
              "This file could not be read: Asset " + png.id + ".png failed its integrity check");
}

TEST_F(NativeInterchangeSerializerTest, ReportsTheFirstBadAssetAndIgnoresUnlistedEntries)
{
    const InterchangeAsset second = InterchangeAssetFactory::makeAsset(QByteArrayLiteral("GIF89a"), hasher);
    const nlohmann::json manifest = manifestWith({png, second});
    // Both assets are bad here: the first has no entry, and the second holds 3 of its 6 bytes.
    // Only the first may be named.
    EXPECT_EQ(readFailure(archiveOf(manifest, {{QStringLiteral("assets/") + second.filename, "GIF"}})),
              InterchangeError::malformed("Missing asset " + png.filename))
        << "the first record in manifest order";

    // Built raw so that a path can occur twice. The stale copy has neither the recorded length nor
    // the digest, so the read succeeds only if the later entry replaces it.
    const QByteArray archive = RawZipBuilder()
                                   .file("assets/", {})
                                   .file("manifest.json", QByteArray::fromStdString(manifest.dump()))
                                   .file("readme.txt", "hello")
                                   .file("assets/extra.png", "unlisted")
                                   .file(("assets/" + png.filename).toUtf8(), "stale copy")
                                   .file(("assets/" + png.filename).toUtf8(), png.data)
                                   .file(("assets/" + second.filename).toUtf8(), second.data)
                                   .build();
    const InterchangePackage read = serializer.read(archive);
    EXPECT_EQ(read.assets, (QList<InterchangeAsset>{png, second})) << "the later of two entries of one path";
}

TEST_F(NativeInterchangeSerializerTest, ReadsEveryManifestTheTreeParserReads)
{
    const InterchangeDeck deck = deckWithImage();
    const std::string text = readZipArchive(serializer.write({}, {deck}, {})).value(QStringLiteral("manifest.json")).toStdString();
    // Takes the text as it stands. Going through a parsed value would remove what these cases are
    // about, such as a repeated key or a byte order mark.
    const auto archiveOfText = [](const std::string &manifest) {
        return makeZipArchive({{QStringLiteral("manifest.json"), QByteArray::fromStdString(manifest)}});
    };
    const std::string body = text.substr(1); // after the opening brace
    // A member put before the body takes effect first: with decks given as 3 and the real decks
    // after it, the last one wins and the deck is read. The number in the second case is 2 to the
    // power of 64, one more than an unsigned 64-bit integer holds.
    const struct {
        const char *name;
        std::string manifest;
    } cases[] = {
        {"a byte order mark", "\xEF\xBB\xBF" + text},
        {"a whole number past 64 bits under an unknown key", "{\"later\": 18446744073709551616, " + body},
        {"nesting past a thousand levels under an unknown key",
         "{\"later\": " + std::string(1500, '[') + std::string(1500, ']') + ", " + body},
        {"a repeated key, the last one good", "{\"decks\": 3, " + body},
    };
    for (const auto &c : cases)
        EXPECT_EQ(serializer.read(archiveOfText(c.manifest)).decks, QList<InterchangeDeck>{deck}) << c.name;

    nlohmann::json bare = nlohmann::json::parse(text);
    for (const char *key : {"options", "tags", "attachments"})
        bare["decks"][0]["cards"][0].erase(key);
    // A null document has to read as an absent one, while the three lists above are removed
    // altogether.
    bare["decks"][0]["cards"][0]["document"] = nullptr;
    const InterchangeCard card = serializer.read(archiveOf(bare)).decks.at(0).cards.at(0);
    EXPECT_TRUE(card.options.isEmpty() && card.tags.isEmpty() && card.attachments.isEmpty() && !card.document)
        << "missing lists read as empty ones";

    // Here the bad decks member is put in before the final brace, so it comes last and spoils a
    // manifest that was good up to there. The last two cases show that an ignored key does not
    // excuse its value: it must still be well-formed JSON.
    const struct {
        const char *name;
        std::string manifest;
    } broken[] = {
        {"cut short", text.substr(0, text.size() / 2)},
        {"trailing text", text + " x"},
        {"a repeated key, the last one bad", text.substr(0, text.rfind('}')) + ", \"decks\": 3}"},
        {"an unescaped control character", "{\"later\": \"a\x01\", " + body},
        {"a lone surrogate", "{\"later\": \"\\ud800\", " + body},
    };
    for (const auto &c : broken)
        EXPECT_EQ(readFailure(archiveOfText(c.manifest)), nativeMalformed("Manifest is not readable")) << c.name;
}

namespace {

// A batched read's package with every card its source gives put back in its deck, one card a
// batch so that each deck boundary is crossed; a second reading must give the same cards.
InterchangePackage filledFromSource(const ForeignBatchedRead &batched)
{
    InterchangePackage package = batched.read.package;
    for (const InterchangeDeck &deck : package.decks)
        EXPECT_TRUE(deck.cards.isEmpty()) << "a batched read holds no card";
    QList<QList<InterchangeCard>> readings;
    for (int pass = 0; pass < 2; ++pass) {
        QList<InterchangeCard> cards;
        // Each pass asks the source for a new reading, which has to start again at the first card.
        const std::unique_ptr<ImportCardReading> reading = batched.cards->read();
        while (std::optional<ImportCardBatch> batch = reading->next(pass == 0 ? 1 : 1000)) {
            cards.append(batch->cards);
            // Only the first pass fills the decks; doing it in both would put each card in twice.
            if (pass == 0)
                package.decks[batch->deckIndex].cards.append(batch->cards);
        }
        readings.append(cards);
    }
    EXPECT_EQ(readings.at(0), readings.at(1)) << "every reading gives the same cards";
    return package;
}

} // namespace

// Read in batches, an archive gives the package of the whole read once its cards are read from its
// source, and any archive the whole read refuses or reads otherwise is either left to it or fails
// with its error, at the walk or at a reading.
TEST_F(NativeInterchangeSerializerTest, ABatchedReadGivesTheWholeReadsPackageOrLeavesTheArchiveToIt)
{
    const InterchangeFolder parent{QStringLiteral("f1"), std::nullopt, QStringLiteral("Science"), QStringLiteral("atom"),
                                   QStringLiteral("blue")};
    // Two cards here, after a deck with one and a deck with none: read one card at a time, the
    // batches belong to decks 0, 2 and 2, so an index that merely counts non-empty decks would be
    // caught.
    InterchangeDeck second = deckWithImage();
    second.id = QStringLiteral("d2");
    second.cards.append(second.cards.first());
    second.cards.last().id = QStringLiteral("c2");
    const QByteArray whole = serializer.write({parent}, {deckWithImage(), InterchangeDeck{}, second}, {png});
    const std::string text = readZipArchive(whole).value(QStringLiteral("manifest.json")).toStdString();
    const auto archiveOfText = [](const std::string &manifest, const ZipEntryList &more = {}) {
        ZipEntryList entries{{QStringLiteral("manifest.json"), QByteArray::fromStdString(manifest)}};
        entries.append(more);
        return makeZipArchive(entries);
    };
    const ZipEntryList image{{QStringLiteral("assets/") + png.filename, png.data}};
    nlohmann::json older = nlohmann::json::parse(text);
    older["formatVersion"] = 1;
    older["unknown"] = {{"nested", nlohmann::json::array({1, 2})}};
    nlohmann::json newer = older;
    newer["formatVersion"] = 3;
    nlohmann::json badKind = older;
    // The bad card is the very last one. The walk must accept the archive without decoding cards,
    // and the error comes up only when the reading gets there.
    badKind["decks"][2]["cards"][1]["kind"] = 5;
    nlohmann::json badDeck = older;
    // A deck's own members, unlike its cards, are needed for the package the walk returns, so this
    // fault may not wait for a reading.
    badDeck["decks"][1]["title"] = 5;
    const std::string body = text.substr(1);
    // The replacements below match text without spaces, so they work on the compact dump. Keys are
    // sorted in it, which is why a card begins with its attachments and the cards are followed by
    // the folder id.
    const std::string flat = older.dump();
    // Changes the first match only. A pattern that is not found is reported, since the case would
    // otherwise test an intact manifest, and the text is returned unchanged because replacing at
    // npos would throw.
    const auto replaced = [&](const std::string &from, const std::string &to) {
        std::string changed = flat;
        const std::size_t at = changed.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? changed : changed.replace(at, from.size(), to);
    };

    // False covers two outcomes: the walk returns nothing, or it throws the whole read's error.
    // Some of these, such as the byte order mark, are archives the whole read accepts. The last
    // case puts a quote and closing brackets inside a title, which must not be taken for the end
    // of a list.
    const struct {
        const char *name;
        QByteArray archive;
        bool batched; // the walk takes it
    } cases[] = {
        {"folders, an image and an empty deck", whole, true},
        {"an older version with an unknown member", archiveOfText(older.dump(), image), true},
        {"a later version", archiveOfText(newer.dump(), image), false},
        {"a card that does not decode", archiveOfText(badKind.dump(), image), true},
        {"a deck that does not decode", archiveOfText(badDeck.dump(), image), false},
        {"a missing image", archiveOfText(text), false},
        {"no manifest", makeZipArchive({{QStringLiteral("other.json"), QByteArray("{}")}}), false},
        {"a byte order mark", archiveOfText("\xEF\xBB\xBF" + text, image), false},
        {"a repeated key, the last one good", archiveOfText("{\"decks\": 3, " + body, image), false},
        {"a repeated key, the last one bad", archiveOfText(text.substr(0, text.rfind('}')) + ", \"decks\": 3}", image), false},
        {"cut short", archiveOfText(text.substr(0, text.size() / 2), image), false},
        {"trailing text", archiveOfText(text + " x", image), false},
        {"an unescaped control character", archiveOfText("{\"later\": \"a\x01\", " + body, image), false},
        {"two cards without a comma", archiveOfText(replaced("},{\"attachments\"", "}{\"attachments\""), image), false},
        {"a comma after the last card", archiveOfText(replaced("}],\"folderID\"", "},],\"folderID\""), image), false},
        {"a number among the cards", archiveOfText(replaced("\"cards\":[{", "\"cards\":[7,{"), image), false},
        {"decks as an object", archiveOfText(replaced("\"decks\":[", "\"decks\":{\"x\":["), image), false},
        {"a key written with an escape", archiveOfText(replaced("\"decks\":", "\"d\\u0065cks\":"), image), false},
        {"a string with an escaped quote and brackets",
         archiveOfText(replaced("\"title\":\"Cells\"", "\"title\":\"Ce\\\"}]lls\""), image), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<InterchangePackage> expected;
        std::optional<InterchangeError> expectedFailure;
        // The whole read goes first and sets exactly one of the two expectations: a package or an
        // error.
        try {
            expected = serializer.read(c.archive);
        } catch (const InterchangeError &error) {
            expectedFailure = error;
        }
        std::optional<ForeignBatchedRead> batched;
        try {
            batched = serializer.readInBatches(c.archive);
        } catch (const InterchangeError &error) {
            // If the whole read succeeded there is no expected failure, and an error from the walk
            // then fails this comparison.
            EXPECT_EQ(std::optional(error), expectedFailure) << "the walk fails as the whole read does";
            EXPECT_FALSE(c.batched);
            continue;
        }
        EXPECT_EQ(batched.has_value(), c.batched);
        if (!batched)
            continue;
        try {
            // For an archive the whole read refuses, the expected package is empty, so a reading
            // that gets through without an error fails here.
            EXPECT_EQ(std::optional(filledFromSource(*batched)), expected);
        } catch (const InterchangeError &error) {
            EXPECT_EQ(std::optional(error), expectedFailure) << "a reading fails as the whole read does";
        }
    }
    // The last argument is a minimum manifest size. One byte more than this manifest has is enough
    // to turn down an archive that the loop above read in batches.
    EXPECT_FALSE(serializer.readInBatches(whole, {}, qsizetype(text.size()) + 1)) << "a short manifest is read whole";
}
