#include "Interchange/Anki/AnkiPackageReader.h"

#include "Foundation/Uuid.h"
#include "Interchange/Anki/AnkiSQLite.h"
#include "Interchange/InterchangeAssets.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QUuid>

#include <sqlite3.h>

#include <algorithm>
#include <exception>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace tavrel {

namespace {

InterchangeError ankiQueryFailed()
{
    return InterchangeError::malformed(QStringLiteral("Anki DB query failed"));
}

// The temporary copy and whatever SQLite could have put beside it, removed however the read ends.
struct AnkiTemporaryCollection {
    QString path = newPath();

    AnkiTemporaryCollection() = default;
    AnkiTemporaryCollection(const AnkiTemporaryCollection &) = delete;
    AnkiTemporaryCollection &operator=(const AnkiTemporaryCollection &) = delete;
    ~AnkiTemporaryCollection() { remove(path); }

    static QString newPath()
    {
        return QDir(QDir::tempPath()).filePath(QStringLiteral("anki-") + uuidUpperText(QUuid::createUuid()) +
                                               QStringLiteral(".anki2"));
    }
    static void remove(const QString &path)
    {
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
            QFile::remove(path + suffix);
    }
};

// The collection entry inflated straight into a new file only this user may read.
void writeAnkiCollectionFile(SharedZipArchive &archive, const QString &entry, const QString &path)
{
    const InterchangeError writeFailed =
        InterchangeError::malformed(QStringLiteral("Could not write the Anki collection to a temporary file"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw writeFailed;
    archive.inflateInto(entry, [&](const char *bytes, qsizetype size) {
        if (file.write(bytes, size) != size)
            throw writeFailed;
    });
    if (!file.flush())
        throw writeFailed;
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw writeFailed;
}

// One SELECT, finalized however its reading ends.
class AnkiQuery {
public:
    AnkiQuery(const AnkiSQLite &database, const char *sql)
    {
        if (sqlite3_prepare_v2(database.db(), sql, -1, &m_statement, nullptr) != SQLITE_OK || !m_statement)
            throw ankiQueryFailed();
    }
    AnkiQuery(const AnkiQuery &) = delete;
    AnkiQuery &operator=(const AnkiQuery &) = delete;
    ~AnkiQuery() { sqlite3_finalize(m_statement); }

    // True for a row, false when done; anything else (a damaged page, an interrupted read) fails.
    bool step()
    {
        const int result = sqlite3_step(m_statement);
        if (result == SQLITE_ROW)
            return true;
        if (result == SQLITE_DONE)
            return false;
        throw ankiQueryFailed();
    }

    [[nodiscard]] std::int64_t integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    [[nodiscard]] QString text(int column) const { return ankiColumnText(m_statement, column); }
    [[nodiscard]] sqlite3_stmt *handle() const { return m_statement; }

private:
    sqlite3_stmt *m_statement = nullptr;
};

// `col`, `notes` and `cards` must be ordinary tables whose every column is stored: a view or a
// virtual table would run a query of its own on every read (a recursive one never ends), and a
// generated column computes its value on every read (one short expression in a small file can make a
// gigabyte a row). A name that is missing would fail later anyway.
void requireAnkiTables(const AnkiSQLite &database)
{
    for (const char *table : {"col", "notes", "cards"}) {
        {
            AnkiQuery query(database,
                            "SELECT type FROM pragma_table_list WHERE schema = 'main' AND name = ?1 COLLATE NOCASE");
            sqlite3_bind_text(query.handle(), 1, table, -1, SQLITE_STATIC);
            bool found = false;
            while (query.step()) {
                if (query.text(0) != u"table")
                    throw ankiQueryFailed();
                found = true;
            }
            if (!found)
                throw ankiQueryFailed();
        }
        AnkiQuery computed(database, "SELECT 1 FROM pragma_table_xinfo(?1, 'main') WHERE hidden <> 0 LIMIT 1");
        sqlite3_bind_text(computed.handle(), 1, table, -1, SQLITE_STATIC);
        if (computed.step())
            throw ankiQueryFailed();
    }
}

QStringList ankiTags(const QString &text)
{
    return text.split(u' ', Qt::SkipEmptyParts);
}

QStringList ankiFields(const QString &text)
{
    return text.split(QChar(0x1f), Qt::KeepEmptyParts);
}

// The collection's version, note types and decks.
void readAnkiHeader(const AnkiSQLite &database, AnkiCollection &collection)
{
    QString modelsText;
    QString decksText;
    {
        AnkiQuery query(database, "SELECT ver, models, decks FROM col LIMIT 1");
        if (query.step()) {
            collection.schemaVersion = query.integer(0);
            modelsText = query.text(1);
            decksText = query.text(2);
        }
    }
    collection.models = parseAnkiModels(modelsText);
    collection.decks = parseAnkiDecks(decksText);
}

// By deck, note and template. Sorted here: SQLite's sort of a large cards table (it has no index in
// that order) took longer than the rest of the read. A column holding anything but integers, as a
// crafted file may, leaves the sort to SQLite, whose rules order such values.
QList<AnkiCard> readAnkiCards(const AnkiSQLite &database)
{
    {
        AnkiQuery query(database, "SELECT nid, did, ord FROM cards");
        QList<AnkiCard> cards;
        bool integers = true;
        while (integers && query.step()) {
            for (const int column : {0, 1, 2})
                integers = integers && sqlite3_column_type(query.handle(), column) == SQLITE_INTEGER;
            cards.append(AnkiCard{query.integer(0), query.integer(1), query.integer(2)});
        }
        if (integers) {
            // Cards equal in all three are equal as read, so their order among themselves cannot show.
            std::sort(cards.begin(), cards.end(), [](const AnkiCard &lhs, const AnkiCard &rhs) {
                return std::tie(lhs.deckId, lhs.noteId, lhs.ord) < std::tie(rhs.deckId, rhs.noteId, rhs.ord);
            });
            return cards;
        }
    }
    QList<AnkiCard> cards;
    AnkiQuery query(database, "SELECT nid, did, ord FROM cards ORDER BY did, nid, ord");
    while (query.step())
        cards.append(AnkiCard{query.integer(0), query.integer(1), query.integer(2)});
    return cards;
}

void readAnkiDatabase(const AnkiSQLite &database, AnkiCollection &collection)
{
    requireAnkiTables(database);
    readAnkiHeader(database, collection);
    {
        AnkiQuery query(database, "SELECT id, mid, tags, flds FROM notes");
        while (query.step()) {
            AnkiNote note{query.integer(0), query.integer(1), ankiFields(query.text(3)), ankiTags(query.text(2))};
            collection.notes.insert(note.id, std::move(note));
        }
    }
    collection.cards = readAnkiCards(database);
}

// The name that reaches the notes table's row id: the first of SQLite's three that no column of
// the table takes for itself. A table without row ids cannot be read a note at a time.
const char *ankiNoteRowName(const AnkiSQLite &database)
{
    {
        AnkiQuery query(database, "SELECT wr FROM pragma_table_list WHERE schema = 'main' AND name = 'notes' COLLATE NOCASE");
        if (!query.step() || query.integer(0) != 0)
            throw ankiQueryFailed();
    }
    for (const char *name : {"rowid", "_rowid_", "oid"}) {
        AnkiQuery column(database, "SELECT 1 FROM pragma_table_xinfo('notes', 'main') WHERE name = ?1 COLLATE NOCASE");
        sqlite3_bind_text(column.handle(), 1, name, -1, SQLITE_STATIC);
        if (!column.step())
            return name;
    }
    throw ankiQueryFailed();
}

// The archive's collection entry, chosen as the package's marker says.
QString ankiCollectionEntry(SharedZipArchive &archive, AnkiCollection &collection)
{
    std::optional<std::uint64_t> version;
    if (const std::optional<QByteArray> meta = archive.inflate(QStringLiteral("meta")))
        version = readAnkiPackageVersion(*meta);
    const QString entry = chooseAnkiCollectionEntry(version, [&archive](const QString &path) { return archive.contains(path); });
    if (version)
        collection.metaVersion = static_cast<std::int64_t>(*version);
    return entry;
}

void readAnkiMedia(std::shared_ptr<SharedZipArchive> archive, AnkiCollection &collection)
{
    QHash<QString, QString> mediaEntries;
    if (const std::optional<QByteArray> media = archive->inflate(QStringLiteral("media")))
        mediaEntries = parseAnkiMediaMap(*media, [&archive](const QString &path) { return archive->contains(path); });
    collection.media = AnkiMediaFiles(std::move(archive), std::move(mediaEntries));
}

} // namespace

AnkiCollection loadAnkiCollection(const QByteArray &data)
{
    return loadAnkiCollection(ZipArchiveView::open(data));
}

AnkiCollection loadAnkiCollection(ZipArchiveView view)
{
    auto archive = std::make_shared<SharedZipArchive>(std::move(view));
    AnkiCollection collection;
    const QString entry = ankiCollectionEntry(*archive, collection);
    {
        // Declared first, so the connection closes before the file goes.
        const AnkiTemporaryCollection temporary;
        writeAnkiCollectionFile(*archive, entry, temporary.path);
        const AnkiSQLite database = AnkiSQLite::open(temporary.path, false);
        readAnkiDatabase(database, collection);
    }
    readAnkiMedia(std::move(archive), collection);
    return collection;
}

std::shared_ptr<AnkiCollectionFile> AnkiCollectionFile::open(ZipArchiveView view)
{
    auto archive = std::make_shared<SharedZipArchive>(std::move(view));
    std::shared_ptr<AnkiCollectionFile> file(new AnkiCollectionFile());
    AnkiCollection &collection = file->m_collection;
    const QString entry = ankiCollectionEntry(*archive, collection);
    // Named before it is written, so a write that fails half-way still removes what it wrote.
    file->m_path = AnkiTemporaryCollection::newPath();
    writeAnkiCollectionFile(*archive, entry, file->m_path);
    {
        const AnkiSQLite database = AnkiSQLite::open(file->m_path, false);
        requireAnkiTables(database);
        readAnkiHeader(database, collection);
        const QByteArray sql = QByteArray("SELECT id, ") + ankiNoteRowName(database) + ", mid, tags, flds FROM notes";
        // The cards are read and sorted on a connection of their own while the notes are stepped
        // through; a failure of the notes comes first, as it would one after the other.
        QList<AnkiCard> cards;
        std::exception_ptr cardsFailure;
        {
            const std::jthread cardReader([&] {
                try {
                    cards = readAnkiCards(AnkiSQLite::open(file->m_path, false));
                } catch (...) {
                    cardsFailure = std::current_exception();
                }
            });
            AnkiQuery query(database, sql.constData());
            while (query.step()) {
                // The texts are read as the whole read reads them, so a damaged page fails here too.
                for (const int column : {3, 4}) {
                    (void)sqlite3_column_text(query.handle(), column);
                    (void)sqlite3_column_bytes(query.handle(), column);
                }
                file->m_noteRows.insert(query.integer(0), query.integer(1));
            }
        }
        if (cardsFailure)
            std::rethrow_exception(cardsFailure);
        collection.cards = std::move(cards);
    }
    readAnkiMedia(std::move(archive), collection);
    return file;
}

AnkiCollectionFile::~AnkiCollectionFile()
{
    if (!m_path.isEmpty())
        AnkiTemporaryCollection::remove(m_path);
}

AnkiCollectionFile::Notes AnkiCollectionFile::notes() const
{
    return Notes(*this, AnkiSQLite::open(m_path, false));
}

AnkiCollectionFile::Notes::Notes(const AnkiCollectionFile &file, AnkiSQLite database)
    : m_file(&file)
    , m_database(std::make_unique<AnkiSQLite>(std::move(database)))
{
    const QByteArray sql = QByteArray("SELECT mid, tags, flds FROM notes WHERE ") + ankiNoteRowName(*m_database) + " = ?1";
    if (sqlite3_prepare_v2(m_database->db(), sql.constData(), -1, &m_statement, nullptr) != SQLITE_OK || !m_statement)
        throw ankiQueryFailed();
}

AnkiCollectionFile::Notes::Notes(Notes &&other) noexcept
    : m_file(other.m_file)
    , m_database(std::move(other.m_database))
    , m_statement(std::exchange(other.m_statement, nullptr))
{
}

AnkiCollectionFile::Notes &AnkiCollectionFile::Notes::operator=(Notes &&other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(m_statement);
        m_file = other.m_file;
        m_database = std::move(other.m_database);
        m_statement = std::exchange(other.m_statement, nullptr);
    }
    return *this;
}

AnkiCollectionFile::Notes::~Notes()
{
    sqlite3_finalize(m_statement);
}

std::optional<AnkiNote> AnkiCollectionFile::Notes::note(std::int64_t id)
{
    const auto row = m_file->m_noteRows.constFind(id);
    if (row == m_file->m_noteRows.constEnd())
        return std::nullopt;
    return readRow(*row, id);
}

QHash<std::int64_t, AnkiNote> AnkiCollectionFile::Notes::notes(const QList<std::int64_t> &ids)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> rows; // (row id, note id)
    rows.reserve(static_cast<std::size_t>(ids.size()));
    for (const std::int64_t id : ids) {
        if (const auto row = m_file->m_noteRows.constFind(id); row != m_file->m_noteRows.constEnd())
            rows.emplace_back(*row, id);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QHash<std::int64_t, AnkiNote> found;
    found.reserve(static_cast<qsizetype>(rows.size()));
    if (rows.empty())
        return found;
    // One read transaction for all of them, ended however the reading ends (a failed step may have
    // ended it already).
    if (sqlite3_exec(m_database->db(), "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw ankiQueryFailed();
    const auto endRead = qScopeGuard([db = m_database->db()] {
        if (!sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    });
    for (const auto &[row, id] : rows)
        found.emplace(id, readRow(row, id));
    return found;
}

AnkiNote AnkiCollectionFile::Notes::readRow(std::int64_t row, std::int64_t id)
{
    sqlite3_reset(m_statement);
    sqlite3_bind_int64(m_statement, 1, row);
    const int result = sqlite3_step(m_statement);
    if (result != SQLITE_ROW) {
        sqlite3_reset(m_statement);
        throw ankiQueryFailed();
    }
    AnkiNote note{id, sqlite3_column_int64(m_statement, 0), ankiFields(ankiColumnText(m_statement, 2)),
                  ankiTags(ankiColumnText(m_statement, 1))};
    sqlite3_reset(m_statement);
    return note;
}

} // namespace tavrel
