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

// The types 2.1.0 gives a scope, in the order they are stamped.
constexpr const char *stampedEntities[] = {
    "PersistedFolder",        "PersistedDeck",          "PersistedFlashcard",
    "PersistedReviewState",   "PersistedReviewEventRecord", "PersistedPracticeAttemptRecord",
    "PersistedActivityEvent", "PersistedDeckStudyPlan", "PersistedPersonalCalendarEvent",
    "PersistedClassSchedule", "PersistedClassScheduleException", "PersistedDailyGoal"};

// The stamp of every row of a type: the key is built from the literal placeholder (never read back)
// and the row's identifier as lower-case text, as ScopedKeys composes it. A missing or malformed
// identifier reads as the nil UUID, as it would through the row. `scope` replaces the placeholder
// with the scope the import is known to move the rows into; the rows then read as moved there too
// (the move's write counts in their version).
store::EntityRowValues stampValues(const store::Entity &entity, const std::optional<QString> &scope = std::nullopt)
{
    const QString nilUuidText = uuidLowerText(QUuid());
    const QString &stamped = scope ? *scope : placeholderScope();
    const std::pair<QString, QString> scopeValue{QStringLiteral("scopeId"), QStringLiteral("?1")};
    const std::pair<QString, QString> version{QStringLiteral("@version"),
                                              scope ? QStringLiteral("{@version} + 2") : QStringLiteral("{@version} + 1")};
    // A review state follows its card, which the copy stamps into the scope, as the import's tie of
    // the scope's cards moves it there; one without a card stays with the placeholder.
    if (scope && entity.name == u"PersistedReviewState") {
        return {entity.name,
                {{QStringLiteral("scopeId"), QStringLiteral("CASE WHEN {card} IS NULL THEN ?2 ELSE ?1 END")},
                 {QStringLiteral("@version"), QStringLiteral("{@version} + CASE WHEN {card} IS NULL THEN 1 ELSE 2 END")}},
                {*scope, placeholderScope()}};
    }
    if (entity.name == u"PersistedDeckStudyPlan") {
        return {entity.name,
                {scopeValue,
                 {QStringLiteral("scopedKey"), QStringLiteral("?1 || '|' || coalesce(tavrel_uuid_text({deckId}), ?2) || '|' || "
                                                              "coalesce({scopeKindRaw}, ?3)")},
                 version},
                {stamped, nilUuidText, ScopedKeys::studyPlanKind(std::nullopt)}};
    }
    if (entity.propertyIndex(u"scopedKey") >= 0) {
        return {entity.name,
                {scopeValue, {QStringLiteral("scopedKey"), QStringLiteral("?1 || '|' || coalesce(tavrel_uuid_text({id}), ?2)")}, version},
                {stamped, nilUuidText}};
    }
    return {entity.name, {scopeValue, version}, {stamped}};
}

// The stamp as one statement per type.
store::EntityStatement stampStatement(const store::Entity &entity)
{
    const store::EntityRowValues values = stampValues(entity);
    QString assignments;
    for (const auto &[property, sql] : values.values)
        assignments += (assignments.isEmpty() ? QString() : QStringLiteral(", ")) + QLatin1Char('{') + property
                       + QStringLiteral("} = ") + sql;
    return {entity.name, QStringLiteral("UPDATE {@table} SET ") + assignments, values.arguments};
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
    for (const char *entity : stampedEntities)
        (void)store::executeInStage(context, stampStatement(context.schema()->requireEntity(QString::fromLatin1(entity))));
    keepOneDailyGoalStep(context);
}

void keepOneDailyGoalStep(store::ModelContext &context)
{
    (void)store::executeInStage(context, keepOneDailyGoal());
    context.save();
}

store::StageRowValues scopeStampValues(const std::shared_ptr<const store::Schema> &version2,
                                       const std::optional<QString> &libraryScope)
{
    const store::Schema &stamped = *schemaOf(SchemaVersionName::v2_1);
    // The library's largest tables, which the import's move would otherwise rewrite.
    const auto inLibraryScope = [](QStringView entity) {
        return entity == u"PersistedReviewEventRecord" || entity == u"PersistedFolder" || entity == u"PersistedDeck"
               || entity == u"PersistedFlashcard" || entity == u"PersistedReviewState";
    };
    store::StageRowValues step;
    step.from = version2;
    for (const char *entity : stampedEntities) {
        const store::Entity &target = stamped.requireEntity(QString::fromLatin1(entity));
        step.entities.push_back(stampValues(target, inLibraryScope(target.name) ? libraryScope : std::nullopt));
    }
    step.stageEntities = {QStringLiteral("PersistedDailyGoal")};
    return step;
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

namespace {

store::MigrationPlan buildMigrationPlan(const std::optional<QString> &libraryScope)
{
    std::vector<std::shared_ptr<const store::Schema>> schemas;
    for (const SchemaVersionName version : allSchemaVersions)
        schemas.push_back(schemaOf(version));
    std::vector<store::MigrationStage> stages;
    std::vector<store::StageRowValues> rowValues;
    for (std::size_t i = 0; i + 1 < schemas.size(); ++i) {
        store::MigrationStage stage{schemas[i], schemas[i + 1], {}};
        // The stamp is written as the rows are copied into the 2.1.0 layout, and the scoped tables
        // the next step changes again are copied once, straight into the 3.0.0 layout.
        if (allSchemaVersions[i] == SchemaVersionName::v2) {
            stage.didMigrate = keepOneDailyGoalStep;
            rowValues.push_back(scopeStampValues(schemas[i], libraryScope));
        } else if (allSchemaVersions[i] == SchemaVersionName::v3) {
            stage.didMigrate = normalizeConflicts;
        } else if (allSchemaVersions[i] == SchemaVersionName::v11) {
            stage.didMigrate = recordJournalEntities;
        } else if (allSchemaVersions[i] == SchemaVersionName::v12) {
            stage.didMigrate = recordJournalLengths;
        }
        stages.push_back(std::move(stage));
    }
    return store::MigrationPlan(std::move(schemas), std::move(stages), std::move(rowValues));
}

} // namespace

const store::MigrationPlan &schemaMigrationPlan()
{
    static const store::MigrationPlan plan = buildMigrationPlan(std::nullopt);
    return plan;
}

store::MigrationPlan schemaMigrationPlanWithLibraryIn(const QString &scope)
{
    return buildMigrationPlan(scope);
}

} // namespace tavrel::persistence
