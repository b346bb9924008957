// Anki packages of other programs, and ours read by another program. The packages come from
// tests/foreign-programs/write-packages.mjs (anki-apkg-export and genanki-js, each also repacked in
// the newer layout with review history); the ctest entry foreign_programs.anki_import writes them
// with node and runs these tests over them. Our export goes the other way: the entry
// foreign_programs.anki_export_written has it written here, and read-export.mjs opens it with
// anki-reader.

#include "Interchange/Anki/AnkiExportRows.h"
#include "Interchange/Anki/AnkiImportMapping.h"
#include "Interchange/Anki/AnkiPackageReader.h"
#include "Interchange/Anki/AnkiPackageWriter.h"
#include "Interchange/InterchangeService.h"
#include "Library/InMemoryDeckRepository.h"
#include "Media/LocalMediaStore.h"

#include "AnkiPackageFixture.h"
#include "CardContent/CardContentDocument.h"
#include "Foundation/Uuid.h"
#include "Interchange/InterchangeAssets.h"
#include "Interchange/ZipArchive.h"
#include "MediaStoreFixtures.h"
#include "MediaTestImages.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace tavrel;

namespace {

// The folder the ctest entry wrote the other programs' packages to, or empty when run alone.
QString foreignAnkiPackagesFolder()
{
    // An unset variable reads as an empty string, so the tests' isEmpty() check covers both unset
    // and set but blank. That check has to come before foreignAnkiPackage, because a QDir built
    // from an empty path means the current directory.
    return qEnvironmentVariable("TAVREL_FOREIGN_ANKI_PACKAGES");
}

// A file that can't be opened is recorded with ADD_FAILURE, which doesn't stop the test, so the
// caller goes on with an empty array. An ASSERT macro would not compile here, since it needs a
// function that returns void.
QByteArray foreignAnkiPackage(const QString &name)
{
    QFile file(QDir(foreignAnkiPackagesFolder()).filePath(name));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing " << name.toStdString() << " in " << foreignAnkiPackagesFolder().toStdString();
        return {};
    }
    return file.readAll();
}

// One card as "kind: front | back [tags]", each side its blocks' previews joined by " / ", an image
// block as "image" (an image inside a paragraph shows as the picture sign).
QString foreignCardLine(const InterchangeCard &card)
{
    // A block without preview text still takes its place as an empty string, so a stray block
    // shows up in the comparison as an extra " / " instead of vanishing. Only an image block of
    // its own reads "image".
    const auto sideText = [](const CardSideDocument &side) {
        QStringList texts;
        for (const CardBlock &block : side.blocks) {
            texts.append(block.kind.as<BlockKind::Image>() ? QStringLiteral("image")
                                                            : block.kind.previewText().value_or(QString()));
        }
        return texts.join(QStringLiteral(" / "));
    };
    // The document is optional. A card without one gets a line that matches no expectation, so the
    // test fails with a readable text instead of dereferencing an empty optional.
    if (!card.document)
        return QStringLiteral("no document");
    // Tags keep their order and are joined by a comma alone, and a card without tags ends in "[]".
    // Two tags give for example "basic: Cell membrane | Lipid bilayer [bio,cell_wall]".
    return rawValue(card.kind) + QStringLiteral(": ") + sideText(card.document->front) + QStringLiteral(" | ") +
           sideText(card.document->back) + QStringLiteral(" [") + card.tags.join(u',') + QStringLiteral("]");
}

// Every deck as "folder::title" and its cards' lines.
QStringList foreignReadLines(const ForeignPackageRead &read)
{
    // Decks and cards are listed in the order the reader gave them, so comparing the lines checks
    // order as well as content. A deck line shows the folder's ID, or "-" for a deck outside any
    // folder, as in "deck Foreign / Apkg Export".
    QStringList lines;
    for (const InterchangeDeck &deck : read.package.decks) {
        lines.append(QStringLiteral("deck ") + deck.folderID.value_or(QStringLiteral("-")) + QStringLiteral(" / ") +
                     deck.title);
        for (const InterchangeCard &card : deck.cards)
            lines.append(foreignCardLine(card));
    }
    return lines;
}

// Only the messages are kept, in the order of the read, so an expectation on this list also fixes
// which warning comes first and how often one repeats.
QStringList foreignWarningTexts(const ForeignPackageRead &read)
{
    QStringList texts;
    for (const InterchangeWarning &warning : read.warnings)
        texts.append(warning.message);
    return texts;
}

// The bytes the package's media map gives the file name.
QByteArray foreignMediaFile(const QByteArray &package, const QString &name)
{
    // The media entry is a JSON object from archive entry name to file name, such as "0" to
    // "cell.png". The search is therefore by value, and the key found is the entry that holds the
    // bytes. This goes straight to the archive and not through readAnkiPackage, so the tests can
    // hold imported images against it.
    const QHash<QString, QByteArray> entries = readZipArchive(package);
    const QJsonObject map = QJsonDocument::fromJson(entries.value(QStringLiteral("media"))).object();
    for (auto pair = map.begin(); pair != map.end(); ++pair) {
        if (pair.value().toString() == name)
            return entries.value(pair.key());
    }
    ADD_FAILURE() << "no media file " << name.toStdString();
    return {};
}

// The one image a card shows, as the package asset its attachment names.
QByteArray foreignCardImage(const ForeignPackageRead &read, const InterchangeCard &card)
{
    // The count is checked first because first() must not be called on an empty list. A second
    // attachment is refused too, since it would be unclear which one is meant.
    if (card.attachments.size() != 1) {
        ADD_FAILURE() << "expected one attachment, found " << card.attachments.size();
        return {};
    }
    for (const InterchangeAsset &asset : read.package.assets) {
        // The attachment carries only an asset ID and the bytes live in the package's shared asset
        // list, so two cards may lead to the same asset.
        if (asset.id == card.attachments.first().assetID) {
            EXPECT_EQ(asset.mimeType, QStringLiteral("image/png"));
            return asset.data;
        }
    }
    ADD_FAILURE() << "the attachment names no asset";
    return {};
}

// Both layouts of a package are expected to report this same text. The tests compare whole warning
// lists, so a change of wording in the importer has to be repeated here.
const QString foreignDetected = QStringLiteral("Detected Anki package: schema 11 (Anki 2.1+ legacy format).");
const QString foreignScheduling = QStringLiteral(
    "Anki scheduling history is not imported. These decks use legacy SM-2 and start with fresh learning state.");

} // namespace

TEST(AnkiForeignPrograms, ApkgExportPackagesGiveBasicCardsWithTheirTagsAndImage)
{
    if (foreignAnkiPackagesFolder().isEmpty())
        GTEST_SKIP() << "run by the ctest entry foreign_programs.anki_import, which writes the packages first";
    // The newer layout holds the same notes after some reviews, and a placeholder that is not read.
    for (const QString &name : {QStringLiteral("anki-apkg-export.apkg"), QStringLiteral("anki-apkg-export-anki21.apkg")}) {
        // The trace adds the package name to any failure in this round of the loop, including
        // those raised inside the helpers.
        SCOPED_TRACE(name.toStdString());
        // This has to exist before the package is read, so that the check at the end of the round
        // can see whether reading left temporary files behind.
        const ankitest::PrivateTemporaryDirectory temporary;
        const QByteArray package = foreignAnkiPackage(name);
        const ForeignPackageRead read = readAnkiPackage(package);
        // The lists are joined into one std::string each because gtest prints a line by line
        // difference for text with several lines, which makes one changed card easy to find.
        EXPECT_EQ(foreignReadLines(read).join(u'\n').toStdString(),
                  (QStringList{
                      "deck Foreign / Apkg Export",
                      "basic: Cell membrane | Lipid bilayer [bio,cell_wall]",
                      "basic: image | A plant cell [bio]",
                      "basic: x & y / second line | untagged []",
                  })
                      .join(u'\n')
                      .toStdString());
        EXPECT_EQ(read.package.folders.size(), 1);
        // The whole list is compared, so an unexpected warning about any of the three cards fails
        // here as well.
        EXPECT_EQ(foreignWarningTexts(read), (QStringList{foreignDetected, foreignScheduling})) << foreignWarningTexts(read).join(u'\n').toStdString();
        // The fatal check guards first() below, and the one on the card count guards at(1). With
        // EXPECT the test would run on and index into an empty list.
        ASSERT_EQ(read.package.decks.size(), 1);
        const QList<InterchangeCard> &cards = read.package.decks.first().cards;
        ASSERT_EQ(cards.size(), 3);
        // Card 1 is the one whose front reads "image". Its bytes must equal those of cell.png in
        // the archive, which shows that the import neither re-encoded nor mixed up the picture.
        EXPECT_EQ(foreignCardImage(read, cards.at(1)), foreignMediaFile(package, QStringLiteral("cell.png")));
        EXPECT_EQ(read.package.assets.size(), 1);
        EXPECT_EQ(temporary.entries(), QStringList());
    }
}

// A note with two templates gives two cards with the sides swapped, such as chat | cat and cat |
// chat. A cloze note gives one card per deletion, and each card keeps the braces of its own
// deletion while the other shows as plain text.
TEST(AnkiForeignPrograms, GenankiPackagesGiveACardPerTemplateAndPerClozeDeletion)
{
    if (foreignAnkiPackagesFolder().isEmpty())
        GTEST_SKIP() << "run by the ctest entry foreign_programs.anki_import, which writes the packages first";
    // The text is the full warning for one sound file. It is expected twice below, because both
    // cards of the bonjour note refer to the sound.
    const QString audio = QStringLiteral(
        "Audio \u201Cbonjour.mp3\u201D is referenced by this Anki card. Audio cards are not supported in this release; "
        "a visible placeholder was imported instead.");
    for (const QString &name : {QStringLiteral("genanki.apkg"), QStringLiteral("genanki-anki21.apkg")}) {
        SCOPED_TRACE(name.toStdString());
        const ankitest::PrivateTemporaryDirectory temporary;
        const QByteArray package = foreignAnkiPackage(name);
        const ForeignPackageRead read = readAnkiPackage(package);
        // Here the flag stands in the same paragraph as the word, so it appears as the picture
        // sign before "drapeau" and not as a block of its own.
        EXPECT_EQ(foreignReadLines(read).join(u'\n').toStdString(),
                  (QStringList{
                      "deck Genanki / Languages",
                      "basic: chat | cat [french,animals]",
                      "basic: cat | chat [french,animals]",
                      "basic: \U0001F5BC drapeau | flag [french]",
                      "basic: flag | \U0001F5BC drapeau [french]",
                      "basic: bonjour [Audio unavailable: bonjour.mp3] | hello []",
                      "basic: hello | bonjour [Audio unavailable: bonjour.mp3] []",
                      "deck Genanki / Cloze",
                      "cloze: {{c1::Paris}} is the capital of France | Geography [geo]",
                      "cloze: Paris is the capital of {{c2::France}} | Geography [geo]",
                      "cloze: {{c1::H2O::formula}} is water | Reveal the cloze deletion. []",
                  })
                      .join(u'\n')
                      .toStdString());
        EXPECT_EQ(read.package.folders.size(), 1);
        // The order matters: the detected format comes first, the notes about single cards follow
        // and the scheduling note closes the list.
        EXPECT_EQ(foreignWarningTexts(read), (QStringList{foreignDetected, audio, audio, foreignScheduling}))
            << foreignWarningTexts(read).join(u'\n').toStdString();
        ASSERT_EQ(read.package.decks.size(), 2);
        const QList<InterchangeCard> &cards = read.package.decks.first().cards;
        ASSERT_EQ(cards.size(), 6);
        const QByteArray flag = foreignMediaFile(package, QStringLiteral("flag.png"));
        // Cards 2 and 3 come from one note, with the picture on the front of the first and on the
        // back of the second. Both must lead to the same bytes, while the package still holds a
        // single asset.
        EXPECT_EQ(foreignCardImage(read, cards.at(2)), flag);
        EXPECT_EQ(foreignCardImage(read, cards.at(3)), flag);
        // The sound is named, not imported: the one asset is the image.
        EXPECT_EQ(read.package.assets.size(), 1);
        EXPECT_EQ(temporary.entries(), QStringList());
    }
}

namespace {

CardBlock foreignParagraph(RichText text)
{
    return CardBlock{QUuid::createUuid(), BlockKind::paragraph(ParagraphContent{std::move(text), {}})};
}

// The arguments are taken by value and moved in. Options and attachments default to none, so only
// the multiple choice card and the card with the image pass them.
InterchangeCard foreignExportCard(InterchangeCardKind kind, QList<CardBlock> front, QList<CardBlock> back,
                                  QStringList tags, QList<InterchangeAnswerOption> options = {},
                                  QList<InterchangeAttachment> attachments = {})
{
    InterchangeCard card;
    // Card and block IDs are new on each run, unlike the fixed folder and deck IDs below, so no
    // expectation may depend on them.
    card.id = uuidUpperText(QUuid::createUuid());
    card.kind = kind;
    card.tags = std::move(tags);
    card.options = std::move(options);
    card.attachments = std::move(attachments);
    card.document = CardContentDocument{2, CardSideDocument{std::move(front)}, CardSideDocument{std::move(back)}};
    return card;
}

// A folder Bio holding the deck Cells and the folder Chem with the deck Acids: a card of every kind,
// marked-up text, a formula and an image.
InterchangePackage foreignExportLibrary()
{
    const InterchangeAsset image = InterchangeAssetFactory::makeAsset(mediatest::pngImage(2, 3), Sha256Hasher());
    // One ID ties the picture together: the image block on the back names this attachment, and the
    // card's attachment entry maps it to the asset's ID. If the two places used different IDs, the
    // block would point at nothing.
    const QUuid attachment = QUuid::createUuid();
    InterchangePackage package;
    package.folders = {
        InterchangeFolder{"F-BIO", std::nullopt, "Bio", "folder.fill", "green"},
        InterchangeFolder{"F-CHEM", QStringLiteral("F-BIO"), "Chem", "folder.fill", "blue"},
    };
    InterchangeDeck cells{"D-CELLS", QStringLiteral("F-BIO"), "Cells", {}, "square.stack.3d.up.fill", "green", {}};
    cells.cards = {
        foreignExportCard(InterchangeCardKind::basic,
                          {foreignParagraph(RichText{{InlineRun::span("The "), InlineRun::span("nucleus", {TextMark::bold()})}})},
                          {foreignParagraph(RichText{{InlineRun::span("holds DNA")}}),
                           CardBlock{QUuid::createUuid(), BlockKind::image(ImageBlock{attachment, {}, std::nullopt,
                                                                                      BlockAlignment::leading, std::nullopt})}},
                          {"bio", "cells"}, {}, {InterchangeAttachment{attachment, image.id}}),
        foreignExportCard(InterchangeCardKind::basicReverse, {foreignParagraph(RichText{{InlineRun::span("cytoplasm")}})},
                          {foreignParagraph(RichText{{InlineRun::span("the cell's jelly")}})}, {"bio"}),
    };
    // Acids lies two folders deep, so the export has to build the path Bio::Chem::Acids from the
    // chain of parent IDs.
    InterchangeDeck acids{"D-ACIDS", QStringLiteral("F-CHEM"), "Acids", {}, "square.stack.3d.up.fill", "blue", {}};
    // The cloze and multiple choice cards have an empty back, and the question with "&" and a
    // formula brings characters that need care in HTML. With the two cards of Cells this makes six
    // cards.
    acids.cards = {
        foreignExportCard(InterchangeCardKind::cloze,
                          {foreignParagraph(RichText{{InlineRun::span("{{c1::HCl}} is hydrochloric acid")}})}, {}, {}),
        foreignExportCard(InterchangeCardKind::typedAnswer, {foreignParagraph(RichText{{InlineRun::span("pH of water")}})},
                          {foreignParagraph(RichText{{InlineRun::span("7")}})}, {"chem", "tavrel_old"}),
        foreignExportCard(InterchangeCardKind::multipleChoice,
                          {foreignParagraph(RichText{{InlineRun::span("Strong acid & base?"), InlineRun::inlineFormula("H^+")}})},
                          {}, {"chem"},
                          {InterchangeAnswerOption{"O1", "HCl", true}, InterchangeAnswerOption{"O2", "NaCl", false}}),
        foreignExportCard(InterchangeCardKind::image, {foreignParagraph(RichText{{InlineRun::span("Label it")}})},
                          {foreignParagraph(RichText{{InlineRun::span("a flask")}})}, {}),
    };
    package.decks = {cells, acids};
    package.assets = {image};
    return package;
}

// What the package holds, for the reader on the other side: every deck name, each note's deck,
// fields and tags in card order, and each media file's bytes in Base64.
QJsonObject foreignExpectedExport(const AnkiExportRows &rows)
{
    // Deck 1 is seeded by hand because the rows list only the decks built from the library, while
    // the reader on the other side is told to expect Default as well.
    QHash<std::int64_t, QString> deckNames{{1, QStringLiteral("Default")}};
    QJsonArray decks{QStringLiteral("Default")};
    for (const AnkiDeckRow &deck : rows.decks) {
        deckNames.insert(deck.id, deck.name);
        decks.append(deck.name);
    }
    QJsonArray notes;
    // Notes and cards are walked by one index, which holds only while each note has exactly one
    // card in the same position. An export that wrote two cards for a note would pair notes with
    // the wrong decks here.
    for (qsizetype i = 0; i < rows.notes.size(); ++i) {
        const AnkiExportNote &note = rows.notes.at(i);
        // The tags are one string separated by spaces. Skipping empty parts drops the pieces that
        // leading or trailing spaces would give, so " bio cells " becomes two tags.
        notes.append(QJsonObject{
            {"deck", deckNames.value(rows.cards.at(i).deckId)},
            {"fields", QJsonArray{note.fields[0], note.fields[1]}},
            {"tags", QJsonArray::fromStringList(note.tags.split(u' ', Qt::SkipEmptyParts))},
        });
    }
    QJsonObject media;
    for (const AnkiMediaEntry &entry : rows.media)
        media.insert(entry.filename, QString::fromLatin1(entry.data.toBase64()));
    return QJsonObject{{"decks", decks}, {"notes", notes}, {"media", media}};
}

} // namespace

// The agreement of a preview and its import over every package the other programs wrote: each Anki
// card is stored or named as left out, and the summary counts what the library holds.
TEST(AnkiForeignPrograms, AllPackagesStoreWhatTheirPreviewCounts)
{
    if (foreignAnkiPackagesFolder().isEmpty())
        GTEST_SKIP() << "run by the ctest entry foreign_programs.anki_import, which writes the packages first";
    for (const QString &name : {QStringLiteral("anki-apkg-export.apkg"), QStringLiteral("anki-apkg-export-anki21.apkg"),
                                QStringLiteral("genanki.apkg"), QStringLiteral("genanki-anki21.apkg")}) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray package = foreignAnkiPackage(name);
        // The count is taken from the loaded collection before any mapping, so it includes cards
        // that the import may leave out.
        const qsizetype ankiCards = loadAnkiCollection(package).cards.size();
        // Library and storage are new for each package. Otherwise the stored count at the end
        // would add up the cards of earlier rounds.
        auto library = std::make_shared<InMemoryDeckRepository>();
        auto storage = std::make_shared<mediatest::CountingImageStorage>();
        mediatest::ManualClock clock;
        const InterchangeService service{library, storage, LocalMediaStore::withIndexFile(storage, std::nullopt, clock.function()),
                                         std::make_shared<Sha256Hasher>()};
        const ImportSession session = service.importFile(package, QStringLiteral("apkg"));
        // No card may vanish silently: each one is either counted for import or listed by name
        // among the skipped.
        EXPECT_EQ(session.preview.cardCount + session.preview.skipped.size(), ankiCards)
            << session.preview.skipped.join(u'\n').toStdString();
        // The import is applied from the same session that gave the preview, so the summary must
        // repeat its numbers exactly.
        const ImportSummary summary = service.applyImport(session, {});
        EXPECT_EQ(summary.cardCount, session.preview.cardCount);
        EXPECT_EQ(summary.skipped, session.preview.skipped);
        // The cards are counted in the library itself and not taken from the summary, so a summary
        // that merely echoes the preview isn't enough to pass.
        qsizetype stored = 0;
        for (const Deck &deck : library->fetchDecks()) {
            EXPECT_FALSE(deck.cards.isEmpty()) << deck.title.toStdString();
            stored += deck.cards.size();
        }
        EXPECT_EQ(stored, session.preview.cardCount);
    }
}

// This test has its own environment variable, so a plain run or the import entry writes no files.
TEST(AnkiForeignPrograms, OurExportIsWrittenForAnkiReader)
{
    const QString folder = qEnvironmentVariable("TAVREL_FOREIGN_ANKI_EXPORT");
    if (folder.isEmpty())
        GTEST_SKIP() << "run by the ctest entry foreign_programs.anki_export_written, for anki-reader to open";
    const InterchangePackage library = foreignExportLibrary();
    // The same rows feed both the package and the JSON description. The reader on the other side
    // thus checks what was written against what was meant to be written.
    const AnkiExportRows rows = buildAnkiExportRows(library.folders, library.decks, library.assets);
    const QByteArray package = writeAnkiPackage(rows.decks, rows.notes, rows.cards, rows.media);

    QStringList deckNames;
    for (const AnkiDeckRow &deck : rows.decks)
        deckNames.append(deck.name);
    // Folders become Anki decks too, and a parent stands before its children. Two folders and two
    // decks make these four names.
    EXPECT_EQ(deckNames, (QStringList{"Bio", "Bio::Cells", "Bio::Chem", "Bio::Chem::Acids"}));
    // Six library cards must give six notes. The check is fatal since foreignExpectedExport,
    // called at the end, relies on notes and cards lining up.
    ASSERT_EQ(rows.notes.size(), 6);
    ASSERT_EQ(rows.media.size(), 1);

    // mkpath also succeeds when the folder already exists, and the files are truncated on opening,
    // so the test can run again over its old output.
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile packageFile(QDir(folder).filePath(QStringLiteral("tavrel-export.apkg")));
    ASSERT_TRUE(packageFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A short write would leave a broken archive for the other program to stumble over, so the
    // byte count is compared and a mismatch ends the test before the JSON is written.
    ASSERT_EQ(packageFile.write(package), package.size());
    packageFile.close();
    QFile expectedFile(QDir(folder).filePath(QStringLiteral("tavrel-export.json")));
    ASSERT_TRUE(expectedFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file is flushed and closed when expectedFile goes out of scope at the end of the test.
    expectedFile.write(QJsonDocument(foreignExpectedExport(rows)).toJson());
}
