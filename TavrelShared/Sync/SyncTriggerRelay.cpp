/*
 * Passes a reason straight to the attached sink, or parks it in a set that attach later empties,
 * so repeats sent beforehand collapse into one.
 */
#include "Sync/SyncTriggerRelay.h"

#include <utility>

namespace tavrel {

void SyncTriggerRelay::send(SyncTriggerReason reason)
{
    if (m_sink) {
        m_sink(reason);
        return;
    }
    m_pending.insert(reason);
}

void SyncTriggerRelay::attach(Sink sink)
{
    m_sink = std::move(sink);
    if (!m_sink)
        return; // nothing to hand the held reasons to
    // The copy keeps the running callable alive if it calls attach again during this loop.
    const Sink current = m_sink;
    for (const SyncTriggerReason reason : std::exchange(m_pending, {}))
        current(reason);
}

std::function<void()> SyncTriggerRelay::localChangeCallback(const std::shared_ptr<SyncTriggerRelay> &relay)
{
    return [weak = std::weak_ptr<SyncTriggerRelay>(relay)] {
        if (const std::shared_ptr<SyncTriggerRelay> strong = weak.lock())
            strong->send(SyncTriggerReason::localMutation);
    };
}

} // namespace tavrel
