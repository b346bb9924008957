#include "ObjectStore/Migration.h"
#include "ObjectStore/UpgradeProgress.h"

#include "ObjectStore/DerivedTables.h"
#include "ObjectStore/IndexDeclaration.h"
#include "ObjectStore/MigrationBeside.h"
#include "ObjectStore/SqliteProcess.h"
#include "ObjectStore/StoreFiles.h"
#include "ObjectStore/StoreInternals.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace tavrel::store {

using Code = ObjectStoreError::Code;

MigrationPlan::MigrationPlan(std::vector<std::shared_ptr<const Schema>> schemas, std::vector<MigrationStage> stages,
                             std::vector<StageRowValues> rowValues)
    : m_schemas(std::move(schemas)), m_stages(std::move(stages)), m_rowValues(std::move(rowValues))
{
    for (std::size_t i = 0; i < m_schemas.size(); ++i) {
        if (!m_schemas[i])
            throw ObjectStoreError(Code::invalidSchema, QStringLiteral("a plan without a schema at %1").arg(i));
        if (i > 0 && !(m_schemas[i - 1]->version() < m_schemas[i]->version()))
            throw ObjectStoreError(Code::invalidSchema, QStringLiteral("plan versions out of order at %1").arg(m_schemas[i]->version().text()));
    }
    for (const auto &stage : m_stages) {
        if (!stage.from || !stage.to)
            throw ObjectStoreError(Code::invalidSchema, QStringLiteral("a stage without its schemas"));
        const auto from = std::find(m_schemas.begin(), m_schemas.end(), stage.from);
        if (from == m_schemas.end() || from + 1 == m_schemas.end() || *(from + 1) != stage.to)
            throw ObjectStoreError(Code::invalidSchema, QStringLiteral("a stage from %1 to %2 that does not join neighbours")
                                                            .arg(stage.from->version().text(), stage.to->version().text()));
    }
    for (const auto &values : m_rowValues) {
        const auto from = std::find(m_schemas.begin(), m_schemas.end(), values.from);
        if (!values.from || from == m_schemas.end() || from + 1 == m_schemas.end())
            throw ObjectStoreError(Code::invalidSchema, QStringLiteral("row values of a step that leaves no version of the plan"));
        for (const auto &entity : values.entities)
            (void)(*(from + 1))->requireEntity(entity.entity);
    }
}

const MigrationStage *MigrationPlan::stageFrom(const Schema &from) const
{
    for (const auto &stage : m_stages)
        if (stage.from.get() == &from)
            return &stage;
    return nullptr;
}

const StageRowValues *MigrationPlan::rowValuesFrom(const Schema &from) const
{
    for (const auto &values : m_rowValues)
        if (values.from.get() == &from)
            return &values;
    return nullptr;
}

namespace detail {

namespace {

// Evaluates a property's declared default once per row: tavrel_default(schema, entity, property), the
// schema by its place in the plan, as a copy may run steps after the one that wrote it.
void defaultFunction(sqlite3_context *context, int, sqlite3_value **args)
{
    const auto *schemas = static_cast<const std::vector<std::shared_ptr<const Schema>> *>(sqlite3_user_data(context));
    const Schema &schema = *(*schemas)[std::size_t(sqlite3_value_int64(args[0]))];
    const Entity &e = schema.entity(int(sqlite3_value_int64(args[1])));
    const Property &p = e.properties[std::size_t(sqlite3_value_int64(args[2]))];
    resultValue(context, p.defaultValue.make());
}

// The stored column of `from` that carries a destination column's values: same name, same
// type and, for references, the same target entity.
int sourceColumn(const Schema &from, const Entity &fromEntity, const Schema &to, const Entity &toEntity, int toProperty)
{
    const Property &p = toEntity.properties[std::size_t(toProperty)];
    const int q = fromEntity.propertyIndex(p.name);
    if (q < 0 || fromEntity.columnOfProperty[std::size_t(q)] < 0)
        return -1;
    const Property &old = fromEntity.properties[std::size_t(q)];
    if (old.type != p.type)
        return -1;
    if (p.type == PropertyType::toOne
        && from.entity(fromEntity.targetEntity[std::size_t(q)]).name != to.entity(toEntity.targetEntity[std::size_t(toProperty)]).name)
        return -1;
    return q;
}

std::int64_t sequenceOf(sqlite3 *db, const QString &table)
{
    sqlite3_stmt *s = nullptr;
    std::int64_t seq = 0;
    if (sqlite3_prepare_v2(db, "SELECT seq FROM sqlite_sequence WHERE name = ?", -1, &s, nullptr) == SQLITE_OK) {
        const QByteArray name = table.toUtf8();
        sqlite3_bind_text(s, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(s) == SQLITE_ROW)
            seq = sqlite3_column_int64(s, 0);
    }
    sqlite3_finalize(s);
    return seq;
}

QString migrationValueText(const Value &value)
{
    return std::visit(
        [](const auto &v) -> QString {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return QStringLiteral("(absent)");
            else if constexpr (std::is_same_v<T, QString>)
                return v;
            else if constexpr (std::is_same_v<T, QUuid>)
                return v.toString(QUuid::WithoutBraces).toLower();
            else if constexpr (std::is_same_v<T, bool>)
                return v ? QStringLiteral("true") : QStringLiteral("false");
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return QString::number(v);
            else if constexpr (std::is_same_v<T, double>)
                return QString::number(v, 'g', 17);
            else if constexpr (std::is_same_v<T, Instant>)
                return dateTimeFromInstant(v).toString(Qt::ISODateWithMs);
            else if constexpr (std::is_same_v<T, QByteArray>)
                return QString::fromLatin1(v.toHex());
            else {
                QStringList numbers;
                for (const std::int64_t n : v)
                    numbers << QString::number(n);
                return QLatin1Char('[') + numbers.join(QLatin1Char(',')) + QLatin1Char(']');
            }
        },
        value.storage());
}

} // namespace

// The rows a copy writes could not go into a shape with unique attributes: names the attribute and
// one value that repeats, or else reports SQLite's error.
[[noreturn]] void throwRepeatedValue(sqlite3 *db, int rc, const Entity &e, const std::string &rows)
{
    for (int c = 0; c < e.columnCount(); ++c) {
        const Property &p = e.properties[std::size_t(e.propertyOfColumn[std::size_t(c)])];
        if (!p.isUnique)
            continue;
        const std::string column = quoted(p.name);
        const std::string sql = "SELECT " + column + " FROM (" + rows + ") WHERE " + column
                                + " IS NOT NULL GROUP BY 1 HAVING count(*) > 1 LIMIT 1";
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &s, nullptr) != SQLITE_OK) {
            sqlite3_finalize(s);
            continue;
        }
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> statement(s, sqlite3_finalize);
        if (sqlite3_step(s) == SQLITE_ROW)
            throw RepeatedUniqueValueError(e.name, p.name, migrationValueText(readValue(s, 0, p.type)));
    }
    throwSqlite(db, rc, Code::migrationFailed, QStringLiteral("copying the rows of %1").arg(e.name));
}

void registerMigrationDefaults(sqlite3 *db, const std::vector<std::shared_ptr<const Schema>> *schemas)
{
    sqlite3_create_function_v2(db, "tavrel_default", 3, SQLITE_UTF8, const_cast<std::vector<std::shared_ptr<const Schema>> *>(schemas),
                               defaultFunction, nullptr, nullptr, nullptr);
}

namespace {

// The rows of a table whose layout changed, not yet written: a SELECT giving them in the layout of
// the last step (row number, version, then the columns by name) over the table as the chain found it.
// A table changed by two steps in a row is so copied once, and rows a step gives values to are
// written in the same pass.
struct PendingRows {
    std::vector<std::string> columns; // the SQL of each column, named as `names` says
    std::vector<QString> names;
    std::string source;
    std::int64_t sequence = 0; // of the table as found: numbers of deleted rows stay retired
    bool fromFound = false;    // read from the table as the chain found it, not written since
    [[nodiscard]] std::string select() const
    {
        std::string sql = "SELECT ";
        for (std::size_t c = 0; c < columns.size(); ++c)
            sql += (c > 0 ? ", " : "") + columns[c] + " AS " + quoted(names[c]);
        return sql + " FROM " + source;
    }
};
using PendingTables = std::map<QString, PendingRows>;

// `rows` as a source each of whose columns is worked out once per row: an OFFSET keeps SQLite from
// folding the expressions into the query around it, which would evaluate one (a generated default)
// again wherever it is named.
std::string rowSource(const std::string &rows)
{
    return "(" + rows + " LIMIT -1 OFFSET 0)";
}

// A SQL literal of a row value's argument.
std::string argumentLiteral(const Value &value, const QString &entity)
{
    if (const auto *text = value.getIf<QString>()) {
        std::string literal = "'";
        for (const char ch : text->toStdString()) {
            literal += ch;
            if (ch == '\'')
                literal += '\'';
        }
        return literal + "'";
    }
    if (const auto *number = value.getIf<std::int64_t>())
        return std::to_string(*number);
    throw ObjectStoreError(Code::invalidSchema, QStringLiteral("a row value of %1 with an argument that is no text or integer").arg(entity));
}

// The expression with ?1, ?2... replaced by its arguments (outside quoted text and names).
std::string withArguments(const std::string &sql, const EntityRowValues &values)
{
    std::string out;
    char quote = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char ch = sql[i];
        if (quote) {
            out += ch;
            if (ch == quote)
                quote = 0;
            continue;
        }
        if (ch == '\'' || ch == '"') {
            quote = ch;
            out += ch;
            continue;
        }
        if (ch != '?' || i + 1 >= sql.size() || !std::isdigit(static_cast<unsigned char>(sql[i + 1]))) {
            out += ch;
            continue;
        }
        std::size_t end = i + 1;
        while (end < sql.size() && std::isdigit(static_cast<unsigned char>(sql[end])))
            ++end;
        const std::size_t number = std::stoul(sql.substr(i + 1, end - i - 1));
        if (number < 1 || number > values.arguments.size())
            throw ObjectStoreError(Code::invalidSchema, QStringLiteral("a row value of %1 names argument %2 of %3")
                                                            .arg(values.entity).arg(number).arg(values.arguments.size()));
        out += argumentLiteral(values.arguments[number - 1], values.entity);
        i = end - 1;
    }
    return out;
}

// The SQL each stored column (row number and version first) gets from the step's row values, or
// none where the row keeps its value.
std::vector<std::optional<std::string>> rowValueColumns(const Entity &e, const EntityRowValues &values)
{
    std::vector<std::optional<std::string>> columns(std::size_t(e.columnCount()) + 2);
    for (const auto &[property, sql] : values.values) {
        std::size_t column = 1;
        if (property != u"@version") {
            const int p = e.propertyIndex(property);
            if (p < 0 || e.columnOfProperty[std::size_t(p)] < 0)
                throw ObjectStoreError(Code::unknownProperty, QStringLiteral("%1 has no stored %2").arg(e.name, property));
            column = std::size_t(e.columnOfProperty[std::size_t(p)]) + 2;
        }
        columns[column] = withArguments(entityStatementSql(e, sql), values);
    }
    return columns;
}

std::string rowColumns(const Entity &e)
{
    std::string columns = quoted(QString::fromLatin1(keyColumn)) + ", " + quoted(QString::fromLatin1(versionColumn));
    for (int c = 0; c < e.columnCount(); ++c)
        columns += ", " + quoted(e.properties[std::size_t(e.propertyOfColumn[std::size_t(c)])].name);
    return columns;
}

// Takes the rows of a pending table to be written elsewhere (see MigratedRowsBeside): true when it did,
// and the table is then left empty. `db` is the store being migrated.
using TakeRows = std::function<bool(sqlite3 *db, const Schema &to, const Entity &e, const PendingRows &rows)>;

// Writes the rows of a pending table into a table of the layout `e` has at schema `to`, in its place.
void writePendingRows(sqlite3 *db, const Schema &to, const Entity &e, PendingTables &pending, const TakeRows &takeRows)
{
    const auto found = pending.find(e.name);
    if (found == pending.end())
        return;
    const PendingRows rows = std::move(found->second);
    const std::string select = rows.select();
    const std::int64_t sequence = rows.sequence;
    pending.erase(found);
    const QString staging = QStringLiteral("_tavrel_new_") + e.name;
    exec(db, createTableSql(to, e, staging), Code::migrationFailed);
    if (!takeRows || !takeRows(db, to, e, rows)) {
        const std::string copy = "INSERT INTO " + quoted(staging) + " (" + rowColumns(e) + ") " + select;
        const int rc = sqlite3_exec(db, copy.c_str(), nullptr, nullptr, nullptr);
        if (rc == SQLITE_CONSTRAINT_UNIQUE)
            throwRepeatedValue(db, rc, e, select);
        if (rc != SQLITE_OK)
            throwSqlite(db, rc, Code::migrationFailed, QString::fromStdString(copy));
    }
    exec(db, "DROP TABLE " + quoted(e.name), Code::migrationFailed);
    exec(db, "ALTER TABLE " + quoted(staging) + " RENAME TO " + quoted(e.name), Code::migrationFailed);
    // Row numbers of deleted rows stay retired.
    exec(db, "UPDATE sqlite_sequence SET seq = max(seq, " + std::to_string(sequence) + ") WHERE name = '"
                 + e.name.toStdString() + "'",
         Code::migrationFailed);
    for (const auto &sql : createIndexSql(to, e))
        exec(db, sql, Code::migrationFailed);
}

// Brings the tables from one schema (at `toIndex` - 1 in the plan) to the next inside the open
// transaction: new entities are created, dropped ones removed, and an entity whose layout changed
// gets its rows by property name (row numbers kept; added properties get their default), written
// when a later step or the stage needs them (see PendingRows).
void changeSchema(sqlite3 *db, const Schema &from, const Schema &to, std::size_t toIndex, PendingTables &pending,
                  const QSet<QString> &written)
{
    const std::string pk = quoted(QString::fromLatin1(keyColumn));
    const std::string version = quoted(QString::fromLatin1(versionColumn));
    for (const Entity &old : from.entities()) {
        if (!to.entity(old.name)) {
            pending.erase(old.name);
            exec(db, "DROP TABLE " + quoted(old.name), Code::migrationFailed);
        }
    }
    for (const Entity &e : to.entities()) {
        const Entity *old = from.entity(e.name);
        if (!old) {
            exec(db, createTableSql(to, e, e.name), Code::migrationFailed);
        } else if (createTableSql(from, *old, old->name) != createTableSql(to, e, e.name)) {
            const auto earlier = pending.find(e.name);
            const bool carried = earlier != pending.end();
            PendingRows rows;
            rows.columns = {pk, version};
            rows.names = {QString::fromLatin1(keyColumn), QString::fromLatin1(versionColumn)};
            for (int c = 0; c < e.columnCount(); ++c) {
                const int p = e.propertyOfColumn[std::size_t(c)];
                const Property &prop = e.properties[std::size_t(p)];
                const std::string defaultExpr = prop.defaultValue.isNone()
                                                    ? std::string("NULL")
                                                    : "tavrel_default(" + std::to_string(toIndex) + ", " + std::to_string(e.index)
                                                          + ", " + std::to_string(p) + ")";
                const int q = sourceColumn(from, *old, to, e, p);
                std::string expression;
                if (q < 0)
                    expression = defaultExpr;
                else if (!prop.isOptional && !prop.defaultValue.isNone())
                    expression = "COALESCE(" + quoted(prop.name) + ", " + defaultExpr + ")";
                else
                    expression = quoted(prop.name);
                rows.columns.push_back(std::move(expression));
                rows.names.push_back(prop.name);
            }
            rows.sequence = carried ? earlier->second.sequence : sequenceOf(db, old->name);
            rows.source = carried ? rowSource(earlier->second.select()) : quoted(old->name);
            rows.fromFound = carried ? earlier->second.fromFound : !written.contains(e.name);
            pending[e.name] = std::move(rows);
            continue;
        }
        if (!pending.count(e.name)) {
            for (const auto &sql : createIndexSql(to, e))
                exec(db, sql, Code::migrationFailed);
        }
    }
}

// Gives the rows of each entity the step's values: in the copy of a pending table, else by one update.
void writeRowValues(sqlite3 *db, const Schema &to, const StageRowValues &step, PendingTables &pending,
                    ContainerShared &faults, QSet<QString> &written)
{
    for (const EntityRowValues &values : step.entities) {
        const Entity &e = to.requireEntity(values.entity);
        if (faults.failFetch.remove(e.name))
            throw ObjectStoreError(Code::fetchFailed, QStringLiteral("injected failure of a statement on %1").arg(e.name));
        const auto columns = rowValueColumns(e, values);
        const auto found = pending.find(e.name);
        if (found != pending.end()) {
            PendingRows &rows = found->second;
            std::vector<std::string> written(columns.size());
            for (std::size_t c = 0; c < columns.size(); ++c) {
                written[c] = columns[c].value_or(quoted(rows.names[c]));
                // A column the values replace and none of them reads need not be worked out beneath.
                const QString placeholder = c == 1 ? QStringLiteral("{@version}") : QLatin1Char('{') + rows.names[c] + QLatin1Char('}');
                const bool read = std::any_of(values.values.begin(), values.values.end(),
                                              [&](const auto &value) { return value.second.contains(placeholder); });
                if (columns[c] && !read)
                    rows.columns[c] = "NULL";
            }
            rows.source = rowSource(rows.select());
            rows.columns = std::move(written);
            continue;
        }
        std::string assignments;
        for (std::size_t c = 1; c < columns.size(); ++c) {
            if (!columns[c])
                continue;
            const QString name = c == 1 ? QString::fromLatin1(versionColumn)
                                        : e.properties[std::size_t(e.propertyOfColumn[c - 2])].name;
            assignments += (assignments.empty() ? "" : ", ") + quoted(name) + " = " + *columns[c];
        }
        if (!assignments.empty()) {
            exec(db, "UPDATE " + quoted(e.name) + " SET " + assignments, Code::migrationFailed);
            written.insert(e.name);
        }
    }
}

// On a disposable copy the chain keeps no rollback journal, which would hold the old image of every
// page the rebuilds free and reuse (the whole of each rebuilt table). Nothing reaches the file before
// the commit (no spilling of the page cache), so a failure before it leaves the file as found; a
// failure or a crash during the commit tears a copy that its owner throws away. A file in WAL mode
// keeps its mode: leaving it would rewrite the file's header before the chain.
void keepNoRollbackJournal(sqlite3 *db, bool walFound)
{
    if (walFound)
        return;
    sqlite3_stmt *s = nullptr;
    // The mode is known once the file's header was read.
    bool wal = true;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_schema", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
        sqlite3_finalize(s);
        s = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
            const auto *mode = reinterpret_cast<const char *>(sqlite3_column_text(s, 0));
            wal = !mode || std::string_view(mode) == "wal";
        }
    }
    sqlite3_finalize(s);
    if (!wal)
        exec(db, "PRAGMA journal_mode=OFF", Code::migrationFailed);
}

// Takes the rows ContainerOptions::MigrationBeside names the first time the chain writes them, when
// they come straight from the table as found, already in the layout they end in, need no check of
// references (the chain's own copy checks those), and no later step gives them values.
TakeRows migratedBesideTaker(ContainerShared &shared, const StoreMetadata &found, const MigrationPlan &plan,
                             const std::size_t &step)
{
    if (!shared.options.migrationBeside || shared.options.durability != ContainerOptions::Durability::disposable
        || shared.location.isInMemory())
        return {};
    return [&shared, &found, &plan, &step](sqlite3 *db, const Schema &to, const Entity &e, const PendingRows &rows) {
        const ContainerOptions::MigrationBeside &beside = *shared.options.migrationBeside;
        if (e.name != beside.entity || !rows.fromFound || shared.migratedBeside)
            return false;
        const Entity *last = shared.schema->entity(e.name);
        if (!last || createTableSql(to, e, e.name) != createTableSql(*shared.schema, *last, e.name))
            return false;
        for (const Property &p : e.properties)
            if (p.type == PropertyType::toOne)
                return false;
        const auto &schemas = plan.schemas();
        const auto toSchema = std::find_if(schemas.begin(), schemas.end(), [&](const auto &schema) { return schema.get() == &to; });
        if (toSchema == schemas.end())
            return false;
        for (std::size_t i = step + 1; i < schemas.size(); ++i)
            if (const StageRowValues *values = plan.rowValuesFrom(*schemas[i]))
                for (const EntityRowValues &value : values->entities)
                    if (value.entity == e.name)
                        return false;
        MigratedRowsBeside::Request request;
        request.foundStore = beside.copiedFrom;
        request.scratch = shared.storePath() + QLatin1String(migratedBesideSuffix);
        request.derivedScratch = shared.storePath() + QLatin1String(migratedDerivedSuffix);
        request.foundFingerprint = found.fingerprint;
        request.to = *toSchema;
        request.entity = &e;
        request.rowColumns = rowColumns(e);
        request.select = rows.select();
        request.schemas = schemas;
        request.sequence = rows.sequence;
        request.pageBytes = pageBytesOf(db);
        request.busyTimeoutMilliseconds = shared.options.busyTimeoutMilliseconds;
        request.indexesBegin = shared.options.migrationFaults.besideIndexesBegin;
        // Only where the derived tables wait for the rows anyway (see copyInto).
        if (shared.options.deferDerivedTables)
            request.derivedTables = shared.options.derivedTables;
        // Declarations that do not check are reported where the copy applies them; the copy-in then
        // builds the indexes over its rows.
        try {
            for (DeclaredIndexStatement &index : declaredIndexStatements(*shared.schema, shared.options.indexes))
                if (index.entity == e.name)
                    request.indexes.push_back(std::move(index));
        } catch (const ObjectStoreError &) {
            request.indexes.clear();
        }
        shared.migratedBeside = MigratedRowsBeside::start(std::move(request));
        return shared.migratedBeside != nullptr;
    };
}

} // namespace

void migrateFile(ContainerShared &shared, const StoreMetadata &found, const MigrationPlan &plan)
{
    const auto &schemas = plan.schemas();
    std::size_t first = schemas.size();
    std::size_t last = schemas.size();
    for (std::size_t i = 0; i < schemas.size(); ++i) {
        if (schemas[i]->version() == found.version)
            first = i;
        if (schemas[i]->version() == shared.schema->version())
            last = i;
    }
    if (last == schemas.size() || schemas[last]->fingerprint() != shared.schema->fingerprint())
        throw ObjectStoreError(Code::invalidSchema, QStringLiteral("the plan does not end with the schema being opened"));
    if (first == schemas.size())
        throw ObjectStoreError(Code::unknownVersion, QStringLiteral("%1 is at %2").arg(shared.location.path, found.version.text()));
    if (schemas[first]->fingerprint() != found.fingerprint)
        throw ObjectStoreError(Code::unrecognisedStore, QStringLiteral("%1 does not have the shape of %2").arg(shared.location.path, found.version.text()));

    // The whole chain runs in one transaction: a failure anywhere leaves the file as it was.
    // The file keeps its journal mode until the chain has committed, and foreign keys are
    // off so that rebuilding a table does not fire the delete rules of its rows.
    //
    // A failed chain leaves the file and its companions as found: nothing is written before
    // the commit (no spilling of the page cache), a -wal that was there is neither
    // checkpointed nor deleted on close, and where it came without its -shm the wal-index is
    // kept in memory (exclusive locking) instead of creating one.
    const QString walPath = shared.location.path + QStringLiteral("-wal");
    const bool walFound = QFileInfo::exists(walPath);
    const bool shmFound = QFileInfo::exists(shared.location.path + QStringLiteral("-shm"));
    Connection c;
    store::prepareSqliteProcess();
    int rc = sqlite3_open_v2(shared.location.path.toStdString().c_str(), &c.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK)
        throw ObjectStoreError(Code::openFailed, shared.location.path, rc);
    sqlite3_extended_result_codes(c.db, 1);
    sqlite3_busy_timeout(c.db, shared.options.busyTimeoutMilliseconds);
    if (walFound)
        sqlite3_db_config(c.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    if (walFound && !shmFound)
        exec(c.db, "PRAGMA locking_mode=EXCLUSIVE", Code::migrationFailed);
    exec(c.db, "PRAGMA cache_spill=OFF", Code::migrationFailed);
    if (shared.options.durability == ContainerOptions::Durability::disposable) {
        exec(c.db, "PRAGMA synchronous=OFF", Code::migrationFailed);
        keepNoRollbackJournal(c.db, walFound);
    }
    registerFunctions(c.db);
    registerMigrationDefaults(c.db, &schemas);
    // The steps' contexts share the faults a test asked for, so that "the next" means the next
    // one in the whole chain.
    auto stepShared = std::make_shared<ContainerShared>();
    stepShared->schema = shared.schema;
    stepShared->location = shared.location;
    for (const QString &entity : shared.options.migrationFaults.failNextFetch)
        stepShared->failFetch.insert(entity);
    stepShared->failSave = shared.options.migrationFaults.failNextSave;
    exec(c.db, "PRAGMA foreign_keys=OFF", Code::migrationFailed);
    exec(c.db, "BEGIN IMMEDIATE", Code::migrationFailed);
    // A rebuilt table must meet no derived trigger naming it; the open after the chain makes them
    // again and refills their tables.
    dropDerivedTriggers(c.db);
    const auto requireTransaction = [&] {
        // An I/O error or a full disk may have ended it; nothing may run outside it.
        if (sqlite3_get_autocommit(c.db))
            throw ObjectStoreError(Code::migrationFailed, QStringLiteral("the migration's transaction ended: %1").arg(QString::fromUtf8(sqlite3_errmsg(c.db))));
    };
    PendingTables pending;
    // Tables whose rows the chain wrote (or a stage may have): their rows no longer are those found.
    QSet<QString> written;
    std::size_t step = first;
    const TakeRows takeRows = migratedBesideTaker(shared, found, plan, step);
    const auto writePending = [&](const Schema &to, const std::vector<QString> &only) {
        const auto wanted = [&](const Entity &e) {
            return only.empty() || std::find(only.begin(), only.end(), e.name) != only.end();
        };
        // The table migrated beside first, so that its thread starts before the other copies.
        if (shared.options.migrationBeside)
            if (const Entity *e = to.entity(shared.options.migrationBeside->entity); e && wanted(*e))
                writePendingRows(c.db, to, *e, pending, takeRows);
        for (const Entity &e : to.entities())
            if (wanted(e)) {
                writePendingRows(c.db, to, e, pending, takeRows);
                written.insert(e.name);
            }
    };
    try {
        for (std::size_t i = first; i < last; ++i) {
            step = i;
            const Schema &from = *schemas[i];
            const auto &to = schemas[i + 1];
            changeSchema(c.db, from, *to, i + 1, pending, written);
            const StageRowValues *rowValues = plan.rowValuesFrom(from);
            if (rowValues)
                writeRowValues(c.db, *to, *rowValues, pending, *stepShared, written);
            const MigrationStage *stage = plan.stageFrom(from);
            if (stage && stage->didMigrate) {
                writePending(*to, rowValues ? rowValues->stageEntities : std::vector<QString>{});
                auto impl = std::make_shared<ContextImpl>(stepShared, to, c.db, false, true);
                impl->applyDeleteRulesItself = true;
                ModelContext context = ContextAccess::make(impl);
                const QString stageName = QStringLiteral("the stage from %1 to %2").arg(from.version().text(), to->version().text());
                try {
                    stage->didMigrate(context);
                } catch (const ObjectStoreError &) {
                    throw;
                } catch (const std::exception &e) {
                    throw ObjectStoreError(Code::migrationFailed, stageName + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
                } catch (...) {
                    throw ObjectStoreError(Code::migrationFailed, stageName + QStringLiteral(" failed with an unknown error"));
                }
                requireTransaction();
                impl->rollback(); // whatever the step did not save is not kept
            }
            requireTransaction();
            writeMetadata(c.db, *to);
            if (shared.options.upgradeProgress)
                shared.options.upgradeProgress->advanceWithinStep(double(i + 1 - first) / double(last - first + 1));
        }
        writePending(*schemas[last], {});
        sqlite3_stmt *s = nullptr;
        rc = sqlite3_prepare_v2(c.db, "PRAGMA foreign_key_check", -1, &s, nullptr);
        const bool dangling = rc == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW;
        sqlite3_finalize(s);
        if (dangling)
            throw ObjectStoreError(Code::migrationFailed, QStringLiteral("references to missing rows after migration"));
        requireTransaction();
        exec(c.db, "COMMIT", Code::migrationFailed);
    } catch (...) {
        // Without a journal the rollback has nothing to restore from and only drops the page cache;
        // the file was not written before the commit. A commit that failed on the way may have torn
        // it: a disposable copy is thrown away then.
        sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

} // namespace detail

RepeatedUniqueValueError::RepeatedUniqueValueError(QString entity, QString property, QString value)
    : ObjectStoreError(Code::uniqueViolation,
                       QStringLiteral("%1 rows repeat the value %2 of %3, which the new version keeps unique").arg(entity, value, property)),
      m_entity(std::move(entity)), m_property(std::move(property)), m_value(std::move(value))
{
}

std::int64_t executeInStage(ModelContext &context, const EntityStatement &statement)
{
    detail::ContextImpl &impl = detail::ContextAccess::impl(context);
    if (!impl.nested)
        throw ObjectStoreError(Code::invalidOperation, QStringLiteral("a stage statement outside a migration stage"));
    return impl.execute(statement, true);
}

void createStoreAtVersion(const QString &path, std::shared_ptr<const Schema> schema, const std::function<void(ModelContext &)> &fill)
{
    if (QFileInfo::exists(path))
        throw ObjectStoreError(Code::openFailed, QStringLiteral("%1 exists").arg(path));
    auto container = ModelContainer::open(StoreLocation::file(path), std::move(schema));
    ModelContext context = container->mainContext();
    if (fill) {
        fill(context);
        context.save();
    }
}

} // namespace tavrel::store
