#include "ObjectStore/ModelContext.h"
#include "ObjectStore/WholeUnitRollback.h"

#include <algorithm>

#include "ObjectStore/StoreInternals.h"

namespace tavrel::store {

using Code = ObjectStoreError::Code;
using detail::RecordData;
using detail::RecordRef;

const std::shared_ptr<const Schema> &ModelContext::schema() const { return d->schema; }

void ModelContext::insertValues(const Record &record)
{
    const auto &data = RecordData::of(record);
    if (!data)
        throw ObjectStoreError(Code::invalidOperation, QStringLiteral("inserting an empty record handle"));
    d->insertValues(*data);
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

int ModelContext::setPageCacheKiB(int kibibytes)
{
    const int previous = d->pageCacheSize();
    d->setPageCacheSize(-std::max(kibibytes, 1));
    // Counted in pages when positive: reported in KiB at SQLite's default page size.
    return previous < 0 ? -previous : previous * 4;
}

void ModelContext::remove(RecordId id) { d->removeRow(id); }

Record ModelContext::record(RecordId id) { return RecordData::handle(d->recordAt(id.entity, id.row)); }

void ModelContext::save() { d->save(); }

void ModelContext::rollback() { d->rollback(); }

void ModelContext::expectManyChanges() { d->widenCacheForUnit(); }

void ModelContext::expectManyChanges(int pageCacheKiB) { d->widenCacheForUnit(pageCacheKiB); }

void expectWholeUnitRollback(ModelContext &context) { detail::ContextAccess::impl(context).changesWithoutSavepoints = true; }

bool ModelContext::hasChanges() const { return d->inTransaction; }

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
