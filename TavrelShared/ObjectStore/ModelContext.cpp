#include "ObjectStore/ModelContext.h"
#include "ObjectStore/WholeUnitRollback.h"

#include <algorithm>

#include "ObjectStore/IndexDeclaration.h"
#include "ObjectStore/MigrationBeside.h"
#include "ObjectStore/StoreInternals.h"
#include "ObjectStore/ValueRowInserts.h"

namespace tavrel::store {

using Code = ObjectStoreError::Code;
using detail::RecordData;
using detail::RecordRef;

const std::shared_ptr<const Schema> &ModelContext::schema() const { return d->schema; }

RecordId ModelContext::insertValues(const Record &record)
{
    const auto &data = RecordData::of(record);
    if (!data)
        throw ObjectStoreError(Code::invalidOperation, QStringLiteral("inserting an empty record handle"));
    return {data->entity->index, d->insertValues(*data)};
}

void ModelContext::insertValueRows(const Record &record, std::size_t count, const std::function<void(std::size_t)> &fill)
{
    const auto &data = RecordData::of(record);
    if (!data)
        throw ObjectStoreError(Code::invalidOperation, QStringLiteral("inserting an empty record handle"));
    detail::insertValueRows(*d, *data, count, fill);
}

void ModelContext::insert(const Record &record)
{
    const auto &data = RecordData::of(record);
    if (!data)
        throw ObjectStoreError(Code::invalidOperation, QStringLiteral("inserting an empty record handle"));
    d->insert(data);
}

void ModelContext::remove(const Record &record)
{
    const auto &data = RecordData::of(record);
    if (!data)
        throw ObjectStoreError(Code::invalidOperation, QStringLiteral("deleting an empty record handle"));
    if (data->row && !data->context)
        throw ObjectStoreError(Code::contextClosed, QStringLiteral("a %1 row whose context is gone").arg(data->entity->name));
    d->remove(*data);
}

std::vector<Record> ModelContext::fetch(const FetchRequest &request) { return d->fetch(request); }

std::int64_t ModelContext::count(const QString &entity, const Predicate &predicate) { return d->count(entity, predicate); }

std::int64_t ModelContext::totalLength(const QString &entity, const QString &property, const Predicate &predicate)
{
    return d->totalLength(entity, property, predicate);
}

std::int64_t ModelContext::total(const QString &entity, const QString &property, const Predicate &predicate)
{
    return d->total(entity, property, predicate);
}

std::vector<Value> ModelContext::distinctValues(const QString &entity, const QString &property, const Predicate &predicate)
{
    return d->distinctValues(entity, property, predicate);
}

std::vector<RowValues> ModelContext::fetchValues(const FetchRequest &request, const std::vector<QString> &properties)
{
    return d->fetchValues(request, properties);
}

void ModelContext::update(const RowValues &row, const std::vector<std::pair<QString, Value>> &changes)
{
    d->updateRow(row, changes);
}

std::int64_t ModelContext::execute(const EntityStatement &statement) { return d->execute(statement, false); }

namespace {

// Drops the entity's declared indexes, runs `bulk` and builds the missing ones again after it, when
// it throws too (its error is the one reported). `bulk` may save when `savesInside`: the rebuild then
// goes into the unit of work that follows.
void runWithDeclaredIndexesDropped(detail::ContextImpl &d, const QString &entity, const std::function<void()> &bulk,
                                   bool savesInside)
{
    const QString table = d.schema->requireEntity(entity).name;
    const bool began = !d.inTransaction;
    d.beginWrite();
    const std::int64_t changesBefore = sqlite3_total_changes64(d.db);
    const std::vector<detail::StoredIndex> dropped = detail::declaredIndexesOf(d.db, table);
    for (const detail::StoredIndex &index : dropped)
        detail::exec(d.db, "DROP INDEX " + detail::quoted(index.name), ObjectStoreError::Code::saveFailed);
    // A rollback inside `bulk`, or the end of the transaction, brings the dropped indexes back with
    // it: only the missing ones are built.
    const auto rebuild = [&] {
        if (savesInside)
            d.beginWrite();
        std::vector<QString> present;
        for (const detail::StoredIndex &index : detail::declaredIndexesOf(d.db, table))
            present.push_back(index.name);
        for (const detail::StoredIndex &index : dropped)
            if (std::find(present.begin(), present.end(), index.name) == present.end())
                detail::exec(d.db, index.sql, ObjectStoreError::Code::saveFailed);
    };
    try {
        bulk();
    } catch (...) {
        // An index that cannot be built now is built by the next open, which makes every declared
        // index that is missing.
        try {
            rebuild();
        } catch (const ObjectStoreError &) {
        }
        throw;
    }
    rebuild();
    // A bulk that changed no row leaves a unit of work begun here as it found it: with nothing to save.
    if (!savesInside && began && d.inTransaction && sqlite3_total_changes64(d.db) == changesBefore)
        d.rollback();
}

} // namespace

void ModelContext::withDeclaredIndexesDropped(const QString &entity, const std::function<void()> &bulk)
{
    runWithDeclaredIndexesDropped(*d, entity, bulk, false);
}

void ModelContext::withDeclaredIndexesSetAside(const QString &entity, const std::function<void()> &bulk)
{
    runWithDeclaredIndexesDropped(*d, entity, bulk, true);
}

void ModelContext::letWaitingWritersGo(std::chrono::milliseconds bound)
{
    if (d->shared)
        detail::letWritersGo(*d->shared, bound);
}

int ModelContext::setPageCacheKiB(int kibibytes)
{
    const int previous = d->pageCacheSize();
    d->setPageCacheSize(-std::max(kibibytes, 1));
    // Counted in pages when positive: reported in KiB at SQLite's default page size.
    return previous < 0 ? -previous : previous * 4;
}

ModelContext::TemporaryStorage ModelContext::setTemporaryStorage(TemporaryStorage storage)
{
    const int previous = d->temporaryStorage();
    // A switch refused inside a unit of work only costs speed.
    if (previous != int(storage))
        (void)d->setTemporaryStorage(int(storage));
    return TemporaryStorage(std::clamp(previous, 0, 2));
}

void ModelContext::remove(RecordId id) { d->removeRow(id); }

Record ModelContext::record(RecordId id) { return RecordData::handle(d->recordAt(id.entity, id.row)); }

void ModelContext::save() { d->save(); }

void ModelContext::rollback() { d->rollback(); }

ModelContext::UnitMark ModelContext::markUnit()
{
    UnitMark mark;
    const detail::ContextImpl::UnitMark taken = d->markUnit();
    mark.m_inUnit = taken.inUnit;
    mark.m_undo = taken.mark.undo;
    mark.m_inserted = taken.mark.inserted;
    mark.m_writesWithoutRecords = taken.writesWithoutRecords;
    return mark;
}

void ModelContext::rollbackToMark(const UnitMark &mark)
{
    d->rollbackToMark({mark.m_inUnit, {mark.m_undo, mark.m_inserted}, mark.m_writesWithoutRecords});
}

void ModelContext::releaseMark(const UnitMark &mark)
{
    d->releaseMark({mark.m_inUnit, {mark.m_undo, mark.m_inserted}, mark.m_writesWithoutRecords});
}

void ModelContext::expectManyChanges() { d->widenCacheForUnit(); }

void ModelContext::expectManyChanges(int pageCacheKiB) { d->widenCacheForUnit(pageCacheKiB); }

void expectWholeUnitRollback(ModelContext &context) { detail::ContextAccess::impl(context).changesWithoutSavepoints = true; }

bool ModelContext::hasChanges() const { return d->inTransaction; }

bool ModelContext::isOnDisposableStore() const
{
    return d->shared && d->shared->options.durability == ContainerOptions::Durability::disposable;
}

void ModelContext::copyInRowsMigratedBeside()
{
    if (!d->shared)
        return;
    std::lock_guard guard(d->shared->migratedBesideLock);
    if (!d->shared->migratedBeside)
        return;
    if (d->inTransaction)
        throw ObjectStoreError(ObjectStoreError::Code::invalidOperation,
                               QStringLiteral("migrated rows copied in over unsaved changes"));
    // Kept until copied: after a failure every later call (applyDerivedTables's too) fails again rather
    // than go on without the rows.
    d->shared->migratedBeside->copyInto(*d);
    d->shared->migratedBeside.reset();
}

StoreChangeStamp ModelContext::changeStamp() const
{
    StoreChangeStamp stamp;
    if (d->inTransaction)
        return stamp;
    // The container's count first: a save that lands between the two reads then moves the log too.
    stamp.m_saves = d->savesSoFar();
    const std::optional<detail::WalIndexHeader> header = d->logHeaderNow();
    if (!header)
        return stamp;
    stamp.m_log = header->words;
    stamp.m_known = true;
    return stamp;
}

std::shared_ptr<void> ModelContext::containerState(const void *key,
                                                   const std::function<std::shared_ptr<void>()> &make) const
{
    if (!d->shared)
        return nullptr;
    const std::lock_guard lock(d->shared->statesLock);
    std::shared_ptr<void> &held = d->shared->states[key];
    if (!held)
        held = make();
    return held;
}

std::shared_ptr<void> ModelContext::containerState(const void *key) const
{
    if (!d->shared)
        return nullptr;
    const std::lock_guard lock(d->shared->statesLock);
    const auto found = d->shared->states.find(key);
    return found == d->shared->states.end() ? nullptr : found->second;
}

} // namespace tavrel::store
