/*
 * Gives each lifecycle stage its fixed text; the JSON form uses the same text, so changing a
 * spelling makes stored text unreadable.
 */
#include "Media/MediaTransfer.h"

namespace tavrel {

QString rawValue(MediaLifecycleState state)
{
    switch (state) {
    case MediaLifecycleState::temporary: return QStringLiteral("temporary");
    case MediaLifecycleState::attachedToDraft: return QStringLiteral("attachedToDraft");
    case MediaLifecycleState::committed: return QStringLiteral("committed");
    case MediaLifecycleState::orphanCandidate: return QStringLiteral("orphanCandidate");
    }
    return {};
}

} // namespace tavrel
