#pragma once

// Lets the stores signal local changes before the sync controller exists: the container creates the
// relay first, hands every store that commits synced content its local-change callback, and attaches
// the controller last. Reasons sent before then are held, each at most once, and handed over once.
// Main thread only.

#include "Sync/Engine/SyncTriggerVocabulary.h"

#include <functional>
#include <memory>
#include <set>

namespace tavrel {

class SyncTriggerRelay {
public:
    using Sink = std::function<void(SyncTriggerReason)>;

    // Straight to the sink when one is attached, otherwise held until one is.
    void send(SyncTriggerReason reason);
    // Replaces the sink and hands it every held reason once, in the reasons' declaration order.
    void attach(Sink sink);

    [[nodiscard]] bool isAttached() const { return static_cast<bool>(m_sink); }

    // What the container gives every store as its onSyncWorthyCommit: sends localMutation while the
    // relay exists, and does nothing once it is gone.
    [[nodiscard]] static std::function<void()> localChangeCallback(const std::shared_ptr<SyncTriggerRelay> &relay);

private:
    Sink m_sink;
    std::set<SyncTriggerReason> m_pending;
};

} // namespace tavrel
