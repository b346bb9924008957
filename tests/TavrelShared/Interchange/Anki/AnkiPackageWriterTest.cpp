// The Anki package written from a package: its entries in order, the collection's rows and texts as
// Anki reads them, a sound database and archive, and no temporary file left on any path.

#include "Interchange/Anki/AnkiPackageWriter.h"

#include "Interchange/ForeignDeckFormats.h"
#include "Interchange/InterchangeAssets.h"
#include "Interchange/ZipArchive.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace tavrel;

namespace {

using AnkiWriterRows = std::vector<std::vector<QString>>;

// An exported collection opened read-only from a file of its own.
class AnkiWrittenCollection {
public:
    // Gives SQLite the bytes as a file because it opens databases by path. Failures are recorded
    // with ADD_FAILURE and do not stop the test, since the fatal ASSERT macros return from the
    // function and cannot be used in a constructor.
    explicit AnkiWrittenCollection(const QByteArray &database)
    {
        const QString path = m_folder.filePath(QStringLiteral("collection.anki2"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(database) != database.size())
            ADD_FAILURE() << "could not write the collection";
        // Closing flushes what QFile still buffers; without it SQLite could open a truncated
        // database.
        file.close();
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            ADD_FAILURE() << "could not open the collection";
    }
    // Runs before the members are destroyed, so the database is closed before m_folder deletes the
    // file under it. Closing a null handle does nothing.
    ~AnkiWrittenCollection() { sqlite3_close(m_db); }

    // Every row's columns as text.
    AnkiWriterRows query(const char *sql) const
    {
        // Stays empty when the SQL does not compile, so the caller's comparison usually fails as
        // well, after the recorded SQLite message.
        AnkiWriterRows rows;
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(m_db);
            return rows;
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::vector<QString> row;
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                // The text is fetched before its byte count: sqlite3_column_text converts the
                // value to UTF-8 and sqlite3_column_bytes then gives the length of that form.
                // Numbers arrive as decimal text, and NULL arrives as a null pointer of length 0,
                // which reads as an empty string. The explicit length keeps text that follows an
                // embedded NUL.
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
                row.push_back(QString::fromUtf8(text, sqlite3_column_bytes(statement, column)));
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(statement);
        return rows;
    }

    // The first column of the first row. No row, or SQL that does not compile, gives a null
    // QString, which compares equal to "".
    QString value(const char *sql) const
    {
        const AnkiWriterRows rows = query(sql);
        return rows.empty() || rows.front().empty() ? QString() : rows.front().front();
    }

private:
    QTemporaryDir m_folder;
    sqlite3 *m_db = nullptr;
};

// The id derives from the title ("Bio" becomes "deck-Bio"), so decks in one package need different
// titles to have different ids. The deck is in no folder.
InterchangeDeck ankiWriterDeck(const QString &title, QList<InterchangeCard> cards)
{
    return InterchangeDeck{"deck-" + title, std::nullopt, title, {}, {}, {}, std::move(cards)};
}

// The front text doubles as the card's id, so two cards with the same front would share one. An
// empty back leaves the side without blocks instead of adding an empty text block.
InterchangeCard ankiWriterCard(InterchangeCardKind kind, const QString &front, const QString &back = {})
{
    InterchangeCard card;
    card.id = front;
    card.kind = kind;
    card.front.blocks = {InterchangeContentBlock::text(front)};
    if (!back.isEmpty())
        card.back.blocks = {InterchangeContentBlock::text(back)};
    return card;
}

// Paths in the order the archive lists them. readZipArchive returns a QHash, which has no order,
// so it cannot serve for this check.
QStringList ankiWriterEntryPaths(const QByteArray &package)
{
    QStringList paths;
    const ZipArchiveView view = ZipArchiveView::open(package);
    for (const ZipArchiveView::Entry &entry : view.entries())
        paths.append(entry.path);
    return paths;
}

// Exports through the mapping from an interchange package. Tests that need exact rows or media
// call the free writeAnkiPackage with them instead.
QByteArray ankiWriterExport(const InterchangePackage &package)
{
    return makeForeignDeckFormats()->writeAnkiPackage(package);
}

} // namespace

// Points the temporary folder at a fresh one for the test, so that what the writer leaves is seen.
class AnkiPackageWriting : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temporary.isValid());
        // qgetenv gives a null array for an unset variable and an empty one for a variable set to
        // nothing; TearDown relies on that difference to restore the environment exactly.
        m_previous = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_temporary.path()));
        // Confirms that Qt really uses the redirected folder. Otherwise TearDown would look into a
        // folder the writer never touched and would pass without proving anything.
        ASSERT_EQ(QDir::cleanPath(QDir::tempPath()), QDir::cleanPath(m_temporary.path()));
    }
    // Runs after the test body's locals are gone. That matters because AnkiWrittenCollection and
    // other QTemporaryDir objects made in a test also live in this folder; one kept as a fixture
    // member would be counted as a leftover.
    void TearDown() override
    {
        EXPECT_EQ(QDir(m_temporary.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList())
            << "nothing of the export is left in the temporary folder";
        if (m_previous.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_previous);
    }

private:
    QTemporaryDir m_temporary;
    QByteArray m_previous;
};

TEST_F(AnkiPackageWriting, WritesABasicCardAsAnkiReadsIt)
{
    const std::int64_t before = QDateTime::currentSecsSinceEpoch();
    const QByteArray package =
        ankiWriterExport({{}, {ankiWriterDeck("Bio", {ankiWriterCard(InterchangeCardKind::basic, "abc", "def")})}, {}});
    const std::int64_t after = QDateTime::currentSecsSinceEpoch();

    EXPECT_EQ(ankiWriterEntryPaths(package), (QStringList{"collection.anki2", "media", "meta"}));
    const QHash<QString, QByteArray> entries = readZipArchive(package);
    EXPECT_EQ(entries.value("media"), "{}");
    EXPECT_EQ(entries.value("meta"), QByteArray("\x08\x01", 2));

    const AnkiWrittenCollection collection(entries.value("collection.anki2"));
    EXPECT_EQ(collection.value("PRAGMA integrity_check"), "ok");

    const AnkiWriterRows col = collection.query("SELECT id, crt, mod, scm, ver, dty, usn, ls, conf, dconf, tags FROM col");
    ASSERT_EQ(col.size(), 1u);
    // The creation time is read back once, checked against the seconds around the export, and then
    // expected in every other timestamp. The export must therefore take one clock reading for the
    // whole package; mod and scm hold it in milliseconds, crt in seconds.
    const std::int64_t now = col[0][1].toLongLong();
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
    EXPECT_EQ(col[0], (std::vector<QString>{"1", QString::number(now), QString::number(now * 1000),
                                            QString::number(now * 1000), "11", "0", "0", "0",
                                            QString::fromStdString(ankiCollectionConf()),
                                            QString::fromStdString(ankiDeckOptionsConf()), "{}"}));
    // Looks at the raw text because parsed JSON numbers compare 1 and 1.0 as equal, which would
    // hide a lost decimal place.
    EXPECT_TRUE(col[0][9].contains(R"("delays":[1.0,10.0])")) << "deck options keep their decimal places";

    // The literal is split after \x1f because a hex escape takes every hex digit that follows, and
    // "def" would be swallowed.
    EXPECT_EQ(collection.query("SELECT id, mid, mod, usn, tags, flds, sfld, csum, flags, data FROM notes"),
              (AnkiWriterRows{{"1600000100001", "1600000000001", QString::number(now), "-1", "", "abc\x1f" "def",
                               "abc", "2845392438", "0", ""}}));
    // nid repeats the id of the note above and did the key of the "Bio" deck below, so the row
    // also proves the links between the tables.
    EXPECT_EQ(collection.query("SELECT id, nid, did, ord, mod, usn, type, queue, due, ivl, factor, reps, lapses, "
                               "left, odue, odid, flags, data FROM cards"),
              (AnkiWriterRows{{"1600000200001", "1600000100001", "1600000000001", "0", QString::number(now), "-1", "0",
                               "0", "1", "0", "0", "0", "0", "0", "0", "0", "0", ""}}));
    EXPECT_EQ(collection.value("SELECT count(*) FROM sqlite_master WHERE type = 'index'"), "7");

    const nlohmann::json decks = nlohmann::json::parse(collection.value("SELECT decks FROM col").toStdString());
    // nlohmann::json keeps object keys sorted and dump() adds no whitespace, so parsing and
    // dumping gives the same text only if the writer stored it that way.
    EXPECT_EQ(decks.dump(), collection.value("SELECT decks FROM col").toStdString()) << "compact, keys sorted";
    ASSERT_EQ(decks.size(), 2u);
    EXPECT_EQ(decks["1"]["name"], "Default");
    EXPECT_EQ(decks["1600000000001"]["name"], "Bio");
    for (const auto &[key, deck] : decks.items()) {
        EXPECT_EQ(deck["mod"], now) << key;
        // dump() puts quotes around a string but not around a number, so this matches the key only
        // when the id is stored as a number.
        EXPECT_EQ(deck["id"].dump(), key);
        EXPECT_EQ(deck["conf"], 1);
    }

    const std::string modelsText = collection.value("SELECT models FROM col").toStdString();
    const nlohmann::json models = nlohmann::json::parse(modelsText);
    EXPECT_EQ(models.dump(), modelsText) << "compact, keys sorted";
    const nlohmann::json &model = models["1600000000001"];
    EXPECT_EQ(model["name"], "Tavrel Basic");
    EXPECT_EQ(model["mod"], 0);
    EXPECT_EQ(model["tmpls"][0]["qfmt"], "{{Front}}");
    EXPECT_EQ(model["tmpls"][0]["afmt"], "{{FrontSide}}\n\n<hr id=answer>\n\n{{Back}}");
    EXPECT_EQ(model["flds"][0]["name"], "Front");
    EXPECT_EQ(model["flds"][1]["name"], "Back");
    EXPECT_EQ(model["flds"][1]["id"], 1600000000004);
    EXPECT_TRUE(model["did"].is_null());
    EXPECT_EQ(model["latexPre"].get<std::string>().substr(0, 29), "\\documentclass[12pt]{article}");
}

TEST_F(AnkiPackageWriting, WritesAMultipleChoiceCardWithItsOptionsAndKindTag)
{
    InterchangeCard card = ankiWriterCard(InterchangeCardKind::multipleChoice, "Capital of <France>?");
    // The letters in the expected text come from the options' positions, not their ids: "p" is
    // written as A and "r" as B.
    card.options = {{"p", "Paris", true}, {"r", "Rome", false}};
    card.tags = {"geo", "tavrel_old"};
    const QByteArray package = ankiWriterExport({{}, {ankiWriterDeck("Geo", {card})}, {}});
    const AnkiWrittenCollection collection(readZipArchive(package).value("collection.anki2"));
    // The card's own "tavrel_old" tag is gone, the kind's tag comes first, and the list has a
    // space at both ends. The literal is split because the C of "Correct" is a hex digit.
    EXPECT_EQ(collection.query("SELECT flds, tags FROM notes"),
              (AnkiWriterRows{{"Capital of &lt;France&gt;?<br><br>A. Paris<br>B. Rome\x1f" "Correct: Paris",
                               " tavrel_mcq geo "}}));
}

TEST_F(AnkiPackageWriting, NumbersTheMediaAndMapsThemToTheirNames)
{
    // Twelve files take the numbers past 9, where numeric and text order part: the entries run 2,
    // 3, ... 10, 11, while the map's sorted keys put "10" before "2". The last file reuses the
    // name img0.png, and its own length and letter (12 times "l") show that it is not merged with
    // file 0.
    QList<AnkiMediaEntry> media;
    for (int index = 0; index < 12; ++index)
        media.append({index == 11 ? QStringLiteral("img0.png") : "img" + QString::number(index) + ".png",
                      QByteArray(index + 1, static_cast<char>('a' + index))});
    const QByteArray package = writeAnkiPackage({{ankiFirstDeckID, "Empty"}}, {}, {}, media);

    QStringList expectedPaths{"collection.anki2"};
    for (int index = 0; index < 12; ++index)
        expectedPaths.append(QString::number(index));
    expectedPaths << "media" << "meta";
    EXPECT_EQ(ankiWriterEntryPaths(package), expectedPaths);

    const QHash<QString, QByteArray> entries = readZipArchive(package);
    const nlohmann::json map = nlohmann::json::parse(entries.value("media").toStdString());
    EXPECT_EQ(map.dump(), entries.value("media").toStdString());
    ASSERT_EQ(map.size(), 12u);
    for (int index = 0; index < 12; ++index) {
        const std::string number = std::to_string(index);
        EXPECT_EQ(QString::fromStdString(map[number].get<std::string>()), media[index].filename) << number;
        EXPECT_EQ(entries.value(QString::fromStdString(number)), media[index].data) << number;
    }

    const AnkiWrittenCollection collection(entries.value("collection.anki2"));
    EXPECT_EQ(collection.value("SELECT count(*) FROM notes"), "0");
    EXPECT_TRUE(collection.value("SELECT decks FROM col").contains(R"("name":"Empty")")) << "a deck without cards";
}

TEST_F(AnkiPackageWriting, StoresTagsAndFieldsAsAnkiSplitsThem)
{
    // The first note has two empty fields and no tags; the second has a NUL inside a field, which
    // needs the explicit length 3 because a plain literal would end at "a".
    const QList<AnkiExportNote> notes{{ankiFirstNoteID, "g1", {"", ""}, "", "", 0},
                                      {ankiFirstNoteID + 1, "g2", {QString::fromUtf8("a\0b", 3), "c"}, "x y", "a", 1}};
    const QByteArray package = writeAnkiPackage({}, notes, {}, {});
    const AnkiWrittenCollection collection(readZipArchive(package).value("collection.anki2"));
    // SQLite's length() of a text stops at the first NUL, so the cast to BLOB is needed to count
    // all bytes: a, NUL, b, separator and c make 5, and two empty fields leave the separator
    // alone, 1. Tags gain outer spaces only when there are any.
    EXPECT_EQ(collection.query("SELECT guid, flds, tags, length(CAST(flds AS BLOB)) FROM notes ORDER BY id"),
              (AnkiWriterRows{{"g1", "\x1f", "", "1"}, {"g2", QString::fromUtf8("a\0b\x1f" "c", 5), " x y ", "5"}}))
        << "one separator between the fields, a NUL kept";
}

TEST_F(AnkiPackageWriting, AFailedInsertReturnsNothingAndLeavesNoFile)
{
    // The second note repeats the first one's id, so its insert fails after the database has
    // already been begun. TearDown then checks that this path removed its temporary file too.
    const QList<AnkiExportNote> twice{{ankiFirstNoteID, "g1", {"a", "b"}, "", "a", 1},
                                      {ankiFirstNoteID, "g2", {"c", "d"}, "", "c", 2}};
    try {
        (void)writeAnkiPackage({}, twice, {}, {});
        ADD_FAILURE() << "a note id used twice was written";
    } catch (const InterchangeError &error) {
        EXPECT_EQ(error, InterchangeError::malformed("Anki DB write failed"));
        EXPECT_EQ(error.errorDescription(), "This file could not be read: Anki DB write failed");
    }
}

TEST_F(AnkiPackageWriting, WrittenPackagesPassUnzipTest)
{
    // An outside tool checks the archive, so a mistake shared by our own zip writer and reader
    // cannot hide. Without it the test is skipped, not failed.
    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    if (unzip.isEmpty())
        GTEST_SKIP() << "unzip is not installed";
    const QByteArray package =
        ankiWriterExport({{}, {ankiWriterDeck("A", {ankiWriterCard(InterchangeCardKind::basic, "q", "a")})},
                          {{"asset", "x.png", "image/png", QByteArray(3000, 'x')}}});
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(folder.filePath("deck.apkg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(package);
    // Flushes the package to disk before the other process reads it.
    file.close();
    QProcess process;
    process.start(unzip, {QStringLiteral("-t"), file.fileName()});
    // Also false when unzip cannot be started, so the exit code is read only from a process that
    // ran to its end.
    ASSERT_TRUE(process.waitForFinished(30'000));
    const QByteArray output = process.readAllStandardOutput();
    EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("No errors detected")) << output.toStdString();
}
