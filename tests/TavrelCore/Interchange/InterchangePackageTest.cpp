// The package's JSON form (defaults, omissions, strict failures), its queries, and the records of
// formats, previews and reports.

#include "Foundation/DecodingError.h"
#include "Interchange/InterchangeAssets.h"
#include "Interchange/InterchangePackage.h"
#include "Interchange/InterchangeRecords.h"

#include <QCryptographicHash>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace tavrel;
// An alias, not a using-declaration: tavrel has a json namespace of its own.
using Json = nlohmann::json;

namespace {

Json textBlockJSON(const char *text)
{
    return Json{{"type", "text"}, {"value", text}};
}

// Leaves out options, tags, attachments and document, the keys a card may lack. Tests start from
// this readable card and spoil or add one thing.
Json minimalCardJSON()
{
    return Json{{"id", "c1"},
                {"kind", "basic"},
                {"front", {{"blocks", Json::array({textBlockJSON("Q")})}}},
                {"back", {{"blocks", Json::array({textBlockJSON("A")})}}}};
}

// Has no folderID, so the result reads as a deck outside any folder.
Json interchangeDeckJSON(Json cards)
{
    return Json{{"id", "d1"}, {"title", "Bio"}, {"subtitle", ""}, {"symbolName", "leaf"}, {"accent", "teal"}, {"cards", cards}};
}

// All cards made here share the id "c", so use them where a test counts or compares cards, not
// where it must tell them apart by id.
InterchangeCard cardOfKind(InterchangeCardKind kind)
{
    InterchangeCard card;
    card.id = QStringLiteral("c");
    card.kind = kind;
    return card;
}

} // namespace

TEST(InterchangePackageJSON, ListsMissingOrNullReadEmptyAndAreAlwaysWritten)
{
    // The first pass leaves the keys out, the second sets them to null; both must read the same.
    for (const bool asNull : {false, true}) {
        Json object = minimalCardJSON();
        if (asNull) {
            object["options"] = nullptr;
            object["tags"] = nullptr;
            object["attachments"] = nullptr;
            object["document"] = nullptr;
        }
        const InterchangeCard card = object.get<InterchangeCard>();
        EXPECT_TRUE(card.options.isEmpty());
        EXPECT_TRUE(card.tags.isEmpty());
        EXPECT_TRUE(card.attachments.isEmpty());
        EXPECT_FALSE(card.document);
        const Json written = card;
        // The two kinds of emptiness are written differently: an empty list becomes [], while an
        // absent document leaves no key at all.
        EXPECT_EQ(written.at("options"), Json::array());
        EXPECT_EQ(written.at("tags"), Json::array());
        EXPECT_EQ(written.at("attachments"), Json::array());
        EXPECT_FALSE(written.contains("document"));
    }
}

TEST(InterchangePackageJSON, RoundTripsACardWithEverything)
{
    InterchangeCard card = cardOfKind(InterchangeCardKind::multipleChoice);
    card.front.blocks = {InterchangeContentBlock::text(QStringLiteral("x")), InterchangeContentBlock::formula(QStringLiteral("x^2")),
                         InterchangeContentBlock::image(QStringLiteral("abc"))};
    card.options = {{QStringLiteral("o1"), QStringLiteral("yes"), true}};
    card.tags = {QStringLiteral("b"), QStringLiteral("a")};
    // An empty document is still a document. The round trip must bring it back as present, not as
    // the missing value of the test above.
    card.document = CardContentDocument{};
    const QUuid attachment = QUuid::createUuid();
    card.attachments = {{attachment, QStringLiteral("abc")}};
    const Json written = card;
    // Ids are written in upper case without braces, whatever form QUuid prints by default.
    EXPECT_EQ(written.at("attachments")[0].at("attachmentID"), attachment.toString(QUuid::WithoutBraces).toUpper().toStdString());
    // An image block writes its assetID and no value key, the reverse of a text block.
    EXPECT_EQ(written.at("front").at("blocks")[2], (Json{{"type", "image"}, {"assetID", "abc"}}));
    EXPECT_EQ(written.get<InterchangeCard>(), card);

    // A folder without parent and a deck without folder leave their keys out.
    const Json folder = InterchangeFolder{QStringLiteral("f"), std::nullopt, QStringLiteral("F"), QStringLiteral("s"), QStringLiteral("blue")};
    EXPECT_FALSE(folder.contains("parentID"));
    // Read from JSON without a folderID, so the optional is empty first and then set, which covers
    // both forms of the deck.
    InterchangeDeck deck = interchangeDeckJSON(Json::array()).get<InterchangeDeck>();
    EXPECT_FALSE(Json(deck).contains("folderID"));
    deck.folderID = QStringLiteral("f");
    EXPECT_EQ(Json(deck).get<InterchangeDeck>(), deck);
}

TEST(InterchangePackageJSON, ATextBlockDropsAnAssetIDItCarries)
{
    // Reading keeps only the field that belongs to the block's type. Writing such a block again
    // therefore gives less JSON than was read.
    const Json block = {{"type", "text"}, {"value", "v"}, {"assetID", "a"}};
    const InterchangeContentBlock read = block.get<InterchangeContentBlock>();
    EXPECT_EQ(read, InterchangeContentBlock::text(QStringLiteral("v")));
    EXPECT_EQ(Json(read), (Json{{"type", "text"}, {"value", "v"}}));
}

TEST(InterchangePackageJSON, BadInputFailsTheWholeDeck)
{
    // Places one block in an otherwise valid card and deck, so that a failure can come from that
    // block alone.
    const auto withFrontBlock = [](Json block) {
        Json card = minimalCardJSON();
        card["front"]["blocks"] = Json::array({block});
        return interchangeDeckJSON(Json::array({card}));
    };
    // Starts from the valid card again, so the id text is the single thing wrong with it.
    Json badAttachment = minimalCardJSON();
    badAttachment["attachments"] = Json::array({{{"attachmentID", "not-a-uuid"}, {"assetID", "a"}}});
    Json badKind = minimalCardJSON();
    badKind["kind"] = "Basic";
    Json deckWithoutCards = interchangeDeckJSON(Json::array());
    deckWithoutCards.erase("cards");
    // The faults sit at different depths: in a block, an attachment, a card and the deck itself.
    // None is skipped or replaced by a default; the error travels up and the deck as a whole is
    // refused.
    const std::vector<std::pair<const char *, Json>> cases{
        {"unknown block type", withFrontBlock({{"type", "video"}, {"value", "x"}})},
        {"formula without value", withFrontBlock({{"type", "formula"}})},
        {"image without assetID", withFrontBlock({{"type", "image"}, {"value", "x"}})},
        {"value of the wrong type", withFrontBlock({{"type", "text"}, {"value", 3}})},
        {"attachment id that is no UUID", interchangeDeckJSON(Json::array({badAttachment}))},
        {"kind in the wrong case", interchangeDeckJSON(Json::array({badKind}))},
        {"deck without cards", deckWithoutCards},
    };
    // The type matters: an exception of the JSON library that got through without being turned
    // into a DecodingError would fail this check.
    for (const auto &[name, deck] : cases)
        EXPECT_THROW((void)deck.get<InterchangeDeck>(), DecodingError) << name;
    EXPECT_THROW((void)Json({{"severity", "fatal"}, {"message", "m"}}).get<InterchangeWarning>(), DecodingError);
}

TEST(InterchangePackageJSON, AttachmentIDsReadInEitherCase)
{
    // The writer produces upper case, yet lower-case ids from elsewhere must give the same UUID.
    const QUuid id = QUuid::createUuid();
    const Json lower = {{"attachmentID", id.toString(QUuid::WithoutBraces).toLower().toStdString()}, {"assetID", "a"}};
    EXPECT_EQ(lower.get<InterchangeAttachment>().attachmentID, id);
}

TEST(InterchangePackage, QueriesAndWarningIdentities)
{
    InterchangePackage package;
    EXPECT_EQ(package.cardCount(), 0);
    InterchangeDeck three;
    three.folderID = QStringLiteral("elsewhere");
    // With the empty deck beside it the count is 3 + 0 = 3, over all decks and all card kinds.
    three.cards = {cardOfKind(InterchangeCardKind::basic), cardOfKind(InterchangeCardKind::basic), cardOfKind(InterchangeCardKind::cloze)};
    package.decks = {three, InterchangeDeck{}};
    EXPECT_EQ(package.cardCount(), 3);
    EXPECT_FALSE(package.isFolder()) << "decks naming a folder make no folder package";

    package.assets = {{QStringLiteral("aa"), QStringLiteral("first"), {}, {}}, {QStringLiteral("aa"), QStringLiteral("second"), {}, {}}};
    // Both assets carry the id "aa", and the lookup returns the first in list order. The result is
    // a pointer, null when nothing matches.
    ASSERT_NE(package.asset(QStringLiteral("aa")), nullptr);
    EXPECT_EQ(package.asset(QStringLiteral("aa"))->filename, QStringLiteral("first"));
    // Asset ids are compared with regard to case, so "AA" does not find "aa".
    EXPECT_EQ(package.asset(QStringLiteral("AA")), nullptr);

    const InterchangeWarning warning{InterchangeSeverity::warning, QStringLiteral("m")};
    const InterchangeWarning error{InterchangeSeverity::error, QStringLiteral("m")};
    // The identity joins the severity's raw value and the message with a bar, so the same text at
    // another severity counts as a different warning.
    EXPECT_EQ(warning.id(), QStringLiteral("warning|m"));
    EXPECT_NE(warning.id(), error.id());
    // Equal warnings must hash equally, or a Qt hash container would keep both.
    EXPECT_EQ(qHash(warning), qHash(InterchangeWarning{InterchangeSeverity::warning, QStringLiteral("m")}));

    InterchangeCard tagged = cardOfKind(InterchangeCardKind::basic);
    tagged.tags = {QStringLiteral("a"), QStringLiteral("b")};
    InterchangeCard swapped = tagged;
    swapped.tags = {QStringLiteral("b"), QStringLiteral("a")};
    // Tags are a list and not a set: the same two in another order make the cards unequal.
    EXPECT_NE(tagged, swapped);
}

TEST(InterchangeFormat, ExtensionsRawValuesAndFileExtensions)
{
    // Extensions match in any case but without a leading dot, so "APKG" is known and ".csv" is
    // not. Several extensions may lead to one format: tsv and zip both give csv.
    const std::vector<std::pair<QString, std::optional<InterchangeFormat>>> extensions{
        {QStringLiteral("APKG"), InterchangeFormat::anki},       {QStringLiteral("Apkg"), InterchangeFormat::anki},
        {QStringLiteral("TavrelBackup"), InterchangeFormat::native}, {QStringLiteral("tavreldeck"), InterchangeFormat::native},
        {QStringLiteral("tsv"), InterchangeFormat::csv},         {QStringLiteral("zip"), InterchangeFormat::csv},
        {QStringLiteral("XML"), InterchangeFormat::algoApp},     {QString(), std::nullopt},
        {QStringLiteral(".csv"), std::nullopt},                  {QStringLiteral("txt"), std::nullopt},
    };
    for (const auto &[extension, format] : extensions)
        EXPECT_EQ(interchangeFormat(extension), format) << extension.toStdString();

    // Raw values are strict about case, unlike the extensions above.
    EXPECT_EQ(fromRawValue<InterchangeFormat>(u"Anki"), std::nullopt);
    EXPECT_EQ(fromRawValue<InterchangeFormat>(u"algoApp"), InterchangeFormat::algoApp);
    // The flag changes the extension for csv, from csv to zip, and selects tavrelfolder for
    // native, while anki has apkg with the flag set.
    EXPECT_EQ(fileExtension(InterchangeFormat::csv, false), QStringLiteral("csv"));
    EXPECT_EQ(fileExtension(InterchangeFormat::csv, true), QStringLiteral("zip"));
    EXPECT_EQ(fileExtension(InterchangeFormat::anki, true), QStringLiteral("apkg"));
    EXPECT_EQ(fileExtension(InterchangeFormat::native, true), QStringLiteral("tavrelfolder"));
    // This format can be recognised from a file extension but not written: xml leads to it, and
    // canExport refuses it.
    EXPECT_FALSE(canExport(InterchangeFormat::algoApp));
    EXPECT_EQ(exportFormats().size(), 3U);
    EXPECT_EQ(title(InterchangeFormat::native), QStringLiteral("Tavrel archive"));
    EXPECT_EQ(Json(InterchangeFormat::algoApp), Json("algoApp"));
    // JSON goes through the raw values, so a spelling that differs in case is an error and not an
    // empty result.
    EXPECT_THROW((void)Json("ANKI").get<InterchangeFormat>(), DecodingError);
}

TEST(InterchangeCapabilityReport, SortsWarningsBySeverityStably)
{
    InterchangeCapabilityReport report;
    // The two errors stand apart with a warning between them, so the result shows that e1 stays
    // ahead of e2 after sorting.
    report.warnings = {{InterchangeSeverity::info, QStringLiteral("i")},
                       {InterchangeSeverity::error, QStringLiteral("e1")},
                       {InterchangeSeverity::warning, QStringLiteral("w")},
                       {InterchangeSeverity::error, QStringLiteral("e2")}};
    // Returns a sorted copy; the order in which the warnings were reported stays available in the
    // report.
    const QList<InterchangeWarning> sorted = report.sortedWarnings();
    QStringList messages;
    for (const InterchangeWarning &warning : sorted)
        messages.append(warning.message);
    EXPECT_EQ(messages, (QStringList{QStringLiteral("e1"), QStringLiteral("e2"), QStringLiteral("w"), QStringLiteral("i")}));
    EXPECT_EQ(report.warnings.first().message, QStringLiteral("i")) << "the report itself is unchanged";
}

TEST(ImportPreview, RootNamesPathsAndCounts)
{
    InterchangeDeck lone;
    lone.id = QStringLiteral("d1");
    lone.title = QStringLiteral("Cells");
    lone.cards = {cardOfKind(InterchangeCardKind::basicReverse), cardOfKind(InterchangeCardKind::basic)};
    InterchangePackage package;
    package.decks = {lone};
    // A single deck without folders lends its own title to the import. With a second deck there is
    // no single title to take, and a fixed name is used.
    EXPECT_EQ(ImportPreview::rootNameOf(package), QStringLiteral("Cells"));
    package.decks.append(InterchangeDeck{});
    EXPECT_EQ(ImportPreview::rootNameOf(package), QStringLiteral("Imported decks"));

    // A folder whose parent is not in the package: named as if there were no folders.
    package.decks = {lone};
    package.folders = {{QStringLiteral("f2"), QStringLiteral("missing"), QStringLiteral("Inner"), {}, {}}};
    // f2 names a parent that is absent, so it does not count as a top folder and the deck's title
    // is used. isFolder still holds, since the package does have a folder.
    EXPECT_EQ(ImportPreview::rootNameOf(package), QStringLiteral("Cells"));
    EXPECT_TRUE(package.isFolder());

    package.folders = {{QStringLiteral("top"), std::nullopt, QStringLiteral("Science"), {}, {}},
                       {QStringLiteral("mid"), QStringLiteral("top"), QStringLiteral("Biology"), {}, {}}};
    package.decks[0].folderID = QStringLiteral("mid");
    // The info warning "same" is given here and again as the reader's own, so that merging the two
    // lists has a duplicate to remove.
    const InterchangeCapabilityReport report{InterchangeFormat::native, 1, 2, 0, 2, 0, 0, 0,
                                             {{InterchangeSeverity::info, QStringLiteral("same")},
                                              {InterchangeSeverity::warning, QStringLiteral("report")}}};
    const ImportPreview preview = ImportPreview::of(package, report, {{InterchangeSeverity::info, QStringLiteral("same")}}, false);
    EXPECT_EQ(preview.rootName, QStringLiteral("Science"));
    EXPECT_EQ(preview.basicCount, 2);
    ASSERT_EQ(preview.deckSummaries.size(), 1);
    // The path climbs from the deck's folder through its parent, then lists the names from the top
    // down with the deck's title last: mid leads to top, giving Science, Biology, Cells.
    EXPECT_EQ(preview.deckSummaries[0].path, QStringLiteral("Science / Biology / Cells"));
    // The deck holds one basicReverse and one basic card, so its own summary counts 1. The
    // preview's total of 2 is therefore not the sum of the summaries.
    EXPECT_EQ(preview.deckSummaries[0].basicCount, 1);
    EXPECT_EQ(preview.deckSummaries[0].cardCount, 2);
    // Three warnings go in and two come out. They are not sorted by severity either: the info
    // stays ahead of the warning.
    ASSERT_EQ(preview.warnings.size(), 2);
    EXPECT_EQ(preview.warnings[0].message, QStringLiteral("same")) << "the reader's warning keeps its place";
    EXPECT_EQ(preview.warnings[1].message, QStringLiteral("report"));

    // A parent chain that loops stops instead of running forever.
    package.folders = {{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("A"), {}, {}},
                       {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("B"), {}, {}}};
    package.decks[0].folderID = QStringLiteral("a");
    // Folders a and b name each other as parent. The climb ends after 64 folder names, and with
    // the title behind them the path has 65 parts and 64 separators.
    EXPECT_EQ(deckPath(package.decks[0], package.folders).count(QStringLiteral(" / ")), 64);
}

TEST(InterchangeFileNames, SanitizedFileNames)
{
    // Each forbidden character becomes one underscore, so the length is kept: "Bio: cells/1?"
    // turns three of them into "_". White space is trimmed at the ends but kept inside, and a
    // title with nothing else falls back to a fixed name.
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("Bio: cells/1?"), QStringLiteral("Bio_ cells_1_")},
        {QStringLiteral("  v1.2 \n"), QStringLiteral("v1.2")},
        {QStringLiteral(" \t "), QStringLiteral("Tavrel")},
        {QStringLiteral("a\\b%c*d|e\"f<g>h"), QStringLiteral("a_b_c_d_e_f_g_h")},
    };
    for (const auto &[title, expected] : cases)
        EXPECT_EQ(sanitizedFileName(title), expected) << title.toStdString();
}

TEST(InterchangeAssets, SniffsNamesAndHashes)
{
    const Sha256Hasher hasher;
    // No bytes is valid input: the id is the SHA-256 digest of empty data, and the type falls back
    // to a generic one.
    const InterchangeAsset empty = InterchangeAssetFactory::makeAsset({}, hasher);
    EXPECT_EQ(empty.id, QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_EQ(empty.filename, empty.id + QStringLiteral(".bin"));
    EXPECT_EQ(empty.mimeType, QStringLiteral("application/octet-stream"));

    // The length is given because the data starts with zero bytes, where a plain C string would
    // end. The literal is split because "f" is a hex digit and would otherwise join the \x18
    // escape.
    const QByteArray heicStart("\0\0\0\x18" "ftypheix", 12);
    // Besides the matches, the list holds near misses that must stay bin: two JPEG bytes alone, a
    // HEIC start cut from 12 bytes to 11, and an ftyp box with the brand avif.
    const std::vector<std::pair<QByteArray, QString>> sniffed{
        {QByteArray("\xFF\xD8\xFF\xE0", 4), QStringLiteral("jpg")},
        {QByteArray("\xFF\xD8", 2), QStringLiteral("bin")},
        {QByteArray("\x89PNG\r\n\x1A\n", 8), QStringLiteral("png")},
        {QByteArray("GIF89a"), QStringLiteral("gif")},
        {heicStart, QStringLiteral("heic")},
        {heicStart.left(11), QStringLiteral("bin")},
        {QByteArray("\0\0\0\x18" "ftypavif", 12), QStringLiteral("bin")},
    };
    for (const auto &[bytes, extension] : sniffed)
        EXPECT_EQ(InterchangeAssetFactory::mediaType(bytes).fileExtension, extension) << bytes.toHex().toStdString();

    const QByteArray png("\x89PNG\r\n\x1A\nrest", 12);
    QByteArray flipped = png;
    // Index 11 is the last of the 12 bytes, behind the signature, so both arrays are still PNG and
    // differ in content alone. Writing detaches the copy, and png keeps its bytes.
    flipped[11] = 'X';
    EXPECT_EQ(InterchangeAssetFactory::makeAsset(png, hasher), InterchangeAssetFactory::makeAsset(png, hasher));
    EXPECT_NE(InterchangeAssetFactory::makeAsset(png, hasher).id, InterchangeAssetFactory::makeAsset(flipped, hasher).id);
}

TEST(InterchangeErrors, Sentences)
{
    // An empty detail keeps the sentence with its colon and the space after it.
    EXPECT_EQ(InterchangeError::malformed({}).errorDescription(), QStringLiteral("This file could not be read: "));
    EXPECT_EQ(InterchangeError::malformed(QStringLiteral("Not a valid archive")).userDescription(),
              QStringLiteral("This file could not be read: Not a valid archive"));
    EXPECT_EQ(InterchangeError::unsupportedVersion(3).errorDescription(),
              QStringLiteral("This file uses a newer format (version 3) than this app supports."));
    EXPECT_EQ(InterchangeError::unknownFormat().errorDescription(), QStringLiteral("This file type isn't supported for import."));
    EXPECT_EQ(InterchangeError::emptyPackage().errorDescription(), QStringLiteral("This file didn't contain any decks to import."));
    EXPECT_EQ(InterchangeError::exportRestricted().errorDescription(), QStringLiteral("Only content you created can be exported."));
    EXPECT_EQ(InterchangeError::unsupportedVersion(3), InterchangeError::unsupportedVersion(3));
    // The detail takes part in the comparison, so two malformed errors with different texts are
    // not equal.
    EXPECT_FALSE(InterchangeError::malformed(QStringLiteral("a")) == InterchangeError::malformed(QStringLiteral("b")));
}

// Both ways of hashing give the platform's digest for lengths around every padding boundary: a tail
// that fits in one block with its length, one that needs a second block, whole blocks, many blocks.
TEST(Sha256Hasher, GivesThePlatformsDigestAtEveryPaddingBoundary)
{
    // A published test value, which checks the hasher without relying on Qt's implementation.
    EXPECT_EQ(Sha256Hasher().sha256Hex("abc"), QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // Padding adds one marker byte and an eight-byte length to blocks of 64. So 55 bytes still fit
    // in one block (55 + 9 = 64) and 56 need a second; 119 and 120 do the same one block later.
    for (const qsizetype length : {0, 1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 100'003}) {
        // The bytes may start uninitialized because the loop below fills every one of them.
        QByteArray bytes(length, Qt::Uninitialized);
        for (qsizetype i = 0; i < length; ++i)
            bytes[i] = static_cast<char>((i * 7919 + length) % 256);
        const QString expected = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        EXPECT_EQ(Sha256Hasher().sha256Hex(bytes), expected) << length << " bytes";
        // Checked against the same digest on its own, so the portable code is covered on machines
        // where sha256Hex takes another way.
        EXPECT_EQ(Sha256Hasher::portableSha256Hex(bytes), expected) << length << " bytes, without the processor's instructions";
    }
}
