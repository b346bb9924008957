#include "ObjectStore/StoreInternals.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <new>
#include <unordered_set>

namespace tavrel::store::detail {

using Code = ObjectStoreError::Code;

namespace {

const std::string pk = "\"_pk\"";

// Resets a cached statement when the caller is done with it, also on the way out of a throw.
struct StatementUse {
    sqlite3_stmt *s;
    ~StatementUse() { sqlite3_reset(s); }
};

QString qualified(const Entity &e, int property)
{
    return e.name + QLatin1Char('.') + e.properties[std::size_t(property)].name;
}

std::string columnList(const Entity &e)
{
    std::string out;
    for (int c = 0; c < e.columnCount(); ++c) {
        out += ", ";
        out += quoted(e.properties[std::size_t(e.propertyOfColumn[std::size_t(c)])].name);
    }
    return out;
}

[[noreturn]] void invalidPredicate(const QString &detail)
{
    throw ObjectStoreError(Code::invalidPredicate, detail);
}

int attributeColumn(const Entity &e, const QString &name)
{
    const int p = e.propertyIndex(name);
    if (p < 0)
        invalidPredicate(QStringLiteral("unknown property %1.%2").arg(e.name, name));
    if (e.properties[std::size_t(p)].isRelationship())
        invalidPredicate(QStringLiteral("relationship %1.%2 in a predicate or sort").arg(e.name, name));
    return p;
}

void compile(const Entity &e, const Predicate &predicate, std::string &sql, std::vector<const Value *> &params)
{
    using K = Predicate::Kind;
    auto operand = [&](const Value &v, PropertyType type) {
        if (!v.fits(type))
            invalidPredicate(QStringLiteral("a value of another type than %1 for %2").arg(typeName(type), predicate.property()));
        params.push_back(&v);
    };
    switch (predicate.kind()) {
    case K::all: sql += "1"; return;
    case K::equals: {
        const int p = attributeColumn(e, predicate.property());
        const Value &v = predicate.values().front();
        sql += quoted(predicate.property());
        if (v.isNull()) {
            sql += " IS NULL";
            return;
        }
        sql += " = ?";
        operand(v, e.properties[std::size_t(p)].type);
        return;
    }
    case K::isNull:
    case K::isNotNull:
        attributeColumn(e, predicate.property());
        sql += quoted(predicate.property()) + (predicate.kind() == K::isNull ? " IS NULL" : " IS NOT NULL");
        return;
    case K::range: {
        const int p = attributeColumn(e, predicate.property());
        const auto &lo = predicate.values()[0];
        const auto &hi = predicate.values()[1];
        const PropertyType type = e.properties[std::size_t(p)].type;
        sql += "(";
        bool any = false;
        if (!lo.isNull()) {
            sql += quoted(predicate.property()) + " >= ?";
            operand(lo, type);
            any = true;
        }
        if (!hi.isNull()) {
            sql += std::string(any ? " AND " : "") + quoted(predicate.property()) + " <= ?";
            operand(hi, type);
            any = true;
        }
        sql += any ? ")" : "1)";
        return;
    }
    case K::in: {
        const int p = attributeColumn(e, predicate.property());
        if (predicate.values().empty()) {
            sql += "0";
            return;
        }
        sql += quoted(predicate.property()) + " IN (";
        for (std::size_t i = 0; i < predicate.values().size(); ++i) {
            const Value &v = predicate.values()[i];
            if (v.isNull())
                invalidPredicate(QStringLiteral("absent value in an in-list for %1").arg(predicate.property()));
            sql += i ? ", ?" : "?";
            operand(v, e.properties[std::size_t(p)].type);
        }
        sql += ")";
        return;
    }
    case K::allOf:
    case K::anyOf: {
        if (predicate.parts().empty()) {
            sql += predicate.kind() == K::allOf ? "1" : "0";
            return;
        }
        sql += "(";
        for (std::size_t i = 0; i < predicate.parts().size(); ++i) {
            if (i)
                sql += predicate.kind() == K::allOf ? " AND " : " OR ";
            compile(e, predicate.parts()[i], sql, params);
        }
        sql += ")";
        return;
    }
    case K::negation:
        sql += "NOT (";
        compile(e, predicate.parts().front(), sql, params);
        sql += ")";
        return;
    }
}

// Ends a transaction that the failing operation itself began: a first change that fails
// leaves no write lock behind and nothing to roll back.
struct FirstChangeGuard {
    ContextImpl &context;
    bool began = !context.inTransaction;
    int exceptions = std::uncaught_exceptions();
    ~FirstChangeGuard()
    {
        if (began && std::uncaught_exceptions() > exceptions && context.inTransaction) {
            try {
                context.rollback();
            } catch (...) {
            }
        }
    }
};

} // namespace

RecordRef RecordData::make(std::shared_ptr<const Schema> schema, const Entity &entity)
{
    static_assert(sizeof(RecordData) % alignof(Value) == 0);
    const std::size_t n = std::size_t(entity.columnCount());
    void *memory = ::operator new(sizeof(RecordData) + n * sizeof(Value));
    auto *data = new (memory) RecordData();
    data->schema = std::move(schema);
    data->entity = &entity;
    auto *values = reinterpret_cast<Value *>(static_cast<char *>(memory) + sizeof(RecordData));
    for (std::size_t i = 0; i < n; ++i)
        new (values + i) Value();
    data->values = {values, n};
    return RecordRef(data);
}

RecordRef RecordData::read(std::shared_ptr<const Schema> schema, const Entity &entity, sqlite3_stmt *s)
{
    const std::size_t n = std::size_t(entity.columnCount());
    void *memory = ::operator new(sizeof(RecordData) + n * sizeof(Value));
    auto *data = new (memory) RecordData();
    RecordRef record(data); // owns what is built so far if a read throws
    data->schema = std::move(schema);
    data->entity = &entity;
    data->row = sqlite3_column_int64(s, 0);
    auto *values = reinterpret_cast<Value *>(static_cast<char *>(memory) + sizeof(RecordData));
    data->values = {values, 0};
    // Each value is built in place from the column: no default value to overwrite.
    for (std::size_t i = 0; i < n; ++i) {
        new (values + i) Value(readValue(s, int(i + 1), entity.columnType[i]));
        data->values.count = i + 1;
    }
    return record;
}

RecordData::~RecordData()
{
    if (context && row)
        context->forget(*this);
    for (std::size_t i = 0; i < values.count; ++i)
        values.data[i].~Value();
}

void retain(RecordData *data) noexcept
{
    ++data->references;
}

void release(RecordData *data) noexcept
{
    if (--data->references == 0) {
        data->~RecordData();
        ::operator delete(static_cast<void *>(data));
    }
}

ContextImpl::ContextImpl(std::shared_ptr<ContainerShared> sharedState, std::shared_ptr<const Schema> schemaIn,
                         sqlite3 *connection, bool owns, bool isNested)
    : shared(std::move(sharedState)), schema(std::move(schemaIn)), db(connection), ownsConnection(owns),
      nested(isNested), m_loaded(schema->entities().size()), m_insertStatements(schema->entities().size(), nullptr)
{
}

ContextImpl::~ContextImpl()
{
    if (inTransaction) {
        sqlite3_exec(db, nested ? "ROLLBACK TO tavrel_context; RELEASE tavrel_context" : "ROLLBACK", nullptr, nullptr,
                     nullptr);
        inTransaction = false;
        afterRollback();
    }
    for (auto &byRow : m_loaded)
        byRow.forEach([](RecordData *r) { r->context = nullptr; });
    for (auto &[sql, s] : m_statements)
        sqlite3_finalize(s);
    if (ownsConnection)
        sqlite3_close_v2(db);
}

sqlite3_stmt *ContextImpl::prepare(const std::string &sql)
{
    auto it = m_statements.find(sql);
    if (it != m_statements.end())
        return it->second;
    sqlite3_stmt *s = nullptr;
    const int rc = sqlite3_prepare_v3(db, sql.c_str(), int(sql.size() + 1), SQLITE_PREPARE_PERSISTENT, &s, nullptr);
    if (rc != SQLITE_OK)
        throwSqlite(db, rc, Code::fetchFailed, QString::fromStdString(sql));
    m_statements.emplace(sql, s);
    return s;
}

void ContextImpl::beginWrite()
{
    if (inTransaction)
        return;
    // Taking the write lock at the first change (not at commit) means a second context fails
    // early with busy instead of failing its commit after doing the work.
    const int rc = sqlite3_exec(db, nested ? "SAVEPOINT tavrel_context" : "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throwSqlite(db, rc, Code::saveFailed, QStringLiteral("begin"));
    inTransaction = true;
}

void ContextImpl::remember(const RecordRef &record)
{
    m_loaded[std::size_t(record->entity->index)].insert(record->row, record.get());
}

sqlite3_stmt *ContextImpl::insertStatement(const Entity &e)
{
    sqlite3_stmt *&cached = m_insertStatements[std::size_t(e.index)];
    if (!cached) {
        std::string sql = "INSERT INTO " + quoted(e.name) + " (" + pk + columnList(e) + ") VALUES (NULL";
        for (int c = 0; c < e.columnCount(); ++c)
            sql += ", ?";
        sql += ")";
        cached = prepare(sql);
    }
    return cached;
}

void ContextImpl::insertOne(RecordData &record)
{
    const Entity &e = *record.entity;
    sqlite3_stmt *s = insertStatement(e);
    StatementUse use{s};
    for (int c = 0; c < e.columnCount(); ++c)
        bindValue(s, c + 1, record.values[std::size_t(c)]);
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_DONE)
        throwSqlite(db, rc, Code::saveFailed, QStringLiteral("insert into %1").arg(e.name));
    record.row = sqlite3_last_insert_rowid(db);
    record.context = this;
    record.generation = generation;
    record.deleted = false;
}

void ContextImpl::insert(const RecordRef &root)
{
    if (root->context == this && root->row)
        return;
    if (root->context)
        throw ObjectStoreError(Code::invalidOperation, QStringLiteral("a %1 row of another context").arg(root->entity->name));
    if (root->schema != schema)
        throw ObjectStoreError(Code::invalidOperation, QStringLiteral("a %1 row of another schema").arg(root->entity->name));
    FirstChangeGuard guard{*this};

    // Targets first (their row numbers fill the reference columns), then the record, then
    // the records that point at it.
    std::vector<RecordRef> order;
    if (root->pendingTargets.empty() && root->pendingMembers.empty()) {
        order.push_back(root);
    } else {
        std::unordered_set<RecordData *> seen;
        std::function<void(const RecordRef &)> visit = [&](const RecordRef &r) {
            if (r->row || !seen.insert(r.get()).second)
                return;
            for (const auto &link : r->pendingTargets)
                visit(link.other);
            order.push_back(r);
            for (const auto &link : r->pendingMembers)
                visit(link.other);
        };
        visit(root);
    }

    for (const auto &r : order) {
        const Entity &e = *r->entity;
        if (r->schema != schema)
            throw ObjectStoreError(Code::invalidOperation, QStringLiteral("a %1 row of another schema").arg(e.name));
        for (int c = 0; c < e.columnCount(); ++c) {
            const int p = e.propertyOfColumn[std::size_t(c)];
            if (!e.properties[std::size_t(p)].isOptional && r->values[std::size_t(c)].isNull())
                throw ObjectStoreError(Code::missingValue, qualified(e, p));
        }
        for (const auto &link : r->pendingTargets)
            if (link.other->row && link.other->context != this)
                throw ObjectStoreError(Code::invalidOperation, QStringLiteral("%1 links a row of another context").arg(qualified(e, link.property)));
    }

    beginWrite();
    const bool several = order.size() > 1;
    if (several)
        exec(db, "SAVEPOINT tavrel_insert", Code::saveFailed);
    std::size_t done = 0;
    try {
        for (const auto &r : order) {
            for (const auto &link : r->pendingTargets)
                r->values[std::size_t(r->entity->columnOfProperty[std::size_t(link.property)])] = link.other->row;
            insertOne(*r);
            ++done;
        }
        if (several)
            exec(db, "RELEASE tavrel_insert", Code::saveFailed);
    } catch (...) {
        if (several)
            sqlite3_exec(db, "ROLLBACK TO tavrel_insert; RELEASE tavrel_insert", nullptr, nullptr, nullptr);
        for (std::size_t i = 0; i < order.size(); ++i) {
            auto &r = *order[i];
            if (i < done) {
                r.row = 0;
                r.context = nullptr;
            }
            for (const auto &link : r.pendingTargets)
                r.values[std::size_t(r.entity->columnOfProperty[std::size_t(link.property)])] = Value();
        }
        throw;
    }
    for (const auto &r : order) {
        r->pendingTargets.clear();
        r->pendingMembers.clear();
        remember(r);
        m_insertedSinceSave.emplace_back(r->entity->index, r->row);
    }
}

void ContextImpl::remove(RecordData &record)
{
    if (record.context != this || !record.row)
        throw ObjectStoreError(Code::invalidOperation, QStringLiteral("deleting a %1 row that this context does not hold").arg(record.entity->name));
    FirstChangeGuard guard{*this};
    beginWrite();
    deleteRow(*record.entity, record.row);
    record.deleted = true;
    // Delete rules may have removed or changed other loaded rows: they reload on next read.
    ++generation;
    record.generation = generation;
}

void ContextImpl::deleteRow(const Entity &e, std::int64_t row)
{
    if (applyDeleteRulesItself) {
        // The same rules as the foreign-key clauses: cascade deletes the referencing rows
        // (recursively), nullify clears their reference.
        for (const Entity &holder : schema->entities()) {
            for (int c = 0; c < holder.columnCount(); ++c) {
                const int p = holder.propertyOfColumn[std::size_t(c)];
                if (holder.properties[std::size_t(p)].type != PropertyType::toOne || holder.targetEntity[std::size_t(p)] != e.index)
                    continue;
                const Property &rule = e.properties[std::size_t(holder.inverseProperty[std::size_t(p)])];
                const std::string column = quoted(holder.properties[std::size_t(p)].name);
                if (rule.deleteRule == DeleteRule::cascade) {
                    std::vector<std::int64_t> rows;
                    {
                        sqlite3_stmt *s = prepare("SELECT " + pk + " FROM " + quoted(holder.name) + " WHERE " + column + " = ?");
                        StatementUse use{s};
                        sqlite3_bind_int64(s, 1, row);
                        while (sqlite3_step(s) == SQLITE_ROW)
                            rows.push_back(sqlite3_column_int64(s, 0));
                    }
                    for (std::int64_t r : rows)
                        deleteRow(holder, r);
                } else {
                    sqlite3_stmt *s = prepare("UPDATE " + quoted(holder.name) + " SET " + column + " = NULL WHERE " + column + " = ?");
                    StatementUse use{s};
                    sqlite3_bind_int64(s, 1, row);
                    const int rc = sqlite3_step(s);
                    if (rc != SQLITE_DONE)
                        throwSqlite(db, rc, Code::saveFailed, QStringLiteral("unlinking %1").arg(holder.name));
                }
            }
        }
    }
    sqlite3_stmt *s = prepare("DELETE FROM " + quoted(e.name) + " WHERE " + pk + " = ?");
    StatementUse use{s};
    sqlite3_bind_int64(s, 1, row);
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_DONE)
        throwSqlite(db, rc, Code::saveFailed, QStringLiteral("delete from %1").arg(e.name));
}

void ContextImpl::update(RecordData &record, int column, const Value &value)
{
    const Entity &e = *record.entity;
    const int p = e.propertyOfColumn[std::size_t(column)];
    if (record.deleted)
        throw ObjectStoreError(Code::invalidOperation, QStringLiteral("writing %1 of a deleted row").arg(qualified(e, p)));
    FirstChangeGuard guard{*this};
    beginWrite();
    sqlite3_stmt *s = prepare("UPDATE " + quoted(e.name) + " SET " + quoted(e.properties[std::size_t(p)].name) + " = ? WHERE " + pk + " = ?");
    StatementUse use{s};
    bindValue(s, 1, value);
    sqlite3_bind_int64(s, 2, record.row);
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_DONE)
        throwSqlite(db, rc, Code::saveFailed, QStringLiteral("update of %1").arg(qualified(e, p)));
    if (sqlite3_changes(db) == 0) {
        // Another context deleted the row and saved.
        record.deleted = true;
        throw ObjectStoreError(Code::invalidOperation, QStringLiteral("writing %1 of a row that no longer exists").arg(qualified(e, p)));
    }
    record.values[std::size_t(column)] = value;
}

std::vector<RecordRef> ContextImpl::related(const Entity &holder, int column, std::int64_t target, bool firstOnly)
{
    const QString &name = holder.properties[std::size_t(holder.propertyOfColumn[std::size_t(column)])].name;
    sqlite3_stmt *s = prepare("SELECT " + pk + columnList(holder) + " FROM " + quoted(holder.name) + " WHERE " + quoted(name)
                              + " = ? ORDER BY " + pk + (firstOnly ? " LIMIT 1" : ""));
    StatementUse use{s};
    sqlite3_bind_int64(s, 1, target);
    std::vector<RecordRef> out;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW)
        out.push_back(materialize(holder, s));
    if (rc != SQLITE_DONE)
        throwSqlite(db, rc, Code::fetchFailed, QStringLiteral("related rows of %1").arg(holder.name));
    return out;
}

void ContextImpl::linkPending(const RecordRef &a, int property, const RecordRef &b)
{
    const Entity &e = *a->entity;
    const Property &prop = e.properties[std::size_t(property)];
    const Entity &t = a->schema->entity(e.targetEntity[std::size_t(property)]);
    const int inverse = e.inverseProperty[std::size_t(property)];
    const bool exclusive = prop.type == PropertyType::toOne && t.properties[std::size_t(inverse)].type == PropertyType::toOne;
    auto dropPending = [](const RecordRef &r, int p) {
        auto unlinkOther = [&](std::vector<PendingLink> &list) {
            std::erase_if(list, [&](const PendingLink &l) { return l.other == r; });
        };
        for (auto &l : r->pendingTargets)
            if (l.property == p)
                unlinkOther(l.other->pendingMembers);
        for (auto &l : r->pendingMembers)
            if (l.property == p)
                unlinkOther(l.other->pendingTargets);
        std::erase_if(r->pendingTargets, [&](const PendingLink &l) { return l.property == p; });
        std::erase_if(r->pendingMembers, [&](const PendingLink &l) { return l.property == p; });
    };
    if (prop.type == PropertyType::toOne)
        dropPending(a, property);
    if (!b)
        return;
    // b's end points at a single record too: drop b's earlier link (a member keeps one owner).
    if (exclusive || t.properties[std::size_t(inverse)].type == PropertyType::toOne)
        dropPending(b, inverse);
    if (e.holdsReference(property)) {
        a->pendingTargets.push_back({property, b});
        b->pendingMembers.push_back({inverse, a});
    } else {
        b->pendingTargets.push_back({inverse, a});
        a->pendingMembers.push_back({property, b});
    }
}

void ContextImpl::setLink(const RecordRef &a, int property, const RecordRef &b)
{
    const Entity &e = *a->entity;
    const Property &prop = e.properties[std::size_t(property)];
    const Entity &t = schema->entity(e.targetEntity[std::size_t(property)]);
    const int inverse = e.inverseProperty[std::size_t(property)];
    const bool aHolds = e.holdsReference(property);
    // The holder is the end with the reference column; a one-to-one pair allows one holder per target.
    const bool exclusive = prop.type == PropertyType::toOne && t.properties[std::size_t(inverse)].type == PropertyType::toOne;

    if (b && b->entity != &t)
        throw ObjectStoreError(Code::typeMismatch, QStringLiteral("%1 takes a %2 row").arg(qualified(e, property), t.name));
    if ((a->row && a->context != this) || (b && b->row && b->context != this))
        throw ObjectStoreError(Code::invalidOperation, QStringLiteral("linking rows of two contexts through %1").arg(qualified(e, property)));
    if ((a->row && a->deleted) || (b && b->row && b->deleted))
        throw ObjectStoreError(Code::invalidOperation, QStringLiteral("linking a deleted row through %1").arg(qualified(e, property)));

    if (!a->row && (!b || !b->row)) {
        linkPending(a, property, b);
        return;
    }

    FirstChangeGuard guard{*this};
    // One end inserted: the other joins this context.
    if (!a->row)
        insert(a);
    if (b && !b->row)
        insert(b);

    bool bulkChange = false;
    auto clearHolders = [&](const Entity &holder, int holderProperty, std::int64_t target) {
        const int column = holder.columnOfProperty[std::size_t(holderProperty)];
        beginWrite();
        sqlite3_stmt *s = prepare("UPDATE " + quoted(holder.name) + " SET " + quoted(holder.properties[std::size_t(holderProperty)].name)
                                  + " = NULL WHERE " + quoted(holder.properties[std::size_t(holderProperty)].name) + " = ?");
        StatementUse use{s};
        sqlite3_bind_int64(s, 1, target);
        const int rc = sqlite3_step(s);
        if (rc != SQLITE_DONE)
            throwSqlite(db, rc, Code::saveFailed, QStringLiteral("unlinking %1").arg(qualified(holder, holderProperty)));
        (void)column;
        bulkChange = sqlite3_changes(db) > 0 || bulkChange;
    };

    if (aHolds) {
        if (b && exclusive)
            clearHolders(e, property, b->row);
        update(*a, e.columnOfProperty[std::size_t(property)], b ? Value(b->row) : Value());
    } else {
        // a is the end without the column (a one-to-one declaring end); the target holds it.
        clearHolders(t, inverse, a->row);
        if (b)
            update(*b, t.columnOfProperty[std::size_t(inverse)], Value(a->row));
    }
    if (bulkChange) {
        ++generation;
        a->generation = generation;
        if (b)
            b->generation = generation;
    }
}

void ContextImpl::reload(RecordData &record)
{
    const Entity &e = *record.entity;
    sqlite3_stmt *s = prepare("SELECT " + pk + columnList(e) + " FROM " + quoted(e.name) + " WHERE " + pk + " = ?");
    StatementUse use{s};
    sqlite3_bind_int64(s, 1, record.row);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
        for (int c = 0; c < e.columnCount(); ++c)
            record.values[std::size_t(c)] = readValue(s, c + 1, e.columnType[std::size_t(c)]);
        record.deleted = false;
    } else if (rc == SQLITE_DONE) {
        record.deleted = true;
    } else {
        throwSqlite(db, rc, Code::fetchFailed, QStringLiteral("reading a %1 row").arg(e.name));
    }
    record.generation = generation;
}

RecordRef ContextImpl::materialize(const Entity &e, sqlite3_stmt *s)
{
    const std::int64_t row = sqlite3_column_int64(s, 0);
    RecordData *&slot = m_loaded[std::size_t(e.index)].slot(row);
    const std::size_t columns = std::size_t(e.columnCount());
    if (slot) {
        // The context's record of this row: refreshed with what the store holds now.
        auto record = RecordRef(slot);
        for (std::size_t c = 0; c < columns; ++c)
            record->values[c] = readValue(s, int(c + 1), e.columnType[c]);
        record->deleted = false;
        record->generation = generation;
        return record;
    }
    RecordRef record = RecordData::read(schema, e, s);
    record->generation = generation;
    record->context = this;
    slot = record.get();
    return record;
}

RecordRef ContextImpl::recordAt(int entity, std::int64_t row)
{
    if (entity < 0 || entity >= int(schema->entities().size()) || row <= 0)
        return nullptr;
    const Entity &e = schema->entity(entity);
    if (RecordData *loaded = m_loaded[std::size_t(entity)].find(row)) {
        auto r = RecordRef(loaded);
        if (r->generation != generation)
            reload(*r);
        return r->deleted ? nullptr : r;
    }
    sqlite3_stmt *s = prepare("SELECT " + pk + columnList(e) + " FROM " + quoted(e.name) + " WHERE " + pk + " = ?");
    StatementUse use{s};
    sqlite3_bind_int64(s, 1, row);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW)
        return materialize(e, s);
    if (rc != SQLITE_DONE)
        throwSqlite(db, rc, Code::fetchFailed, QStringLiteral("reading a %1 row").arg(e.name));
    return nullptr;
}

void ContextImpl::consumeFetchFault(const QString &entity)
{
    if (shared && shared->failFetch.remove(entity))
        throw ObjectStoreError(Code::fetchFailed, QStringLiteral("injected failure fetching %1").arg(entity));
}

std::vector<Record> ContextImpl::fetch(const FetchRequest &request)
{
    const Entity &e = schema->requireEntity(request.entity);
    std::string sql = "SELECT " + pk + columnList(e) + " FROM " + quoted(e.name);
    std::vector<const Value *> params;
    if (request.predicate.kind() != Predicate::Kind::all) {
        sql += " WHERE ";
        compile(e, request.predicate, sql, params);
    }
    sql += " ORDER BY ";
    for (const auto &key : request.sortBy) {
        const int p = attributeColumn(e, key.property);
        sql += quoted(key.property);
        if (key.comparison == SortKey::Comparison::localizedStandard && e.properties[std::size_t(p)].type == PropertyType::text)
            sql += std::string(" COLLATE ") + localizedCollation;
        sql += key.ascending ? " ASC, " : " DESC, ";
    }
    sql += pk;
    if (request.limit) {
        if (*request.limit < 0)
            invalidPredicate(QStringLiteral("negative fetch limit"));
        sql += " LIMIT " + std::to_string(*request.limit);
    }
    consumeFetchFault(e.name);

    sqlite3_stmt *s = prepare(sql);
    StatementUse use{s};
    for (std::size_t i = 0; i < params.size(); ++i)
        bindValue(s, int(i + 1), *params[i]);
    std::vector<Record> out;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW)
        out.push_back(RecordData::handle(materialize(e, s)));
    if (rc != SQLITE_DONE)
        throwSqlite(db, rc, Code::fetchFailed, QStringLiteral("fetching %1").arg(e.name));
    return out;
}

std::int64_t ContextImpl::count(const QString &entity, const Predicate &predicate)
{
    const Entity &e = schema->requireEntity(entity);
    std::string sql = "SELECT count(*) FROM " + quoted(e.name);
    std::vector<const Value *> params;
    if (predicate.kind() != Predicate::Kind::all) {
        sql += " WHERE ";
        compile(e, predicate, sql, params);
    }
    consumeFetchFault(e.name);
    sqlite3_stmt *s = prepare(sql);
    StatementUse use{s};
    for (std::size_t i = 0; i < params.size(); ++i)
        bindValue(s, int(i + 1), *params[i]);
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW)
        throwSqlite(db, rc, Code::fetchFailed, QStringLiteral("counting %1").arg(e.name));
    return sqlite3_column_int64(s, 0);
}

void ContextImpl::save()
{
    if (!inTransaction)
        return;
    if (shared && shared->failSave) {
        shared->failSave = false;
        throw ObjectStoreError(Code::saveFailed, QStringLiteral("injected save failure"));
    }
    const int rc = sqlite3_exec(db, nested ? "RELEASE tavrel_context" : "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        if (!nested && sqlite3_get_autocommit(db)) {
            // SQLite rolled the transaction back itself: the context has nothing left to save.
            inTransaction = false;
            afterRollback();
        }
        throwSqlite(db, rc, Code::saveFailed, QStringLiteral("save"));
    }
    inTransaction = false;
    m_insertedSinceSave.clear();
}

void ContextImpl::rollback()
{
    if (!inTransaction)
        return;
    const int rc = sqlite3_exec(db, nested ? "ROLLBACK TO tavrel_context; RELEASE tavrel_context" : "ROLLBACK", nullptr,
                                nullptr, nullptr);
    inTransaction = false;
    afterRollback();
    if (rc != SQLITE_OK)
        throwSqlite(db, rc, Code::saveFailed, QStringLiteral("rollback"));
}

void ContextImpl::afterRollback()
{
    for (const auto &[entity, row] : m_insertedSinceSave) {
        RecordData *r = m_loaded[std::size_t(entity)].find(row);
        if (!r)
            continue;
        m_loaded[std::size_t(entity)].erase(row);
        r->row = 0;
        r->context = nullptr;
        r->deleted = false;
        const Entity &e = *r->entity;
        for (int c = 0; c < e.columnCount(); ++c)
            if (e.properties[std::size_t(e.propertyOfColumn[std::size_t(c)])].type == PropertyType::toOne)
                r->values[std::size_t(c)] = Value();
    }
    m_insertedSinceSave.clear();
    ++generation; // loaded rows show their saved values again on next read
}

} // namespace tavrel::store::detail
