// The activity feed's applier: kind "activityEvent", and the lookup of its rows.

#include "Sync/Journal/StoredIncomingAppliers.h"

#include "Library/LibraryRecords.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Sync/Protocol/ContentRecordPayloads.h"
#include "Sync/Protocol/SyncErrors.h"

namespace tavrel {

using namespace persistence;

// Applies one activity feed change to the selected scope: a deletion removes the row, anything
// else updates the row found or inserts a new one. The row is found by a key made from the scope
// and the event id, so an envelope that comes again rewrites the row it finds. The payload is
// decoded and its id compared before a row is touched, so a payload that does not read throws with
// nothing written.
void StoredIncomingAppliers::applyActivityEvent(const RawSyncEnvelope &envelope)
{
    if (envelope.deletedAt) {
        if (const PersistedActivityEvent row = activityEventRow(envelope.entityID))
            m_context.remove(row.record());
        return;
    }

    const std::optional<ActivityEventSyncPayload> payload = ContentSyncMapper::decodeActivityEvent(envelope.payload);
    if (!payload)
        throw SyncError::decoding("activity payload does not read");
    // The row is found by the envelope's id but filled from the payload, so a mismatch would put
    // one event's content into another event's row.
    if (payload->id != envelope.entityID)
        throw SyncError::decoding("activity payload names another event");
    // A kind text this version does not know is kept as a review entry.
    const ActivityEvent event = payload->makeEvent();
    if (PersistedActivityEvent row = activityEventRow(envelope.entityID)) {
        updateActivityEvent(row, event);
        return;
    }
    m_context.insert(initActivityEvent(m_context.schema(), event, scope()).record());
}

PersistedActivityEvent StoredIncomingAppliers::activityEventRow(const QUuid &eventID) const
{
    using Row = PersistedActivityEvent;
    try {
        return fetchFirst<Row>(m_context,
                               where<Row>(Row::Property::scopedKey, ScopedKeys::scopedKey(scope(), eventID)));
    } catch (const store::ObjectStoreError &) {
        return Row();
    }
}

} // namespace tavrel
