#pragma once

#include "ObjectStore/Predicate.h"
#include "ObjectStore/Record.h"

#include <QByteArrayView>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct sqlite3_stmt;

namespace tavrel::store {

namespace detail {
class ContextImpl;
struct ContextAccess;
}

// A unit of work on one connection to the store. Changes (insert, delete, attribute and
// relationship writes) go into the context's open transaction at once, so its fetches see
// them; save commits them atomically and rollback discards them. Each change is all or
// nothing: one that throws leaves the context and the store as before the call.
//
// Rule: never leave a context with unsaved changes across a co_await or an event-loop turn.
// A context with changes holds the store's write lock; a second context on the same thread
// would wait for it and then fail with `busy`. Every operation saves or rolls back before it
// yields.
//
// Seeing other contexts' saves. Between units of work a context reads what was saved last:
// - fetch, count and to-many navigation always read the store;
// - a record the context holds (and what record(id) and to-one navigation answer) shows
//   every save made before its read: of the container's other contexts, and of other
//   connections (another container on the same file, another process). Each such read
//   looks at the write-ahead log's shared header, which every commit rewrites, and only
//   when it moved asks SQLite whether another connection changed the file; a row deleted
//   elsewhere then reads as deleted and record(id) no longer answers it.
// While the context has unsaved changes it holds the write lock, so nobody else saves.
//
// No silent overwrite. A change to a row is checked against the row's version that the
// context last read: when another context saved a change to the row since, the change fails
// with `conflict`, the record then shows the saved row, and the context's other changes stay
// (apply the change again or roll back). A change to a property that the other save left as
// this context read it merges without error. Deleting a row is not checked.
//
// When SQLite ends the transaction on its own (an I/O error or a full disk while changes are
// being made or saved), the operation fails with `transactionEnded` and the context is back
// at its last save: records show their saved values, records inserted since are no longer
// inserted, hasChanges() is false. Nothing is committed behind the caller's back: when the
// unit had earlier changes, further changes throw `transactionEnded` too until the caller
// calls rollback() (or save(), which throws `transactionEnded` once more), so that the rest
// of a failed unit of work is never saved on its own. When SQLite undoes only the failing
// statement (a full disk, sometimes), that change fails with saveFailed and the unit goes on.
//
// A context is used only on the thread that created it. Copies are handles to the same context.
// Chosen attribute values of one row, read without loading the row as a record, so a pass over many
// rows reads no large bytes it does not need. `version` is the row's version they were read at.
struct RowValues {
    RecordId id;
    std::int64_t version = 0;
    std::vector<Value> values; // in the order of the properties asked for
};

// One row of a streamed read (ModelContext::selectEach), valid only while its callback runs. Each
// column is read in place as the type asked for, as select reads it, without building a value per
// column; an absent value (SQL NULL) reads as none.
class SelectedRow {
public:
    [[nodiscard]] bool isNull(int column) const;
    [[nodiscard]] std::optional<std::int64_t> integer(int column) const;
    [[nodiscard]] std::optional<double> real(int column) const;
    // None also for a value that is not 16 bytes long.
    [[nodiscard]] std::optional<QUuid> uuid(int column) const;
    // A text column as select reads it.
    [[nodiscard]] std::optional<QString> text(int column) const;
    // The stored bytes of a bytes or text column (UTF-8 for text), valid until the callback returns;
    // empty when absent.
    [[nodiscard]] QByteArrayView bytes(int column) const;
    // The same bytes, none when absent.
    [[nodiscard]] std::optional<QByteArrayView> presentBytes(int column) const;

private:
    friend class ModelContext;
    explicit SelectedRow(sqlite3_stmt *statement) : m_statement(statement) {}
    sqlite3_stmt *m_statement;
};

// A set-based change to one entity's table. The text names the table and its columns only through
// placeholders that the schema resolves, so no name ever comes from data: {@table} is the entity's
// table, {@row} its row number, {@version} its row version, {name} the column of the stored attribute
// `name`. Values go in only as bound parameters (?1, ?2, ...). The statement writes that one table
// only (the derived tables' triggers keep theirs current as for any change); a context's statement
// may read other tables by their stored names, a migration stage's reads its own. SQL function
// for it: tavrel_uuid_text(x), a stored UUID's canonical text in lower case (NULL for anything but
// 16 bytes).
struct EntityStatement {
    QString entity;
    QString sql;
    std::vector<Value> parameters;
};

// What a read can keep to tell later that nothing in the store changed since: two stamps are equal
// only when no context or connection committed in between and the context held no unsaved
// changes at either. A stamp taken where that cannot be told (a context that has not read yet, one
// inside a unit of work, a store whose log cannot be watched) equals no stamp, itself included.
class StoreChangeStamp {
public:
    StoreChangeStamp() = default;
    friend bool operator==(const StoreChangeStamp &lhs, const StoreChangeStamp &rhs)
    {
        return lhs.m_known && rhs.m_known && lhs.m_saves == rhs.m_saves && lhs.m_log == rhs.m_log;
    }

private:
    friend class ModelContext;
    bool m_known = false;
    std::uint64_t m_saves = 0;
    std::array<std::uint32_t, 12> m_log{};
};

class ModelContext {
public:
    [[nodiscard]] const std::shared_ptr<const Schema> &schema() const;

    // Inserts the record and every record linked to it that no context holds yet.
    // Throws missingValue, uniqueViolation, invalidText or invalidNumber; the context is then
    // as before the call.
    void insert(const Record &record);
    // Inserts a row with the record's values while the record itself stays as it was (not inserted,
    // held by no context): a batch of many new rows that its unit of work never reads back as records
    // fills one record again for each, and no record is made or kept per row. The record links no
    // record that is not inserted. Throws as insert does (invalidOperation for a pending link); the
    // store is then as before the call. Answers the new row's id.
    RecordId insertValues(const Record &record);
    // Inserts `count` rows the same way, the record filled again by `fill(i)` for row i, in that
    // order (their row numbers rise with i). The rows go in a few hundred to a statement: a table's
    // per-statement costs (its AUTOINCREMENT counter) are paid once per statement instead of once
    // per row. Throws as insertValues does, and what `fill` throws; the store is then as before the
    // call, none of the rows inserted.
    void insertValueRows(const Record &record, std::size_t count, const std::function<void(std::size_t)> &fill);
    // Deletes the row and applies the delete rules of its relationships, recursively.
    void remove(const Record &record);

    [[nodiscard]] std::vector<Record> fetch(const FetchRequest &request);
    [[nodiscard]] std::int64_t count(const QString &entity, const Predicate &predicate = {});
    // The summed stored length of one bytes or text attribute over the matching rows (bytes, or
    // characters of text; an absent value counts 0), read without loading the values: what a budget
    // over large payloads adds up. Throws unknownProperty or invalidOperation for another attribute
    // type, fetchFailed when reading fails.
    [[nodiscard]] std::int64_t totalLength(const QString &entity, const QString &property,
                                           const Predicate &predicate = {});
    // The sum of one integer attribute over the matching rows (an absent value counts 0): with an
    // index holding the attribute and the predicate's, read from the index alone. Throws
    // unknownProperty or invalidOperation for another attribute type, fetchFailed when reading fails
    // (a sum past 64 bits too).
    [[nodiscard]] std::int64_t total(const QString &entity, const QString &property, const Predicate &predicate = {});
    // Figures that typed fetches cannot express (a join, a grouping): one read-only SQL statement
    // over the stored tables (entity and property names; a to-one end holding its reference is an
    // integer column naming the target's "_pk"), with bound parameters only. Each row holds one value
    // per column, read as the given type. Sees the context's unsaved changes like a fetch. Throws
    // invalidOperation for a statement that would write, fetchFailed when reading fails.
    [[nodiscard]] std::vector<std::vector<Value>> select(const std::string &sql, const std::vector<Value> &parameters,
                                                         const std::vector<PropertyType> &columnTypes);
    // The same kind of statement, its rows handed one at a time to `row` instead of collected: for a
    // pass over very many rows that folds them as it goes. Throws as select does, and what `row`
    // throws (the read is then ended).
    void selectEach(const std::string &sql, const std::vector<Value> &parameters, int columnCount,
                    const std::function<void(const SelectedRow &)> &row);
    // The distinct values of one attribute among the matching rows, in no set order.
    [[nodiscard]] std::vector<Value> distinctValues(const QString &entity, const QString &property,
                                                    const Predicate &predicate = {});
    // The chosen attributes of the rows a fetch would return, in its order; sees unsaved changes.
    [[nodiscard]] std::vector<RowValues> fetchValues(const FetchRequest &request, const std::vector<QString> &properties);
    // Writes attributes of a row read by fetchValues: through the context's record of the row when it
    // holds one (each property one change, as Record::set), else in one statement checked against the
    // version read, failing with `conflict` when the row was changed or deleted since. Throws as
    // Record::set does; the row is then as before the call.
    void update(const RowValues &row, const std::vector<std::pair<QString, Value>> &changes);
    // Changes many rows of one table in one UPDATE statement (see EntityStatement), in the context's
    // unit of work: rows read one by one would each cost a statement and a version check. Bump the
    // version ({@version} = {@version} + 1) so that other contexts holding the rows see a conflict.
    // Records the context holds re-read their rows. Returns the number of rows changed. Throws
    // invalidOperation for a statement that is not one UPDATE of its entity's table (inserts and
    // deletes go through records, which apply the delete rules), unknownEntity or unknownProperty for
    // a name the schema lacks, or the store's error (uniqueViolation, saveFailed, transactionEnded);
    // a failed statement changes nothing.
    std::int64_t execute(const EntityStatement &statement);
    // Runs `bulk` (statements that change most rows of the entity's table) with the table's declared
    // indexes (IndexDeclaration.h) dropped, and builds them again once after it: a statement over very
    // many rows then keeps only the table's own indexes row by row. The drop and the rebuild belong to
    // the context's unit of work (begun here when none is under way), so they are saved with its
    // changes or not at all, and a store is never left without them. The indexes are built again when
    // `bulk` throws too, before its error goes on. `bulk` does not save. Throws unknownEntity,
    // saveFailed or transactionEnded.
    void withDeclaredIndexesDropped(const QString &entity, const std::function<void()> &bulk);
    // As withDeclaredIndexesDropped for a `bulk` that saves as it goes (a pass in batches, each saved):
    // the indexes are left out of its saves and built into the unit of work after it, which the caller
    // saves. A store killed in between lacks them until its next open, which makes every declared
    // index that is missing; nothing stored is lost.
    void withDeclaredIndexesSetAside(const QString &entity, const std::function<void()> &bulk);
    // Sets how much memory (KiB) the context's connection keeps the store's pages in, and answers the
    // size it had. A long pass over many rows of a large store reads and writes far fewer pages with
    // a larger one; set the old size back after it.
    int setPageCacheKiB(int kibibytes);
    // Where the context's connection keeps its temporary storage: the statement journals a change
    // keeps for its own rollback, and temporary tables.
    enum class TemporaryStorage { asBuilt = 0, file = 1, memory = 2 };
    // Sets it and answers the one it had. A pass of many short units sets `memory` once around them
    // (each unit of expectManyChanges would otherwise switch it, and every switch makes the
    // connection read its schema again and prepare its statements anew); set the old one back after
    // it. Temporary tables go with a switch. Nothing changes while a unit of work is under way.
    TemporaryStorage setTemporaryStorage(TemporaryStorage storage);
    // Waits, at most `bound`, while another connection of the container waits for the store's write
    // lock, so that a pass of many short units of work, calling it between two, lets a write made
    // meanwhile go first instead of taking the lock again at once. Call with no unit under way.
    void letWaitingWritersGo(std::chrono::milliseconds bound);
    // Deletes a row by identifier, applying the delete rules, without loading it.
    void remove(RecordId id);
    // The record of a row that this context can see, or an invalid Record.
    [[nodiscard]] Record record(RecordId id);

    // Commits every change since the last save in one transaction. Throws saveFailed or busy,
    // and the changes stay in the context (roll back to discard them); or transactionEnded,
    // and they are gone.
    void save();
    // Discards every change since the last save; loaded records show their saved values and
    // records inserted since then are no longer inserted.
    void rollback();

    // A point inside the unit of work under way (or before one begins) that rollbackToMark comes
    // back to, so that a unit settling many items can drop the one item that failed and save the
    // rest. Marks nest like the changes made after them: end the latest first (rollbackToMark or
    // releaseMark), and never across a save or rollback.
    class UnitMark {
    private:
        friend class ModelContext;
        bool m_inUnit = false;
        std::size_t m_undo = 0;
        std::size_t m_inserted = 0;
        bool m_writesWithoutRecords = false;
    };
    // Throws transactionEnded after SQLite ended the unit on its own, saveFailed when the store
    // refuses the mark.
    [[nodiscard]] UnitMark markUnit();
    // Discards the changes made since the mark, in the store and in the records the context holds,
    // and ends the mark; a mark taken before the unit began discards the whole unit. Throws
    // transactionEnded when the unit ended under the context (every change since the last save is
    // then gone), saveFailed when the store refuses.
    void rollbackToMark(const UnitMark &mark);
    // Ends the mark and keeps the changes made since it; nothing when the unit ended meanwhile.
    void releaseMark(const UnitMark &mark);
    // Tells the context that the unit of work under way will change very many rows (an import): it
    // keeps a large page cache until the unit is saved or rolled back, so that the changed pages are
    // not written out and read back again while it runs. Changes nothing stored.
    void expectManyChanges();
    // The same for a unit whose pages outgrow that cache too: it keeps at least `pageCacheKiB` KiB.
    void expectManyChanges(int pageCacheKiB);
    // Whether there are changes that save would commit.
    [[nodiscard]] bool hasChanges() const;
    // Whether the context's store was opened as a disposable copy (ContainerOptions::Durability): one
    // thrown away unless the work on it completes, so a long pass there need not save in resumable
    // batches and may run as one unit of work.
    [[nodiscard]] bool isOnDisposableStore() const;
    // Waits for the rows the migration of a disposable copy left to a thread of their own
    // (ContainerOptions::MigrationBeside) and copies them into their empty table, which is saved; nothing
    // when there are none or they are in. A container that defers its derived tables has them made
    // here first, over the store as it stands, while the thread fills those that read only these rows,
    // which come in with them: from then on triggers keep every derived table, as
    // ModelContainer::applyDerivedTables leaves them. Call with no unit of work under way (else invalidOperation).
    // Throws the thread's error (saveFailed with SQLite's result, RepeatedUniqueValueError) or the
    // copy's; the table then stays empty, and the copy is to be thrown away.
    void copyInRowsMigratedBeside();
    // The store's change stamp as this context sees it now (see StoreChangeStamp). Costs a look at
    // the log's shared header.
    [[nodiscard]] StoreChangeStamp changeStamp() const;

    // State a layer above keeps once per opened store, shared by every context of its container and
    // ended with the container (change-notice registries): the one held under `key`, made by `make`
    // on first use. Any thread. None for a context that belongs to no container (a migration stage's).
    [[nodiscard]] std::shared_ptr<void> containerState(const void *key,
                                                       const std::function<std::shared_ptr<void>()> &make) const;
    // The state held under `key`, none when nothing made it yet.
    [[nodiscard]] std::shared_ptr<void> containerState(const void *key) const;

private:
    friend class ModelContainer;
    friend struct detail::ContextAccess;
    explicit ModelContext(std::shared_ptr<detail::ContextImpl> impl) : d(std::move(impl)) {}
    std::shared_ptr<detail::ContextImpl> d;
};

} // namespace tavrel::store
