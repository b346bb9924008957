// A large Anki collection is mapped in runs side by side: joined, the runs give the decks, the cards
// in their order, each image once and the warnings as one pass through the cards gives them.

#include "Interchange/Anki/AnkiImportMapping.h"
#include "Interchange/Anki/AnkiPackageReader.h"

#include "AnkiPackageFixture.h"
#include "CardContent/CardContentDocument.h"
#include "Interchange/InterchangeAssets.h"
#include "RawZipBuilder.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <utility>

using namespace tavrel;
using namespace tavrel::ankitest;

namespace ankiruns {

// The SQL in largeCollection() spells out the same 20000 twice as text. Change all three together,
// or the card count and the expected lists stop matching the collection.
constexpr int noteCount = 20'000;

// Notes 1..20,000: odd ones in deck "A::B", even ones in "C"; every 997th from note 5 of a cloze type
// without a cloze template; each names one of three images; two name audio, one a missing image.
AnkiFixtureCollection largeCollection()
{
    AnkiFixtureCollection collection;
    // Type 3 has model type 1 (cloze), yet both sides of its template are a plain {{Text}}. That
    // makes it the note type the mapping must skip with a warning.
    collection.models = nlohmann::json{{"1", ankiFixtureBasicModel()},
                                       {"3", ankiFixtureModel("Odd cloze", 1, {"Text"}, {{"{{Text}}", "{{Text}}"}})}}
                            .dump();
    collection.decks = R"({"1": {"name": "A::B"}, "2": {"name": "C"}})";
    // One pass writes the notes and one the cards, with card i belonging to note i. The deck is 2
    // - i % 2, so note 7 goes to deck 1 and note 8 to deck 2. char(31) separates the two fields:
    // note 7 has a front with p1.png and "q7", and a back "a7". Notes 5, 1002, 1999 and so on up
    // to 19945 get type 3, 21 in all.
    collection.extraSQL = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                          "INSERT INTO notes SELECT i, 'g' || i, CASE WHEN i % 997 = 5 THEN 3 ELSE 1 END, 0, -1, '', "
                          "'<img src=\"p' || (i % 3) || '.png\"> q' || i || CASE i WHEN 12001 THEN '[sound:x.mp3]' "
                          "WHEN 4 THEN '[sound:y.mp3]' WHEN 15001 THEN '<img src=\"gone.png\">' ELSE '' END "
                          "|| char(31) || 'a' || i, '', 0, 0, '' FROM n;"
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                          "INSERT INTO cards SELECT i, i, 2 - i % 2, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '' FROM n;";
    return collection;
}

// The index follows a fixed prefix in decimal, so different indexes give different bytes and
// therefore different digests. The tests rely on this to tell the images apart by asset ID.
QByteArray imageBytes(int index)
{
    return QByteArray::fromHex("89504e470d0a1a0a0000000d49484452") + QByteArray::number(index);
}

// A block without preview text still adds an empty string, so a stray extra block would show up as
// "a7|" and fail the comparison with "a7".
QString sideText(const CardSideDocument &side)
{
    QStringList texts;
    for (const CardBlock &block : side.blocks)
        texts.append(block.kind.previewText().value_or(QString()));
    return texts.join(u'|');
}

} // namespace ankiruns

TEST(AnkiImportRuns, ALargeCollectionMapsAsOnePassWould)
{
    const QByteArray map = R"({"0": "p0.png", "1": "p1.png", "2": "p2.png"})";
    AnkiCollection loaded = loadAnkiCollection(ankiPackageOf(
        ankiruns::largeCollection(), map,
        {{QStringLiteral("0"), ankiruns::imageBytes(0)}, {QStringLiteral("1"), ankiruns::imageBytes(1)},
         {QStringLiteral("2"), ankiruns::imageBytes(2)}}));
    // The loaded collection still counts the cards of the unsupported type; they drop out in the
    // mapping, not in the load.
    ASSERT_EQ(loaded.cards.size(), ankiruns::noteCount);
    const ForeignPackageRead read = mapAnkiCollection(loaded);

    ASSERT_EQ(read.package.decks.size(), 2);
    EXPECT_EQ(read.package.decks.at(0).id, QStringLiteral("A::B"));
    EXPECT_EQ(read.package.decks.at(1).id, QStringLiteral("C"));
    const Sha256Hasher hasher;
    // Whole lists are compared in order, so a card lost, doubled or moved where two runs meet
    // fails here, which a count alone could miss.
    for (int deck = 0; deck < 2; ++deck) {
        QStringList answers;
        QStringList expected;
        QStringList assetIDs;
        QStringList expectedAssets;
        for (const InterchangeCard &card : read.package.decks.at(deck).cards) {
            answers.append(ankiruns::sideText(card.document->back));
            // A card without attachments adds an empty entry, which keeps the two lists aligned.
            // Note 15001 also names a missing image, but after p1.png, so its first attachment is
            // still the one expected.
            assetIDs.append(card.attachments.isEmpty() ? QString() : card.attachments.first().assetID);
        }
        // This rebuilds the SQL's rules in C++: odd notes for the first deck, even ones for the
        // second, the type 3 notes left out and the image taken from note % 3. A change to the
        // query has to be repeated here.
        for (int note = deck == 0 ? 1 : 2; note <= ankiruns::noteCount; note += 2) {
            if (note % 997 == 5)
                continue;
            expected.append(QStringLiteral("a%1").arg(note));
            expectedAssets.append(hasher.sha256Hex(ankiruns::imageBytes(note % 3)));
        }
        EXPECT_EQ(answers, expected) << "deck " << deck << ": every card once, in the collection's order";
        EXPECT_EQ(assetIDs, expectedAssets) << "deck " << deck;
    }

    QStringList assets;
    for (const InterchangeAsset &asset : read.package.assets)
        assets.append(asset.id);
    // Both asset lists are sorted before they are compared, so the test fixes which images are
    // there but not their order.
    assets.sort();
    QStringList expectedAssets{hasher.sha256Hex(ankiruns::imageBytes(0)), hasher.sha256Hex(ankiruns::imageBytes(1)),
                               hasher.sha256Hex(ankiruns::imageBytes(2))};
    expectedAssets.sort();
    EXPECT_EQ(assets, expectedAssets) << "each image once, however many runs named it";

    QStringList warnings;
    for (const InterchangeWarning &warning : read.warnings)
        warnings.append(warning.message);
    const auto audio = [](const char *name) {
        return QStringLiteral("Audio \u201C%1\u201D is referenced by this Anki card. Audio cards are not supported in "
                              "this release; a visible placeholder was imported instead.")
            .arg(QLatin1String(name));
    };
    // Warnings are compared unsorted because their order is part of the result. Cards run by deck
    // first, so notes 12001 and 15001 of deck 1 come before note 4 of deck 2. Note 5, in deck 1,
    // puts the note type's warning first, and the 20 later notes of that type add none.
    EXPECT_EQ(warnings,
              (QStringList{QStringLiteral("Notes of type \u201COdd cloze\u201D aren\u2019t supported and were skipped."),
                           audio("x.mp3"),
                           QStringLiteral("An image referenced by a card (\u201Cgone.png\u201D) was missing and was skipped."),
                           audio("y.mp3"),
                           QStringLiteral("Anki scheduling history is not imported. These decks use legacy SM-2 and start "
                                          "with fresh learning state.")}))
        << "the note type named once, the others where their cards stand";
}

// Threads that wait for an image another thread is making make other files of the package
// meanwhile: files no card names, damaged ones among them, change nothing the read gives, and a
// damaged file a card names still fails the read.
TEST(AnkiImportRuns, FilesNoCardNamesLeaveTheBatchedReadAsItIs)
{
    // The object is left open here: the loop adds a pair for each of the 297 unnamed files, and
    // the brace comes after it.
    QByteArray map = R"({"0": "p0.png", "1": "p1.png", "2": "p2.png")";
    ZipEntryList files{{QStringLiteral("0"), ankiruns::imageBytes(0)}, {QStringLiteral("1"), ankiruns::imageBytes(1)},
                       {QStringLiteral("2"), ankiruns::imageBytes(2)}};
    for (int unnamed = 3; unnamed < 300; ++unnamed) {
        map += ", \"" + QByteArray::number(unnamed) + "\": \"unnamed-" + QByteArray::number(unnamed) + ".png\"";
        files.append({QString::number(unnamed), ankiruns::imageBytes(unnamed)});
    }
    map += '}';
    const QByteArray collection = ankiCollectionBytes(ankiruns::largeCollection());
    // A damaged entry keeps its true bytes but records a checksum that doesn't match them, so it
    // fails only when it is read and checked. The lookup by number needs every entry name in files
    // to be numeric.
    const auto packageWith = [&](const QList<int> &damaged) {
        tavrel::ziptest::RawZipBuilder builder;
        builder.file("collection.anki2", collection).file("media", map);
        for (const auto &[entry, bytes] : files) {
            if (damaged.contains(entry.toInt()))
                builder.withCrc(entry.toUtf8(), bytes, 0x12345678U);
            else
                builder.file(entry.toUtf8(), bytes);
        }
        return builder.build();
    };
    // The scan is drained until next() gives nothing, and only then is its package asked for the
    // assets. The asset IDs are sorted, so the result doesn't depend on which thread finished
    // first.
    const auto scanned = [](const QByteArray &package) {
        const ForeignBatchedRead read = readAnkiPackageInBatches(ZipArchiveView::open(package));
        qsizetype cards = 0;
        while (const std::optional<ImportCardBatch> batch = read.scan->next(1'000))
            cards += batch->cards.size();
        QStringList assets;
        for (const InterchangeAsset &asset : read.scan->package().package.assets)
            assets.append(asset.id);
        assets.sort();
        return std::pair{cards, assets};
    };
    const Sha256Hasher hasher;
    QStringList named{hasher.sha256Hex(ankiruns::imageBytes(0)), hasher.sha256Hex(ankiruns::imageBytes(1)),
                      hasher.sha256Hex(ankiruns::imageBytes(2))};
    named.sort();
    // These include the first and the last of the unnamed files, 3 and 299.
    const QList<int> unnamedDamaged{3, 50, 120, 299};
    // Which files waiting threads pick up can differ from one run to the next, so the same package
    // is read several times.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto [cards, assets] = scanned(packageWith(unnamedDamaged));
        EXPECT_EQ(cards, ankiruns::noteCount - 21) << "every card but the unsupported type's";
        EXPECT_EQ(assets, named) << "only the images cards name";
    }
    // Entry 1 is p1.png, which a third of the notes name, so this damage has to surface. An
    // exception of another type isn't caught here and fails the test as well.
    try {
        (void)scanned(packageWith({1}));
        ADD_FAILURE() << "read a damaged image a card names";
    } catch (const ZipArchiveError &error) {
        EXPECT_EQ(error.kind(), ZipArchiveError::Kind::checksumMismatch);
    }
}
