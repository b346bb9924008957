#include "Interchange/Anki/AnkiPackageWriter.h"

#include "Interchange/InterchangeAssets.h"
#include "Interchange/ZipArchive.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QUuid>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <utility>

namespace tavrel {

namespace {

constexpr std::int64_t ankiTemplateID = 1'600'000'000'002;
constexpr std::int64_t ankiFrontFieldID = 1'600'000'000'003;
constexpr std::int64_t ankiBackFieldID = 1'600'000'000'004;

// The five tables and seven indexes of a schema-11 collection.
constexpr const char *ankiCollectionSchema =
    "CREATE TABLE col (id integer PRIMARY KEY, crt integer NOT NULL, mod integer NOT NULL, scm integer NOT NULL, "
    "ver integer NOT NULL, dty integer NOT NULL, usn integer NOT NULL, ls integer NOT NULL, conf text NOT NULL, "
    "models text NOT NULL, decks text NOT NULL, dconf text NOT NULL, tags text NOT NULL);"
    "CREATE TABLE notes (id integer PRIMARY KEY, guid text NOT NULL, mid integer NOT NULL, mod integer NOT NULL, "
    "usn integer NOT NULL, tags text NOT NULL, flds text NOT NULL, sfld integer NOT NULL, csum integer NOT NULL, "
    "flags integer NOT NULL, data text NOT NULL);"
    "CREATE TABLE cards (id integer PRIMARY KEY, nid integer NOT NULL, did integer NOT NULL, ord integer NOT NULL, "
    "mod integer NOT NULL, usn integer NOT NULL, type integer NOT NULL, queue integer NOT NULL, due integer NOT NULL, "
    "ivl integer NOT NULL, factor integer NOT NULL, reps integer NOT NULL, lapses integer NOT NULL, "
    "left integer NOT NULL, odue integer NOT NULL, odid integer NOT NULL, flags integer NOT NULL, "
    "data text NOT NULL);"
    "CREATE TABLE revlog (id integer PRIMARY KEY, cid integer NOT NULL, usn integer NOT NULL, ease integer NOT NULL, "
    "ivl integer NOT NULL, lastIvl integer NOT NULL, factor integer NOT NULL, time integer NOT NULL, "
    "type integer NOT NULL);"
    "CREATE TABLE graves (usn integer NOT NULL, oid integer NOT NULL, type integer NOT NULL);"
    "CREATE INDEX ix_notes_usn ON notes (usn);"
    "CREATE INDEX ix_cards_usn ON cards (usn);"
    "CREATE INDEX ix_revlog_usn ON revlog (usn);"
    "CREATE INDEX ix_cards_nid ON cards (nid);"
    "CREATE INDEX ix_cards_sched ON cards (did, queue, due);"
    "CREATE INDEX ix_revlog_cid ON revlog (cid);"
    "CREATE INDEX ix_notes_csum ON notes (csum);";

constexpr const char *ankiInsertCollection =
    "INSERT INTO col (id,crt,mod,scm,ver,dty,usn,ls,conf,models,decks,dconf,tags) VALUES (1,?,?,?,11,0,0,0,?,?,?,?,?)";
constexpr const char *ankiInsertNote =
    "INSERT INTO notes (id,guid,mid,mod,usn,tags,flds,sfld,csum,flags,data) VALUES (?,?,?,?,-1,?,?,?,?,0,'')";
constexpr const char *ankiInsertCard =
    "INSERT INTO cards (id,nid,did,ord,mod,usn,type,queue,due,ivl,factor,reps,lapses,left,odue,odid,flags,data) "
    "VALUES (?,?,?,?,?,-1,0,0,?,0,0,0,0,0,0,0,0,'')";

InterchangeError ankiExportWriteFailed() { return InterchangeError::malformed(QStringLiteral("Anki DB write failed")); }

// The export's own connection, closed before its file is removed.
class AnkiExportDatabase {
public:
    explicit AnkiExportDatabase(const QString &path)
    {
        const QByteArray file = QFile::encodeName(path);
        if (sqlite3_open_v2(file.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                            nullptr) != SQLITE_OK ||
            !m_db) {
            sqlite3_close(m_db);
            m_db = nullptr;
            throw InterchangeError::malformed(QStringLiteral("Could not open Anki collection database"));
        }
    }
    AnkiExportDatabase(const AnkiExportDatabase &) = delete;
    AnkiExportDatabase &operator=(const AnkiExportDatabase &) = delete;
    ~AnkiExportDatabase() { sqlite3_close_v2(m_db); }

    [[nodiscard]] sqlite3 *db() const noexcept { return m_db; }

    void exec(const char *sql)
    {
        char *message = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            const QString text = message ? QString::fromUtf8(message) : QStringLiteral("unknown error");
            sqlite3_free(message);
            throw InterchangeError::malformed(QStringLiteral("Anki DB error: ") + text);
        }
    }

private:
    sqlite3 *m_db = nullptr;
};

// One insert prepared once and run for every row. Texts are bound with their lengths (a NUL inside
// stays) and without a copy: the caller keeps them alive until `step` returns.
class AnkiInsertStatement {
public:
    AnkiInsertStatement(sqlite3 *db, const char *sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK || !m_statement) {
            sqlite3_finalize(m_statement);
            throw InterchangeError::malformed(QStringLiteral("Anki DB prepare failed"));
        }
    }
    AnkiInsertStatement(const AnkiInsertStatement &) = delete;
    AnkiInsertStatement &operator=(const AnkiInsertStatement &) = delete;
    ~AnkiInsertStatement() { sqlite3_finalize(m_statement); }

    void bind(int index, std::int64_t value)
    {
        if (sqlite3_bind_int64(m_statement, index, value) != SQLITE_OK)
            throw ankiExportWriteFailed();
    }
    void bind(int index, const QByteArray &utf8)
    {
        if (sqlite3_bind_text64(m_statement, index, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()),
                                SQLITE_STATIC, SQLITE_UTF8) != SQLITE_OK)
            throw ankiExportWriteFailed();
    }
    void bind(int index, const std::string &utf8)
    {
        if (sqlite3_bind_text64(m_statement, index, utf8.data(), static_cast<sqlite3_uint64>(utf8.size()),
                                SQLITE_STATIC, SQLITE_UTF8) != SQLITE_OK)
            throw ankiExportWriteFailed();
    }
    // Runs the insert and leaves the statement ready for the next row, its bindings cleared.
    void step()
    {
        const int result = sqlite3_step(m_statement);
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
        if (result != SQLITE_DONE)
            throw ankiExportWriteFailed();
    }

private:
    sqlite3_stmt *m_statement = nullptr;
};

// Removes the collection and whatever SQLite kept beside it; a failure to remove is ignored.
void removeAnkiExportFiles(const QString &path)
{
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

// The temporary file is made here, so that it is the owner's alone from its first byte.
QString createAnkiExportFile()
{
    const QString path = QDir(QDir::tempPath())
                             .filePath(QStringLiteral("export-") +
                                       QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                                       QStringLiteral(".anki2"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw InterchangeError::malformed(QStringLiteral("Could not open Anki collection database"));
    return path;
}

struct AnkiExportFileRemoval {
    QString path;
    ~AnkiExportFileRemoval() { removeAnkiExportFiles(path); }
};

std::string ankiExportJSONText(const nlohmann::json &json)
{
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::json ankiFieldJSON(const char *name, int ord, std::int64_t id)
{
    nlohmann::json field = nlohmann::json::object();
    field["name"] = name;
    field["ord"] = ord;
    field["id"] = id;
    field["sticky"] = false;
    field["rtl"] = false;
    field["font"] = "Arial";
    field["size"] = 20;
    field["description"] = "";
    field["plainText"] = false;
    field["collapsed"] = false;
    field["excludeFromSearch"] = false;
    field["tag"] = nullptr;
    field["preventDeletion"] = false;
    return field;
}

nlohmann::json ankiDeckJSON(std::int64_t id, const QString &name, std::int64_t modified)
{
    nlohmann::json deck = nlohmann::json::object();
    deck["id"] = id;
    deck["mod"] = modified;
    deck["name"] = name.toStdString();
    deck["usn"] = -1;
    for (const char *counter : {"lrnToday", "revToday", "newToday", "timeToday"})
        deck[counter] = nlohmann::json::array({0, 0});
    deck["collapsed"] = false;
    deck["browserCollapsed"] = false;
    deck["desc"] = "";
    deck["dyn"] = 0;
    deck["conf"] = 1;
    deck["extendNew"] = 0;
    deck["extendRev"] = 0;
    return deck;
}

} // namespace

const std::string &ankiCollectionConf()
{
    static const std::string conf =
        R"({"nextPos":1,"curDeck":1,"activeDecks":[1],"curModel":1600000000001,"sortType":"noteFld",)"
        R"("sortBackwards":false,"newSpread":0,"collapseTime":1200,"timeLim":0,"estTimes":true,"dueCounts":true,)"
        R"("schedVer":2,"creationOffset":0,"dayLearnFirst":false,"addToCur":true})";
    return conf;
}

const std::string &ankiDeckOptionsConf()
{
    static const std::string dconf =
        R"({"1":{"id":1,"mod":0,"name":"Default","usn":0,"maxTaken":60,"autoplay":true,"timer":0,"replayq":true,)"
        R"("new":{"bury":false,"delays":[1.0,10.0],"initialFactor":2500,"ints":[1,4,0],"order":1,"perDay":20},)"
        R"("rev":{"bury":false,"ease4":1.3,"ivlFct":1.0,"maxIvl":36500,"perDay":200,"hardFactor":1.2},)"
        R"("lapse":{"delays":[10.0],"leechAction":1,"leechFails":8,"minInt":1,"mult":0.0},"dyn":false}})";
    return dconf;
}

std::string ankiModelsJSON()
{
    nlohmann::json cardTemplate = nlohmann::json::object();
    cardTemplate["name"] = "Card 1";
    cardTemplate["ord"] = 0;
    cardTemplate["qfmt"] = "{{Front}}";
    cardTemplate["afmt"] = "{{FrontSide}}\n\n<hr id=answer>\n\n{{Back}}";
    cardTemplate["bqfmt"] = "";
    cardTemplate["bafmt"] = "";
    cardTemplate["did"] = nullptr;
    cardTemplate["bfont"] = "";
    cardTemplate["bsize"] = 0;
    cardTemplate["id"] = ankiTemplateID;

    nlohmann::json model = nlohmann::json::object();
    model["id"] = ankiNoteTypeID;
    model["name"] = "Tavrel Basic";
    model["type"] = 0;
    model["mod"] = 0;
    model["usn"] = 0;
    model["sortf"] = 0;
    model["did"] = nullptr;
    model["tmpls"] = nlohmann::json::array({cardTemplate});
    model["flds"] = nlohmann::json::array({ankiFieldJSON("Front", 0, ankiFrontFieldID), ankiFieldJSON("Back", 1, ankiBackFieldID)});
    model["css"] = ".card {\n font-family: arial;\n font-size: 20px;\n text-align: center;\n color: black;\n "
                   "background-color: white;\n}\n";
    model["latexPre"] = "\\documentclass[12pt]{article}\n\\special{papersize=3in,5in}\n\\usepackage[utf8]{inputenc}\n"
                        "\\usepackage{amssymb,amsmath}\n\\pagestyle{empty}\n\\setlength{\\parindent}{0in}\n"
                        "\\begin{document}\n";
    model["latexPost"] = "\\end{document}";
    model["latexsvg"] = false;
    model["req"] = nlohmann::json::array({nlohmann::json::array({0, "any", nlohmann::json::array({0})})});
    model["originalStockKind"] = 1;

    nlohmann::json models = nlohmann::json::object();
    models[std::to_string(ankiNoteTypeID)] = std::move(model);
    return ankiExportJSONText(models);
}

std::string ankiDecksJSON(const QList<AnkiDeckRow> &deckRows, std::int64_t modified)
{
    nlohmann::json decks = nlohmann::json::object();
    decks["1"] = ankiDeckJSON(1, QStringLiteral("Default"), modified);
    for (const AnkiDeckRow &row : deckRows)
        decks[std::to_string(row.id)] = ankiDeckJSON(row.id, row.name, modified);
    return ankiExportJSONText(decks);
}

QByteArray writeAnkiPackage(const QList<AnkiDeckRow> &deckRows, const QList<AnkiExportNote> &notes,
                            const QList<AnkiExportCard> &cards, const QList<AnkiMediaEntry> &media)
{
    const AnkiExportFileRemoval removal{createAnkiExportFile()};
    QByteArray collection;
    {
        AnkiExportDatabase database(removal.path);
        database.exec(ankiCollectionSchema);
        const std::int64_t now = QDateTime::currentSecsSinceEpoch();

        // One transaction: the file is thrown away whole when anything fails.
        database.exec("BEGIN");
        {
            AnkiInsertStatement collectionRow(database.db(), ankiInsertCollection);
            const std::string models = ankiModelsJSON();
            const std::string decks = ankiDecksJSON(deckRows, now);
            const std::string tags = "{}";
            collectionRow.bind(1, now);
            collectionRow.bind(2, now * 1000);
            collectionRow.bind(3, now * 1000);
            collectionRow.bind(4, ankiCollectionConf());
            collectionRow.bind(5, models);
            collectionRow.bind(6, decks);
            collectionRow.bind(7, ankiDeckOptionsConf());
            collectionRow.bind(8, tags);
            collectionRow.step();

            AnkiInsertStatement noteRow(database.db(), ankiInsertNote);
            for (const AnkiExportNote &note : notes) {
                const QByteArray guid = note.guid.toUtf8();
                const QByteArray tags = note.tags.isEmpty() ? QByteArray() : (QStringLiteral(" ") + note.tags + QStringLiteral(" ")).toUtf8();
                const QByteArray fields = (note.fields[0] + QChar(0x1F) + note.fields[1]).toUtf8();
                const QByteArray sortField = note.sortField.toUtf8();
                noteRow.bind(1, note.id);
                noteRow.bind(2, guid);
                noteRow.bind(3, ankiNoteTypeID);
                noteRow.bind(4, now);
                noteRow.bind(5, tags);
                noteRow.bind(6, fields);
                noteRow.bind(7, sortField);
                noteRow.bind(8, note.csum);
                noteRow.step();
            }

            AnkiInsertStatement cardRow(database.db(), ankiInsertCard);
            for (const AnkiExportCard &card : cards) {
                cardRow.bind(1, card.id);
                cardRow.bind(2, card.noteId);
                cardRow.bind(3, card.deckId);
                cardRow.bind(4, card.ord);
                cardRow.bind(5, now);
                cardRow.bind(6, card.due);
                cardRow.step();
            }
        }
        database.exec("COMMIT");

        QFile file(removal.path);
        if (!file.open(QIODevice::ReadOnly))
            throw InterchangeError::malformed(QStringLiteral("Could not read Anki collection database"));
        collection = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw InterchangeError::malformed(QStringLiteral("Could not read Anki collection database"));
    }

    ZipEntryList entries;
    entries.reserve(media.size() + 3);
    entries.append({QStringLiteral("collection.anki2"), collection});
    nlohmann::json mediaMap = nlohmann::json::object();
    for (qsizetype index = 0; index < media.size(); ++index) {
        const QString number = QString::number(index);
        entries.append({number, media[index].data});
        mediaMap[number.toStdString()] = media[index].filename.toStdString();
    }
    entries.append({QStringLiteral("media"), QByteArray::fromStdString(ankiExportJSONText(mediaMap))});
    entries.append({QStringLiteral("meta"), QByteArray("\x08\x01", 2)});
    return makeZipArchive(entries);
}

} // namespace tavrel
