/*
 * Turns the export rows into package bytes in two stages: a SQLite database is filled in a
 * temporary file and read back whole, then zipped in memory with the media. The JSON builders
 * supply the texts of the single col row; note and card rows follow in the order given. The note
 * type's id ties the parts together, as the model's key and id, curModel in the conf and the mid
 * of the notes. The removal guard is made before the database is opened, so the connection ends
 * first and the file is deleted last.
 */
#include "Interchange/Anki/AnkiPackageWriter.h"

#include "Interchange/Anki/AnkiSQLite.h"
#include "Interchange/InterchangeAssets.h"
#include "Interchange/ZipArchive.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <utility>

namespace tavrel {

namespace {

// These follow ankiNoteTypeID, which ends in 001. Being constants, they let the note type's JSON
// come out identical in each export.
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

// Eight values are bound, in column order: crt, mod, scm, then the five texts. Adding a
// placeholder here means adding a value at the same position in the run call.
constexpr const char *ankiInsertCollection =
    "INSERT INTO col (id,crt,mod,scm,ver,dty,usn,ls,conf,models,decks,dconf,tags) VALUES (1,?,?,?,11,0,0,0,?,?,?,?,?)";
// Also eight bound values: id, guid, mid and mod before the fixed usn, then tags, flds, sfld and
// csum. The usn of -1 is Anki's mark for a row changed locally and not yet synced.
constexpr const char *ankiInsertNote =
    "INSERT INTO notes (id,guid,mid,mod,usn,tags,flds,sfld,csum,flags,data) VALUES (?,?,?,?,-1,?,?,?,?,0,'')";
// Six values are bound, the last being due. Type and queue 0 make each card a new one, so due is
// its place among the new cards rather than a day, and no review history is written.
constexpr const char *ankiInsertCard =
    "INSERT INTO cards (id,nid,did,ord,mod,usn,type,queue,due,ivl,factor,reps,lapses,left,odue,odid,flags,data) "
    "VALUES (?,?,?,?,?,-1,0,0,?,0,0,0,0,0,0,0,0,'')";

// Removes the collection and whatever SQLite kept beside it; a failure to remove is ignored.
void removeAnkiExportFiles(const QString &path)
{
    // The three suffixes are the names SQLite gives its rollback journal, write-ahead log and
    // shared memory file. Those that do not exist merely make remove return false.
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
    // NewOnly makes the open fail if the name is already taken, so an existing file is never
    // overwritten. The file is left empty on return, which SQLite accepts as a new database.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw InterchangeError::malformed(QStringLiteral("Could not open Anki collection database"));
    return path;
}

// Deletes the files when it goes out of scope, by return or by exception. Do not copy it: the
// copy's end would delete the database while it is still in use.
struct AnkiExportFileRemoval {
    QString path;
    ~AnkiExportFileRemoval() { removeAnkiExportFiles(path); }
};

// Compact output; the replace handler puts U+FFFD in place of invalid UTF-8, where the default
// handler would throw an exception that is not an InterchangeError.
std::string ankiExportJSONText(const nlohmann::json &json)
{
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The ord must equal the field's position in the model's flds array and in the joined flds text of
// a note, since values are matched to fields by position.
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
    // Names the options group with key "1" in ankiDeckOptionsConf, so each exported deck shares
    // that one group.
    deck["conf"] = 1;
    deck["extendNew"] = 0;
    deck["extendRev"] = 0;
    return deck;
}

} // namespace

// The curModel number repeats ankiNoteTypeID as literal text, so the two must be changed together.
// Likewise curDeck and activeDecks name deck 1, which ankiDecksJSON always writes.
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
    // The names in braces must match the field names given to flds below, or the template would
    // refer to fields the note type lacks. FrontSide is Anki's own name for the rendered question.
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
    // Zero rather than the export's time, which keeps this text independent of when it is made.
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
    // Each entry is template ord, rule and field ords: template 0 gives a card when any of the
    // listed fields, here only field 0 (Front), is filled.
    model["req"] = nlohmann::json::array({nlohmann::json::array({0, "any", nlohmann::json::array({0})})});
    model["originalStockKind"] = 1;

    nlohmann::json models = nlohmann::json::object();
    models[std::to_string(ankiNoteTypeID)] = std::move(model);
    return ankiExportJSONText(models);
}

// Keys are deck ids as text. Deck 1 is written first, so a row with id 1 replaces the default
// entry, and of rows sharing an id the last one stays.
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
    // If creating the file throws, no guard exists yet and nothing is removed. From here on, every
    // exit removes it.
    const AnkiExportFileRemoval removal{createAnkiExportFile()};
    QByteArray collection;
    {
        const AnkiSQLite database = AnkiSQLite::open(removal.path, true);
        database.exec(QString::fromLatin1(ankiCollectionSchema));
        // Read once so that the collection, decks, notes and cards all carry the same time.
        const std::int64_t now = QDateTime::currentSecsSinceEpoch();

        // One transaction, each insert prepared once: the file is thrown away whole when anything fails.
        database.exec(QStringLiteral("BEGIN"));
        {
            AnkiSQLStatement collectionRow(database, QString::fromLatin1(ankiInsertCollection));
            // Here crt is in seconds while mod and scm are in milliseconds: 1700000000 is stored
            // as 1700000000 and 1700000000000.
            collectionRow.run({now, now * 1000, now * 1000, QString::fromStdString(ankiCollectionConf()),
                               QString::fromStdString(ankiModelsJSON()),
                               QString::fromStdString(ankiDecksJSON(deckRows, now)),
                               QString::fromStdString(ankiDeckOptionsConf()), QStringLiteral("{}")});

            AnkiSQLStatement noteRow(database, QString::fromLatin1(ankiInsertNote));
            for (const AnkiExportNote &note : notes) {
                // Anki keeps a space at both ends so that a whole tag can be searched for: "verb"
                // becomes " verb ". Without tags the value is bound as empty text, not NULL, as
                // the column is NOT NULL.
                QString tags = note.tags.isEmpty() ? QString() : QStringLiteral(" ") + note.tags + QStringLiteral(" ");
                // The unit separator 0x1F divides the fields, Front first: "cat" and "dog" become
                // cat, 0x1F, dog.
                noteRow.run({note.id, note.guid, ankiNoteTypeID, now, std::move(tags),
                             note.fields[0] + QChar(0x1F) + note.fields[1], note.sortField, note.csum});
            }

            AnkiSQLStatement cardRow(database, QString::fromLatin1(ankiInsertCard));
            // The schema has no foreign keys, so the caller must give note and deck ids that
            // exist. A repeated card id breaks the primary key and fails the whole export.
            for (const AnkiExportCard &card : cards)
                cardRow.run({card.id, card.noteId, card.deckId, card.ord, now, card.due});
        }
        // Must come before the file is read below, since until the commit the rows need not be in
        // it.
        database.exec(QStringLiteral("COMMIT"));

        QFile file(removal.path);
        if (!file.open(QIODevice::ReadOnly))
            throw InterchangeError::malformed(QStringLiteral("Could not read Anki collection database"));
        collection = file.readAll();
        // readAll returns whatever it got before an error, so only this check keeps a shortened
        // database out of the package.
        if (file.error() != QFileDevice::NoError)
            throw InterchangeError::malformed(QStringLiteral("Could not read Anki collection database"));
    }

    ZipEntryList entries;
    // The three extra entries are the collection, the media map and the version marker.
    entries.reserve(media.size() + 3);
    entries.append({QStringLiteral("collection.anki2"), collection});
    nlohmann::json mediaMap = nlohmann::json::object();
    // Media are stored under their index, and the map gives the names back: for a.png and b.mp3
    // the entries are "0" and "1" and the map is {"0":"a.png","1":"b.mp3"}. With no media the map
    // is still written, as {}.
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
