#include "LegacyImport/LegacyStagingQueries.h"

#include "Foundation/Uuid.h"
#include "LegacyImport/LegacyImportLog.h"
#include "ObjectStore/ObjectStoreError.h"

namespace tavrel::legacy {

std::vector<StagingRow> stagingRows(store::ModelContext &context, QStringView entity, QStringView idProperty,
                                    const QString &scope, QStringView kind, StagingRowSelection selection)
{
    // Names are checked against the schema before they enter the statement; values are bound.
    const auto &described = context.schema()->requireEntity(entity);
    if (described.propertyIndex(idProperty.toString()) < 0)
        throw store::ObjectStoreError(store::ObjectStoreError::Code::unknownProperty,
                                      entity.toString() + QLatin1Char('.') + idProperty.toString());
    const std::string table = stagingSql({"\"", entity.toString().toStdString(), "\""});
    const std::string id = stagingSql({"\"", idProperty.toString().toStdString(), "\""});
    // The entity key as stored keys write it: the id's 16 bytes as lower-case 8-4-4-4-12 text. The rows
    // and their keys are materialised first, so that each key is built once and each index lookup runs
    // once per row: SQLite would otherwise copy the expressions into every place that names them.
    const std::string keyed = stagingSql(
        {"WITH r AS MATERIALIZED (SELECT \"_pk\" AS pk, ", id, " AS id, ?2 || substr(h, 1, 8) || '-' || "
         "substr(h, 9, 4) || '-' || substr(h, 13, 4) || '-' || substr(h, 17, 4) || '-' || substr(h, 21, 12) AS k "
         "FROM (SELECT \"_pk\", ", id, ", lower(hex(", id, ")) AS h FROM ", table, " WHERE \"scopeId\" = ?1)) "});
    const std::string_view inOutbox =
        "EXISTS (SELECT 1 FROM \"PersistedContentOutboxEntry\" o WHERE o.\"scopedEntityKey\" = r.k)";
    const std::string_view known = "EXISTS (SELECT 1 FROM \"PersistedKnownRevision\" v WHERE v.\"scopedEntityKey\" = r.k)";
    const std::string sql = selection == StagingRowSelection::unannounced
        ? stagingSql({keyed, "SELECT pk, id, k, 0, 0 FROM r WHERE NOT ", inOutbox, " AND NOT ", known, " ORDER BY pk"})
        : stagingSql({keyed, "SELECT pk, id, k, ", inOutbox, ", ", known, " FROM r ORDER BY pk"});
    const QString prefix = scope + QLatin1Char('|') + kind.toString() + QLatin1Char('|');
    using T = store::PropertyType;
    std::vector<StagingRow> rows;
    for (const auto &values : context.select(sql, {store::Value(scope), store::Value(prefix)},
                                             {T::int64, T::uuid, T::text, T::boolean, T::boolean})) {
        const auto *pk = values[0].getIf<std::int64_t>();
        const auto *uuid = values[1].getIf<QUuid>();
        const auto *key = values[2].getIf<QString>();
        if (!pk || !uuid || !key)
            continue; // an id column that holds no UUID names no entity
        rows.push_back({*pk, *uuid, *key, values[3] == store::Value(true), values[4] == store::Value(true)});
    }
    return rows;
}

std::string stagingSql(std::initializer_list<std::string_view> pieces)
{
    std::string text;
    for (const std::string_view piece : pieces)
        text.append(piece);
    return text;
}

store::Record stagingRecord(store::ModelContext &context, QStringView entity, std::int64_t row)
{
    store::Record record = context.record({context.schema()->requireEntity(entity).index, row});
    if (!record)
        throw store::ObjectStoreError(store::ObjectStoreError::Code::fetchFailed,
                                      entity.toString() + QStringLiteral(" row vanished while it was staged"));
    return record;
}

void warnUnstageablePayload(SyncKind kind, const QUuid &id, const QString &scope, const EncodingError &failure)
{
    qCWarning(legacyImportLog) << rawValue(kind) << uuidLowerText(id) << "of" << scope
                               << "has no payload that can be sent; it is not staged:" << failure.what();
}

} // namespace tavrel::legacy
