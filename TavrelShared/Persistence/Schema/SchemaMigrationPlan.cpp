#include "Persistence/Schema/SchemaMigrationPlan.h"

#include "Foundation/DecodingError.h"
#include "Foundation/Error.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Persistence/Schema/SchemaVersions.h"
#include "Sync/Protocol/SyncConflictSnapshots.h"
#include "Sync/Protocol/SyncJSON.h"

#include <algorithm>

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

// Stamps one type's rows; the key is built from the literal placeholder, never read back.
void stampRows(store::ModelContext &context, const QString &entity)
{
    for (store::Record &row : fetchEveryRow(context, entity)) {
        row.set(u"scopeId", placeholderScope());
        if (entity == u"PersistedDeckStudyPlan") {
            row.set(u"scopedKey", ScopedKeys::studyPlanKey(placeholderScope(), row.get<QUuid>(u"deckId").value_or(QUuid()),
                                                           row.get<QString>(u"scopeKindRaw")));
        } else if (row.entity().propertyIndex(u"scopedKey") >= 0) {
            row.set(u"scopedKey", ScopedKeys::scopedKey(placeholderScope(), row.get<QUuid>(u"id").value_or(QUuid())));
        }
    }
}

// One goal per scope from now on: the largest target stays, ties to the lowest row number.
void keepOneDailyGoal(store::ModelContext &context)
{
    std::vector<store::Record> goals = fetchEveryRow(context, QStringLiteral("PersistedDailyGoal"));
    if (goals.size() < 2)
        return;
    const auto keeper = std::min_element(goals.begin(), goals.end(), [](const store::Record &a, const store::Record &b) {
        const std::int64_t targetA = a.get<std::int64_t>(u"target").value_or(0);
        const std::int64_t targetB = b.get<std::int64_t>(u"target").value_or(0);
        return targetA != targetB ? targetA > targetB : a.id().row < b.id().row;
    });
    const store::Record kept = *keeper;
    for (const store::Record &goal : goals) {
        if (!(goal == kept))
            context.remove(goal);
    }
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

void stampScopes(store::ModelContext &context)
{
    static const char *const order[] = {
        "PersistedFolder",        "PersistedDeck",          "PersistedFlashcard",
        "PersistedReviewState",   "PersistedReviewEventRecord", "PersistedPracticeAttemptRecord",
        "PersistedActivityEvent", "PersistedDeckStudyPlan", "PersistedPersonalCalendarEvent",
        "PersistedClassSchedule", "PersistedClassScheduleException", "PersistedDailyGoal"};
    for (const char *entity : order)
        stampRows(context, QString::fromLatin1(entity));
    keepOneDailyGoal(context);
    context.save();
}

void normalizeConflicts(store::ModelContext &context)
{
    for (store::Record &conflict : fetchEveryRow(context, QStringLiteral("PersistedSyncConflict")))
        normalizeConflict(conflict, context);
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
            stages.push_back(std::move(stage));
        }
        return store::MigrationPlan(std::move(schemas), std::move(stages));
    }();
    return plan;
}

} // namespace tavrel::persistence
