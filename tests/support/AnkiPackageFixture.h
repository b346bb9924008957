/*
 * Turns plain structs describing notes, cards and package entries into the bytes of a database
 * file and of a zip around it. A test fills an AnkiFixtureCollection, ankiCollectionBytes writes
 * it to a temporary SQLite file and reads that back, and ankiPackageOf or ankiPackageBytes puts
 * the result into an archive. The ids in the rows are not checked against each other. A failed
 * insert, SQL script, open or read throws std::runtime_error. A separate guard redirects TMPDIR so
 * that a test can list what is left there.
 */
#pragma once

// Builds Anki packages for tests: a collection database made with the system SQLite in the layout
// Anki writes (the five tables and seven indexes), rows given as raw column texts so a test can
// store what a writer never would, zipped with the archive writer together with "meta", "media" and
// numbered media entries.

#include "Interchange/ZipArchive.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace tavrel::ankitest {

inline const char *ankiFixtureSchema()
{
    return "CREATE TABLE col (id integer PRIMARY KEY, crt integer NOT NULL, mod integer NOT NULL, scm integer NOT NULL,"
           " ver integer NOT NULL, dty integer NOT NULL, usn integer NOT NULL, ls integer NOT NULL, conf text NOT NULL,"
           " models text NOT NULL, decks text NOT NULL, dconf text NOT NULL, tags text NOT NULL);"
           "CREATE TABLE notes (id integer PRIMARY KEY, guid text NOT NULL, mid integer NOT NULL, mod integer NOT NULL,"
           " usn integer NOT NULL, tags text NOT NULL, flds text NOT NULL, sfld integer NOT NULL, csum integer NOT NULL,"
           " flags integer NOT NULL, data text NOT NULL);"
           "CREATE TABLE cards (id integer PRIMARY KEY, nid integer NOT NULL, did integer NOT NULL, ord integer NOT NULL,"
           " mod integer NOT NULL, usn integer NOT NULL, type integer NOT NULL, queue integer NOT NULL, due integer NOT NULL,"
           " ivl integer NOT NULL, factor integer NOT NULL, reps integer NOT NULL, lapses integer NOT NULL,"
           " left integer NOT NULL, odue integer NOT NULL, odid integer NOT NULL, flags integer NOT NULL,"
           " data text NOT NULL);"
           "CREATE TABLE revlog (id integer PRIMARY KEY, cid integer NOT NULL, usn integer NOT NULL, ease integer NOT NULL,"
           " ivl integer NOT NULL, lastIvl integer NOT NULL, factor integer NOT NULL, time integer NOT NULL,"
           " type integer NOT NULL);"
           "CREATE TABLE graves (usn integer NOT NULL, oid integer NOT NULL, type integer NOT NULL);"
           "CREATE INDEX ix_notes_usn ON notes (usn); CREATE INDEX ix_cards_usn ON cards (usn);"
           "CREATE INDEX ix_revlog_usn ON revlog (usn); CREATE INDEX ix_cards_nid ON cards (nid);"
           "CREATE INDEX ix_cards_sched ON cards (did, queue, due); CREATE INDEX ix_revlog_cid ON revlog (cid);"
           "CREATE INDEX ix_notes_csum ON notes (csum);";
}

// The standard tables with one declaration changed, for collections a writer would never make.
inline std::string ankiFixtureSchemaReplacing(const std::string &from, const std::string &to)
{
    std::string schema = ankiFixtureSchema();
    const std::size_t at = schema.find(from);
    // Throwing keeps a mistyped `from` from quietly running the test on the standard tables.
    if (at == std::string::npos)
        throw std::runtime_error("fixture schema has no " + from);
    // Just the first match changes. "mod integer NOT NULL" occurs in col, notes and cards, and
    // passing it would alter col, so `from` has to carry enough text to reach the table meant.
    return schema.replace(at, from.size(), to);
}

struct AnkiFixtureTemplate {
    std::string qfmt;
    std::string afmt;
};

// One note type's JSON object as Anki stores it (only the keys a reader looks at).
inline nlohmann::json ankiFixtureModel(const std::string &name, int type, const QStringList &fields,
                                       const QList<AnkiFixtureTemplate> &templates)
{
    nlohmann::json flds = nlohmann::json::array();
    // ord is the array's size before the push, so in {"Front", "Back"} Front gets 0 and Back gets
    // 1.
    for (const QString &field : fields)
        flds.push_back({{"name", field.toStdString()}, {"ord", flds.size()}});
    nlohmann::json tmpls = nlohmann::json::array();
    // Templates get no ord and share one name, so their position in the list is what tells them
    // apart.
    for (const AnkiFixtureTemplate &entry : templates)
        tmpls.push_back({{"name", "Card"}, {"qfmt", entry.qfmt}, {"afmt", entry.afmt}});
    return {{"name", name}, {"type", type}, {"flds", flds}, {"tmpls", tmpls}};
}

// The usual two-field type with one front-to-back template.
inline nlohmann::json ankiFixtureBasicModel()
{
    return ankiFixtureModel("Basic", 0, {"Front", "Back"}, {{"{{Front}}", "{{FrontSide}}\n\n<hr id=answer>\n\n{{Back}}"}});
}

inline nlohmann::json ankiFixtureClozeModel()
{
    return ankiFixtureModel("Cloze", 1, {"Text", "Extra"}, {{"{{cloze:Text}}", "{{cloze:Text}}<br>{{Extra}}"}});
}

// The standard tables declare tags and flds NOT NULL, so a note with none in either makes
// ankiFixtureStep throw unless the schema passed in relaxes that column. The defaults are empty
// text, which the standard tables accept.
struct AnkiFixtureNote {
    std::int64_t id = 0;
    std::int64_t mid = 0;
    std::optional<QString> tags = QString(); // none stores SQL NULL
    std::optional<QString> flds = QString();
};

// No foreign key ties nid to a note or did to a deck, so a card may name one that does not exist.
struct AnkiFixtureCard {
    std::int64_t id = 0;
    std::int64_t nid = 0;
    std::int64_t did = 0;
    std::int64_t ord = 0;
};

struct AnkiFixtureCollection {
    std::int64_t ver = 11;
    // When false, col stays empty, and ver, models and decks are not written at all.
    bool hasColumnRow = true;
    // The key "1" is the note type's id, so a note needs mid 1 to use this model; the default mid
    // of 0 matches nothing here. Likewise a card needs did 1 to be in the default deck.
    std::string models = nlohmann::json{{"1", ankiFixtureBasicModel()}}.dump();
    std::string decks = R"({"1":{"name":"Default"}})";
    QList<AnkiFixtureNote> notes;
    QList<AnkiFixtureCard> cards;
    // Run after the rows are in, to reshape the database.
    std::string extraSQL;
};

inline void ankiFixtureExec(sqlite3 *db, const std::string &sql)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // The text is copied first because the message belongs to SQLite and is gone after
        // sqlite3_free, which also accepts null.
        const std::string text = message ? message : "unknown";
        sqlite3_free(message);
        throw std::runtime_error("fixture SQL failed: " + text);
    }
}

inline void ankiFixtureBindText(sqlite3_stmt *statement, int index, const std::optional<QString> &text)
{
    if (!text) {
        sqlite3_bind_null(statement, index);
        return;
    }
    const QByteArray utf8 = text->toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy. The UTF-8 buffer dies when this function
    // returns, before the statement is stepped. Passing the size keeps any NUL inside the text
    // from cutting it short.
    sqlite3_bind_text(statement, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

inline void ankiFixtureStep(sqlite3_stmt *statement)
{
    if (sqlite3_step(statement) != SQLITE_DONE)
        throw std::runtime_error("fixture insert failed");
    // A statement must be reset before it can take the next row. Resetting keeps the old bindings,
    // so they are cleared too, and a parameter left unbound becomes NULL instead of the previous
    // row's value.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
}

// The collection's database file bytes. `schema` replaces the standard tables when given.
inline QByteArray ankiCollectionBytes(const AnkiFixtureCollection &collection, const char *schema = nullptr)
{
    // The folder and the database in it are deleted when this function returns, so the caller gets
    // a copy of the bytes and no path.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("collection.anki2"));
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
        throw std::runtime_error("fixture open failed");
    ankiFixtureExec(db, schema ? schema : ankiFixtureSchema());
    // One transaction: a row a commit makes a collection of thousands of cards take minutes.
    ankiFixtureExec(db, "BEGIN");
    sqlite3_stmt *statement = nullptr;
    if (collection.hasColumnRow) {
        sqlite3_prepare_v2(db,
                           "INSERT INTO col (id,crt,mod,scm,ver,dty,usn,ls,conf,models,decks,dconf,tags) "
                           "VALUES (1,0,0,0,?,0,0,0,'{}',?,?,'{}','{}')",
                           -1, &statement, nullptr);
        sqlite3_bind_int64(statement, 1, collection.ver);
        sqlite3_bind_text(statement, 2, collection.models.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 3, collection.decks.c_str(), -1, SQLITE_TRANSIENT);
        ankiFixtureStep(statement);
        sqlite3_finalize(statement);
    }
    // The parameters are id, mid, tags and flds. Every note shares the guid 'g' and a csum of 0,
    // so a test that needs distinct ones has to set them through extraSQL.
    sqlite3_prepare_v2(db, "INSERT INTO notes (id,guid,mid,mod,usn,tags,flds,sfld,csum,flags,data) VALUES (?,'g',?,0,-1,?,?,'',0,0,'')",
                       -1, &statement, nullptr);
    for (const AnkiFixtureNote &note : collection.notes) {
        sqlite3_bind_int64(statement, 1, note.id);
        sqlite3_bind_int64(statement, 2, note.mid);
        ankiFixtureBindText(statement, 3, note.tags);
        ankiFixtureBindText(statement, 4, note.flds);
        ankiFixtureStep(statement);
    }
    sqlite3_finalize(statement);
    // Cards differ in id, nid, did and ord alone; the scheduling columns are all 0.
    sqlite3_prepare_v2(db,
                       "INSERT INTO cards (id,nid,did,ord,mod,usn,type,queue,due,ivl,factor,reps,lapses,left,odue,odid,"
                       "flags,data) VALUES (?,?,?,?,0,-1,0,0,0,0,0,0,0,0,0,0,0,'')",
                       -1, &statement, nullptr);
    for (const AnkiFixtureCard &card : collection.cards) {
        sqlite3_bind_int64(statement, 1, card.id);
        sqlite3_bind_int64(statement, 2, card.nid);
        sqlite3_bind_int64(statement, 3, card.did);
        sqlite3_bind_int64(statement, 4, card.ord);
        ankiFixtureStep(statement);
    }
    // Both row statements are finalized by now; sqlite3_close refuses to close a connection that
    // still has open statements.
    sqlite3_finalize(statement);
    ankiFixtureExec(db, "COMMIT");
    // Running after the commit lets the script use statements SQLite rejects inside a transaction,
    // such as VACUUM.
    if (!collection.extraSQL.empty())
        ankiFixtureExec(db, collection.extraSQL);
    // Closing comes before the read, so the file holds everything written, even if extraSQL
    // switched the journal mode.
    sqlite3_close(db);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("fixture read failed");
    return file.readAll();
}

// The fields of one note as Anki stores them.
inline QString ankiFields(const QStringList &values)
{
    // {"Q", "A"} becomes Q, the 0x1f character, A. A single value has no separator, and an empty
    // value still keeps its place between two.
    return values.join(QChar(0x1f));
}

// An optional left unset leaves its entry out of the archive, while one holding an empty array
// adds an entry of zero bytes. That lets a test tell a missing entry from an empty one.
struct AnkiFixturePackage {
    ZipEntryList collections{};                // entry name and bytes
    std::optional<QByteArray> meta;            // the "meta" entry, when any
    std::optional<QByteArray> mediaMap;        // the "media" entry, when any
    ZipEntryList mediaFiles{};                 // numbered entries
};

inline QByteArray ankiPackageBytes(const AnkiFixturePackage &package)
{
    // The entries go in as collections, numbered media, "media", then "meta". Names are passed on
    // as given, with no check here for duplicates.
    ZipEntryList entries = package.collections;
    entries += package.mediaFiles;
    if (package.mediaMap)
        entries.append({QStringLiteral("media"), *package.mediaMap});
    if (package.meta)
        entries.append({QStringLiteral("meta"), *package.meta});
    return makeZipArchive(entries);
}

// A legacy package ("collection.anki2", no marker) of one collection.
inline QByteArray ankiPackageOf(const AnkiFixtureCollection &collection, std::optional<QByteArray> mediaMap = {},
                                ZipEntryList mediaFiles = {})
{
    return ankiPackageBytes(
        AnkiFixturePackage{{{QStringLiteral("collection.anki2"), ankiCollectionBytes(collection)}}, std::nullopt,
                           std::move(mediaMap), std::move(mediaFiles)});
}

// Points the temporary directory at a fresh folder of the test's own while it lives.
class PrivateTemporaryDirectory {
public:
    // Members are initialised in the order they are declared, so the folder is created under the
    // old TMPDIR, and the old value is saved before the body overwrites it. The flag is needed
    // because qgetenv returns an empty array both for an unset variable and for an empty one.
    PrivateTemporaryDirectory() : m_previous(qgetenv("TMPDIR")), m_hadPrevious(qEnvironmentVariableIsSet("TMPDIR"))
    {
        qputenv("TMPDIR", m_folder.path().toUtf8());
    }
    // A copy would restore the variable a second time, so copying is ruled out.
    PrivateTemporaryDirectory(const PrivateTemporaryDirectory &) = delete;
    PrivateTemporaryDirectory &operator=(const PrivateTemporaryDirectory &) = delete;
    ~PrivateTemporaryDirectory()
    {
        // TMPDIR belongs to the whole process, so guards that overlap must end in reverse order of
        // their creation. The variable is restored here before m_folder's own destructor removes
        // the folder.
        if (m_hadPrevious)
            qputenv("TMPDIR", m_previous);
        else
            qunsetenv("TMPDIR");
    }

    [[nodiscard]] QString path() const { return m_folder.path(); }
    // Every entry in the folder, hidden ones too.
    [[nodiscard]] QStringList entries() const
    {
        return QDir(m_folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

private:
    QTemporaryDir m_folder;
    QByteArray m_previous;
    bool m_hadPrevious;
};

} // namespace tavrel::ankitest
