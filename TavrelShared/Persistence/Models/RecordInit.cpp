#include "Persistence/Models/RecordInit.h"

#include "CardContent/CardContentDocument.h"
#include "Foundation/JSONCoding.h"
#include "Foundation/PersistenceJSON.h"
#include "Foundation/TextEnum.h"
#include "Persistence/Models/CalendarRowColumns.h"
#include "Persistence/Models/PersistenceCoding.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Sync/Protocol/SyncIncomingPages.h"
#include "Sync/Protocol/SyncJSON.h"

#include <algorithm>
#include <exception>
#include <string_view>

namespace tavrel::persistence {

namespace {

// A new row of an entity keyed by its id within a data scope, before its own fields are written.
template <typename Row>
Row recordInitScopedRow(const SchemaRef &schema, const QString &scope, const QUuid &id)
{
    // Row must have scopeId, scopedKey and id properties, or the template does not compile. The
    // key is computed from the very scope and id written beside it; code that changes one of the
    // three later has to change the key too.
    Row row = Row::create(schema);
    row.setScopeId(scope);
    row.setScopedKey(ScopedKeys::scopedKey(scope, id));
    row.setId(id);
    return row;
}

// Fills what the journal record types have in common. The reference to a memory unit or a deck is
// left to the caller, because that property differs between the types. The payload bytes are
// stored as given, without being parsed.
template <typename Row>
Row initJournalRow(const SchemaRef &schema, const QString &scope, const QUuid &id, const QDateTime &occurredAt,
                   const QByteArray &payload)
{
    Row row = recordInitScopedRow<Row>(schema, scope, id);
    row.setOccurredAt(occurredAt);
    row.setPayloadData(payload);
    return row;
}

} // namespace

PersistedReviewEventRecord initReviewEventRecord(const SchemaRef &schema, const QString &scope, const QUuid &id,
                                                 const QUuid &memoryUnitId, const QDateTime &occurredAt,
                                                 const QByteArray &payload)
{
    // The shared helper does not know about memory units, so the row is complete only after the
    // next line.
    auto row = initJournalRow<PersistedReviewEventRecord>(schema, scope, id, occurredAt, payload);
    row.setMemoryUnitId(memoryUnitId);
    return row;
}

PersistedPracticeAttemptRecord initPracticeAttemptRecord(const SchemaRef &schema, const QString &scope, const QUuid &id,
                                                         const QUuid &memoryUnitId, const QDateTime &occurredAt,
                                                         const QByteArray &payload)
{
    auto row = initJournalRow<PersistedPracticeAttemptRecord>(schema, scope, id, occurredAt, payload);
    row.setMemoryUnitId(memoryUnitId);
    return row;
}

PersistedSchedulerPolicyEventRecord initSchedulerPolicyEventRecord(const SchemaRef &schema, const QString &scope,
                                                                   const QUuid &id, const QUuid &deckId,
                                                                   const QDateTime &occurredAt, const QByteArray &payload)
{
    // A policy event refers to a deck where the other two journal rows refer to a memory unit,
    // which is why this last reference is not part of the shared helper.
    auto row = initJournalRow<PersistedSchedulerPolicyEventRecord>(schema, scope, id, occurredAt, payload);
    row.setDeckId(deckId);
    return row;
}

PersistedLearningOutboxEntry initLearningOutboxEntry(const SchemaRef &schema, const QString &scope, const QUuid &eventId,
                                                     const QUuid &clientMutationId, const QByteArray &envelopeData,
                                                     const QDateTime &enqueuedAt)
{
    auto row = PersistedLearningOutboxEntry::create(schema);
    // A new entry starts without a terminal code.
    row.setTerminalCode(std::nullopt);
    // The key depends on the scope and the event id but not on the client mutation id. Two entries
    // for the same event in one scope therefore get the same key even when their mutation ids
    // differ.
    row.setScopedEventKey(ScopedKeys::scopedEventKey(scope, eventId));
    row.setScopeId(scope);
    row.setEventId(eventId);
    row.setClientMutationId(clientMutationId);
    row.setEnvelopeData(envelopeData);
    row.setEnqueuedAt(enqueuedAt);
    return row;
}

// Decodes the envelope only to learn which entity it concerns. Bytes that do not decode give an
// empty optional instead of an exception, so an envelope that cannot be read can still be stored,
// just without an entity id.
std::optional<QUuid> journalEntityOf(const QByteArray &rawEnvelopeData)
{
    try {
        // The view carries pointer and length and copies nothing, so a zero byte inside the data
        // does not cut the text short.
        const auto envelope = SyncJSON::decoder().decode<RawSyncEnvelope>(
            std::string_view(rawEnvelopeData.constData(), std::size_t(rawEnvelopeData.size())));
        return syncEntityId(envelope.kind, envelope.entityID);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Takes the entity id from the caller and does not look into the envelope. An empty entityId is
// stored as absent. Kind, compatibility and status are raw texts that are written without being
// checked.
PersistedIncomingSyncEnvelope initIncomingSyncEnvelope(const SchemaRef &schema, const QString &scope,
                                                       const QString &deliveryKey, std::int64_t orderIndex,
                                                       const QByteArray &rawEnvelopeData, const QString &kind,
                                                       const QString &compatibilityRaw, const QString &statusRaw,
                                                       const QDateTime &receivedAt, const std::optional<QUuid> &entityId)
{
    auto row = PersistedIncomingSyncEnvelope::create(schema);
    row.setScopedDeliveryKey(ScopedKeys::scopedDeliveryKey(scope, deliveryKey));
    row.setScopeId(scope);
    row.setDeliveryKey(deliveryKey);
    row.setOrderIndex(orderIndex);
    row.setRawEnvelopeData(rawEnvelopeData);
    // The length in bytes is kept in its own property next to the data. Whoever replaces
    // rawEnvelopeData has to write this value again, since nothing here recomputes it.
    row.setRawEnvelopeLength(std::int64_t{rawEnvelopeData.size()});
    row.setKind(kind);
    row.setCompatibilityRaw(compatibilityRaw);
    row.setStatusRaw(statusRaw);
    row.setReceivedAt(receivedAt);
    row.setEntityId(entityId);
    return row;
}

// For callers that have no entity id at hand: it is found by decoding the envelope once more. A
// caller that already knows the id spares that work by using the longer overload.
PersistedIncomingSyncEnvelope initIncomingSyncEnvelope(const SchemaRef &schema, const QString &scope,
                                                       const QString &deliveryKey, std::int64_t orderIndex,
                                                       const QByteArray &rawEnvelopeData, const QString &kind,
                                                       const QString &compatibilityRaw, const QString &statusRaw,
                                                       const QDateTime &receivedAt)
{
    return initIncomingSyncEnvelope(schema, scope, deliveryKey, orderIndex, rawEnvelopeData, kind, compatibilityRaw,
                                    statusRaw, receivedAt, journalEntityOf(rawEnvelopeData));
}

// The state of a scope where nothing has happened yet: no step is marked complete and the dirty
// generation counts from 0. The scope id is the only identity written, with no separate scoped
// key.
PersistedSyncState initSyncState(const SchemaRef &schema, const QString &scope)
{
    auto row = PersistedSyncState::create(schema);
    row.setScopeId(scope);
    row.setBootstrapComplete(false);
    row.setDirtyGeneration(0);
    row.setNeedsUpgrade(false);
    row.setJsonMigrationComplete(false);
    return row;
}

PersistedKnownRevision initKnownRevision(const SchemaRef &schema, const QString &scope, const QString &kind,
                                         const QUuid &entityId, std::int64_t revision, bool seenInBootstrap)
{
    auto row = PersistedKnownRevision::create(schema);
    // The key helper receives the entity id as handed in, while the entityId column below holds
    // the result of syncEntityId for this kind. Keep both calls when editing, and do not assume
    // the column can stand in for the argument.
    row.setScopedEntityKey(ScopedKeys::scopedEntityKey(scope, kind, entityId));
    row.setScopeId(scope);
    row.setKind(kind);
    row.setEntityId(syncEntityId(kind, entityId));
    row.setRevision(revision);
    row.setSeenInBootstrap(seenInBootstrap);
    return row;
}

namespace {

// A sorted JSON array of texts; EncodingError for a text UTF-8 cannot carry.
QByteArray sortedTextArray(const QSet<QString> &texts, std::string_view path)
{
    // A QSet iterates in no dependable order, so the texts are sorted to make equal sets give
    // equal bytes. The set {"b", "a"} is written as an array with "a" first, whatever order the
    // set yields. The order is that of QString's operator<, by code unit, so "B" comes before "a".
    QStringList sorted(texts.begin(), texts.end());
    std::sort(sorted.begin(), sorted.end());
    nlohmann::json array = nlohmann::json::array();
    for (const QString &text : sorted) {
        // This has to come before toStdString, which would substitute a lone surrogate instead of
        // reporting it, and the changed key would then be stored unnoticed.
        requireEncodableText(text, path);
        array.push_back(text.toStdString());
    }
    return QByteArray::fromStdString(writeCheckedJSON(array));
}

// The texts of a JSON array; nothing when the bytes are no array of texts.
std::optional<QSet<QString>> textArray(const QByteArray &data)
{
    // One element of another type rejects the whole array: ["a", 1] gives nothing, not the set
    // with "a". An empty array is a valid result and gives an empty set, while empty bytes fail to
    // parse and give nothing. Repeated texts collapse into one.
    QSet<QString> texts;
    try {
        const auto array = nlohmann::json::parse(data.toStdString());
        if (!array.is_array())
            return std::nullopt;
        for (const auto &element : array) {
            if (!element.is_string())
                return std::nullopt;
            texts.insert(QString::fromStdString(element.get<std::string>()));
        }
    } catch (const nlohmann::json::exception &) {
        return std::nullopt;
    }
    return texts;
}

} // namespace

// An empty set is stored as an absent value, not as an empty array. Owner keys differ here:
// encodeOwnerKeys writes an array even for an empty set.
std::optional<QByteArray> encodeRestagedEntityKeys(const QSet<QString> &keys)
{
    if (keys.isEmpty())
        return std::nullopt;
    return sortedTextArray(keys, "restagedEntityKeys");
}

// Absent data, unreadable data and an empty array all read as an empty set, so the caller cannot
// tell them apart.
QSet<QString> restagedEntityKeys(const std::optional<QByteArray> &data)
{
    return data ? textArray(*data).value_or(QSet<QString>()) : QSet<QString>();
}

PersistedSyncConflict initSyncConflict(const SchemaRef &schema, const QString &scope, const QString &kind,
                                       const QUuid &entityId, std::int64_t serverRevision, const QString &message,
                                       const QDateTime &createdAt)
{
    auto row = PersistedSyncConflict::create(schema);
    row.setScopedEntityKey(ScopedKeys::scopedEntityKey(scope, kind, entityId));
    // Each call draws a new random conflict id, while the scoped entity key depends only on scope,
    // kind and entity. Two calls for the same entity thus give rows with equal keys and different
    // conflict ids.
    row.setConflictId(QUuid::createUuid());
    row.setScopeId(scope);
    row.setKind(kind);
    row.setEntityId(syncEntityId(kind, entityId));
    row.setServerRevision(serverRevision);
    row.setMessage(message);
    row.setCreatedAt(createdAt);
    // A new conflict counts as last updated at the moment it was created, so updatedAt holds a
    // value from the start.
    row.setUpdatedAt(createdAt);
    return row;
}

// Unlike a conflict, an issue gets its id from the caller. Its key is built from scope, kind and
// entity, so issues of one entity share a key even when their code or message differs.
PersistedSyncIssue initSyncIssue(const SchemaRef &schema, const QString &scope, const QUuid &issueId,
                                 const QString &kind, const QUuid &entityId, const QString &code,
                                 const QString &message, const QDateTime &createdAt)
{
    auto row = PersistedSyncIssue::create(schema);
    row.setScopedEntityKey(ScopedKeys::scopedEntityKey(scope, kind, entityId));
    row.setIssueId(issueId);
    row.setScopeId(scope);
    row.setKind(kind);
    row.setEntityId(syncEntityId(kind, entityId));
    row.setCode(code);
    row.setMessage(message);
    row.setCreatedAt(createdAt);
    return row;
}

PersistedSyncRecoveryCopy initSyncRecoveryCopy(const SchemaRef &schema, const QUuid &recoveryId, const QString &scope,
                                               const QString &kind, const QUuid &entityId,
                                               const std::optional<QByteArray> &payloadData, const QDateTime &createdAt)
{
    auto row = PersistedSyncRecoveryCopy::create(schema);
    // The recovery id identifies the copy. No key is built from scope, kind and entity here, so
    // several copies of the same entity do not collide through this function.
    row.setRecoveryId(recoveryId);
    row.setScopeId(scope);
    row.setKind(kind);
    // The id is stored as given, without the syncEntityId step that the revision, conflict and
    // issue rows apply.
    row.setEntityId(entityId);
    row.setPayloadData(payloadData);
    row.setCreatedAt(createdAt);
    return row;
}

InstallationClockRow clockRowValues(const PersistedInstallationClock &row)
{
    // The values are matched to the struct by position. Reordering its members, or this list,
    // could swap numbers of the same type without a compile error.
    return {row.scopeId(),   row.installationId(),    row.storeInstanceNonce(),
            row.deviceSeq(), row.hlcPhysicalMillis(), row.hlcLogicalCounter()};
}

// Brings the row to the given values but does not write values.scopeId, so the caller has to set
// the scope of a new row itself.
void writeClockRow(PersistedInstallationClock &row, const InstallationClockRow &values)
{
    // Each write goes to the store at once; the parts that stay as they were are not written.
    const bool fresh = !row.record().isInserted();
    // A row not yet inserted gets every part below written, even one that equals its current
    // value. For an inserted row only differences count: if deviceSeq goes from 7 to 8 and the
    // rest is unchanged, a single property is written.
    if (fresh || row.installationId() != values.installationId)
        row.setInstallationId(values.installationId);
    if (fresh || row.storeInstanceNonce() != values.storeInstanceNonce)
        row.setStoreInstanceNonce(values.storeInstanceNonce);
    if (fresh || row.deviceSeq() != values.deviceSeq)
        row.setDeviceSeq(values.deviceSeq);
    if (fresh || row.hlcPhysicalMillis() != values.hlcPhysicalMillis)
        row.setHlcPhysicalMillis(values.hlcPhysicalMillis);
    if (fresh || row.hlcLogicalCounter() != values.hlcLogicalCounter)
        row.setHlcLogicalCounter(values.hlcLogicalCounter);
}

// Writes only the new row. Creating a scope as active does not touch the isActive value of other
// scopes, which remains the caller's concern.
PersistedLocalDataScope initLocalDataScope(const SchemaRef &schema, const QString &scope, const QDateTime &createdAt,
                                           const QString &migrationStateRaw, bool isActive)
{
    auto row = PersistedLocalDataScope::create(schema);
    row.setScopeId(scope);
    row.setCreatedAt(createdAt);
    row.setMigrationStateRaw(migrationStateRaw);
    row.setIsActive(isActive);
    return row;
}

// Belongs to an account, not to a data scope, so there is no scope id or scoped key. An empty
// confirmedAt is stored as absent, which keeps a request without confirmation apart from a
// confirmed one.
PersistedAccountDeletion initAccountDeletion(const SchemaRef &schema, const QString &accountId,
                                             const QDateTime &requestedAt, const std::optional<QDateTime> &confirmedAt)
{
    auto row = PersistedAccountDeletion::create(schema);
    row.setConfirmedAt(std::nullopt);
    row.setAccountId(accountId);
    row.setRequestedAt(requestedAt);
    row.setConfirmedAt(confirmedAt);
    return row;
}

// The document bytes are taken as they are; decodeNoteDocument can read them back only if they
// have the form that encodeNoteDocument writes. A new note has no provenance data.
PersistedNote initNote(const SchemaRef &schema, const QString &scope, const QUuid &id, const QUuid &deckId,
                       const QByteArray &documentData)
{
    auto row = PersistedNote::create(schema);
    row.setProvenanceData(std::nullopt);
    row.setScopedKey(ScopedKeys::scopedKey(scope, id));
    row.setScopeId(scope);
    row.setId(id);
    row.setDeckId(deckId);
    row.setDocumentData(documentData);
    return row;
}

// Writes only what differs, so saving an unchanged note causes no store write. Documents are
// compared byte by byte: the same content encoded differently counts as a change. Id, scope, key
// and provenance stay as they are.
void updateNote(PersistedNote &row, const QUuid &deckId, const QByteArray &documentData)
{
    if (row.deckId() != deckId)
        row.setDeckId(deckId);
    if (row.documentData() != documentData)
        row.setDocumentData(documentData);
}

// The document is oriented before it is encoded and the direction is not written separately, so
// decoding gives the oriented document back and not the one passed in.
QByteArray encodeNoteDocument(const CardContentDocument &cardDocument, CardDirection direction)
{
    const std::string text = PersistenceJSON::encoder().encode(cardDocument.oriented(direction));
    return QByteArray::fromStdString(text);
}

std::optional<CardContentDocument> decodeNoteDocument(const QByteArray &documentData)
{
    try {
        return PersistenceJSON::decoder().decode<CardContentDocument>(documentData.toStdString());
    } catch (const Error &) {
        // Only failures derived from Error become an empty result here; other exceptions pass
        // through to the caller.
        return std::nullopt;
    }
}

// The scope is the only identity written, so a goal is addressed by its scope alone. Target and
// completed are stored without a range check.
PersistedDailyGoal initDailyGoal(const SchemaRef &schema, const QString &scope, std::int64_t target,
                                 std::int64_t completed)
{
    auto row = PersistedDailyGoal::create(schema);
    row.setScopeId(scope);
    row.setTarget(target);
    row.setCompleted(completed);
    return row;
}

// Progress counted toward the old target is dropped together with it: a row at 7 of 10 restarted
// with target 20 stands at 0 of 20.
void restartDailyGoal(PersistedDailyGoal &row, std::int64_t target)
{
    row.setTarget(target);
    row.setCompleted(0);
}

PersistedActivityEvent initActivityEvent(const SchemaRef &schema, const ActivityEvent &event, const QString &scope)
{
    auto row = recordInitScopedRow<PersistedActivityEvent>(schema, scope, event.id);
    // The update function writes all fields except the identity set above, so a field added there
    // reaches new and existing rows alike.
    updateActivityEvent(row, event);
    return row;
}

void updateActivityEvent(PersistedActivityEvent &row, const ActivityEvent &event)
{
    row.setKindRaw(rawValue(event.kind));
    row.setTitle(event.title);
    row.setDetail(event.detail);
    row.setDate(event.date);
    row.setCount(event.count);
}

ActivityEvent toDomain(const PersistedActivityEvent &row)
{
    ActivityEvent event;
    event.id = row.id();
    // An unknown kind text reads as reviewed, so the event still shows up. Passing that event to
    // updateActivityEvent writes the text of reviewed over the unknown one.
    event.kind = activityKindFromRawValue(row.kindRaw()).value_or(ActivityEvent::Kind::reviewed);
    event.title = row.title();
    event.detail = row.detail();
    event.date = row.date();
    event.count = row.count();
    return event;
}

PersistedDeckStudyPlan initDeckStudyPlan(const SchemaRef &schema, const QUuid &targetId, const QString &scope,
                                         const std::optional<QString> &kind, const QByteArray &payload)
{
    auto row = PersistedDeckStudyPlan::create(schema);
    row.setScopeId(scope);
    // The kind is part of the key, so plans of different kinds for the same target get their own
    // rows. The target goes into the deckId property whatever the kind is.
    row.setScopedKey(ScopedKeys::studyPlanKey(scope, targetId, kind));
    row.setDeckId(targetId);
    updateDeckStudyPlan(row, kind, payload);
    return row;
}

// Writes the kind but does not rebuild the scoped key. For an existing row, pass the kind its key
// was made with, or key and kind no longer agree.
void updateDeckStudyPlan(PersistedDeckStudyPlan &row, const std::optional<QString> &kind, const QByteArray &payload)
{
    row.setScopeKindRaw(kind);
    row.setPayloadData(payload);
}

PersistedDeckStudyPlan findStudyPlan(store::ModelContext &context, const QString &scope, const QUuid &targetId,
                                     const QString &kind)
{
    using P = PersistedDeckStudyPlan::Property;
    store::Predicate kindMatches = where<PersistedDeckStudyPlan>(P::scopeKindRaw, kind);
    // A deck plan may be stored with no kind at all, so a search for "deck" also accepts rows
    // whose kind is null. With any other kind, only rows holding exactly that text match.
    if (kind == u"deck")
        kindMatches = std::move(kindMatches)
                      || store::Predicate::isNull(PersistedDeckStudyPlan::propertyName(P::scopeKindRaw));
    // Searches by the columns and not by the scoped key, because the null and the "deck" form of
    // the kind have to be covered by one query.
    return fetchFirst<PersistedDeckStudyPlan>(context, where<PersistedDeckStudyPlan>(P::scopeId, scope)
                                                           && where<PersistedDeckStudyPlan>(P::deckId, targetId)
                                                           && std::move(kindMatches));
}

QByteArray encodeOwnerKeys(const QSet<QString> &ownerKeys)
{
    return sortedTextArray(ownerKeys, "ownerKeys");
}

// Bytes that are no array of texts read as no owners, the same answer as for an empty array. Code
// that acts on a record without owners cannot see the difference here.
QSet<QString> ownerKeys(const QByteArray &ownerKeysData)
{
    return textArray(ownerKeysData).value_or(QSet<QString>());
}

namespace {

// Writes every field but the id, in the record's order, once the owner keys are encoded.
void writeMediaRecordFields(PersistedMediaRecord &row, const MediaAttachment &attachment,
                            const QByteArray &ownerKeysData, const std::optional<QDateTime> &orphanedAt)
{
    row.setFilename(attachment.filename);
    row.setMimeType(attachment.mimeType);
    row.setByteCount(attachment.byteCount);
    row.setWidth(attachment.width);
    row.setHeight(attachment.height);
    row.setChecksum(attachment.checksum);
    row.setRemoteKey(attachment.remoteKey);
    row.setOwnerKeysData(ownerKeysData);
    row.setOrphanedAt(orphanedAt);
}

} // namespace

PersistedMediaRecord initMediaRecord(const SchemaRef &schema, const MediaAttachment &attachment,
                                     const QSet<QString> &ownerKeys, const std::optional<QDateTime> &orphanedAt)
{
    // Encoding can throw for a key that UTF-8 cannot carry, so it runs before the row is created.
    const QByteArray ownerKeysData = encodeOwnerKeys(ownerKeys);
    PersistedMediaRecord row = PersistedMediaRecord::create(schema);
    row.setAttachmentId(attachment.id);
    writeMediaRecordFields(row, attachment, ownerKeysData, orphanedAt);
    return row;
}

void updateMediaRecord(PersistedMediaRecord &row, const MediaAttachment &attachment, const QSet<QString> &ownerKeys,
                       const std::optional<QDateTime> &orphanedAt)
{
    // The argument is encoded before writeMediaRecordFields starts, so a failing key leaves the
    // row with its old values instead of half updated. The attachment id is not written.
    writeMediaRecordFields(row, attachment, encodeOwnerKeys(ownerKeys), orphanedAt);
}

MediaAttachment toDomain(const PersistedMediaRecord &row)
{
    // Matched by position, so the order must follow the members of MediaAttachment. Owner keys and
    // the orphaned instant exist only in the row and are not carried over.
    return {row.attachmentId(), row.filename(), row.mimeType(), row.byteCount(),
            row.width(),        row.height(),   row.checksum(), row.remoteKey()};
}

namespace {

std::optional<QString> timeText(const std::optional<LocalTime> &time)
{
    return time ? std::optional<QString>(time->isoString()) : std::nullopt;
}

// Text that is not a valid time gives the same empty result as no text, so a damaged optional time
// reads as no time set.
std::optional<LocalTime> timeFrom(const std::optional<QStringView> &text)
{
    return text ? localTimeFromText(*text) : std::nullopt;
}

std::vector<std::int64_t> weekdayNumbers(const std::set<Weekday> &weekdays)
{
    std::vector<std::int64_t> numbers; // a std::set iterates Monday first, so the numbers ascend
    for (const Weekday day : weekdays)
        numbers.push_back(rawValue(day));
    return numbers;
}

// The columns of an exception's kind. For a cancelled class the three new values are empty. For a
// rescheduled one each may be empty on its own: a class moved to another date at its usual hours
// has newDate set and newStart and newEnd empty.
struct FlattenedKind {
    QString kindRaw;
    std::optional<QString> newDate;
    std::optional<QString> newStart;
    std::optional<QString> newEnd;
};

FlattenedKind flattened(const ClassScheduleException::Kind &kind)
{
    if (const auto *moved = std::get_if<ClassScheduleException::Rescheduled>(&kind))
        return {QStringLiteral("rescheduled"),
                moved->newDate ? std::optional<QString>(moved->newDate->isoString()) : std::nullopt,
                timeText(moved->newStartTime), timeText(moved->newEndTime)};
    // Reached by everything that is not Rescheduled. A further alternative added to the variant
    // would be stored as cancelled unless it gets its own branch above.
    return {QStringLiteral("cancelled"), std::nullopt, std::nullopt, std::nullopt};
}

} // namespace

PersistedPersonalCalendarEvent initPersonalCalendarEvent(const SchemaRef &schema, const PersonalCalendarEvent &event,
                                                         const QDateTime &at, const QString &scope)
{
    auto row = recordInitScopedRow<PersistedPersonalCalendarEvent>(schema, scope, event.id);
    updatePersonalCalendarEvent(row, event, at);
    return row;
}

void updatePersonalCalendarEvent(PersistedPersonalCalendarEvent &row, const PersonalCalendarEvent &event,
                                 const QDateTime &at)
{
    row.setTitle(event.title);
    row.setDateISO(event.date.isoString());
    row.setTimeISO(timeText(event.time));
    row.setTypeRaw(rawValue(event.type));
    row.setColorTokenRaw(rawValue(event.colorToken));
    row.setDeckId(event.deckID);
    row.setFolderId(event.folderID);
    row.setClientUpdatedAt(at);
    // Writing an event also removes its deletion mark, so an update of a deleted row makes it live
    // again.
    row.setDeletedAt(std::nullopt);
}

std::optional<PersonalCalendarEvent> toDomain(const PersistedPersonalCalendarEvent &row)
{
    // Both overloads share one set of parsing rules through the columns struct. The values
    // returned by the getters live until the end of this statement, so columns that merely refer
    // to them remain usable during the call.
    return toDomain(CalendarEventColumns{row.id(), row.title(), row.dateISO(), row.timeISO(), row.typeRaw(),
                                         row.colorTokenRaw(), row.deckId(), row.folderId()});
}

std::optional<PersonalCalendarEvent> toDomain(const CalendarEventColumns &columns)
{
    // The date is the one part an event cannot do without. Anything else that cannot be read is
    // replaced: a bad time becomes no time, an unknown type becomes general and an unknown colour
    // becomes blue.
    const auto date = localDateFromText(columns.dateISO);
    if (!date)
        return std::nullopt;
    PersonalCalendarEvent event;
    event.id = columns.id;
    event.title = columns.title;
    event.date = *date;
    event.time = timeFrom(columns.timeISO);
    event.type = fromRawValue<PersonalCalendarEventType>(columns.typeRaw).value_or(PersonalCalendarEventType::general);
    event.colorToken = fromRawValue<CalendarColorToken>(columns.colorTokenRaw).value_or(CalendarColorToken::blue);
    event.deckID = columns.deckId;
    event.folderID = columns.folderId;
    return event;
}

PersistedClassSchedule initClassSchedule(const SchemaRef &schema, const ClassSchedule &schedule, const QDateTime &at,
                                         const QString &scope)
{
    auto row = recordInitScopedRow<PersistedClassSchedule>(schema, scope, schedule.id);
    updateClassSchedule(row, schedule, at);
    return row;
}

void updateClassSchedule(PersistedClassSchedule &row, const ClassSchedule &schedule, const QDateTime &at)
{
    row.setTitle(schedule.title);
    row.setWeekdaysRaw(weekdayNumbers(schedule.weekdays));
    row.setStartTimeISO(schedule.startTime.isoString());
    row.setEndTimeISO(schedule.endTime.isoString());
    row.setStartDateISO(schedule.startDate.isoString());
    row.setEndDateISO(schedule.endDate.isoString());
    row.setTimeZoneIdentifier(schedule.timeZoneIdentifier);
    row.setColorTokenRaw(rawValue(schedule.colorToken));
    row.setDeckId(schedule.deckID);
    row.setFolderId(schedule.folderID);
    row.setClientUpdatedAt(at);
    // As with calendar events, saving a schedule clears its deletion mark.
    row.setDeletedAt(std::nullopt);
}

std::optional<ClassSchedule> toDomain(const PersistedClassSchedule &row)
{
    // The columns hold a pointer to the list, so it needs a named variable that outlives the call;
    // the getter returns a temporary.
    const std::vector<std::int64_t> weekdays = row.weekdaysRaw();
    return toDomain(ClassScheduleColumns{row.id(), row.title(), &weekdays, row.startTimeISO(), row.endTimeISO(),
                                         row.startDateISO(), row.endDateISO(), row.timeZoneIdentifier(),
                                         row.colorTokenRaw(), row.deckId(), row.folderId()});
}

std::optional<ClassSchedule> toDomain(const ClassScheduleColumns &columns)
{
    const auto startTime = localTimeFromText(columns.startTimeISO);
    const auto endTime = localTimeFromText(columns.endTimeISO);
    const auto startDate = localDateFromText(columns.startDateISO);
    const auto endDate = localDateFromText(columns.endDateISO);
    // All four texts must be readable, since a schedule has no fallback for its hours or its term.
    // Whether the start lies before the end is not checked here.
    if (!startTime || !endTime || !startDate || !endDate)
        return std::nullopt;
    ClassSchedule schedule;
    schedule.id = columns.id;
    schedule.title = columns.title;
    // The list may be null, which gives a schedule without weekdays. A number that matches no
    // weekday is skipped and the others are kept, and repeated numbers collapse in the set.
    if (columns.weekdaysRaw)
        for (const std::int64_t number : *columns.weekdaysRaw)
            if (const auto day = weekdayFromRawValue(number))
                schedule.weekdays.insert(*day);
    schedule.startTime = *startTime;
    schedule.endTime = *endTime;
    schedule.startDate = *startDate;
    schedule.endDate = *endDate;
    schedule.timeZoneIdentifier = columns.timeZoneIdentifier;
    schedule.colorToken = fromRawValue<CalendarColorToken>(columns.colorTokenRaw).value_or(CalendarColorToken::blue);
    schedule.deckID = columns.deckId;
    schedule.folderID = columns.folderId;
    return schedule;
}

PersistedClassScheduleException initClassScheduleException(const SchemaRef &schema,
                                                           const ClassScheduleException &exception, const QDateTime &at,
                                                           const QString &scope)
{
    auto row = recordInitScopedRow<PersistedClassScheduleException>(schema, scope, exception.id);
    updateClassScheduleException(row, exception, at);
    return row;
}

void updateClassScheduleException(PersistedClassScheduleException &row, const ClassScheduleException &exception,
                                  const QDateTime &at)
{
    const FlattenedKind kind = flattened(exception.kind);
    row.setScheduleId(exception.scheduleID);
    row.setOriginalDateISO(exception.originalDate.isoString());
    row.setKindRaw(kind.kindRaw);
    // The three new values are written even when empty. If an exception changes from rescheduled
    // to cancelled, this is what clears the old date and times.
    row.setNewDateISO(kind.newDate);
    row.setNewStartTimeISO(kind.newStart);
    row.setNewEndTimeISO(kind.newEnd);
    row.setClientUpdatedAt(at);
    row.setDeletedAt(std::nullopt);
}

std::optional<ClassScheduleException> toDomain(const PersistedClassScheduleException &row)
{
    return toDomain(CalendarExceptionColumns{row.id(), row.scheduleId(), row.originalDateISO(), row.kindRaw(),
                                             row.newDateISO(), row.newStartTimeISO(), row.newEndTimeISO()});
}

std::optional<ClassScheduleException> toDomain(const CalendarExceptionColumns &columns)
{
    const auto originalDate = localDateFromText(columns.originalDateISO);
    if (!originalDate)
        return std::nullopt;
    ClassScheduleException exception;
    // The texts must match those that flattened writes, including case. There is no fallback as
    // there is for an unknown colour: any other text rejects the whole exception, because neither
    // kind could be assumed.
    if (columns.kindRaw == u"cancelled") {
        exception.kind = ClassScheduleException::Cancelled{};
    } else if (columns.kindRaw == u"rescheduled") {
        // A new date or time that cannot be read counts as not given, and the exception still
        // reads as rescheduled.
        exception.kind = ClassScheduleException::Rescheduled{
            columns.newDateISO ? localDateFromText(*columns.newDateISO) : std::nullopt,
            timeFrom(columns.newStartTimeISO), timeFrom(columns.newEndTimeISO)};
    } else {
        return std::nullopt;
    }
    exception.id = columns.id;
    exception.scheduleID = columns.scheduleId;
    exception.originalDate = *originalDate;
    return exception;
}

PersistedStateCheckpoint initStateCheckpoint(const SchemaRef &schema, const QString &scope, const QUuid &memoryUnitId,
                                             const QByteArray &payload)
{
    auto row = PersistedStateCheckpoint::create(schema);
    // The key joins scope and memory unit, so checkpoints of the same unit in one scope share a
    // key whatever their payload is.
    row.setScopedMemoryUnitKey(ScopedKeys::scopedMemoryUnitKey(scope, memoryUnitId));
    row.setScopeId(scope);
    row.setMemoryUnitId(memoryUnitId);
    row.setPayloadData(payload);
    return row;
}

// The two blobs are independent and either may be absent. They are stored unparsed, and the scope
// id is the only identity the row gets.
PersistedUserSettings initUserSettings(const SchemaRef &schema, const QString &scope,
                                       const std::optional<QByteArray> &studySessionData,
                                       const std::optional<QByteArray> &deckStudySettingsData)
{
    auto row = PersistedUserSettings::create(schema);
    row.setScopeId(scope);
    row.setStudySessionData(studySessionData);
    row.setDeckStudySettingsData(deckStudySettingsData);
    return row;
}

PersistedDeckInstallation initDeckInstallation(const SchemaRef &schema, const QString &scope,
                                               const QUuid &installationId, const QByteArray &payload)
{
    auto row = PersistedDeckInstallation::create(schema);
    // The installation id serves as the row's id, so both the key and the id property must come
    // from it.
    row.setScopedKey(ScopedKeys::scopedKey(scope, installationId));
    row.setScopeId(scope);
    row.setId(installationId);
    row.setPayloadData(payload);
    return row;
}

} // namespace tavrel::persistence
