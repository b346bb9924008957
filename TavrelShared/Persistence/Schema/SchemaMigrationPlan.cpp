#include "Persistence/Schema/SchemaMigrationPlan.h"

#include "Foundation/DecodingError.h"
#include "Foundation/Error.h"
#include "Foundation/Uuid.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Persistence/Schema/SchemaVersions.h"
#include "Sync/Protocol/SyncConflictSnapshots.h"
#include "Persistence/Models/RecordInit.h"
#include "Sync/Protocol/SyncJSON.h"

namespace tavrel::persistence {

namespace {

const QString &placeholderScope()
{
    static const QString scope = QStringLiteral("anonymous:unmigrated");
    return scope;
}

std::vector<store::Record> fetchEveryRow(store::ModelContext &context, const QString &entity)
{
    return context.fetch(store::FetchRequest{entity, {}, {}, {}});
}

// One statement per type stamps every row; the key is built from the literal placeholder (never
// read back) and the row's identifier as lower-case text, as ScopedKeys composes it. A missing or
// malformed identifier reads as the nil UUID, as it would through the row.
store::EntityStatement stampStatement(const store::Entity &entity)
{
    const QString nilUuidText = uuidLowerText(QUuid());
    if (entity.name == u"PersistedDeckStudyPlan") {
        return {entity.name,
                QStringLiteral("UPDATE {@table} SET {scopeId} = ?1, {scopedKey} = ?1 || '|' || "
                               "coalesce(tavrel_uuid_text({deckId}), ?2) || '|' || coalesce({scopeKindRaw}, ?3), "
                               "{@version} = {@version} + 1"),
                {placeholderScope(), nilUuidText, ScopedKeys::studyPlanKind(std::nullopt)}};
    }
    if (entity.propertyIndex(u"scopedKey") >= 0) {
        return {entity.name,
                QStringLiteral("UPDATE {@table} SET {scopeId} = ?1, {scopedKey} = ?1 || '|' || "
                               "coalesce(tavrel_uuid_text({id}), ?2), {@version} = {@version} + 1"),
                {placeholderScope(), nilUuidText}};
    }
    return {entity.name, QStringLiteral("UPDATE {@table} SET {scopeId} = ?1, {@version} = {@version} + 1"),
            {placeholderScope()}};
}

// One goal per scope from now on: the largest target stays (an absent one counts as 0), ties to
// the lowest row number, so the result never depends on the order rows are read in.
const store::EntityStatement &keepOneDailyGoal()
{
    static const store::EntityStatement statement{
        QStringLiteral("PersistedDailyGoal"),
        QStringLiteral("DELETE FROM {@table} WHERE {@row} <> "
                       "(SELECT {@row} FROM {@table} ORDER BY coalesce({target}, 0) DESC, {@row} LIMIT 1)"),
        {}};
    return statement;
}

// The pending outbox change of the conflict's entity as its local side, or nothing.
std::optional<QByteArray> pendingLocalSide(const store::Record &conflict, store::ModelContext &context)
{
    const QString key = ScopedKeys::scopedEntityKey(conflict.get<QString>(u"scopeId").value_or(QString()),
                                                    conflict.get<QString>(u"kind").value_or(QString()),
                                                    conflict.get<QUuid>(u"entityId").value_or(QUuid()));
    try {
        const auto rows = context.fetch(store::FetchRequest{QStringLiteral("PersistedContentOutboxEntry"),
                                                            store::Predicate::equals(QStringLiteral("scopedEntityKey"), key),
                                                            {},
                                                            1});
        if (rows.empty())
            return std::nullopt;
        const store::Record &row = rows.front();
        std::optional<JSONValue> payload;
        if (const auto data = row.get<QByteArray>(u"payloadData")) {
            try {
                payload = JSONValue::fromJSON(
                    SyncJSON::decoder().decode(std::string_view(data->constData(), std::size_t(data->size()))));
            } catch (const DecodingError &) {
                // A payload that does not decode is left out; the rest of the side still shows.
            }
        }
        // The side of a migrated conflict carries no base revision, whatever the row holds.
        return encodeSyncSnapshot(SyncLocalMutationSnapshot{
            row.get<QString>(u"op").value_or(QString()), row.get<QString>(u"kind").value_or(QString()),
            row.get<QUuid>(u"entityId").value_or(QUuid()), std::move(payload), row.get<QUuid>(u"parentId"),
            row.get<QString>(u"position").value_or(QString()), std::nullopt,
            row.get<QUuid>(u"clientMutationId").value_or(QUuid()),
            store::dateTimeFromInstant(row.get<store::Instant>(u"updatedAt").value_or(store::Instant()))});
    } catch (const store::ObjectStoreError &) {
        return std::nullopt;
    } catch (const EncodingError &) {
        return std::nullopt;
    }
}

} // namespace

void normalizeConflict(store::Record &conflict, store::ModelContext &context)
{
    if (conflict.value(u"localMutationData").isNull()) {
        if (auto side = pendingLocalSide(conflict, context))
            conflict.set(u"localMutationData", std::move(*side));
    }
    if (conflict.value(u"serverSnapshotData").isNull())
        conflict.set(u"resolutionStateRaw", QStringLiteral("needsRemoteSnapshot"));
}

void normalizeConflictOnRead(PersistedSyncConflict &conflict, store::ModelContext &context)
{
    store::Record row = conflict.record();
    normalizeConflict(row, context);
}

void stampScopes(store::ModelContext &context)
{
    static const char *const order[] = {
        "PersistedFolder",        "PersistedDeck",          "PersistedFlashcard",
        "PersistedReviewState",   "PersistedReviewEventRecord", "PersistedPracticeAttemptRecord",
        "PersistedActivityEvent", "PersistedDeckStudyPlan", "PersistedPersonalCalendarEvent",
        "PersistedClassSchedule", "PersistedClassScheduleException", "PersistedDailyGoal"};
    for (const char *entity : order)
        (void)store::executeInStage(context, stampStatement(context.schema()->requireEntity(QString::fromLatin1(entity))));
    (void)store::executeInStage(context, keepOneDailyGoal());
    context.save();
}

void normalizeConflicts(store::ModelContext &context)
{
    for (store::Record &conflict : fetchEveryRow(context, QStringLiteral("PersistedSyncConflict")))
        normalizeConflict(conflict, context);
    context.save();
}

void recordJournalEntities(store::ModelContext &context)
{
    for (store::Record &row : fetchEveryRow(context, QStringLiteral("PersistedIncomingSyncEnvelope"))) {
        const auto data = row.get<QByteArray>(u"rawEnvelopeData");
        if (!data)
            continue;
        if (const auto entity = journalEntityOf(*data))
            row.set(u"entityId", *entity);
    }
    context.save();
}

void recordJournalLengths(store::ModelContext &context)
{
    (void)store::executeInStage(
        context, {QStringLiteral("PersistedIncomingSyncEnvelope"),
                  QStringLiteral("UPDATE {@table} SET {rawEnvelopeLength} = length({rawEnvelopeData}), "
                                 "{@version} = {@version} + 1"),
                  {}});
    context.save();
}

const store::MigrationPlan &schemaMigrationPlan()
{
    static const store::MigrationPlan plan = [] {
        std::vector<std::shared_ptr<const store::Schema>> schemas;
        for (const SchemaVersionName version : allSchemaVersions)
            schemas.push_back(schemaOf(version));
        std::vector<store::MigrationStage> stages;
        for (std::size_t i = 0; i + 1 < schemas.size(); ++i) {
            store::MigrationStage stage{schemas[i], schemas[i + 1], {}};
            if (allSchemaVersions[i] == SchemaVersionName::v2)
                stage.didMigrate = stampScopes;
            else if (allSchemaVersions[i] == SchemaVersionName::v3)
                stage.didMigrate = normalizeConflicts;
            else if (allSchemaVersions[i] == SchemaVersionName::v11)
                stage.didMigrate = recordJournalEntities;
            else if (allSchemaVersions[i] == SchemaVersionName::v12)
                stage.didMigrate = recordJournalLengths;
            stages.push_back(std::move(stage));
        }
        return store::MigrationPlan(std::move(schemas), std::move(stages));
    }();
    return plan;
}

} // namespace tavrel::persistence
