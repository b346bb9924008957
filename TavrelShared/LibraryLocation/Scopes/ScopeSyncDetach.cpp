// Detaching an account scope from its sync server before its rows move to another owner.

#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"

#include "CardContent/JSONValue.h"
#include "Foundation/Error.h"
#include "LearningHistory/LearningEventEnvelope.h"
#include "Persistence/Models/RecordInit.h"
#include "Sync/Outbox/StoredContentOutbox.h"
#include "Sync/Protocol/SyncJSON.h"

#include <nlohmann/json.hpp>

#include <QSet>

namespace tavrel {

using namespace persistence;

namespace {

// Builds the scopeId predicate and fetches the matching rows. Callers read `row.values` by
// position, so the order of `properties` fixes what values[0] and values[1] mean in the steps
// below.
std::vector<store::RowValues> detachedScopeRows(store::ModelContext &context, QStringView entity, const QString &scopeId,
                                                const std::vector<QString> &properties = {},
                                                store::Predicate extra = {})
{
    store::Predicate predicate = store::Predicate::equals(QStringLiteral("scopeId"), scopeId);
    // An `extra` of kind all narrows nothing, so the fetch then stays a plain equality on scopeId.
    if (extra.kind() != store::Predicate::Kind::all)
        predicate = std::move(predicate) && std::move(extra);
    return context.fetchValues({entity.toString(), std::move(predicate), {}, {}}, properties);
}

// The fetch returns a finished vector before the first removal, so removing rows can't disturb the
// loop. A scope with no rows of the entity is a no-op.
void deleteDetachedScopeRows(store::ModelContext &context, QStringView entity, const QString &scopeId)
{
    for (const auto &row : detachedScopeRows(context, entity, scopeId))
        context.remove(row.id);
}

// The view doesn't own the bytes, so the QByteArray must outlive its use. Both callers pass it
// straight into a decode call.
std::string_view bytesView(const QByteArray &bytes)
{
    return {bytes.constData(), std::size_t(bytes.size())};
}

// A stored payload as the sync decoder reads it, or nothing when it does not parse.
std::optional<JSONValue> installationPayload(const store::Value &value)
{
    // A null column or a value of another type counts as unreadable, just like bytes that don't
    // parse.
    const auto *bytes = value.getIf<QByteArray>();
    if (!bytes)
        return std::nullopt;
    try {
        return JSONValue::fromJSON(SyncJSON::decoder().decode(bytesView(*bytes)));
    } catch (const Error &) {
        return std::nullopt;
    }
}

// The typed decode can fail with the program's Error or with an exception of the JSON library.
// Both become an empty result, so one unreadable envelope costs only its own row in step 10 and
// not the whole detach.
std::optional<LearningEventEnvelope> policyEnvelope(const QByteArray &bytes)
{
    try {
        return SyncJSON::decoder().decode<LearningEventEnvelope>(bytesView(bytes));
    } catch (const Error &) {
        return std::nullopt;
    } catch (const nlohmann::json::exception &) {
        return std::nullopt;
    }
}

} // namespace

// The order of the steps matters. Pending content is cleared in step 7 before step 8 stages anew,
// since the reverse order would mix fresh entries with old ones. Step 9 gathers the event ids that
// step 10 needs to avoid duplicates. The method itself calls no save, so committing or rolling
// back is left to the caller.
void LocalDataScopeProvider::detachSyncState(store::ModelContext &context, const QString &scopeId)
{
    // Parsed before anything is changed, so a text that is no scope throws with the context
    // untouched. The parsed scope is used again in step 6.
    const auto detached = LocalDataScope::fromRawValue(scopeId);
    if (!detached)
        throw Error("detaching the sync state of a text that is no data scope: " + scopeId.toStdString());
    using SyncState = PersistedSyncState;
    // 1. The sync position goes; the change counter, restore epochs and restaged keys stay.
    for (const auto &row : detachedScopeRows(context, SyncState::entityName, scopeId)) {
        // A default-constructed Value clears a column, while the two flags are set to false and
        // not to null. Properties absent from this list keep their stored values.
        context.update(row, {{SyncState::propertyName(SyncState::Property::cursor), store::Value()},
                             {SyncState::propertyName(SyncState::Property::snapshotId), store::Value()},
                             {SyncState::propertyName(SyncState::Property::nextSnapshotPageToken), store::Value()},
                             {SyncState::propertyName(SyncState::Property::bootstrapCoveredKindsData), store::Value()},
                             {SyncState::propertyName(SyncState::Property::lastSyncedAt), store::Value()},
                             {SyncState::propertyName(SyncState::Property::nextAllowedAt), store::Value()},
                             {SyncState::propertyName(SyncState::Property::bootstrapComplete), false},
                             {SyncState::propertyName(SyncState::Property::needsUpgrade), false}});
    }

    // 2. - 5. Known revisions, the incoming journal, conflicts and issues.
    deleteDetachedScopeRows(context, PersistedKnownRevision::entityName, scopeId);
    deleteDetachedScopeRows(context, PersistedIncomingSyncEnvelope::entityName, scopeId);
    deleteDetachedScopeRows(context, PersistedSyncConflict::entityName, scopeId);
    deleteDetachedScopeRows(context, PersistedSyncIssue::entityName, scopeId);

    // 6. Staging writes outbox rows of the detached scope, whatever scope is selected.
    LocalDataScopeProvider pinned(*detached);
    // `pinned` is declared before the outbox and so is destroyed after it. The lambda supplies the
    // current UTC time whenever the outbox asks for it.
    StoredContentOutbox outbox(context, pinned, [] { return QDateTime::currentDateTimeUtc(); });

    // 7. Pending content goes, except deck installations, which step 8 updates in place.
    using Content = PersistedContentOutboxEntry;
    // The kind column holds the raw text of the enum, so the comparison below is made between
    // stored values. An entry with a null kind differs from it and is removed too.
    const QString installationKind = rawValue(SyncKind::deckInstallation);
    for (const auto &row : detachedScopeRows(context, Content::entityName, scopeId,
                                             {Content::propertyName(Content::Property::kind)}))
        if (row.values.front() != store::Value(installationKind))
            context.remove(row.id);

    // 8. Installed deck packs are staged again; a payload that does not parse is skipped.
    using Installation = PersistedDeckInstallation;
    for (const auto &row : detachedScopeRows(context, Installation::entityName, scopeId,
                                             {Installation::propertyName(Installation::Property::id),
                                              Installation::propertyName(Installation::Property::payloadData)})) {
        // values[0] is the id and values[1] the payload, as listed in the fetch above.
        const auto *id = row.values[0].getIf<QUuid>();
        auto payload = installationPayload(row.values[1]);
        // A skipped installation isn't staged, and an outbox entry that step 7 kept for it stays
        // as it was.
        if (!id || !payload)
            continue;
        // The check above guarantees that both the id and the payload are present here. The
        // payload is moved, so it mustn't be read after this call.
        outbox.stage({.kind = SyncKind::deckInstallation, .entityId = *id, .payload = std::move(payload)});
    }

    // 9. Every learning outbox entry is pending again.
    using Learning = PersistedLearningOutboxEntry;
    // Holds the event id of every learning entry of the scope, whether or not it had a terminal
    // code, because any existing entry rules out a second one in step 10.
    QSet<QUuid> knownEvents;
    for (const auto &row : detachedScopeRows(context, Learning::entityName, scopeId,
                                             {Learning::propertyName(Learning::Property::eventId),
                                              Learning::propertyName(Learning::Property::terminalCode)})) {
        if (const auto *eventId = row.values[0].getIf<QUuid>())
            knownEvents.insert(*eventId);
        // Entries without a terminal code are already pending, so only the others are written.
        if (!row.values[1].isNull())
            context.update(row, {{Learning::propertyName(Learning::Property::terminalCode), store::Value()}});
    }

    // 10. Scheduler-policy events not yet in the learning outbox get an entry with their envelope's
    // bytes as stored, enqueued when the event occurred.
    using Policy = PersistedSchedulerPolicyEventRecord;
    const QString envelopeProperty = Policy::propertyName(Policy::Property::transportEnvelopeData);
    for (const auto &row : detachedScopeRows(context, Policy::entityName, scopeId,
                                             {envelopeProperty, Policy::propertyName(Policy::Property::occurredAt)},
                                             store::Predicate::isNotNull(envelopeProperty))) {
        // The predicate only rules out null envelopes. The time of occurrence can still be null,
        // and either value can have another type, so both are checked before use.
        const auto *bytes = row.values[0].getIf<QByteArray>();
        const auto *occurredAt = row.values[1].getIf<store::Instant>();
        if (!bytes || !occurredAt)
            continue;
        const auto envelope = policyEnvelope(*bytes);
        // If the learning outbox already holds event E, a policy row carrying E is skipped here.
        // If it doesn't, the first such row adds E to the set below and a second row with E is
        // skipped.
        if (!envelope || knownEvents.contains(envelope->eventID))
            continue;
        knownEvents.insert(envelope->eventID);
        // The decoded envelope supplies only the two ids. The entry gets the original bytes, since
        // encoding the envelope again could yield different ones.
        auto entry = initLearningOutboxEntry(context.schema(), scopeId, envelope->eventID, envelope->clientMutationID,
                                             *bytes, store::dateTimeFromInstant(*occurredAt));
        // The instant exactly as stored, below the millisecond the date-time form keeps.
        store::Record record = entry.record();
        // Overwrites the value set through the date-time form, so it must come before the insert.
        // An instant ending in .123456 seconds would otherwise be kept as .123.
        record.set(Learning::propertyName(Learning::Property::enqueuedAt), *occurredAt);
        context.insert(record);
    }

    // 11. Uploaded media lose their server ids.
    using Media = PersistedMediaSyncMetadata;
    // The same property serves as filter and as the column cleared, so media without a server id
    // are never written.
    const QString remoteProperty = Media::propertyName(Media::Property::remoteAssetId);
    for (const auto &row : detachedScopeRows(context, Media::entityName, scopeId, {},
                                             store::Predicate::isNotNull(remoteProperty)))
        context.update(row, {{remoteProperty, store::Value()}});
}

} // namespace tavrel
