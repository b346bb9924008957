/*
 * Keeps the per-scope bookkeeping rows that sync works from: outbox entries, known server
 * revisions, conflicts, issues, sync state and the clock row. Most lookups build one key from the
 * selected scope, the kind and the entity id, so a change of scope changes which rows they see.
 * The read helpers turn a store error into an empty row or no value, while the helpers that create
 * the state and clock rows let it through. Conflict and issue writes go into the shared context,
 * and no method here saves it. Static helpers hold the parent rules and the payload checks.
 */
#include "Sync/Scope/StoredSyncScope.h"

#include "Foundation/Cancellation.h"
#include "Foundation/Uuid.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Sync/Protocol/SyncJSON.h"
#include "Sync/Protocol/SyncOutgoingMessages.h"
#include "Sync/Scope/StoredSyncPayload.h"

#include <string_view>

namespace tavrel {

using namespace persistence;

namespace {

using Outbox = PersistedContentOutboxEntry;

// A numeric JSON value as a double, for comparing an integer with a number.
std::optional<double> numericValue(const JSONValue &value)
{
    if (value.kind() == JSONValue::Kind::integer)
        return double(*value.intValue());
    if (value.kind() == JSONValue::Kind::number)
        return value.doubleValue();
    return std::nullopt;
}

// Compares two JSON trees by meaning rather than by form. Integer 2 equals number 2.0, and an
// object key that is missing equals the same key holding null, at every depth. Array order and
// length still count.
bool equivalentValues(const JSONValue &lhs, const JSONValue &rhs)
{
    const auto leftNumber = numericValue(lhs);
    const auto rightNumber = numericValue(rhs);
    // One numeric side is enough to enter this branch, so a number against a string or null is
    // settled as unequal here and both optionals are set before they are read below.
    if (leftNumber || rightNumber) {
        if (!leftNumber || !rightNumber)
            return false;
        // Both integers compare exactly; otherwise by numeric value.
        if (lhs.kind() == JSONValue::Kind::integer && rhs.kind() == JSONValue::Kind::integer)
            return *lhs.intValue() == *rhs.intValue();
        return *leftNumber == *rightNumber;
    }
    if (lhs.kind() != rhs.kind())
        return false;
    // The kinds are equal from here on, so the right-hand pointer needs no check of its own.
    if (const auto *left = lhs.objectValue()) {
        const auto *right = rhs.objectValue();
        const JSONValue null;
        // Looks up each left key on the right, with null standing in for an absent one.
        // {"a":1,"b":null} matches {"a":1}, because b compares null with null.
        for (const auto &[key, value] : *left) {
            const auto at = right->find(key);
            if (!equivalentValues(value, at == right->end() ? null : at->second))
                return false;
        }
        // Keys found only on the right were not visited above. For {} against {"b":2} the first
        // loop does nothing, and this one compares null with 2 and reports a difference.
        for (const auto &[key, value] : *right)
            if (left->find(key) == left->end() && !equivalentValues(null, value))
                return false;
        return true;
    }
    if (const auto *left = lhs.arrayValue()) {
        const auto *right = rhs.arrayValue();
        if (left->size() != right->size())
            return false;
        for (std::size_t i = 0; i < left->size(); ++i)
            if (!equivalentValues((*left)[i], (*right)[i]))
                return false;
        return true;
    }
    // Strings, booleans and null are left, and they compare directly.
    return lhs == rhs;
}

} // namespace

// True only when a server snapshot is stored, can be decoded and marks a deletion. A missing or
// unreadable snapshot gives false, so it never passes for a deletion.
bool isRemoteTombstone(const PersistedSyncConflict &conflict)
{
    const auto data = conflict.serverSnapshotData();
    if (!data)
        return false;
    try {
        return decodeRemoteSnapshot(*data).isTombstone();
    } catch (const std::exception &) {
        return false;
    }
}

// The builder gives a new clock row two separate random UUIDs. Store errors are not swallowed
// here, so a caller does not go on with an empty clock.
PersistedInstallationClock installationClockRow(store::ModelContext &context, const QString &scope)
{
    return scopeRowCreating<PersistedInstallationClock>(context, scope, [&](const SchemaRef &schema) {
        auto row = PersistedInstallationClock::create(schema);
        writeClockRow(row, InstallationClockRow::fresh(scope, QUuid::createUuid(), QUuid::createUuid()));
        return row;
    });
}

// An empty clock falls back to the current UTC time, so m_now can be called later without a check.
// The argument is tested before it is moved from.
StoredSyncScope::StoredSyncScope(store::ModelContext context, persistence::SyncScopeSelection &scopeProvider, Clock now,
                                 S3PersistenceFaultHook faultInjector)
    : m_context(std::move(context)),
      m_scopeProvider(scopeProvider),
      m_now(now ? std::move(now) : Clock([] { return QDateTime::currentDateTimeUtc(); })),
      m_faultInjector(std::move(faultInjector))
{
}

QString StoredSyncScope::payloadUnreadableMessage()
{
    return QStringLiteral("This change couldn't be read on this device, so it hasn't been sent.");
}

// Asked again on every call and not cached, so two calls within one operation can give different
// scopes if the selection changes in between.
QString StoredSyncScope::selectedScope() const
{
    return m_scopeProvider.selectedScopeId();
}

// Maps the id through syncEntityId before building the key. Lookups and clears must use this same
// key, or they would miss rows stored under the mapped id.
QString StoredSyncScope::entityKey(const QString &kind, const QUuid &entityID) const
{
    return ScopedKeys::scopedEntityKey(selectedScope(), kind, syncEntityId(kind, entityID));
}

// Throws OperationCancelled when the scope, its epoch or the pending ownership decision differs
// from the snapshot the caller took earlier. The same scope id with a new epoch still counts as
// changed.
void StoredSyncScope::verifyScope(const SyncScopeSnapshot &expected) const
{
    const SyncScopeSnapshot now = m_scopeProvider.syncSnapshot();
    if (now.scope.rawValue() != expected.scope.rawValue() || now.epoch.rawValue != expected.epoch.rawValue
        || now.awaitsOwnershipDecision != expected.awaitsOwnershipDecision)
        throw OperationCancelled();
}

// Reads without asking for a row to be created. A store failure gives an empty row, so the caller
// must test the result before relying on it.
PersistedSyncState StoredSyncScope::storedSyncState() const
{
    try {
        auto context = m_context;
        return scopeRow<PersistedSyncState>(context, selectedScope());
    } catch (const store::ObjectStoreError &) {
        return {};
    }
}

// Store errors reach the caller here, unlike in storedSyncState, because a caller about to write
// needs a real row.
PersistedSyncState StoredSyncScope::syncStateRowCreating()
{
    const QString scope = selectedScope();
    return scopeRowCreating<PersistedSyncState>(m_context, scope,
                                                [&](const SchemaRef &schema) { return initSyncState(schema, scope); });
}

// Takes the note id from the stored local payload first, then from the card row. A missing
// payload, a noteID that is absent or not text, and text that is not a UUID all fall through to
// the card row; if that is missing too, there is no id.
std::optional<QUuid> StoredSyncScope::conflictNoteID(const PersistedSyncConflict &conflict) const
{
    if (const auto local = conflict.localMutationData()) {
        try {
            const SyncLocalMutationSnapshot snapshot = decodeLocalMutationSnapshot(*local);
            const JSONValue *note = snapshot.payload ? snapshot.payload->member(QStringLiteral("noteID")) : nullptr;
            if (const auto text = note ? note->stringValue() : std::nullopt)
                if (const auto id = parseUuidText(QStringView(*text)))
                    return id;
        } catch (const std::exception &) {
            // An unreadable local side falls back to the card row.
        }
    }
    if (const auto card = flashcardRow(conflict.entityId()))
        return card.noteId();
    return std::nullopt;
}

// Returns the note's conflict when the server deleted both the card and its note, so that the two
// can be treated as one. If the note has no conflict, or its conflict is not a deletion, the
// result is an empty row and the card's conflict stands alone.
PersistedSyncConflict StoredSyncScope::foldingNoteConflict(const PersistedSyncConflict &conflict) const
{
    if (conflict.kind() != u"card" || !isRemoteTombstone(conflict))
        return {};
    const auto note = conflictNoteID(conflict);
    if (!note)
        return {};
    auto noteConflict = conflictRow(QStringLiteral("note"), *note);
    if (!noteConflict || !isRemoteTombstone(noteConflict))
        return {};
    return noteConflict;
}

// Names a single parent kind, so a card gives deck. It is not interchangeable with
// holdParentKinds, which gives note and deck for a card and nothing for a studyNote.
std::optional<QString> StoredSyncScope::parentKind(const QString &kind)
{
    if (kind == u"folder" || kind == u"deck" || kind == u"studyNote")
        return QStringLiteral("folder");
    if (kind == u"note" || kind == u"card")
        return QStringLiteral("deck");
    if (kind == u"studyNoteBlock")
        return QStringLiteral("studyNote");
    if (kind == u"classScheduleException")
        return QStringLiteral("classSchedule");
    return std::nullopt;
}

std::vector<QString> StoredSyncScope::holdParentKinds(const QString &kind)
{
    if (kind == u"folder" || kind == u"deck")
        return {QStringLiteral("folder")};
    if (kind == u"note")
        return {QStringLiteral("deck")};
    if (kind == u"card")
        return {QStringLiteral("note"), QStringLiteral("deck")};
    if (kind == u"studyNoteBlock")
        return {QStringLiteral("studyNote")};
    if (kind == u"classScheduleException")
        return {QStringLiteral("classSchedule")};
    return {};
}

// Checks that keys are present, not what they hold: a card with "tags" set to null passes, one
// without "tags" fails. Kinds other than note and card pass without their payload being read.
bool StoredSyncScope::payloadHasRequiredKeys(const QString &kind, const std::optional<QByteArray> &payload)
{
    static const std::vector<QString> noteKeys{QStringLiteral("schemaVersion"), QStringLiteral("id"),
                                               QStringLiteral("deckID"), QStringLiteral("noteType"),
                                               QStringLiteral("document")};
    static const std::vector<QString> cardKeys{
        QStringLiteral("schemaVersion"), QStringLiteral("id"),        QStringLiteral("noteID"),
        QStringLiteral("deckID"),        QStringLiteral("templateOrdinal"), QStringLiteral("direction"),
        QStringLiteral("cardType"),      QStringLiteral("tags")};
    const bool isNote = kind == u"note";
    if (!isNote && kind != u"card")
        return true;
    const auto value = decodedStoredSyncPayload(payload);
    const auto *object = value ? value->objectValue() : nullptr;
    // Absent, unreadable and non-object payloads all end here as lacking their keys.
    if (!object)
        return false;
    for (const QString &key : isNote ? noteKeys : cardKeys)
        if (object->find(key) == object->end())
            return false;
    return true;
}

// An absent payload counts as JSON null, so it equals an explicit null but not an empty object,
// whose kind differs.
bool StoredSyncScope::payloadsEquivalent(const std::optional<JSONValue> &lhs,
                                                       const std::optional<JSONValue> &rhs)
{
    return equivalentValues(lhs.value_or(JSONValue::null()), rhs.value_or(JSONValue::null()));
}

// An empty result means either that no row exists or that the fetch failed; the two cannot be told
// apart here.
StoredSyncScope::Row StoredSyncScope::outboxRow(const QString &kind, const QUuid &entityID) const
{
    try {
        auto context = m_context;
        return fetchFirst<Outbox>(context, where<Outbox>(Outbox::Property::scopedEntityKey, entityKey(kind, entityID)));
    } catch (const store::ObjectStoreError &) {
        return {};
    }
}

std::optional<std::int64_t> StoredSyncScope::knownServerRevision(const QString &kind,
                                                                               const QUuid &entityID) const
{
    try {
        auto context = m_context;
        if (const auto known = fetchFirst<PersistedKnownRevision>(
                context, where<PersistedKnownRevision>(PersistedKnownRevision::Property::scopedEntityKey,
                                                       entityKey(kind, entityID))))
            return known.revision();
    } catch (const store::ObjectStoreError &) {
    }
    return std::nullopt;
}

// The row's own base wins over the known server revision. With a row base of 7 and a known
// revision of 9 the result is 7; without a row base it is 9.
std::optional<std::int64_t> StoredSyncScope::mutationBaseRevision(const Row &row) const
{
    if (row.baseRevision())
        return row.baseRevision();
    return knownServerRevision(row.kind(), row.entityId());
}

// Reads the base from the stored pushed mutation when its id matches, since the row's own base may
// differ from it. If the pushed copy says 4 and the row says 6, the answer for that mutation is 4.
// Another id, or bytes that cannot be decoded, falls back to the row.
std::optional<std::int64_t> StoredSyncScope::sentBaseRevision(const Row &row,
                                                                            const QUuid &mutationID) const
{
    const auto data = row.pushedMutationData();
    if (row.pushedMutationId() == mutationID && data) {
        try {
            return SyncJSON::decoder()
                .decode<SyncContentMutationV2>(std::string_view(data->constData(), data->size()))
                .baseRevision;
        } catch (const std::exception &) {
        }
    }
    return mutationBaseRevision(row);
}

// Removes every row under the key, so duplicates go as well. A store error is swallowed and leaves
// the rows as they were.
void StoredSyncScope::clearConflict(const QString &kind, const QUuid &entityID)
{
    try {
        for (const auto &conflict : fetchAll<PersistedSyncConflict>(
                 m_context, where<PersistedSyncConflict>(PersistedSyncConflict::Property::scopedEntityKey,
                                                         entityKey(kind, entityID))))
            m_context.remove(conflict.record());
    } catch (const store::ObjectStoreError &) {
    }
}

void StoredSyncScope::recordConflict(const QString &kind, const QUuid &entityID,
                                                   std::int64_t serverRevision, const QString &message,
                                                   SyncConflictOrigin origin,
                                                   const std::optional<SyncLocalMutationSnapshot> &localMutation,
                                                   const std::optional<SyncRemoteSnapshot> &remoteSnapshot)
{
    const QUuid entity = syncEntityId(kind, entityID);
    // The earlier conflict goes first, so that the new one replaces it instead of joining it under
    // the same key.
    clearConflict(kind, entity);
    const QString scope = selectedScope();
    const QDateTime now = m_now();
    // Each side is encoded on its own, so a failure drops that side and the conflict is still
    // recorded with the other.
    const auto encoded = [](const auto &side) -> std::optional<QByteArray> {
        if (!side)
            return std::nullopt;
        try {
            return encodeSyncSnapshot(*side);
        } catch (const std::exception &) {
            return std::nullopt;
        }
    };
    try {
        auto conflict = initSyncConflict(m_context.schema(), scope, kind, entity, serverRevision, message, now);
        conflict.setConflictId(QUuid::createUuid());
        conflict.setUpdatedAt(now);
        conflict.setOriginRaw(rawValue(origin));
        // Without a server snapshot there is nothing to compare the local side with, so the
        // conflict is marked as still needing one.
        conflict.setResolutionStateRaw(rawValue(remoteSnapshot ? SyncConflictResolutionState::unresolved
                                                               : SyncConflictResolutionState::needsRemoteSnapshot));
        conflict.setLocalMutationData(encoded(localMutation));
        conflict.setServerSnapshotData(encoded(remoteSnapshot));
        // Inserted last, so an exception while the fields are being filled leaves no half-built
        // row in the context.
        m_context.insert(conflict.record());
    } catch (const std::exception &) {
        // A conflict that cannot be stored (its earlier row could not be read away) is not recorded;
        // the row's terminal code still keeps the change out of the batches.
    }
}

PersistedSyncConflict StoredSyncScope::conflictRow(const QString &kind, const QUuid &entityID) const
{
    try {
        auto context = m_context;
        return fetchFirst<PersistedSyncConflict>(
            context,
            where<PersistedSyncConflict>(PersistedSyncConflict::Property::scopedEntityKey, entityKey(kind, entityID)));
    } catch (const store::ObjectStoreError &) {
        return {};
    }
}

void StoredSyncScope::recordIssue(const QString &kind, const QUuid &entityID, const QString &code,
                                                const QString &message)
{
    const QUuid entity = syncEntityId(kind, entityID);
    const QString key = entityKey(kind, entity);
    const auto byKey = where<PersistedSyncIssue>(PersistedSyncIssue::Property::scopedEntityKey, key);
    // A fetch that fails twice records nothing rather than a second row under the key.
    std::optional<std::vector<PersistedSyncIssue>> found;
    // Stops at the first fetch that succeeds; an empty list is a success too and leads to a new
    // row below.
    for (int attempt = 0; attempt < 2 && !found; ++attempt) {
        try {
            found = fetchAll<PersistedSyncIssue>(m_context, byKey);
        } catch (const store::ObjectStoreError &) {
        }
    }
    if (!found)
        return;
    const QDateTime now = m_now();
    try {
        if (!found->empty()) {
            // Updates the existing row in place, so its issue id survives while the code, message
            // and time are replaced.
            auto &issue = found->front();
            issue.setCode(code);
            issue.setMessage(message);
            issue.setCreatedAt(now);
            return;
        }
        auto issue = initSyncIssue(m_context.schema(), selectedScope(), QUuid::createUuid(), kind, entity, code,
                                   message, now);
        m_context.insert(issue.record());
    } catch (const std::exception &) {
    }
}

PersistedSyncIssue StoredSyncScope::issueRow(const QString &kind, const QUuid &entityID) const
{
    try {
        auto context = m_context;
        return fetchFirst<PersistedSyncIssue>(
            context, where<PersistedSyncIssue>(PersistedSyncIssue::Property::scopedEntityKey, entityKey(kind, entityID)));
    } catch (const store::ObjectStoreError &) {
        return {};
    }
}

void StoredSyncScope::clearIssue(const QString &kind, const QUuid &entityID)
{
    try {
        for (const auto &issue : fetchAll<PersistedSyncIssue>(
                 m_context,
                 where<PersistedSyncIssue>(PersistedSyncIssue::Property::scopedEntityKey, entityKey(kind, entityID))))
            m_context.remove(issue.record());
    } catch (const store::ObjectStoreError &) {
    }
}

// Copies the outbox row into a free-standing value of the type recordConflict stores. An
// unreadable payload becomes absent, and the base revision is resolved through
// mutationBaseRevision, so it may come from the known revision instead of the row.
SyncLocalMutationSnapshot StoredSyncScope::localMutationSnapshot(const Row &row) const
{
    SyncLocalMutationSnapshot snapshot;
    snapshot.op = row.op();
    snapshot.kind = row.kind();
    snapshot.entityID = row.entityId();
    snapshot.payload = decodedStoredSyncPayload(row.payloadData());
    snapshot.parentID = row.parentId();
    snapshot.position = row.position();
    snapshot.baseRevision = mutationBaseRevision(row);
    snapshot.clientMutationID = row.clientMutationId();
    snapshot.updatedAt = row.updatedAt();
    return snapshot;
}

// Matches scope and id as two separate conditions, so a card with the same id in another scope is
// not returned.
PersistedFlashcard StoredSyncScope::flashcardRow(const QUuid &cardID) const
{
    try {
        auto context = m_context;
        return fetchFirst<PersistedFlashcard>(context,
                                              where<PersistedFlashcard>(PersistedFlashcard::Property::scopeId, selectedScope())
                                                  && where<PersistedFlashcard>(PersistedFlashcard::Property::id, cardID));
    } catch (const store::ObjectStoreError &) {
        return {};
    }
}

PersistedNote StoredSyncScope::noteRow(const QUuid &noteID) const
{
    try {
        auto context = m_context;
        return fetchFirst<PersistedNote>(
            context, where<PersistedNote>(PersistedNote::Property::scopedKey, ScopedKeys::scopedKey(selectedScope(), noteID)));
    } catch (const store::ObjectStoreError &) {
        return {};
    }
}

// Takes the type of the first card that belongs to the given scope, skipping cards from other
// scopes. A note without such a card counts as "basic".
QString StoredSyncScope::cardTypeOfNote(const persistence::PersistedNote &note, const QString &scope)
{
    for (const auto &card : note.cards())
        if (card.scopeId() == scope)
            return rawValue(persistence::toDomain(card).type);
    return QStringLiteral("basic");
}

} // namespace tavrel
