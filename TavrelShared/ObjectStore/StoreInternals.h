#pragma once

// Private to the object store: the SQLite layer behind contexts and records. Never included
// from a public header.

#include "ObjectStore/ModelContainer.h"
#include "ObjectStore/ObjectStoreError.h"
#include "ObjectStore/Record.h"
#include "ObjectStore/StoreFiles.h"
#include "ObjectStore/RowMap.h"
#include "ObjectStore/WalCheckpointer.h"

#include <sqlite3.h>

#include <QSet>
#include <QTemporaryDir>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct UCollator;

namespace tavrel::store {
class TableFillBeside;
}

namespace tavrel::store::detail {

class ContextImpl;
class MigratedRowsBeside;

// The first copy of the write-ahead log's index header, in the shared memory every connection to
// the store maps (SQLite's documented log format): 48 bytes that each commit and each reset of the
// log rewrites, a checksum over them included. When it reads as it did, nobody committed since.
struct WalIndexHeader {
    std::array<std::uint32_t, 12> words{};
    friend bool operator==(const WalIndexHeader &, const WalIndexHeader &) = default;
};

inline constexpr const char *metaTable = "_tavrel_meta";
inline constexpr const char *keyColumn = "_pk";
// Every change of a row adds one to its version; a change is checked against the version the
// context read, so that a save never overwrites another context's save unseen.
inline constexpr const char *versionColumn = "_version";

struct ContainerShared {
    std::shared_ptr<const Schema> schema;
    StoreLocation location;
    // An in-memory store is a WAL database in a private directory on a memory file system
    // (removed with the last context), so its contexts get the same isolation and locking
    // as those of a file store.
    std::unique_ptr<QTemporaryDir> memoryDirectory;
    [[nodiscard]] QString storePath() const;
    ContainerOptions options;
    QSet<QString> failFetch;
    bool failSave = false;
    // Every time one of the container's connections found the store locked by another connection
    // and began to wait (ModelContainer::busyWaits), and the tests' switch that ends such waits at
    // once with busy. Written by the connections' busy handler, on whichever thread waits.
    mutable std::atomic<std::uint64_t> busyWaits{0};
    std::atomic<bool> busyWaitsFailAtOnce{false};
    // The writers of the container's connections waiting now for the write lock at the begin of a
    // unit of work, and the signal of every unit's end, at which they try again at once instead of
    // at their next pause: a pass of many short units lets them go between two (letWritersGo), so a
    // pause never misses the moment the lock was free.
    mutable std::atomic<int> writersWaiting{0};
    mutable std::mutex writeTurnLock;
    mutable std::condition_variable writeTurnChanged;
    // After a unit of work ended (committed or rolled back) or a waiting writer got the lock or gave up.
    void noteWriteTurn() const;
    // Counts the saves of this container's contexts, so that a context notices another's save
    // without asking SQLite (a record read costs one load).
    std::atomic<std::uint64_t> saves{0};
    // Whether the derived tables are in their declared form (applied at open, or later when deferred),
    // so that a save may refresh them.
    std::atomic<bool> derivedTablesApplied{false};
    // A file store's checkpoints, off its writing connections' commits.
    std::unique_ptr<WalCheckpointer> checkpointer;
    // What layers above keep once per container (ModelContext::containerState).
    std::mutex statesLock;
    std::unordered_map<const void *, std::shared_ptr<void>> states;
    // The rows the migration left to a thread (ContainerOptions::MigrationBeside), until copied in.
    std::mutex migratedBesideLock;
    std::shared_ptr<MigratedRowsBeside> migratedBeside;
    // Table fills whose copy waits for what follows them (TableFillBeside::copyIntoLater), in order.
    std::mutex pendingFillsLock;
    std::vector<std::shared_ptr<TableFillBeside>> pendingFills;
};

struct PendingLink {
    int property; // this record's end of the relationship
    RecordRef other;
};

class RecordBlocks;

// The values of one row (one per stored column, stored right after the object in the same
// allocation). Links to records that no context holds yet are kept aside until insertion
// resolves them to row numbers.
struct alignas(Value) RecordData {
    // A record of the entity with every value absent.
    static RecordRef make(std::shared_ptr<const Schema> schema, const Entity &entity);
    // A record of a stored row with its values read straight from the statement's current row
    // (column 0 is the row number, then one column per stored value).
    // The memory comes from the reading context's released blocks where it has one.
    static RecordRef read(std::shared_ptr<const Schema> schema, const Entity &entity, sqlite3_stmt *s,
                          RecordBlocks &blocks);
    // The size of the allocation of a record with that many stored values.
    static constexpr std::size_t blockSize(std::size_t columns) { return sizeof(RecordData) + columns * sizeof(Value); }
    RecordData(const RecordData &) = delete;
    RecordData &operator=(const RecordData &) = delete;

    struct Values {
        Value *data;
        std::size_t count;
        Value &operator[](std::size_t i) { return data[i]; }
        const Value &operator[](std::size_t i) const { return data[i]; }
        [[nodiscard]] std::size_t size() const { return count; }
    };
    std::size_t references = 0;

    std::shared_ptr<const Schema> schema;
    const Entity *entity = nullptr;
    ContextImpl *context = nullptr; // set while inserted; cleared when the context goes away
    std::int64_t row = 0;
    std::int64_t version = 0; // the row's version that the values were read at
    std::uint64_t generation = 0;
    bool deleted = false;
    // Read from the store by its context: the block goes back to that context for its next
    // reads. Records made by the caller are freed as usual, so that a bulk insert keeps reusing
    // the allocator's memory.
    bool readByContext = false;
    Values values{nullptr, 0};
    // The open write group's writes, while one is open on this record.
    std::vector<RecordWriteGroup::Held> *groupedWrites = nullptr;
    std::vector<PendingLink> pendingTargets; // to-one ends of this record that hold the reference
    std::vector<PendingLink> pendingMembers; // records whose reference points at this one

private:
    RecordData() = default;
    ~RecordData(); // leaves its context's identity map
    friend void release(RecordData *data) noexcept;
public:

    static Record handle(RecordRef d) { return Record(std::move(d)); }
    static const RecordRef &of(const Record &r) { return r.d; }
};

// A value as a write of the attribute stores it (an integer for a real becomes a double). Throws
// typeMismatch, missingValue, invalidText or invalidNumber as Record::set does.
Value checkedAttributeValue(const Entity &e, int property, Value value);

[[noreturn]] void throwSqlite(sqlite3 *db, int rc, ObjectStoreError::Code code, const QString &what);
std::string quoted(const QString &identifier);
void exec(sqlite3 *db, const std::string &sql, ObjectStoreError::Code code);

// Binding and reading values in their stored form. Binding throws invalidText or invalidNumber
// for a value that would not be stored exactly.
void bindValue(sqlite3_stmt *s, int index, const Value &value);
Value readValue(sqlite3_stmt *s, int column, PropertyType type);

// A connection configured for the store: WAL, durability, foreign keys, busy timeout and the
// localized sort key.
// Runs the statement that begins a unit of work ("BEGIN IMMEDIATE") as one of the container's
// writers: a wait for the lock counts among writersWaiting, ends at the store's busy timeout and
// tries again as soon as another unit ends.
int beginWriteInTurn(sqlite3 *db, const ContainerShared &shared, const char *statement);
// Waits, at most `bound`, while a writer of the container waits for the lock.
void letWritersGo(const ContainerShared &shared, std::chrono::milliseconds bound);
sqlite3 *openConnection(const ContainerShared &shared, bool readOnly = false);
void registerFunctions(sqlite3 *db);
// The collator of the localized order, as the user's locale is now; none when ICU has none. The
// caller closes it (ucol_close).
UCollator *openLocalizedCollator();
// tavrel_localized_key(text): a blob whose byte order is the localized order of the texts.
inline constexpr const char *localizedKeyFunctionName = "tavrel_localized_key";

// What a table's scratch file beside the store leaves (see TableFillBeside, MigratedRowsBeside): the
// file, its rollback journal and its log; their space freed by `removal`'s thread where there is one (see
// ContainerOptions::scratchRemoval).
void removeScratchFiles(const QString &path, ScratchRemoval *removal = nullptr);
// The first column of the statement's first row (0 without one), `bound` bound to its parameter if it
// has one. Throws fetchFailed.
std::int64_t firstInteger(sqlite3 *db, const std::string &sql, const QString &bound = {});
// The size of the main database's pages in bytes; 0 when it cannot be read.
int pageBytesOf(sqlite3 *db);
// Attaches the file at `path` (bound, never spliced in) as `alias`, outside any transaction; false
// when SQLite refuses.
[[nodiscard]] bool attachDatabase(sqlite3 *db, const QString &path, const std::string &alias);

// A store file's metadata, read through a read-only connection.
struct MetadataRead {
    enum class Kind { notSqlite, empty, noMetadata, metadata } kind;
    std::optional<StoreMetadata> metadata;
};
MetadataRead readMetadata(const QString &path);
// Syncs a file or a folder (the names it holds; flags O_RDONLY | O_DIRECTORY) to disk; the errno, or 0.
int syncToDisk(const QString &path, int flags);
struct Connection {
    sqlite3 *db = nullptr;
    Connection() = default;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    ~Connection() { sqlite3_close_v2(db); }
};

// Creates the tables of a schema and stamps the metadata, inside the caller's transaction.
void createSchema(sqlite3 *db, const Schema &schema);
void writeMetadata(sqlite3 *db, const Schema &schema);


// The table layout of an entity.
std::string createTableSql(const Schema &schema, const Entity &entity, const QString &tableName);
// INSERT of `rows` new rows of an entity, each its stored columns' values bound in column order and a
// row number the table gives.
std::string valueRowsInsertSql(const Entity &entity, std::size_t rows);
// How many rows one such insert takes on the connection.
std::size_t valueRowsPerStatement(sqlite3 *db, const Entity &entity);
// The checks an insert makes of a record's values before they are bound: throws missingValue for an
// absent required value, invalidNumber for a real the property cannot hold.
void checkInsertableValues(const RecordData &record);
// An entity statement's text with {property}, {@table}, {@row} and {@version} replaced by the quoted
// names the schema gives. Throws ObjectStoreError (invalidOperation, unknownProperty).
std::string entityStatementSql(const Entity &e, const QString &text);
std::vector<std::string> createIndexSql(const Schema &schema, const Entity &entity);

// The memory of records a context read and then let go, kept for its next reads. A fetch of
// many rows after another one then takes its records' blocks from here: handing them back to
// the allocator made it return the pages to the system and fault them in again at the next
// fetch, which cost more than reading the rows. The blocks go when the context goes.
class RecordBlocks {
public:
    RecordBlocks() = default;
    RecordBlocks(const RecordBlocks &) = delete;
    RecordBlocks &operator=(const RecordBlocks &) = delete;
    ~RecordBlocks();
    // A block for a record with that many stored values.
    [[nodiscard]] void *take(std::size_t columns);
    void give(void *block, std::size_t columns) noexcept;

private:
    std::vector<std::vector<void *>> m_free; // by count of stored values
};

class ContextImpl {
public:
    ContextImpl(std::shared_ptr<ContainerShared> shared, std::shared_ptr<const Schema> schema, sqlite3 *db,
                bool ownsConnection, bool nested);
    ~ContextImpl();
    ContextImpl(const ContextImpl &) = delete;
    ContextImpl &operator=(const ContextImpl &) = delete;

    std::shared_ptr<ContainerShared> shared;
    std::shared_ptr<const Schema> schema;
    sqlite3 *db;
    bool ownsConnection;
    bool nested; // inside an outer transaction (migration steps): savepoints instead of transactions
    bool inTransaction = false;
    // SQLite ended the unit of work on its own (I/O error, full disk) after earlier changes:
    // changes and save are refused until the caller acknowledges it with save or rollback.
    bool ended = false;
    // The caller rolls the unit back whole when a change fails: changes take no savepoints of their
    // own until it is saved or rolled back.
    bool changesWithoutSavepoints = false;
    // Loaded records whose generation differs re-read their row on next read.
    std::uint64_t generation = 1;
    // Set while foreign keys are off (inside a migration): delete rules are applied here
    // instead of by SQLite.
    bool applyDeleteRulesItself = false;

    sqlite3_stmt *prepare(const std::string &sql);
    void beginWrite();

    void insert(const RecordRef &record);
    // The record's values as a new row, the record left as it was.
    std::int64_t insertValues(const RecordData &record); // the new row number
    void remove(RecordData &record);
    void update(RecordData &record, int column, const Value &value);
    // A write inside the record's open write group: checked, shown in the record, stored later.
    void holdUpdate(RecordData &record, int column, Value value);
    // The group's writes (the record shows them) in one statement; after a failure the record shows
    // its values before the group again, or the writes go one by one where the row changed meanwhile.
    void updateHeld(RecordData &record, const std::vector<RecordWriteGroup::Held> &held);
    void setLink(const RecordRef &record, int property, const RecordRef &target);
    // Brings a held record up to date before it is read.
    void refreshForReading(RecordData &record);
    std::vector<Record> fetch(const FetchRequest &request);
    std::vector<Value> distinctValues(const QString &entity, const QString &property, const Predicate &predicate);
    std::vector<RowValues> fetchValues(const FetchRequest &request, const std::vector<QString> &properties);
    void updateRow(const RowValues &row, const std::vector<std::pair<QString, Value>> &changes);
    void removeRow(RecordId id);
    // An entity statement; a migration stage's (`stage`) may insert and delete rows too.
    std::int64_t execute(const EntityStatement &statement, bool stage);
    // PRAGMA cache_size of the connection (pages, or KiB when negative).
    int pageCacheSize();
    void setPageCacheSize(int size);
    // PRAGMA temp_store of the connection (0 as built, 1 file, 2 memory). SQLite refuses a switch inside
    // a transaction: false then, or when the connection did not take it.
    int temporaryStorage();
    bool setTemporaryStorage(int storage);
    // The large page cache of an entity statement, and temporary files in memory when the unit has not
    // begun yet, until the unit of work is saved or rolled back.
    // `kibibytes`: at least this much cache for the unit; none takes the size of an entity statement.
    void widenCacheForUnit(std::optional<int> kibibytes = std::nullopt);
    void restoreCacheAfterUnit();
    std::int64_t count(const QString &entity, const Predicate &predicate);
    std::int64_t totalLength(const QString &entity, const QString &property, const Predicate &predicate);
    std::int64_t total(const QString &entity, const QString &property, const Predicate &predicate);
    // One integer over the rows matching `predicate` (`selection` is the SQL aggregate).
    std::int64_t aggregate(const Entity &e, const std::string &selection, const Predicate &predicate,
                           const QString &failure);
    RecordRef recordAt(int entity, std::int64_t row);
    // Rows of `holder` whose reference column points at `target`, in insertion order.
    std::vector<RecordRef> related(const Entity &holder, int column, std::int64_t target, bool firstOnly);
    // Links two records that no context holds yet; insertion resolves the link.
    static void linkPending(const RecordRef &a, int property, const RecordRef &b);
    void save();
    void rollback();

    // A failed statement: a typed error, and when SQLite ended the transaction with it, the
    // context goes back to its last save and the error says so (transactionEnded).
    [[noreturn]] void fail(int rc, ObjectStoreError::Code code, const QString &what);
    void step(const char *sql); // a cached statement without results (savepoints)

    // What a multi-statement change needs to undo itself.
    struct Mark {
        std::size_t undo;
        std::size_t inserted;
    };
    [[nodiscard]] Mark mark() const { return {m_undo.size(), m_insertedSinceSave.size()}; }
    void undoTo(Mark mark);

    // ModelContext::markUnit and its ends.
    struct UnitMark {
        bool inUnit = false;
        Mark mark{};
        bool writesWithoutRecords = false;
    };
    [[nodiscard]] UnitMark markUnit();
    void rollbackToMark(const UnitMark &mark);
    void releaseMark(const UnitMark &mark);

private:
    void deleteRow(const Entity &entity, std::int64_t row);
    // Runs a read and hands each result row to `onRow`; a failed step is fetchFailed with `what`.
    template <class OnRow>
    void readRows(const std::string &sql, const std::vector<const Value *> &params, const QString &what, OnRow &&onRow);
    // The WHERE, ORDER BY and LIMIT of a fetch request.
    static void appendRequestClauses(const Entity &e, const FetchRequest &request, std::string &sql,
                                     std::vector<const Value *> &params);
    void insertOne(RecordData &record);
    // Binds the record's columns to the entity's cached insert and runs it; saveFailed.
    void stepInsert(const RecordData &record);
    void reload(RecordData &record, bool log = true);
    void afterRollback();
    void endedUnderUs();
    void consumeFetchFault(const QString &entity);
    RecordRef materialize(const Entity &entity, sqlite3_stmt *s);
    void remember(const RecordRef &record);
    void uninsert(std::size_t from);
    // What a read knew before its statement started: the container's save count and the store's
    // log header (none when it cannot be watched).
    struct ReadMark {
        std::uint64_t saves = 0;
        std::optional<WalIndexHeader> header;
    };
    [[nodiscard]] ReadMark readMark();
    // Before a held record is read: saves of other contexts of the container, and saves through
    // any other connection (another container or process) since the context last read the store;
    // loaded records then re-read their rows on next read. Costs a look at the log's shared
    // header, and one statement when it moved.
    void noticeSaves();
    void noticeSavesInContainer();
    // Called once a statement has started reading, with what was known before it started: every
    // save counted or logged there is then seen.
    void noticeSavesInStore(const ReadMark &before);
    [[nodiscard]] std::uint64_t containerSaves() const;
    // The first copy of the shared log header, as every commit of any connection rewrites it;
    // none while the context has not read yet or the store cannot be watched this way.
    [[nodiscard]] std::optional<WalIndexHeader> walIndexHeader();
    void readValues(RecordData &record, sqlite3_stmt *s);
    // Keeps what a held record showed before a change inside a unit of work, for rollback.
    void logAll(RecordData &record);
    void logValue(RecordData &record, int column);
    [[noreturn]] void throwEnded(const QString &what);

public:
    // For change stamps: the container's save count and the shared log header as they are now.
    [[nodiscard]] std::uint64_t savesSoFar() const { return containerSaves(); }
    [[nodiscard]] std::optional<WalIndexHeader> logHeaderNow() { return walIndexHeader(); }
    void forget(const RecordData &record) { m_loaded[std::size_t(record.entity->index)].erase(record.row); }

private:
    sqlite3_stmt *insertStatement(const Entity &entity);
    // "SELECT" and the entity's columns "FROM" its table, made once per entity: reads ask for it often.
    const std::string &selectFrom(const Entity &entity);
    // The update of one column of a row as the context read it (same version), prepared once per
    // column and kept with the context's other statements.
    sqlite3_stmt *updateOfColumn(const Entity &entity, int column);

    struct UndoEntry {
        RecordRef record;
        int column;                // -1: every value and the deleted flag
        std::vector<Value> values; // one value, or every value
        std::int64_t version;
        std::uint64_t generation;
        bool deleted;
    };

    RecordBlocks m_blocks; // first, so that it outlives the records the other members release
    std::unordered_map<std::string, sqlite3_stmt *> m_statements;
    std::vector<RowMap<RecordData>> m_loaded; // identity map per entity: one record per row
    std::vector<sqlite3_stmt *> m_insertStatements; // per entity
    std::vector<std::pair<const Entity *, std::string>> m_selectFrom; // per entity index, for that entity
    std::vector<std::pair<const Entity *, std::vector<sqlite3_stmt *>>> m_updateOfColumn; // the same, per column
    std::vector<std::pair<int, std::int64_t>> m_insertedSinceSave; // entity, row
    std::vector<UndoEntry> m_undo;

    std::uint64_t m_savesSeen = 0;
    // The connection's mapping of the log's shared index (owned by SQLite, valid while the
    // connection is open), once it has been looked up; the header as the context last read the
    // store.
    const volatile std::uint32_t *m_walIndex = nullptr;
    bool m_walIndexLookedUp = false;
    std::optional<WalIndexHeader> m_headerSeen;
    // Rows were changed or deleted in this unit of work without a record of them (fetchValues
    // passes): after a rollback every held record re-reads its row.
    bool m_writesWithoutRecords = false;
    unsigned m_dataVersion = 0;
    std::optional<int> m_cacheOutsideUnit; // while a unit of work runs with a widened cache
    std::optional<int> m_tempStoreOutsideUnit; // while it keeps its temporary files in memory
    bool m_hasRead = false; // a statement has read the store through this connection

public:
    RecordBlocks &recordBlocks() { return m_blocks; }
};

struct ContextAccess {
    static ModelContext make(std::shared_ptr<ContextImpl> impl) { return ModelContext(std::move(impl)); }
    static ContextImpl &impl(const ModelContext &context) { return *context.d; }
};

// Returning a value from an SQL function in its stored form.
void resultValue(sqlite3_context *context, const Value &value);

} // namespace tavrel::store::detail
