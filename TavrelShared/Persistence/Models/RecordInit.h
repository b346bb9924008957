#pragma once

// The initialisers, conversions and lookups of the stored record types. Initialisers build a row
// that no context holds yet (the caller inserts it), writing the key and `scopeId` together from one
// scope text; none of them saves.

#include "Calendar/CalendarRecords.h"
#include "CardContent/CardDirection.h"
#include "Foundation/Error.h"
#include "LearningHistory/InstallationClock.h"
#include "Library/LibraryRecords.h"
#include "Media/MediaAttachment.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Sync/Conflicts/SyncConflictVocabulary.h"

#include <QSet>

#include <memory>
#include <optional>

namespace tavrel {
struct CardContentDocument;
}

namespace tavrel::persistence {

using SchemaRef = std::shared_ptr<const store::Schema>;

// Learning journal.
[[nodiscard]] PersistedReviewEventRecord initReviewEventRecord(const SchemaRef &schema, const QString &scope,
                                                               const QUuid &id, const QUuid &memoryUnitId,
                                                               const QDateTime &occurredAt, const QByteArray &payload);
[[nodiscard]] PersistedPracticeAttemptRecord initPracticeAttemptRecord(const SchemaRef &schema, const QString &scope,
                                                                       const QUuid &id, const QUuid &memoryUnitId,
                                                                       const QDateTime &occurredAt,
                                                                       const QByteArray &payload);
[[nodiscard]] PersistedSchedulerPolicyEventRecord initSchedulerPolicyEventRecord(const SchemaRef &schema,
                                                                                 const QString &scope, const QUuid &id,
                                                                                 const QUuid &deckId,
                                                                                 const QDateTime &occurredAt,
                                                                                 const QByteArray &payload);

// Learning outbox: fields in the order the record fixes; `terminalCode` absent.
[[nodiscard]] PersistedLearningOutboxEntry initLearningOutboxEntry(const SchemaRef &schema, const QString &scope,
                                                                   const QUuid &eventId, const QUuid &clientMutationId,
                                                                   const QByteArray &envelopeData,
                                                                   const QDateTime &enqueuedAt);

// Sync journal and state.
// The entity a journalled envelope names (`syncEntityId`: the one settings entity for every settings
// envelope, an id in any letter case or spelling as the id), or none when the text does not decode
// as an envelope: what the journal row keeps beside the envelope.
[[nodiscard]] std::optional<QUuid> journalEntityOf(const QByteArray &rawEnvelopeData);
// With the entity given: a caller holding the decoded envelope names it without decoding it again.
[[nodiscard]] PersistedIncomingSyncEnvelope initIncomingSyncEnvelope(const SchemaRef &schema, const QString &scope,
                                                                     const QString &deliveryKey, std::int64_t orderIndex,
                                                                     const QByteArray &rawEnvelopeData,
                                                                     const QString &kind, const QString &compatibilityRaw,
                                                                     const QString &statusRaw,
                                                                     const QDateTime &receivedAt,
                                                                     const std::optional<QUuid> &entityId);
// With the entity its envelope names, as `journalEntityOf` reads it.
[[nodiscard]] PersistedIncomingSyncEnvelope initIncomingSyncEnvelope(const SchemaRef &schema, const QString &scope,
                                                                     const QString &deliveryKey, std::int64_t orderIndex,
                                                                     const QByteArray &rawEnvelopeData,
                                                                     const QString &kind, const QString &compatibilityRaw,
                                                                     const QString &statusRaw,
                                                                     const QDateTime &receivedAt);
// No cursor, no snapshot, not complete, generation 0, no epochs, every flag false.
[[nodiscard]] PersistedSyncState initSyncState(const SchemaRef &schema, const QString &scope);
// `ownLineageFloor` starts absent; "settings" keys the fixed settings entity.
[[nodiscard]] PersistedKnownRevision initKnownRevision(const SchemaRef &schema, const QString &scope,
                                                       const QString &kind, const QUuid &entityId,
                                                       std::int64_t revision, bool seenInBootstrap);

// The entities a rewound snapshot re-staged: their scoped entity keys, sorted, as a JSON array; an empty
// set is stored absent. A key that cannot be written is an EncodingError: the caller rolls back and the
// stored set stays. Absent or unreadable bytes read as the empty set.
[[nodiscard]] std::optional<QByteArray> encodeRestagedEntityKeys(const QSet<QString> &keys);
[[nodiscard]] QSet<QString> restagedEntityKeys(const std::optional<QByteArray> &data);

// Conflicts, issues, recovery copies. The conflict starts with a fresh `conflictId`, `updatedAt` =
// `createdAt`, origin "pushConflict" and state "unresolved"; the writer assigns the rest.
[[nodiscard]] PersistedSyncConflict initSyncConflict(const SchemaRef &schema, const QString &scope,
                                                     const QString &kind, const QUuid &entityId,
                                                     std::int64_t serverRevision, const QString &message,
                                                     const QDateTime &createdAt);
[[nodiscard]] PersistedSyncIssue initSyncIssue(const SchemaRef &schema, const QString &scope, const QUuid &issueId,
                                               const QString &kind, const QUuid &entityId, const QString &code,
                                               const QString &message, const QDateTime &createdAt);
[[nodiscard]] PersistedSyncRecoveryCopy initSyncRecoveryCopy(const SchemaRef &schema, const QUuid &recoveryId,
                                                             const QString &scope, const QString &kind,
                                                             const QUuid &entityId,
                                                             const std::optional<QByteArray> &payloadData,
                                                             const QDateTime &createdAt);

// Installation clock: the stored row as the clock rules see it, and back.
[[nodiscard]] InstallationClockRow clockRowValues(const PersistedInstallationClock &row);
void writeClockRow(PersistedInstallationClock &row, const InstallationClockRow &values);

// Data scopes and accounts.
[[nodiscard]] PersistedLocalDataScope initLocalDataScope(const SchemaRef &schema, const QString &scope,
                                                         const QDateTime &createdAt, const QString &migrationStateRaw,
                                                         bool isActive);
[[nodiscard]] PersistedAccountDeletion initAccountDeletion(const SchemaRef &schema, const QString &accountId,
                                                           const QDateTime &requestedAt,
                                                           const std::optional<QDateTime> &confirmedAt);

// Card note: `provenanceData` absent, no cards.
[[nodiscard]] PersistedNote initNote(const SchemaRef &schema, const QString &scope, const QUuid &id, const QUuid &deckId,
                                     const QByteArray &documentData);
// A stored note's deck and document (encoded by encodeNoteDocument), each written only where it
// differs; key, id, provenance and cards stay.
void updateNote(PersistedNote &row, const QUuid &deckId, const QByteArray &documentData);
// The note's document in its forward orientation (a reverse card's sides swapped back), written with
// the persistence coder. A document that cannot be encoded is an EncodingError: the caller rolls back
// and the stored bytes stay; no empty bytes are ever written in its place.
[[nodiscard]] QByteArray encodeNoteDocument(const CardContentDocument &cardDocument, CardDirection direction);
// Nothing when the bytes do not decode.
[[nodiscard]] std::optional<CardContentDocument> decodeNoteDocument(const QByteArray &documentData);

// Goals and activity.
[[nodiscard]] PersistedDailyGoal initDailyGoal(const SchemaRef &schema, const QString &scope, std::int64_t target,
                                               std::int64_t completed);
// A stored goal given a target: the day's stored figure restarts at 0 (what is done is counted from
// the reviews).
void restartDailyGoal(PersistedDailyGoal &row, std::int64_t target);
[[nodiscard]] PersistedActivityEvent initActivityEvent(const SchemaRef &schema, const ActivityEvent &event,
                                                       const QString &scope);
// Overwrites kind, title, detail, date and count; key, scope and id stay.
void updateActivityEvent(PersistedActivityEvent &row, const ActivityEvent &event);
// An unknown kind text reads as reviewed.
[[nodiscard]] ActivityEvent toDomain(const PersistedActivityEvent &row);

// Study plans. The target's kind is "deck" or "folder"; an absent stored kind counts as "deck".
[[nodiscard]] PersistedDeckStudyPlan initDeckStudyPlan(const SchemaRef &schema, const QUuid &targetId,
                                                       const QString &scope, const std::optional<QString> &kind,
                                                       const QByteArray &payload);
// Overwrites the kind and the plan's payload; key, scope and target stay (a row found by its kind keeps
// the key that kind gives).
void updateDeckStudyPlan(PersistedDeckStudyPlan &row, const std::optional<QString> &kind, const QByteArray &payload);
// The scope's row of the target: selected by scope, target and kind together, so a folder plan never
// hides a deck plan of the same UUID. Invalid view when none; a failed fetch throws.
[[nodiscard]] PersistedDeckStudyPlan findStudyPlan(store::ModelContext &context, const QString &scope,
                                                   const QUuid &targetId, const QString &kind);

// Media index owners: the keys sorted, as a JSON array of texts. A key that cannot be written (not
// UTF-8) is an EncodingError: the caller rolls back, keeping the stored owners; "[]" is never written
// in place of real owners.
[[nodiscard]] QByteArray encodeOwnerKeys(const QSet<QString> &ownerKeys);
// Undecodable bytes read as no owners.
[[nodiscard]] QSet<QString> ownerKeys(const QByteArray &ownerKeysData);
// The media index row of an attachment: the eight attachment fields, its owners and when it lost the
// last one. The owner keys are encoded first, so a refused key leaves no row behind.
[[nodiscard]] PersistedMediaRecord initMediaRecord(const SchemaRef &schema, const MediaAttachment &attachment,
                                                   const QSet<QString> &ownerKeys,
                                                   const std::optional<QDateTime> &orphanedAt);
// Overwrites everything but `attachmentId`; an absent width, height, remote key or orphaned-at clears
// the stored one. A refused owner key throws before anything is written, keeping the stored row whole.
void updateMediaRecord(PersistedMediaRecord &row, const MediaAttachment &attachment, const QSet<QString> &ownerKeys,
                       const std::optional<QDateTime> &orphanedAt);
[[nodiscard]] MediaAttachment toDomain(const PersistedMediaRecord &row);

// Calendar entries.
[[nodiscard]] PersistedPersonalCalendarEvent initPersonalCalendarEvent(const SchemaRef &schema,
                                                                       const PersonalCalendarEvent &event,
                                                                       const QDateTime &at, const QString &scope);
void updatePersonalCalendarEvent(PersistedPersonalCalendarEvent &row, const PersonalCalendarEvent &event,
                                 const QDateTime &at);
[[nodiscard]] std::optional<PersonalCalendarEvent> toDomain(const PersistedPersonalCalendarEvent &row);

[[nodiscard]] PersistedClassSchedule initClassSchedule(const SchemaRef &schema, const ClassSchedule &schedule,
                                                       const QDateTime &at, const QString &scope);
void updateClassSchedule(PersistedClassSchedule &row, const ClassSchedule &schedule, const QDateTime &at);
[[nodiscard]] std::optional<ClassSchedule> toDomain(const PersistedClassSchedule &row);

[[nodiscard]] PersistedClassScheduleException initClassScheduleException(const SchemaRef &schema,
                                                                         const ClassScheduleException &exception,
                                                                         const QDateTime &at, const QString &scope);
void updateClassScheduleException(PersistedClassScheduleException &row, const ClassScheduleException &exception,
                                  const QDateTime &at);
[[nodiscard]] std::optional<ClassScheduleException> toDomain(const PersistedClassScheduleException &row);

// Memory units, settings and installations.
[[nodiscard]] PersistedStateCheckpoint initStateCheckpoint(const SchemaRef &schema, const QString &scope,
                                                           const QUuid &memoryUnitId, const QByteArray &payload);
[[nodiscard]] PersistedUserSettings initUserSettings(const SchemaRef &schema, const QString &scope,
                                                     const std::optional<QByteArray> &studySessionData,
                                                     const std::optional<QByteArray> &deckStudySettingsData);
[[nodiscard]] PersistedDeckInstallation initDeckInstallation(const SchemaRef &schema, const QString &scope,
                                                             const QUuid &installationId, const QByteArray &payload);

} // namespace tavrel::persistence
