#include "Persistence/Models/StoreIndexes.h"

namespace tavrel::persistence {

std::vector<store::IndexDeclaration> currentIndexDeclarations()
{
    const auto index = [](const char *entity, const char *name, std::vector<QString> properties) {
        return store::IndexDeclaration{QString::fromLatin1(entity), QString::fromLatin1(name), std::move(properties)};
    };
    return {
        // Pending rows in apply order; applied and skipped rows by age for pruning.
        index("PersistedIncomingSyncEnvelope", "statusOrder", {"scopeId", "statusRaw", "orderIndex"}),
        index("PersistedIncomingSyncEnvelope", "statusReceived", {"scopeId", "statusRaw", "receivedAt", "orderIndex"}),
        // Push order of the two outboxes.
        index("PersistedContentOutboxEntry", "pushOrder", {"scopeId", "dirtyGeneration"}),
        index("PersistedLearningOutboxEntry", "pushOrder", {"scopeId", "enqueuedAt"}),
        // A memory unit's or deck's learning events by time.
        index("PersistedReviewEventRecord", "unitTime", {"scopeId", "memoryUnitId", "occurredAt"}),
        index("PersistedReviewEventRecord", "scopeTime", {"scopeId", "occurredAt"}),
        index("PersistedPracticeAttemptRecord", "unitTime", {"scopeId", "memoryUnitId", "occurredAt"}),
        index("PersistedSchedulerPolicyEventRecord", "deckTime", {"scopeId", "deckId", "occurredAt"}),
        // Calendar days.
        index("PersistedPersonalCalendarEvent", "day", {"scopeId", "dateISO"}),
        index("PersistedClassScheduleException", "originalDay", {"scopeId", "originalDateISO"}),
        index("PersistedClassScheduleException", "newDay", {"scopeId", "newDateISO"}),
    };
}

} // namespace tavrel::persistence
