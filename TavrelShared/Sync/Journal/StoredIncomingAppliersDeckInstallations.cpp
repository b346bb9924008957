// The store packs' applier: kind "deckInstallation", and the lookup of its rows.

#include "Sync/Journal/StoredIncomingAppliers.h"

#include "LearningHistory/ReleaseContractJSON.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "StorePacks/PublishedDeckRecords.h"
#include "Sync/Protocol/SyncErrors.h"

#include <nlohmann/json.hpp>

namespace tavrel {

using namespace persistence;

// Applies one deck installation change: a deletion removes the row, and an upsert stores the
// installation as encoded bytes under a key of scope and installation id. The payload passes
// through the release contract three times: encoded to text, decoded into a typed installation,
// then encoded again for storage. The id check stands between decoding and writing, so a payload
// that does not read or names another installation throws before a row changes.
void StoredIncomingAppliers::applyDeckInstallation(const RawSyncEnvelope &envelope)
{
    if (envelope.deletedAt) {
        if (const PersistedDeckInstallation row = deckInstallationRow(envelope.entityID))
            m_context.remove(row.record());
        return;
    }
    if (!envelope.payload)
        throw SyncError::decoding("deck installation without a payload");
    DeckInstallation installation;
    try {
        // Encoding and decoding share one try block, so a library error from either becomes the
        // decoding error that callers expect for a payload that does not read.
        const std::string text = ReleaseContractJSON::makeEncoder().encode(envelope.payload->toJSON());
        installation = ReleaseContractJSON::makeDecoder().decode<DeckInstallation>(text);
    } catch (const Error &failure) {
        throw SyncError::decoding(std::string("deck installation does not read: ") + failure.what());
    }
    if (installation.id != envelope.entityID)
        throw SyncError::decoding("deck installation payload names another installation");
    // Written again by the release contract, so equal installations are stored as equal bytes
    // whatever order the payload's keys came in.
    const QByteArray payloadData = QByteArray::fromStdString(ReleaseContractJSON::makeEncoder().encode(installation));
    if (PersistedDeckInstallation row = deckInstallationRow(envelope.entityID)) {
        // Only the bytes are replaced; the scope and id were set when the row was created and are
        // what it was found by.
        row.setPayloadData(payloadData);
        return;
    }
    m_context.insert(initDeckInstallation(m_context.schema(), scope(), envelope.entityID, payloadData).record());
}

PersistedDeckInstallation StoredIncomingAppliers::deckInstallationRow(const QUuid &installationID) const
{
    try {
        return fetchFirst<PersistedDeckInstallation>(
            m_context, where<PersistedDeckInstallation>(PersistedDeckInstallation::Property::scopedKey,
                                                        ScopedKeys::scopedKey(scope(), installationID)));
    } catch (const store::ObjectStoreError &) {
        return {};
    }
}

} // namespace tavrel
