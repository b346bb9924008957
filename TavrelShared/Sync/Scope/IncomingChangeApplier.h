#pragma once

// Applies one received change to the library as the change feed delivers it, writing unsaved rows
// into the caller's context. The incoming journal applies every row through one; the outgoing side
// asks it to bring back a parked card whose note another device deleted.

namespace tavrel {

struct RawSyncEnvelope;

class IncomingChangeApplier {
public:
    virtual ~IncomingChangeApplier() = default;

    // Throws as the per-kind appliers do (AwaitingParent, SyncError decoding, the store's errors).
    virtual void applyIncomingChange(const RawSyncEnvelope &envelope) = 0;
};

} // namespace tavrel
