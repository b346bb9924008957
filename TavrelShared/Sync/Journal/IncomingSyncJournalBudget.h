#pragma once

// The limits of the incoming sync journal of one data scope: how many rows and raw bytes may wait
// unapplied, how many applied or skipped rows stay before the oldest are pruned, and how long one
// apply step may work before it saves and hands the thread back.

#include <chrono>
#include <cstdint>

namespace tavrel {

struct IncomingSyncJournalBudget {
    std::int64_t maxUnappliedRows = 20'000;
    std::int64_t maxUnappliedBytes = 67'108'864; // 64 MiB
    std::int64_t appliedRetentionRows = 10'000;
    std::chrono::nanoseconds applyStepTime = std::chrono::milliseconds(12);

    friend bool operator==(const IncomingSyncJournalBudget &, const IncomingSyncJournalBudget &) = default;
};

} // namespace tavrel
