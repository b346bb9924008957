#include "LegacyImport/LegacyStagingQueries.h"

#include "Foundation/Uuid.h"
#include "LegacyImport/LegacyImportLog.h"
#include "ObjectStore/ObjectStoreError.h"

#include <QSet>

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
    using T = store::PropertyType;
    // The keys of the kind already in the outbox or known to the server, read as one range of each
    // table's key index (every key of the scope and kind starts with the prefix, and '}' follows '|'),
    // instead of two lookups and a key built in SQL for every row: on a first open both ranges are
    // empty.
    const QString prefix = scope + QLatin1Char('|') + kind.toString() + QLatin1Char('|');
    const QString prefixEnd = scope + QLatin1Char('|') + kind.toString() + QLatin1Char('}');
    const auto keysOf = [&](std::string_view keyed) {
        QSet<QString> keys;
        const std::string sql = stagingSql({"SELECT \"scopedEntityKey\" FROM \"", keyed,
                                            "\" WHERE \"scopedEntityKey\" >= ?1 AND \"scopedEntityKey\" < ?2"});
        for (const auto &values : context.select(sql, {store::Value(prefix), store::Value(prefixEnd)}, {T::text}))
            if (const auto *key = values[0].getIf<QString>())
                keys.insert(*key);
        return keys;
    };
    const QSet<QString> inOutbox = keysOf("PersistedContentOutboxEntry");
    const QSet<QString> known = keysOf("PersistedKnownRevision");
    const std::string sql =
        stagingSql({"SELECT \"_pk\", ", id, " FROM ", table, " WHERE \"scopeId\" = ?1 ORDER BY \"_pk\""});
    std::vector<StagingRow> rows;
    for (const auto &values : context.select(sql, {store::Value(scope)}, {T::int64, T::uuid})) {
        const auto *pk = values[0].getIf<std::int64_t>();
        const auto *uuid = values[1].getIf<QUuid>();
        if (!pk || !uuid)
            continue; // an id column that holds no UUID names no entity
        // The entity key as stored keys write it: the id as lower-case 8-4-4-4-12 text.
        QString key = prefix + uuidLowerText(*uuid);
        const bool hasOutboxRow = inOutbox.contains(key);
        const bool hasKnownRevision = known.contains(key);
        if (selection == StagingRowSelection::unannounced && (hasOutboxRow || hasKnownRevision))
            continue;
        rows.push_back({*pk, *uuid, std::move(key), hasOutboxRow, hasKnownRevision});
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
