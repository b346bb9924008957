#pragma once

#include "ObjectStore/ModelContext.h"

#include <QString>

#include <memory>
#include <vector>

namespace tavrel::store {

// Very many new rows of one table written beside the store, on a thread of their own, then copied into
// the store's empty table in one statement. A table under a randomly keyed unique index (a journal's
// outbox) costs a pass that inserts a row at a time a random index insert per row; here those inserts
// run beside the pass's other work, and the copy from a table of the same layout and indexes writes
// the rows and every index in order, page after page. The rows, their row numbers and the table's
// AUTOINCREMENT sequence end as inserting them one by one would leave them.
//
// Only on a disposable store (ContainerOptions::Durability), which an interrupted pass throws away:
// the rows reach the store only with the copy. The scratch file lies beside the store ("<store>-fill",
// replaced when a fill starts, removed when it ends, and by removeStoreFiles); one fill at a time per
// store.
class TableFillBeside {
public:
    // Starts a fill of `entity`'s table. None when the store is not disposable, the table holds rows
    // (or is being changed in the unit under way) or a fill is left for later (copyIntoLater): the
    // caller then inserts as usual. Throws
    // unknownEntity, or saveFailed when the scratch file cannot be made.
    [[nodiscard]] static std::unique_ptr<TableFillBeside> start(ModelContext &context, const QString &entity);
    // Stops the thread and removes the scratch file.
    ~TableFillBeside();
    TableFillBeside(const TableFillBeside &) = delete;
    TableFillBeside &operator=(const TableFillBeside &) = delete;

    // Queues a row with the record's values, checked as ModelContext::insertValues checks them (the
    // record itself stays as it was); answers the id the row will have in the store. Throws as
    // insertValues does, or saveFailed with the thread's error once writing the scratch file failed.
    RecordId add(const Record &record);
    // Queues a row given as its values, one a column in the table's column order
    // (Entity::propertyOfColumn), each checked as Record::set and insertValues check them: for a caller
    // that writes very many rows of one shape and would otherwise fill a record per row. A reference
    // column stays absent (typeMismatch otherwise: a row that refers to another is added as a record).
    // Throws invalidOperation for another count of values, else as add() does.
    RecordId addValues(std::vector<Value> columns);
    // No more rows: the thread builds the table's indexes as the store holds them now, after the rows.
    // Call it once the store's table has its indexes (after withDeclaredIndexesSetAside); add() is then
    // refused. Throws fetchFailed when the store's indexes cannot be read.
    void finishRows(ModelContext &context);
    // Waits for the thread, then copies the rows into the store's table, saves, and removes the scratch
    // file. Call it with no unit of work under way (else invalidOperation, and the fill is as it was)
    // and the table still empty (else invalidOperation). Throws the thread's error (saveFailed, with
    // SQLite's result: a full disk) or the copy's; nothing is then copied.
    void copyInto(ModelContext &context);

    // Leaves the copy for later: finishes the rows (see finishRows) and hands the fill to the store's
    // container, where its thread goes on building the indexes while the caller does other work, until
    // copyInPending. Meanwhile the store's table stays empty: nothing may read or write it. A fill never
    // copied in goes with the container, its rows with it (as a fill dropped before its copy).
    static void copyIntoLater(std::unique_ptr<TableFillBeside> fill, ModelContext &context);
    // copyInto for every fill left for later on the context's container, in the order they were left;
    // nothing when there is none. Call it with no unit of work under way (else invalidOperation, and
    // every fill stays). Throws as copyInto does: the fill that failed is dropped, with its rows, and
    // the store is to be thrown away; the fills after it stay for a later call.
    static void copyInPending(ModelContext &context);

    // The number of rows queued so far.
    [[nodiscard]] std::int64_t rowCount() const;

private:
    struct Impl;
    explicit TableFillBeside(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

} // namespace tavrel::store
