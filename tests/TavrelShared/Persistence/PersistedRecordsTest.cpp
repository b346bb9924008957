/*
 * Pins down the persisted schema and the behaviour of the typed rows built on it. The schema tests
 * walk the entity descriptions and compare type order, unique attributes, defaults and property
 * order with literal lists, so a change to a record has to be made in both places. The row tests
 * then create rows, insert and save them through the context, and fetch them back or convert their
 * values to JSON. Together they cover declared defaults, refusal of duplicate keys and the two
 * ways of writing instants.
 */
#include "Foundation/DecodingError.h"
#include "Foundation/JSONCoding.h"
#include "Foundation/Uuid.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Persistence/PersistenceTestStore.h"

#include <nlohmann/json.hpp>

#include <QRegularExpression>

using namespace tavrel;
using namespace tavrel::persistence;
using namespace tavrel::persistence::testing;
using Code = store::ObjectStoreError::Code;

namespace {

// Keeps the declaration order, so comparing the result with a list checks both the names and their
// sequence.
QStringList propertyNames(const store::EntityDescription &entity)
{
    QStringList names;
    for (const auto &p : entity.properties)
        names << p.name;
    return names;
}

TEST(PersistedSchemaTest, ThirtyFourRecordTypesInSchemaOrderWithOneUniqueAttributeEach)
{
    const auto types = currentRecordTypes();
    const QStringList order{
        "PersistedFolder", "PersistedDeck", "PersistedFlashcard", "PersistedReviewState",
        "PersistedReviewEventRecord", "PersistedPracticeAttemptRecord", "PersistedSchedulerPolicyEventRecord",
        "PersistedDailyGoal", "PersistedActivityEvent", "PersistedDeckStudyPlan", "PersistedPersonalCalendarEvent",
        "PersistedClassSchedule", "PersistedClassScheduleException", "PersistedLocalDataScope", "PersistedNote",
        "PersistedContentOutboxEntry", "PersistedLearningOutboxEntry", "PersistedIncomingSyncEnvelope",
        "PersistedSyncState", "PersistedKnownRevision", "PersistedSyncConflict", "PersistedSyncIssue",
        "PersistedSyncRecoveryCopy", "PersistedInstallationClock", "PersistedMediaSyncMetadata",
        "PersistedRetiredMemoryUnit", "PersistedUserSettings", "PersistedStateCheckpoint", "PersistedDeckInstallation",
        "PersistedStudyNote", "PersistedStudyNoteBlock", "PersistedStudyNoteCardOrigin", "PersistedMediaRecord",
        "PersistedAccountDeletion"};
    // Has to stop the test on a mismatch, because the loop below indexes the 34 expected names by
    // the position of the actual type.
    ASSERT_EQ(int(types.size()), 34);
    // The unique attribute of each type, from the conventions table.
    const QHash<QString, QString> uniqueOf{
        {"PersistedDailyGoal", "scopeId"},          {"PersistedMediaRecord", "attachmentId"},
        {"PersistedLocalDataScope", "scopeId"},     {"PersistedAccountDeletion", "accountId"},
        {"PersistedContentOutboxEntry", "scopedEntityKey"}, {"PersistedLearningOutboxEntry", "scopedEventKey"},
        {"PersistedIncomingSyncEnvelope", "scopedDeliveryKey"}, {"PersistedSyncState", "scopeId"},
        {"PersistedKnownRevision", "scopedEntityKey"}, {"PersistedSyncConflict", "scopedEntityKey"},
        {"PersistedSyncIssue", "scopedEntityKey"},  {"PersistedSyncRecoveryCopy", "recoveryId"},
        {"PersistedInstallationClock", "scopeId"},  {"PersistedMediaSyncMetadata", "scopedAttachmentKey"},
        {"PersistedRetiredMemoryUnit", "scopedMemoryUnitKey"}, {"PersistedStateCheckpoint", "scopedMemoryUnitKey"},
        {"PersistedUserSettings", "scopeId"}};
    // Types declaring a default for the scope column, and those with a fresh-key default.
    const QStringList scopeDefaults{"PersistedFolder", "PersistedDeck", "PersistedFlashcard", "PersistedReviewState",
                                    "PersistedReviewEventRecord", "PersistedPracticeAttemptRecord",
                                    "PersistedSchedulerPolicyEventRecord", "PersistedDailyGoal",
                                    "PersistedActivityEvent", "PersistedDeckStudyPlan",
                                    "PersistedPersonalCalendarEvent", "PersistedClassSchedule",
                                    "PersistedClassScheduleException"};
    for (std::size_t i = 0; i < types.size(); ++i) {
        const auto &entity = types[i];
        SCOPED_TRACE(entity.name.toStdString());
        EXPECT_EQ(entity.name, order[int(i)]);
        QStringList unique;
        QStringList defaulted;
        // Both lists are collected in declaration order, so the expected lists must name their
        // attributes in that order too.
        for (const auto &p : entity.properties) {
            if (p.isUnique)
                unique << p.name;
            if (!p.defaultValue.isNone())
                defaulted << p.name;
        }
        // The review state is the one type without a unique attribute, so the store will not
        // reject a second row for the same scope.
        if (entity.name == u"PersistedReviewState") {
            EXPECT_TRUE(unique.isEmpty());
        } else {
            // Types not listed in uniqueOf are expected to be unique on scopedKey.
            // PersistedFolder, for example, is not in the table, so its list must be exactly
            // scopedKey.
            EXPECT_EQ(unique, QStringList{uniqueOf.value(entity.name, QStringLiteral("scopedKey"))});
        }
        // Stays empty for types outside both branches, so a default added to PersistedNote, for
        // example, fails here. Of the types in scopeDefaults, PersistedReviewState and
        // PersistedDailyGoal default the scope alone; the rest default scopedKey as well.
        QStringList expectedDefaults;
        if (entity.name == u"PersistedSyncConflict")
            expectedDefaults = {"conflictId", "updatedAt", "originRaw", "resolutionStateRaw"};
        else if (scopeDefaults.contains(entity.name))
            expectedDefaults = entity.name == u"PersistedReviewState" || entity.name == u"PersistedDailyGoal"
                                   ? QStringList{"scopeId"}
                                   : QStringList{"scopedKey", "scopeId"};
        EXPECT_EQ(defaulted, expectedDefaults);
    }
    // A schema of the current version opens.
    EXPECT_NO_THROW((void)store::ModelContainer::open(store::StoreLocation::inMemory(), currentSchema()));
}

// The lists cover relationships as well as plain columns: the flashcard's deck, note and
// reviewState come after its stored attributes. Inserting or moving a property changes the
// sequence and fails the comparison even if no name changes.
TEST(PersistedSchemaTest, PropertiesInDeclarationOrder)
{
    const struct {
        store::EntityDescription entity;
        QStringList names;
    } cases[] = {
        {PersistedContentOutboxEntry::description(),
         {"scopedEntityKey", "scopeId", "clientMutationId", "kind", "entityId", "op", "parentId", "position",
          "updatedAt", "payloadData", "deferredForMedia", "dirtyGeneration", "terminalCode", "baseRevision",
          "pushedMutationId", "pushedMutationData"}},
        {PersistedSyncState::description(),
         {"scopeId", "cursor", "snapshotId", "nextSnapshotPageToken", "bootstrapCoveredKindsData",
          "bootstrapComplete", "dirtyGeneration", "lastSyncedAt", "nextAllowedAt", "needsUpgrade",
          "jsonMigrationComplete", "lastRestoreEpoch", "pendingRestoreEpoch", "rewoundBootstrapData",
          "restagedEntityKeysData"}},
        {PersistedSyncConflict::description(),
         {"scopedEntityKey", "conflictId", "scopeId", "kind", "entityId", "serverRevision", "message", "createdAt",
          "updatedAt", "originRaw", "resolutionStateRaw", "localMutationData", "serverSnapshotData"}},
        {PersistedFlashcard::description(),
         {"scopedKey", "scopeId", "id", "deckId", "order", "typeRaw", "frontData", "backData", "documentData",
          "optionsData", "domainContractVersion", "noteId", "templateOrdinal", "directionRaw", "tagsData",
          "memoryUnitId", "schedulerStateData", "deck", "note", "reviewState"}},
        {PersistedSchedulerPolicyEventRecord::description(),
         {"scopedKey", "scopeId", "id", "deckId", "occurredAt", "payloadData", "transportEnvelopeData"}},
        {PersistedClassScheduleException::description(),
         {"scopedKey", "scopeId", "id", "scheduleId", "originalDateISO", "kindRaw", "newDateISO", "newStartTimeISO",
          "newEndTimeISO", "baseRevision", "serverRevision", "clientUpdatedAt", "serverModifiedAt", "deletedAt"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entity.name.toStdString());
        EXPECT_EQ(propertyNames(c.entity), c.names);
    }
    // The description is held in a local because cards below is a reference into its property list
    // and would dangle if taken from a temporary.
    const auto note = PersistedNote::description();
    // Relies on the relationship being the last property of the note; one declared after it would
    // be examined instead.
    const auto &cards = note.properties.back();
    EXPECT_EQ(cards.type, store::PropertyType::toMany);
    EXPECT_EQ(cards.target, "PersistedFlashcard");
    EXPECT_EQ(cards.inverse, "note");
    // With nullify, deleting a note clears the link on its cards and leaves the cards in place. A
    // cascading rule would delete them along with the note.
    EXPECT_EQ(cards.deleteRule, store::DeleteRule::nullify);
}

class PersistedRowTest : public PersistenceTest {};

TEST_F(PersistedRowTest, RowsMadeWithoutTheInitialiserHoldTheDeclaredDefaults)
{
    // create() fills in declared defaults only, without the scope and key that an init function
    // would be given.
    auto plan = PersistedDeckStudyPlan::create(schema);
    EXPECT_EQ(plan.scopeId(), "anonymous:unmigrated");
    // The default key is a bare upper-case UUID with no scope prefix, unlike the keys that
    // ScopedKeys builds. Only its shape can be checked, since the value is generated.
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(plan.scopedKey())
                    .hasMatch());
    auto conflict = PersistedSyncConflict::create(schema);
    EXPECT_EQ(conflict.originRaw(), "pushConflict");
    EXPECT_EQ(conflict.resolutionStateRaw(), "unresolved");
    // The id and the update time are generated as well, so the test asks only that they are
    // present.
    EXPECT_FALSE(conflict.conflictId().isNull());
    EXPECT_TRUE(conflict.updatedAt().isValid());
}

TEST_F(PersistedRowTest, TypedViewWritesAndReadsEveryFieldKind)
{
    // Some fields are deliberately left unset, among them parentId and terminalCode, so the round
    // trip covers absent values next to texts, ids, instants, bytes and numbers.
    PersistedContentOutboxEntry::Values values;
    values.scopedEntityKey = ScopedKeys::scopedEntityKey(scope, u"card", QUuid::createUuid());
    values.scopeId = scope;
    values.clientMutationId = QUuid::createUuid();
    values.kind = QStringLiteral("card");
    values.entityId = QUuid::createUuid();
    values.op = QStringLiteral("upsert");
    values.position = QStringLiteral("3");
    values.updatedAt = QDateTime::fromMSecsSinceEpoch(1'772'352'930'250, Qt::UTC);
    values.payloadData = QByteArray("{}");
    values.dirtyGeneration = 9;
    values.baseRevision = 0;

    auto row = PersistedContentOutboxEntry::create(schema);
    // Copies the whole struct into the row in one step. This changes only the row, which reaches
    // the store through the insert and save that follow.
    row.assign(values);
    context.insert(row.record());
    context.save();

    // Looks the entry up by its scope column, so the typed predicate and the fetch are exercised
    // along with the setters.
    const auto read = fetchFirst<PersistedContentOutboxEntry>(
        context, where<PersistedContentOutboxEntry>(PersistedContentOutboxEntry::Property::scopeId, scope));
    // The fetched handle tests false when nothing matched, and the reads below need a row behind
    // it.
    ASSERT_TRUE(read);
    // Compares every field of the struct at once, so a newly added field is covered once it takes
    // part in the equality.
    EXPECT_EQ(read.values(), values);
    EXPECT_EQ(read.parentId(), std::nullopt);
    EXPECT_EQ(read.terminalCode(), std::nullopt);

    auto schedule = PersistedClassSchedule::create(schema);
    // The weekday list is a single attribute holding several integers, and it must come back with
    // the same elements in the same order. This row is never inserted, so only the accessors are
    // tested.
    schedule.setWeekdaysRaw({1, 3, 5});
    EXPECT_EQ(schedule.weekdaysRaw(), (std::vector<std::int64_t>{1, 3, 5}));
}

TEST_F(PersistedRowTest, ATakenUniqueKeyIsRefusedNotMerged)
{
    const auto first = initKnownRevision(schema, scope, QStringLiteral("deck"), QUuid::createUuid(), 5, true);
    context.insert(first.record());
    context.save();
    // Scope, kind and entity id repeat those of the first row, which gives the same unique key;
    // the revision is 9 instead of 5 so that a merge would be visible.
    auto second = initKnownRevision(schema, scope, QStringLiteral("deck"), first.entityId(), 9, false);
    // The clash is reported by insert itself, before any save. Code that inserts must therefore
    // look for an existing row first if it means to update one.
    EXPECT_EQ(storeErrorOf([&] { context.insert(second.record()); }), Code::uniqueViolation);
    // Returns the context to its saved state, so the fetch sees what is stored and not leftovers
    // of the refused insert.
    context.rollback();
    const auto rows = fetchAll<PersistedKnownRevision>(context);
    ASSERT_EQ(rows.size(), 1u);
    // Revision 5 shows that the first row was neither replaced nor updated by the second.
    EXPECT_EQ(rows.front().revision(), 5);
}

TEST_F(PersistedRowTest, TheRowsJsonFormWritesInstantsAsTheCoderInUse)
{
    // The instant lies 1500 milliseconds after the reference date, so the numeric form is 1.5,
    // which a double holds exactly, and the text form has to show .500.
    ActivityEvent event{QUuid::createUuid(), ActivityEvent::Kind::streak, "Streak", "3 days",
                        QDateTime::fromMSecsSinceEpoch(referenceDateUnixSeconds * 1000 + 1500, Qt::UTC), 3};
    const auto values = initActivityEvent(schema, event, scope).values();

    const auto persisted = nlohmann::json::parse(
        PersistedActivityEvent::encodeJSON(values, JSONInstantForm::referenceDateSeconds));
    EXPECT_EQ(persisted["date"], 1.5);
    // Ids are written in upper case in the row's JSON, whereas a card's scoped key holds its id in
    // lower case.
    EXPECT_EQ(persisted["id"], uuidUpperText(event.id).toStdString());
    const auto synced = nlohmann::json::parse(PersistedActivityEvent::encodeJSON(values, JSONInstantForm::rfc3339));
    EXPECT_EQ(synced["date"], "2001-01-01T00:00:01.500Z");

    // Encoding and decoding must use the same form; with either one, the values return unchanged,
    // including the half second.
    for (auto form : {JSONInstantForm::rfc3339, JSONInstantForm::referenceDateSeconds})
        EXPECT_EQ(PersistedActivityEvent::decodeJSON(PersistedActivityEvent::encodeJSON(values, form), form), values);
    // The decoder does not detect the form from the data. A date written as text is refused when
    // seconds are expected, so the caller has to know which coder produced the bytes.
    EXPECT_THROW((void)PersistedActivityEvent::decodeJSON(synced.dump(), JSONInstantForm::referenceDateSeconds),
                 DecodingError);

    auto bad = values;
    // An unpaired surrogate cannot be expressed in UTF-8, and the encoder must throw instead of
    // replacing the character without notice.
    bad.title = QString(QChar(0xD800));
    EXPECT_THROW((void)PersistedActivityEvent::encodeJSON(bad, JSONInstantForm::rfc3339), EncodingError);
}

} // namespace
