// What a preview promises is what the import stores: over Anki packages, CSV and TSV lists, a ZIP of
// lists and a native archive, each with cards a reader or the library leaves out, the preview counts
// only the stored cards and names every item left out with its reason, the final summary says the
// same, and no deck is left standing empty.

#include "Interchange/InterchangeService.h"

#include "CardContent/ImageStorage.h"
#include "Foundation/Cancellation.h"
#include "Interchange/InterchangeAssets.h"
#include "Interchange/NativeInterchangeSerializer.h"
#include "Interchange/ZipArchive.h"
#include "Library/InMemoryDeckRepository.h"
#include "Media/LocalMediaStore.h"
#include "AnkiPackageFixture.h"
#include "MediaStoreFixtures.h"
#include "MediaTestImages.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace tavrel;
using namespace tavrel::ankitest;

namespace importagreement {

struct ImportedLibrary {
    std::shared_ptr<InMemoryDeckRepository> library = std::make_shared<InMemoryDeckRepository>();
    std::shared_ptr<mediatest::CountingImageStorage> storage = std::make_shared<mediatest::CountingImageStorage>();
    mediatest::ManualClock clock;
    std::shared_ptr<LocalMediaStore> media = LocalMediaStore::withIndexFile(storage, std::nullopt, clock.function());
    InterchangeService service{library, storage, media, std::make_shared<Sha256Hasher>()};
};

AnkiFixtureCollection emptyBackNotes()
{
    AnkiFixtureCollection collection;
    for (std::int64_t id = 1; id <= 25; ++id) {
        collection.notes.append(AnkiFixtureNote{id, 1, QString(), ankiFields({QStringLiteral("Word %1").arg(id), QString()})});
        collection.cards.append(AnkiFixtureCard{id, id, 1, 0});
    }
    return collection;
}

// A basic type, a cloze-kind type without a cloze template, the cloze type and a typed-answer type.
std::string mixedAnkiModels()
{
    return nlohmann::json{{"1", ankiFixtureBasicModel()},
                          {"2", ankiFixtureModel("Odd cloze", 1, {"Text"}, {{"{{Text}}", "{{Text}}"}})},
                          {"3", ankiFixtureClozeModel()},
                          {"4", ankiFixtureModel("Basic (type in the answer)", 0, {"Front", "Back"},
                                                 {{"{{Front}}\n\n{{type:Back}}", "{{Front}}\n\n<hr id=answer>\n\n{{type:Back}}"}})}}
        .dump();
}

// A kept basic note, one with an empty question, one of a cloze type without a cloze template, a
// cloze note of two deletions, a typed-answer note and a card whose note is gone.
AnkiFixtureCollection mixedNotes()
{
    AnkiFixtureCollection collection;
    collection.models = mixedAnkiModels();
    collection.decks = R"({"1": {"name": "Languages::French"}})";
    collection.notes = {
        AnkiFixtureNote{1, 1, QString(), ankiFields({"chat", "cat"})},
        AnkiFixtureNote{2, 1, QString(), ankiFields({"", "orphan answer"})},
        AnkiFixtureNote{3, 2, QString(), ankiFields({"odd"})},
        AnkiFixtureNote{4, 3, QString(), ankiFields({"{{c1::Paris}} and {{c2::Lyon}}", ""})},
        AnkiFixtureNote{5, 4, QString(), ankiFields({"dog", "chien"})},
    };
    collection.cards = {AnkiFixtureCard{1, 1, 1, 0}, AnkiFixtureCard{2, 2, 1, 0}, AnkiFixtureCard{3, 3, 1, 0},
                        AnkiFixtureCard{4, 4, 1, 0}, AnkiFixtureCard{5, 4, 1, 1}, AnkiFixtureCard{6, 5, 1, 0},
                        AnkiFixtureCard{7, 99, 1, 0}};
    return collection;
}

// Quotes, commas, a line break and UTF-8 in cells, an empty line, a row of one cell, a row without
// a front.
QByteArray mixedCSV(QChar delimiter)
{
    QString text = QStringLiteral("front,back\n"
                                  "\"Hello, world\",\"Bonjour, \"\"le\"\" monde\"\n"
                                  "\"Line one\nline two\",Answer\n"
                                  "Grüße,Greetings\n"
                                  "\n"
                                  "Lonely\n"
                                  ",No front\n");
    if (delimiter != u',')
        text.replace(QStringLiteral("front,back"), QStringLiteral("front\tback"))
            .replace(QStringLiteral("\",\""), QStringLiteral("\"\t\""))
            .replace(QStringLiteral("\",A"), QStringLiteral("\"\tA"))
            .replace(QStringLiteral("e,G"), QStringLiteral("e\tG"))
            .replace(QStringLiteral(",No"), QStringLiteral("\tNo"));
    return text.toUtf8();
}

// The seven named columns: a kept card, a multiple-choice row with no correct option, a cloze row
// without a back, a row of one cell.
QByteArray namedColumnsTSV()
{
    return QStringLiteral("deck_path\ttype\tfront\tback\toptions\tcorrect\ttags\n"
                          "Bio\tbasic\tCell?\tUnit of life\t\t\tcells\n"
                          "Bio\tmultipleChoice\tPick one\t\tA\u27E6;\u27E7B\tC\t\n"
                          "Bio::Deep\tcloze\t{{c1::Mitochondria}} make energy\t\t\t\t\n"
                          "Lonely\n")
        .toUtf8();
}

InterchangeCard textCard(const QString &front, const QString &back)
{
    InterchangeCard card;
    card.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    card.front.blocks = {InterchangeContentBlock::text(front)};
    card.back.blocks = {InterchangeContentBlock::text(back)};
    return card;
}

QByteArray nativeArchive()
{
    const InterchangeDeck kept{QStringLiteral("d1"), std::nullopt, QStringLiteral("Kept"), QString(), QStringLiteral("book"),
                               QStringLiteral("blue"), {textCard("Q", "A"), textCard("", "no front")}};
    const InterchangeDeck empty{QStringLiteral("d2"), std::nullopt, QStringLiteral("Empty on purpose"), QString(),
                                QStringLiteral("book"), QStringLiteral("blue"), {}};
    const Sha256Hasher hasher;
    return NativeInterchangeSerializer(hasher).write({}, {kept, empty}, {});
}

struct AgreementCase {
    const char *name;
    QByteArray bytes;
    QString extension;
    qsizetype itemsInFile; // cards, rows or Anki cards the file holds
    QStringList skipped;
    qsizetype emptyDecksInFile = 0;
    qsizetype folders = 0; // none of them emptied by skipping
};

} // namespace importagreement

using namespace importagreement;

TEST(ImportAgreement, ThePreviewCountsWhatIsStoredAndNamesEverythingLeftOut)
{
    const AgreementCase cases[] = {
        {"Anki basic notes with empty backs", ankiPackageOf(emptyBackNotes()), QStringLiteral("apkg"), 25, {}},
        {"Anki notes of every kind",
         ankiPackageOf(mixedNotes()),
         QStringLiteral("apkg"),
         7,
         {QStringLiteral("Note 2: the question is empty"),
          QStringLiteral("Note 3: notes of type \u201COdd cloze\u201D aren\u2019t supported"),
          QStringLiteral("Note 99: the note is missing from the collection")},
         0,
         1},
        {"CSV", mixedCSV(u','), QStringLiteral("csv"), 5,
         {QStringLiteral("Row 6: only one column"), QStringLiteral("Row 7: the front is empty")}},
        {"TSV", mixedCSV(u'\t'), QStringLiteral("tsv"), 5,
         {QStringLiteral("Row 6: only one column"), QStringLiteral("Row 7: the front is empty")}},
        {"TSV of named columns",
         namedColumnsTSV(),
         QStringLiteral("tsv"),
         4,
         {QStringLiteral("Row 5: only one column"), QStringLiteral("Row 3: none of its answer options is marked correct"),
          QStringLiteral("Row 4: the back is empty")}},
        {"ZIP of two lists",
         makeZipArchive({{QStringLiteral("a.csv"), QByteArray("front,back\nQ,A\n")},
                         {QStringLiteral("b.csv"), QByteArray("front,back\nQ2,A2\nOnly\n")}}),
         QStringLiteral("zip"),
         3,
         {QStringLiteral("b.csv, row 3: only one column")}},
        {"native archive", nativeArchive(), QStringLiteral("tavreldeck"), 2,
         {QStringLiteral("Card 2 of \u201C\u2068Kept\u2069\u201D: the front is empty")}, 1},
    };
    for (const AgreementCase &entry : cases) {
        SCOPED_TRACE(entry.name);
        ImportedLibrary imported;
        const ImportSession session = imported.service.importFile(entry.bytes, entry.extension);
        const ImportPreview &preview = session.preview;
        EXPECT_EQ(preview.skipped, entry.skipped);
        EXPECT_EQ(preview.cardCount + preview.skipped.size(), entry.itemsInFile) << "every item is counted or named";
        std::int64_t deckCards = 0;
        for (const ImportDeckSummary &deck : preview.deckSummaries)
            deckCards += deck.cardCount;
        EXPECT_EQ(deckCards, preview.cardCount);

        const ImportSummary summary = imported.service.applyImport(session, {});
        EXPECT_EQ(summary.cardCount, preview.cardCount);
        EXPECT_EQ(summary.deckCount, preview.deckCount);
        EXPECT_EQ(summary.skipped, preview.skipped);

        const QList<Deck> stored = imported.library->fetchDecks();
        EXPECT_EQ(stored.size(), preview.deckCount);
        qsizetype storedCards = 0;
        qsizetype emptyDecks = 0;
        for (const Deck &deck : stored) {
            storedCards += deck.cards.size();
            emptyDecks += deck.cards.isEmpty() ? 1 : 0;
        }
        EXPECT_EQ(storedCards, preview.cardCount);
        EXPECT_EQ(emptyDecks, entry.emptyDecksInFile) << "no deck is left empty by skipping";
        EXPECT_EQ(imported.library->folderSummaries().size(), entry.folders);
    }
}

TEST(ImportAgreement, AFileWhoseEveryCardIsLeftOutIsRefusedWithTheReason)
{
    AnkiFixtureCollection emptyQuestions;
    for (std::int64_t id = 1; id <= 3; ++id) {
        emptyQuestions.notes.append(AnkiFixtureNote{id, 1, QString(), ankiFields({QString(), QStringLiteral("answer")})});
        emptyQuestions.cards.append(AnkiFixtureCard{id, id, 1, 0});
    }
    AnkiFixtureCollection oneEmptyQuestion;
    oneEmptyQuestion.notes = {AnkiFixtureNote{7, 1, QString(), ankiFields({QString(), QStringLiteral("answer")})}};
    oneEmptyQuestion.cards = {AnkiFixtureCard{1, 7, 1, 0}};
    const struct {
        const char *name;
        QByteArray bytes;
        QString extension;
        QString failure;
    } cases[] = {
        {"Anki", ankiPackageOf(emptyQuestions), QStringLiteral("apkg"),
         QStringLiteral("This file could not be read: None of its 3 cards can be imported (Note 1: the question is "
                        "empty, and 2 more).")},
        {"Anki, one card", ankiPackageOf(oneEmptyQuestion), QStringLiteral("apkg"),
         QStringLiteral("This file could not be read: Its only card can\u2019t be imported (Note 7: the question is empty).")},
        {"CSV", QByteArray("front,back\nalone\n,no front\n"), QStringLiteral("csv"),
         QStringLiteral("This file could not be read: None of its 2 cards can be imported (Row 2: only one column, and "
                        "1 more).")},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        ImportedLibrary imported;
        try {
            (void)imported.service.importFile(entry.bytes, entry.extension);
            ADD_FAILURE() << "a preview of nothing to store";
        } catch (const InterchangeError &error) {
            EXPECT_EQ(error.errorDescription(), entry.failure);
        }
        EXPECT_TRUE(imported.library->fetchDecks().isEmpty());
    }
}

namespace importagreement {

// A list larger than an apply's step of cards, rows of three decks interleaved: every 997th row has
// no front, every row of "Lost" has none (its folder goes with it), a blank line and a row of one
// cell among them.
QByteArray largeMixedCSV()
{
    QByteArray text = "deck_path,type,front,back,options,correct,tags\n";
    for (int row = 0; row < 12'001; ++row) {
        const QByteArray n = QByteArray::number(row);
        if (row == 40)
            text += "\n";
        if (row == 41)
            text += "only one\n";
        if (row % 5 == 4) {
            text += "Gone::Lost,basic,,answer " + n + ",,,\n";
            continue;
        }
        const QByteArray deck = row % 5 < 2 ? "Bio::Cells" : "Chem";
        const QByteArray front = row % 997 == 0 ? QByteArray() : "question " + n;
        text += deck + ",basic," + front + ",answer " + n + ",,,tag\n";
    }
    return text;
}

// An Anki package of more cards than an apply's step and a reading's chunk, its decks in id order:
// "Zoo::Lost" first, every note of a type that is not supported (so its deck and its folder go, and
// "Zoo" comes after "Bio" as the whole read makes it), then "Bio::Cells" of basic notes (every 997th
// question empty, every 50th naming a picture, every 300th naming one the package lacks), a card
// whose note is gone, "Zoo::Kept" of cloze notes of two deletions, "Gone::Refused" of cloze notes
// without any deletion, and "Chem" of basic notes with typed answers and tags.
QByteArray largeMixedAnkiPackage()
{
    AnkiFixtureCollection collection;
    collection.models = mixedAnkiModels();
    collection.decks = R"({"10": {"name": "Zoo::Lost"}, "20": {"name": "Bio::Cells"}, "30": {"name": "Zoo::Kept"},
                          "40": {"name": "Gone::Refused"}, "50": {"name": "Chem"}})";
    std::int64_t note = 0;
    std::int64_t card = 0;
    const auto add = [&](std::int64_t model, std::int64_t deck, const QStringList &fields, int cards, const QString &tags = {}) {
        ++note;
        collection.notes.append(AnkiFixtureNote{note, model, tags, ankiFields(fields)});
        for (int ord = 0; ord < cards; ++ord)
            collection.cards.append(AnkiFixtureCard{++card, note, deck, ord});
    };
    for (int n = 0; n < 40; ++n)
        add(2, 10, {QStringLiteral("odd %1").arg(n)}, 1);
    for (int n = 0; n < 7'000; ++n) {
        QString back = QStringLiteral("answer %1").arg(n);
        if (n % 50 == 7)
            back += QStringLiteral("<img src=\"cell%1.png\">").arg(n % 3);
        if (n % 300 == 11)
            back += QStringLiteral("<img src=\"missing.png\">");
        add(1, 20, {n % 997 == 0 ? QString() : QStringLiteral("<b>question</b> %1").arg(n), back}, 1);
    }
    collection.cards.append(AnkiFixtureCard{++card, 999'999, 20, 0});
    for (int n = 0; n < 1'500; ++n)
        add(3, 30, {QStringLiteral("{{c1::Paris}} %1 and {{c2::Lyon}}").arg(n), QString()}, 2);
    for (int n = 0; n < 30; ++n)
        add(3, 40, {QStringLiteral("no deletion %1").arg(n), QString()}, 1);
    for (int n = 0; n < 1'200; ++n)
        add(4, 50, {QStringLiteral("atom %1").arg(n), n % 100 == 5 ? QString() : QStringLiteral("mole %1").arg(n)}, 1,
            QStringLiteral(" chem t%1 ").arg(n % 7));
    const ZipEntryList images{{QStringLiteral("0"), mediatest::pngImage(3, 2)},
                              {QStringLiteral("1"), mediatest::pngImage(2, 3)},
                              {QStringLiteral("2"), mediatest::pngImage(3, 2)}};
    return ankiPackageOf(collection, QByteArray(R"({"0": "cell0.png", "1": "cell1.png", "2": "cell2.png"})"), images);
}

// Each stored deck as its title and its cards' fronts, in the library's order.
QList<std::pair<QString, QStringList>> storedDecks(const InMemoryDeckRepository &library)
{
    QList<std::pair<QString, QStringList>> decks;
    for (const Deck &deck : library.fetchDecks()) {
        QStringList fronts;
        for (const Flashcard &card : deck.cards)
            fronts.append(card.document.front.plainText());
        decks.append({deck.title, fronts});
    }
    std::sort(decks.begin(), decks.end());
    return decks;
}

} // namespace importagreement

// A card list's session keeps the file rather than its cards, and reads them again at apply a
// batch at a time: its preview, summary and stored decks are those of the list read whole.
TEST(ImportAgreement, ACardListReadInBatchesPreviewsAndStoresWhatAWholeReadDoes)
{
    const struct {
        const char *name;
        QByteArray bytes;
        QString extension;
    } cases[] = {
        {"CSV", mixedCSV(u','), QStringLiteral("csv")},
        {"TSV of named columns", namedColumnsTSV(), QStringLiteral("tsv")},
        {"ZIP of two lists",
         makeZipArchive({{QStringLiteral("b.csv"), QByteArray("deck_path,front,back\nX,Q2,A2\nOnly\nY,,gone\n")},
                         {QStringLiteral("a.csv"), QByteArray("deck_path,front,back\nX,Q,A\n")}}),
         QStringLiteral("zip")},
        {"a list of more cards than a step", largeMixedCSV(), QStringLiteral("csv")},
        {"Anki notes of every kind", ankiPackageOf(mixedNotes()), QStringLiteral("apkg")},
        {"Anki basic notes with empty backs", ankiPackageOf(emptyBackNotes()), QStringLiteral("apkg")},
        {"an Anki package of more cards than a step and a chunk", largeMixedAnkiPackage(), QStringLiteral("apkg")},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        ImportedLibrary batched;
        ImportedLibrary whole;
        const InterchangeService wholeReader{whole.library, whole.storage, whole.media, std::make_shared<Sha256Hasher>(),
                                             {}, std::make_shared<const ForeignDeckFormats>()};
        const ImportSession batchedSession = batched.service.importFile(entry.bytes, entry.extension);
        const ImportSession wholeSession = wholeReader.importFile(entry.bytes, entry.extension);
        ASSERT_TRUE(batchedSession.cardSource);
        EXPECT_EQ(batchedSession.package.cardCount(), 0) << "the session holds no card";
        EXPECT_EQ(batchedSession.preview, wholeSession.preview);
        EXPECT_EQ(batchedSession.package.folders, wholeSession.package.folders);

        const ImportSummary batchedSummary = batched.service.applyImport(batchedSession, {});
        const ImportSummary wholeSummary = wholeReader.applyImport(wholeSession, {});
        EXPECT_EQ(batchedSummary, wholeSummary);
        EXPECT_EQ(batchedSummary.cardCount, batchedSession.preview.cardCount);
        EXPECT_EQ(storedDecks(*batched.library), storedDecks(*whole.library));
        EXPECT_EQ(batched.library->folderSummaries().size(), whole.library->folderSummaries().size());
    }
}

// A native archive too large to hold whole (its manifest past 8 MiB) keeps its file, not its cards:
// the preview leaves out what the library refuses, a cancel at a card of the second batch stores
// nothing, and the same session then stores every kept card in order, read again from the file.
TEST(ImportAgreement, ALargeNativeArchiveIsPreviewedAndStoredABatchAtATime)
{
    const QString filler(900, QChar(u'x'));
    QList<InterchangeCard> cells;
    QList<InterchangeCard> lost;
    QStringList keptFronts;
    for (int index = 0; index < 9'000; ++index) {
        const QString front = index % 1'000 == 999 ? QString() : QStringLiteral("question %1 ").arg(index) + filler;
        cells.append(textCard(front, QStringLiteral("answer")));
        if (!front.isEmpty())
            keptFronts.append(front);
    }
    lost.append(textCard(QString(), QStringLiteral("no front")));
    const InterchangeFolder folder{QStringLiteral("f1"), std::nullopt, QStringLiteral("Science"), QStringLiteral("atom"),
                                   QStringLiteral("blue")};
    const InterchangeFolder gone{QStringLiteral("f2"), std::nullopt, QStringLiteral("Gone"), QStringLiteral("atom"),
                                 QStringLiteral("blue")};
    const InterchangeDeck cellDeck{QStringLiteral("d1"), QStringLiteral("f1"), QStringLiteral("Cells"), QString(),
                                   QStringLiteral("book"), QStringLiteral("blue"), cells};
    const InterchangeDeck lostDeck{QStringLiteral("d2"), QStringLiteral("f2"), QStringLiteral("Lost"), QString(),
                                   QStringLiteral("book"), QStringLiteral("blue"), lost};
    const InterchangeDeck emptyDeck{QStringLiteral("d3"), QStringLiteral("f1"), QStringLiteral("Empty on purpose"),
                                    QString(), QStringLiteral("book"), QStringLiteral("blue"), {}};
    const Sha256Hasher hasher;
    const QByteArray archive = NativeInterchangeSerializer(hasher).write({folder, gone}, {cellDeck, lostDeck, emptyDeck}, {});

    ImportedLibrary imported;
    const ImportSession session = imported.service.importFile(archive, QStringLiteral("tavrelfolder"));
    ASSERT_TRUE(session.cardSource);
    EXPECT_EQ(session.package.cardCount(), 0) << "the session holds no card";
    EXPECT_EQ(session.preview.cardCount, keptFronts.size());
    EXPECT_EQ(session.preview.deckCount, 2);
    QStringList skipped;
    for (int index = 999; index < 9'000; index += 1'000)
        skipped.append(QStringLiteral("Card %1 of \u201C\u2068Cells\u2069\u201D: the front is empty").arg(index + 1));
    skipped.append(QStringLiteral("Card 1 of \u201C\u2068Lost\u2069\u201D: the front is empty"));
    EXPECT_EQ(session.preview.skipped, skipped);
    ASSERT_EQ(session.package.folders.size(), 1) << "the folder only the left-out deck filled goes with it";

    int asked = 0;
    ImportApplyObserver cancelling;
    cancelling.isCancelled = [&] { return ++asked > 7'000; };
    EXPECT_THROW((void)imported.service.applyImport(session, cancelling), OperationCancelled);
    EXPECT_TRUE(imported.library->fetchDecks().isEmpty());
    EXPECT_TRUE(imported.library->folderSummaries().isEmpty());

    const ImportSummary summary = imported.service.applyImport(session, {});
    EXPECT_EQ(summary.cardCount, keptFronts.size());
    EXPECT_EQ(summary.skipped, skipped);
    const QList<std::pair<QString, QStringList>> stored = storedDecks(*imported.library);
    EXPECT_EQ(stored, (QList<std::pair<QString, QStringList>>{{QStringLiteral("Cells"), keptFronts},
                                                               {QStringLiteral("Empty on purpose"), {}}}));
}

// An Anki package's session keeps its collection rather than its cards: one private temporary file
// while the session lives, gone with it. A cancel in the first, the second or the last step of the
// apply stores nothing, and the same session then stores every card its preview counted, mapped
// again from that file.
TEST(ImportAgreement, AnAnkiPackageIsPreviewedAndStoredABatchAtATime)
{
    const QByteArray package = largeMixedAnkiPackage();
    const PrivateTemporaryDirectory temporary;
    ImportedLibrary imported;
    auto session = std::make_unique<ImportSession>(imported.service.importFile(package, QStringLiteral("apkg")));
    ASSERT_TRUE(session->cardSource);
    EXPECT_EQ(session->package.cardCount(), 0) << "the session holds no card";
    EXPECT_EQ(temporary.entries().size(), 1) << "the collection is kept for the apply";
    // 40 of the type not supported, 8 empty questions, the lost note, 30 clozes without a deletion.
    EXPECT_EQ(session->preview.skipped.size(), 79);
    EXPECT_EQ(session->preview.cardCount, 7'000 - 8 + 3'000 + 1'200);
    QStringList folders;
    for (const InterchangeFolder &folder : session->package.folders)
        folders.append(folder.name);
    EXPECT_EQ(folders, (QStringList{QStringLiteral("Bio"), QStringLiteral("Zoo")}));
    EXPECT_EQ(session->package.assets.size(), 2) << "two of the three pictures hold the same bytes";

    for (const int cancelAt : {1, 5'001, 10'500}) {
        SCOPED_TRACE(cancelAt);
        int asked = 0;
        ImportApplyObserver cancelling;
        cancelling.isCancelled = [&] { return ++asked >= cancelAt; };
        EXPECT_THROW((void)imported.service.applyImport(*session, cancelling), OperationCancelled);
        EXPECT_GE(asked, cancelAt);
        EXPECT_TRUE(imported.library->fetchDecks().isEmpty());
        EXPECT_TRUE(imported.library->folderSummaries().isEmpty());
    }

    const ImportSummary summary = imported.service.applyImport(*session, {});
    EXPECT_EQ(summary.cardCount, session->preview.cardCount);
    EXPECT_EQ(summary.skipped, session->preview.skipped);
    qsizetype stored = 0;
    for (const Deck &deck : imported.library->fetchDecks())
        stored += deck.cards.size();
    EXPECT_EQ(stored, session->preview.cardCount);
    session.reset();
    EXPECT_TRUE(temporary.entries().isEmpty()) << temporary.entries().join(u' ').toStdString();
}
