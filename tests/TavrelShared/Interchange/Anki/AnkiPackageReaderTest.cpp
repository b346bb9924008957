// Reading an Anki package: which entry is the collection, what the tables and the JSON give, the
// media map, and that every failure is typed and leaves no temporary copy behind.

#include "Interchange/Anki/AnkiPackageReader.h"
#include "Interchange/Anki/AnkiImportMapping.h"

#include "AnkiPackageFixture.h"
#include "Foundation/DecodingError.h"
#include "Interchange/InterchangeAssets.h"

#include <functional>
#include <limits>

#include <gtest/gtest.h>

using namespace tavrel;
using namespace tavrel::ankitest;

namespace {

// Only the advice itself; the cases that expect it put the general "could not be read" sentence in
// front.
const QString ankiNewestFormat = QStringLiteral(
    "This .apkg uses Anki\u2019s newest format. In Anki, re-export the deck and enable \u201CSupport older Anki "
    "versions\u201D, then import that file.");

// Turns the outcome into text, so one table can hold failures and successes. A DecodingError gets
// a text no case expects, so a parser's error that escapes the reader fails the comparison.
// Exceptions of other types pass through and fail the test.
QString ankiReadFailure(const std::function<void()> &action)
{
    try {
        action();
    } catch (const InterchangeError &error) {
        return error.errorDescription();
    } catch (const DecodingError &) {
        return QStringLiteral("JSON error");
    }
    return QStringLiteral("no failure");
}

// The version serves as a label: it comes back as schemaVersion, which shows which of a package's
// databases was read.
AnkiFixtureCollection ankiCollectionWithVersion(std::int64_t ver)
{
    AnkiFixtureCollection collection;
    collection.ver = ver;
    return collection;
}

// Pages of notes big enough that the table's last page is the file's last page.
AnkiFixtureCollection ankiCollectionOfManyNotes()
{
    AnkiFixtureCollection collection;
    for (std::int64_t id = 1; id <= 60; ++id)
        collection.notes.append(AnkiFixtureNote{id, 1, QString(), QString(900, u'x')});
    return collection;
}

// Takes the database by value, so the caller's bytes stay whole. The file keeps its length and its
// header; only the content of the last page is lost, so the damage is met when that page is read,
// not when the file is recognised.
QByteArray ankiDamagingLastPage(QByteArray database)
{
    // An SQLite header holds the page size at offset 16 as two bytes, high byte first: 0x10 0x00
    // gives 4096. The casts to unsigned char keep a byte of 0x80 or more from turning negative
    // before the shift.
    const int pageSize = (static_cast<unsigned char>(database[16]) << 8) | static_cast<unsigned char>(database[17]);
    for (qsizetype at = database.size() - pageSize; at < database.size(); ++at)
        database[at] = static_cast<char>(0xA5);
    return database;
}

} // namespace

TEST(AnkiPackageReader, VersionMarkerDecodesFieldOneVarint)
{
    // The byte 0x08 announces field 1 as a varint; each byte after it gives seven bits, lowest
    // group first. For 0x96 0x01 that is 22 + (1 << 7) = 150. In the last case nine 0xff bytes
    // fill 63 bits, and only the lowest bit of 0x7f still fits, which gives all 64 bits set. A tag
    // with no byte after it, or another field's tag, gives no version.
    const struct {
        QByteArray bytes;
        std::optional<std::uint64_t> version;
    } cases[] = {
        {QByteArray(), std::nullopt},
        {QByteArray("\x08", 1), std::nullopt},
        {QByteArray("\x10\x02", 2), std::nullopt},
        {QByteArray("\x08\x02", 2), 2},
        {QByteArray("\x08\x96\x01", 3), 150},
        {QByteArray("\x08\x03\xff", 3), 3},         // stops at the first byte without its top bit
        {QByteArray("\x08\x82", 2), 2},             // ends while another byte was promised
        {QByteArray("\x08\xff\xff\xff\xff\xff\xff\xff\xff\xff\x7f", 11), 0xffff'ffff'ffff'ffffu}, // bits past 64 dropped
    };
    for (const auto &entry : cases)
        EXPECT_EQ(readAnkiPackageVersion(entry.bytes), entry.version) << entry.bytes.toHex().toStdString();
}

TEST(AnkiPackageReader, MarkerAndEntriesChooseTheCollection)
{
    // The two databases differ in their version, 11 against 21, so the schema each case expects
    // says which entry was chosen.
    const QByteArray legacy = ankiCollectionBytes(ankiCollectionWithVersion(11));
    const QByteArray current = ankiCollectionBytes(ankiCollectionWithVersion(21));
    const QString anki2 = QStringLiteral("collection.anki2");
    const QString anki21 = QStringLiteral("collection.anki21");
    const QString anki21b = QStringLiteral("collection.anki21b");
    // Without a readable marker the collection.anki21 entry wins if it is there, although the
    // version is then reported as 1. A marker that really says 1 picks collection.anki2 instead. A
    // marker never falls back to the other entry: 1 or 2 without its own entry is a failure.
    // Marker 3, or a collection.anki21b entry beside any marker, is refused even when an older
    // collection is present.
    const struct {
        const char *name;
        ZipEntryList collections;
        std::optional<QByteArray> meta;
        std::int64_t schema; // 0: refused
        QString failure;
        std::int64_t metaVersion;
    } cases[] = {
        {"both, no marker", {{anki2, legacy}, {anki21, current}}, std::nullopt, 21, {}, 1},
        {"both, one-byte marker", {{anki2, legacy}, {anki21, current}}, QByteArray("\x08", 1), 21, {}, 1},
        {"both, other first byte", {{anki2, legacy}, {anki21, current}}, QByteArray("\x09\x01", 2), 21, {}, 1},
        {"both, marker 1", {{anki2, legacy}, {anki21, current}}, QByteArray("\x08\x01", 2), 11, {}, 1},
        {"both, marker 2", {{anki2, legacy}, {anki21, current}}, QByteArray("\x08\x02", 2), 21, {}, 2},
        {"legacy only, marker 7", {{anki2, legacy}}, QByteArray("\x08\x07", 2), 11, {}, 7},
        {"legacy only, no marker", {{anki2, legacy}}, std::nullopt, 11, {}, 1},
        {"marker 2 without its entry", {{anki2, legacy}}, QByteArray("\x08\x02", 2), 0,
         QStringLiteral("This file could not be read: Missing Anki collection database"), 0},
        {"marker 1 without its entry", {{anki21, current}}, QByteArray("\x08\x01", 2), 0,
         QStringLiteral("This file could not be read: Missing Anki collection database"), 0},
        {"no collection", {{QStringLiteral("notes.txt"), QByteArray("x")}}, std::nullopt, 0, QStringLiteral("This file could not be read: Missing Anki collection database"), 0},
        {"newest entry, marker 1", {{anki2, legacy}, {anki21b, current}}, QByteArray("\x08\x01", 2), 0,
         QStringLiteral("This file could not be read: ") + ankiNewestFormat, 0},
        {"marker 3", {{anki2, legacy}}, QByteArray("\x08\x03", 2), 0,
         QStringLiteral("This file could not be read: ") + ankiNewestFormat, 0},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        const QByteArray package = ankiPackageBytes(AnkiFixturePackage{entry.collections, entry.meta, std::nullopt, {}});
        // Zero can stand for a refusal because the fixtures here carry only versions 11 and 21.
        if (entry.schema == 0) {
            EXPECT_EQ(ankiReadFailure([&] { (void)loadAnkiCollection(package); }), entry.failure);
            continue;
        }
        const AnkiCollection collection = loadAnkiCollection(package);
        EXPECT_EQ(collection.schemaVersion, entry.schema);
        EXPECT_EQ(collection.metaVersion, entry.metaVersion);
    }
}

TEST(AnkiPackageReader, MissingCollectionOfNewerMarkerLeavesNoTemporaryFile)
{
    // Created before the load and asked after it, so a copy the failed load left there would show
    // up in entries().
    const PrivateTemporaryDirectory temporary;
    const QByteArray package = ankiPackageBytes(AnkiFixturePackage{
        {{QStringLiteral("collection.anki2"), ankiCollectionBytes({})}}, QByteArray("\x08\x02", 2), std::nullopt, {}});
    EXPECT_EQ(ankiReadFailure([&] { (void)loadAnkiCollection(package); }),
              QStringLiteral("This file could not be read: Missing Anki collection database"));
    EXPECT_EQ(temporary.entries(), QStringList());
}

TEST(AnkiPackageReader, EveryFailureIsTypedAndLeavesNoTemporaryFile)
{
    // With no row in the table there is no note type text at all. The expected sentence names the
    // note types, not the decks, so these are the first to be found missing.
    AnkiFixtureCollection emptyColumnTable;
    emptyColumnTable.hasColumnRow = false;
    AnkiFixtureCollection modelsArray;
    modelsArray.models = "[]";
    AnkiFixtureCollection decksArray;
    decksArray.decks = "[]";
    AnkiFixtureCollection modelsText;
    modelsText.models = "not json";
    // Cut off in the middle of an object, unlike the note types above, which are no JSON from
    // their first character.
    AnkiFixtureCollection decksText;
    decksText.decks = "{\"1\": {\"name\": ";
    AnkiFixtureCollection notesView;
    // Renaming the real table frees its name for the view. This recursion has no end condition, so
    // a reader that ran its query over the view would never get to the last row; the refusal has
    // to come before any row is read.
    notesView.extraSQL = "ALTER TABLE notes RENAME TO real_notes;"
                         "CREATE VIEW notes AS WITH RECURSIVE n(id, mid, tags, flds) AS (SELECT 1, 1, '', ''"
                         " UNION ALL SELECT id + 1, mid, tags, flds FROM n) SELECT * FROM n;";
    // A full-text table over a view reads the view's rows. Bounded, so that a reader running the
    // query fails this test rather than hanging on it.
    AnkiFixtureCollection notesOverView;
    notesOverView.extraSQL = "ALTER TABLE notes RENAME TO real_notes;"
                             "CREATE VIEW counted AS WITH RECURSIVE n(id, mid, tags, flds) AS (SELECT 1, 1, '', ''"
                             " UNION ALL SELECT id + 1, mid, tags, flds FROM n WHERE id < 200000) SELECT * FROM n;"
                             "CREATE VIRTUAL TABLE notes USING fts5(id, mid, tags, flds, content='counted',"
                             " content_rowid='id');";
    AnkiFixtureCollection notesGenerated;
    // A virtual generated column is computed when it is read and takes no room in the file. Here
    // two short rows would each unfold into a text of 20,000,000 characters, so a small package
    // could demand a great deal of memory.
    notesGenerated.extraSQL = "ALTER TABLE notes RENAME TO real_notes;"
                              "CREATE TABLE notes (id integer PRIMARY KEY, mid integer, tags text,"
                              " flds text GENERATED ALWAYS AS (printf('%.*c', 20000000, 'x')) VIRTUAL);"
                              "INSERT INTO notes (id, mid, tags) VALUES (1, 1, ''), (2, 1, '');";
    AnkiFixtureCollection cardsMissing;
    cardsMissing.extraSQL = "DROP TABLE cards;";
    AnkiFixtureCollection notesWithoutColumn;
    notesWithoutColumn.extraSQL = "ALTER TABLE notes DROP COLUMN flds;";
    // Shared by the cases where the database itself can't be used: no database at all, a missing
    // table or column, a table of a refused kind, or a damaged page.
    const QByteArray queryFailed = "This file could not be read: Anki DB query failed";

    const struct {
        const char *name;
        QByteArray package;
        QString failure;
    } cases[] = {
        {"not an archive", QByteArray("PK\x03\x04 nothing", 12), QStringLiteral("This file could not be read: Not a valid archive")},
        {"collection not a database",
         ankiPackageBytes(AnkiFixturePackage{{{QStringLiteral("collection.anki2"), QByteArray(8192, 'z')}}, {}, {}, {}}),
         QString::fromUtf8(queryFailed)},
        // Broken JSON reads as the same sentence as JSON of the wrong kind, never as the parser's words.
        {"empty col table", ankiPackageOf(emptyColumnTable), QStringLiteral("This file could not be read: Unreadable Anki note types")},
        {"models not JSON", ankiPackageOf(modelsText), QStringLiteral("This file could not be read: Unreadable Anki note types")},
        {"decks not JSON", ankiPackageOf(decksText), QStringLiteral("This file could not be read: Unreadable Anki decks")},
        {"models an array", ankiPackageOf(modelsArray), QStringLiteral("This file could not be read: Unreadable Anki note types")},
        {"decks an array", ankiPackageOf(decksArray), QStringLiteral("This file could not be read: Unreadable Anki decks")},
        {"notes a recursive view", ankiPackageOf(notesView), QString::fromUtf8(queryFailed)},
        {"notes a virtual table over a view", ankiPackageOf(notesOverView), QString::fromUtf8(queryFailed)},
        {"notes with a generated column", ankiPackageOf(notesGenerated), QString::fromUtf8(queryFailed)},
        {"cards missing", ankiPackageOf(cardsMissing), QString::fromUtf8(queryFailed)},
        {"notes without flds", ankiPackageOf(notesWithoutColumn), QString::fromUtf8(queryFailed)},
        {"a note page damaged", ankiPackageBytes(AnkiFixturePackage{
             {{QStringLiteral("collection.anki2"), ankiDamagingLastPage(ankiCollectionBytes(ankiCollectionOfManyNotes()))}},
             {}, {}, {}}),
         QString::fromUtf8(queryFailed)},
        {"a sound collection", ankiPackageOf({}), QStringLiteral("no failure")},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        // A new directory for each case, so a file left by one can't be blamed on the next.
        const PrivateTemporaryDirectory temporary;
        EXPECT_EQ(ankiReadFailure([&] { (void)loadAnkiCollection(entry.package); }), entry.failure);
        EXPECT_EQ(temporary.entries(), QStringList());
        // Read in batches, the collection kept to be read again: what the whole read gives (one without
        // cards has nothing to import), nothing left.
        const QString whole = ankiReadFailure([&] { (void)readAnkiPackage(entry.package); });
        // The sound collection is the exception: it loads, but it has no cards, so the whole read
        // may fail where the load did not. Its outcome isn't fixed here; it only has to match that
        // of the batched read.
        if (entry.failure != u"no failure") {
            EXPECT_EQ(whole, entry.failure);
        }
        // Opening, scanning and finishing all run inside the helper, so the failure may come at
        // whichever stage meets it first. The scan goes away with the lambda, before the directory
        // is checked for leftovers.
        EXPECT_EQ(ankiReadFailure([&] {
                      const ForeignBatchedRead read = readAnkiPackageInBatches(ZipArchiveView::open(entry.package));
                      while (read.scan->next(1'000)) {
                      }
                      (void)read.scan->package();
                  }),
                  whole);
        EXPECT_EQ(temporary.entries(), QStringList());
    }
}

TEST(AnkiPackageReader, TablesGiveNotesFieldsTagsAndSortedCards)
{
    AnkiFixtureCollection collection;
    collection.ver = 18;
    // Note 5 has spaces at both ends and doubled between its tags, which must not give empty tags,
    // while its empty middle field must stay. Note 7 has a NUL inside its text, which a read that
    // stops at the first NUL would cut to "nul", and a tab inside a tag.
    collection.notes = {
        AnkiFixtureNote{5, 1, QStringLiteral("  x  y "), ankiFields({"a", "", "c"})},
        AnkiFixtureNote{6, 1, std::nullopt, std::nullopt},
        AnkiFixtureNote{7, 2, QStringLiteral("t\u00e9\tu"), QStringLiteral("nul") + QChar(u'\0') + QStringLiteral("kept")},
    };
    // The fixture lists a card's own ID, note, deck and template, in that order. The cards are
    // deliberately out of order, and their IDs don't follow the order expected below.
    collection.cards = {AnkiFixtureCard{1, 7, 2, 1}, AnkiFixtureCard{2, 6, 2, 0}, AnkiFixtureCard{3, 7, 1, 0},
                        AnkiFixtureCard{4, 7, 2, 0}, AnkiFixtureCard{5, 5, 2, 0}};
    // NULL texts need columns that allow them.
    const std::string schema = ankiFixtureSchemaReplacing("tags text NOT NULL, flds text NOT NULL", "tags text, flds text");
    const QByteArray database = ankiCollectionBytes(collection, schema.c_str());
    const AnkiCollection read =
        loadAnkiCollection(ankiPackageBytes(AnkiFixturePackage{{{QStringLiteral("collection.anki2"), database}}, {}, {}, {}}));

    EXPECT_EQ(read.schemaVersion, 18);
    ASSERT_EQ(read.notes.size(), 3);
    EXPECT_EQ(read.notes.value(5), (AnkiNote{5, 1, {"a", "", "c"}, {"x", "y"}}));
    // An empty text still splits into one empty field, but into no tags: fields hold their
    // position, while tags are just a set of words.
    EXPECT_EQ(read.notes.value(6), (AnkiNote{6, 1, {""}, {}})) << "NULL columns read as empty texts";
    EXPECT_EQ(read.notes.value(7).fields, QStringList{QStringLiteral("nul") + QChar(u'\0') + QStringLiteral("kept")});
    EXPECT_EQ(read.notes.value(7).tags, QStringList{QStringLiteral("t\u00e9\tu")}) << "only spaces separate tags";
    // An AnkiCard starts with its note, but the deck decides first. Note 7 in deck 1 therefore
    // leads, ahead of notes 5 and 6 in deck 2, and template 0 of note 7 comes before its template
    // 1.
    const QList<AnkiCard> sorted{{7, 1, 0}, {5, 2, 0}, {6, 2, 0}, {7, 2, 0}, {7, 2, 1}};
    EXPECT_EQ(read.cards, sorted);
    // The deck and the note type were not set in this test; they come from the fixture's defaults.
    EXPECT_EQ(read.decks.value(1), QStringLiteral("Default"));
    EXPECT_EQ(read.models.value(1).fieldNames, (QStringList{"Front", "Back"}));
}

// Cards come by deck, note and template as SQLite orders them, for integers of any size and sign
// and for a crafted column of reals and texts alike (ordered as values, read as integers).
TEST(AnkiPackageReader, CardsSortAsSQLiteOrdersTheirValues)
{
    // With the two ends of the range in one column, an order worked out by subtracting one value
    // from another would overflow.
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();
    const QList<AnkiFixtureCard> cards{{1, 4, highest, 0}, {2, 3, -1, 2}, {3, 3, -1, 1}, {4, lowest, -1, 0},
                                       {5, 9, lowest, 5}, {6, 3, -1, 1}};
    // Deck comes first, then note, then template: the lowest deck leads, and within deck -1 the
    // lowest note precedes note 3. Cards 3 and 6 are alike in all three values, and both must
    // stay.
    const QList<AnkiCard> sorted{{9, lowest, 5}, {lowest, -1, 0}, {3, -1, 1}, {3, -1, 1}, {3, -1, 2}, {4, highest, 0}};
    // In the second case SQLite orders the stored decks 1, 1, 1.5, 2 and 'x', with text after all
    // numbers; read as integers they become 1, 1, 1, 2 and 0. Sorting after the conversion would
    // put note 7 first, for its deck 0, and note 6 before note 8. The template '1.5' is likewise
    // read as 1.
    const struct {
        const char *name;
        QList<AnkiFixtureCard> cards;
        std::string extraSQL;
        QList<AnkiCard> read;
    } cases[] = {
        {"integers", cards, {}, sorted},
        {"a real and a text deck among integers",
         {{1, 5, 2, 0}, {2, 8, 1, 0}},
         "INSERT INTO cards (id,nid,did,ord,mod,usn,type,queue,due,ivl,factor,reps,lapses,left,odue,odid,flags,data) "
         "VALUES (3,6,1.5,0,0,-1,0,0,0,0,0,0,0,0,0,0,0,''), (4,7,'x',0,0,-1,0,0,0,0,0,0,0,0,0,0,0,''),"
         " (5,4,1,'1.5',0,-1,0,0,0,0,0,0,0,0,0,0,0,'')",
         {{4, 1, 1}, {8, 1, 0}, {6, 1, 0}, {5, 2, 0}, {7, 0, 0}}},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        AnkiFixtureCollection collection;
        collection.cards = entry.cards;
        collection.extraSQL = entry.extraSQL;
        const QByteArray package = ankiPackageOf(collection);
        // The same package goes through the whole load and through the kept collection file, and
        // both must give one order, since batches are compared with the whole read elsewhere.
        EXPECT_EQ(loadAnkiCollection(package).cards, entry.read);
        EXPECT_EQ(AnkiCollectionFile::open(ZipArchiveView::open(package))->collection().cards, entry.read);
    }
}

TEST(AnkiPackageReader, RepeatedNoteIdKeepsTheRowReadLast)
{
    // Both rows have the ID 9, and the notes are kept by ID, so the second row read replaces the
    // first.
    AnkiFixtureCollection collection;
    collection.notes = {AnkiFixtureNote{9, 1, QString(), QStringLiteral("first")},
                        AnkiFixtureNote{9, 1, QString(), QStringLiteral("second")}};
    // Without its key the table takes both rows, as a hand-made collection might.
    const std::string schema =
        ankiFixtureSchemaReplacing("CREATE TABLE notes (id integer PRIMARY KEY", "CREATE TABLE notes (id integer");
    const QByteArray database = ankiCollectionBytes(collection, schema.c_str());
    const AnkiCollection read =
        loadAnkiCollection(ankiPackageBytes(AnkiFixturePackage{{{QStringLiteral("collection.anki2"), database}}, {}, {}, {}}));
    EXPECT_EQ(read.notes.value(9).fields, QStringList{QStringLiteral("second")});
}

// Notes read a set at a time from the kept collection, in the table's order whatever the order
// asked: each as the whole read keeps it, a repeated id its last row, an id without a note left out.
TEST(AnkiPackageReader, AKeptCollectionGivesASetOfNotesAsTheWholeReadDoes)
{
    AnkiFixtureCollection collection;
    // Note 9 has other rows between its two, so a read of a set can't find the last one merely by
    // looking at the next row.
    collection.notes = {AnkiFixtureNote{9, 1, QStringLiteral("a"), QStringLiteral("first")},
                        AnkiFixtureNote{3, 2, QStringLiteral("b c"), ankiFields({"x", "y"})},
                        AnkiFixtureNote{9, 1, QStringLiteral("d"), QStringLiteral("second")},
                        AnkiFixtureNote{5, 1, QString(), QStringLiteral("five")}};
    collection.cards = {AnkiFixtureCard{1, 9, 1, 0}};
    const std::string schema =
        ankiFixtureSchemaReplacing("CREATE TABLE notes (id integer PRIMARY KEY", "CREATE TABLE notes (id integer");
    const QByteArray package = ankiPackageBytes(
        AnkiFixturePackage{{{QStringLiteral("collection.anki2"), ankiCollectionBytes(collection, schema.c_str())}}, {}, {}, {}});
    const AnkiCollection whole = loadAnkiCollection(package);
    // Created after the package and the whole read are done, so what it holds at the end can only
    // come from the kept collection.
    const PrivateTemporaryDirectory temporary;
    {
        // The block ends the life of the file and of its notes before the directory is checked;
        // while they live, the collection is still kept to be read again.
        const std::shared_ptr<AnkiCollectionFile> file = AnkiCollectionFile::open(ZipArchiveView::open(package));
        AnkiCollectionFile::Notes notes = file->notes();
        // The set asks for 9 twice, for 42, which no row has, and for the rest in another order
        // than the table's. The repeat gives one note and the unknown ID gives none, without an
        // error.
        const QHash<std::int64_t, AnkiNote> read = notes.notes({9, 5, 42, 3, 9});
        EXPECT_EQ(read, (QHash<std::int64_t, AnkiNote>{{9, whole.notes.value(9)}, {5, whole.notes.value(5)},
                                                       {3, whole.notes.value(3)}}));
        EXPECT_EQ(read.value(9).fields, QStringList{QStringLiteral("second")});
        // An empty set is a valid request and gives an empty result, just like a set in which no
        // ID is known.
        EXPECT_TRUE(notes.notes({}).isEmpty());
        EXPECT_TRUE(notes.notes({42}).isEmpty());
        // One note at a time after a set, and a set again: the reads leave the connection as they found it.
        EXPECT_EQ(notes.note(3), whole.notes.value(3));
        EXPECT_EQ(notes.notes({5}).value(5), whole.notes.value(5));
    }
    EXPECT_EQ(temporary.entries(), QStringList());
}

TEST(AnkiPackageReader, NoteTypesAndDecksSkipWhatTheyCannotUse)
{
    // The keys must be whole numbers that fit 64 signed bits: "+7" is taken as 7, the smallest and
    // largest values are kept, and one past the largest is dropped, as are "abc" and the entry
    // that is no object. Within a kept type, a name that is missing or not text becomes "Note",
    // and a type given as text counts as 0.
    const QMap<std::int64_t, AnkiModel> models = parseAnkiModels(QStringLiteral(R"({
        "abc": {"name": "Letters"},
        "-42": {"type": 1, "flds": [{"name": "A"}, {"size": 3}, {"name": "C"}], "tmpls": [{"qfmt": "{{A}}"}]},
        "+7": {"name": 5, "type": "1", "flds": [{"name": "A"}, 3], "tmpls": "none"},
        "9223372036854775807": {"name": "Largest"},
        "9223372036854775808": {"name": "Too large"},
        "-9223372036854775808": {"name": "Smallest"},
        "8": []
    })"));
    // QMap hands out its keys in ascending order, so the expected list is sorted by number, not by
    // place in the JSON.
    EXPECT_EQ(models.keys(), (QList<std::int64_t>{std::numeric_limits<std::int64_t>::min(), -42, 7,
                                                  std::numeric_limits<std::int64_t>::max()}));
    // The field without a name is skipped and its neighbours close up, so "C" becomes the second
    // field. The template has no answer side and gets an empty one.
    EXPECT_EQ(models.value(-42), (AnkiModel{-42, "Note", 1, {"A", "C"}, {AnkiTemplate{"{{A}}", ""}}}));
    // A single element that is no object, the 3, discards the whole field list, the usable "A"
    // included. That is stricter than the nameless field above, which costs only itself.
    EXPECT_EQ(models.value(7), (AnkiModel{7, "Note", 0, {}, {}})) << "no array of objects gives nothing";

    const QMap<std::int64_t, QString> decks =
        parseAnkiDecks(QStringLiteral(R"({"1": {"name": "A::B"}, "2": {"title": "x"}, "x3": {"name": "C"}, "4": "D"})"));
    EXPECT_EQ(decks, (QMap<std::int64_t, QString>{{1, QStringLiteral("A::B")}}));

    // Single bad entries are skipped, but a text that is not a JSON object as a whole is a
    // failure. An empty text counts as one too.
    EXPECT_EQ(ankiReadFailure([] { (void)parseAnkiModels(QString()); }),
              QStringLiteral("This file could not be read: Unreadable Anki note types"));
    EXPECT_EQ(ankiReadFailure([] { (void)parseAnkiDecks(QStringLiteral("[]")); }),
              QStringLiteral("This file could not be read: Unreadable Anki decks"));
}

TEST(AnkiPackageReader, MediaMapKeepsPairsWhoseEntryExistsAndInflatesOnDemand)
{
    // There is no entry "1", so the pair that maps it to b.png has nothing to point to.
    const ZipEntryList files{{QStringLiteral("0"), QByteArray("zero")}, {QStringLiteral("2"), QByteArray("two")}};
    // The map is taken whole or not at all: the value 7 loses a.png too, although that pair is
    // good and its entry exists. A broken or absent map leaves the collection readable, only
    // without media.
    const struct {
        const char *name;
        std::optional<QByteArray> map;
        QStringList names;
    } cases[] = {
        {"pairs without their entry dropped", QByteArray(R"({"0":"a.png","1":"b.png","2":"c.png"})"), {"a.png", "c.png"}},
        {"invalid JSON", QByteArray("{\"0\":"), {}},
        {"a value that is no text", QByteArray(R"({"0":"a.png","2":7})"), {}},
        {"not an object", QByteArray(R"(["a.png"])"), {}},
        {"no media entry", std::nullopt, {}},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        AnkiCollection read = loadAnkiCollection(ankiPackageOf({}, entry.map, files));
        QStringList names = read.media.names();
        // The order of names() is not part of what is tested, so it is sorted first.
        names.sort();
        EXPECT_EQ(names, entry.names);
        EXPECT_TRUE(read.media.loaded().isEmpty()) << "nothing inflated before a card names it";
        // Only the first case gets here. Asking for one file must load that file alone, so a.png
        // stays out of loaded().
        if (names.contains(QStringLiteral("c.png"))) {
            EXPECT_EQ(read.media.bytes(QStringLiteral("c.png")), QByteArray("two"));
            EXPECT_EQ(read.media.loaded().keys(), QStringList{QStringLiteral("c.png")});
        }
        // In the first case the map names b.png but its entry is missing; in the others no name is
        // kept at all. Both give no value rather than empty bytes or an exception.
        EXPECT_EQ(read.media.bytes(QStringLiteral("b.png")), std::nullopt);
    }
}
