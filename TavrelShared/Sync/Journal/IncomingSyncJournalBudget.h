#pragma once

// The limits of the incoming sync journal of one data scope: how many rows and raw bytes may wait
// unapplied, and how many applied or skipped rows stay before the oldest are pruned.

#include <cstdint>

namespace tavrel {

struct IncomingSyncJournalBudget {
    std::int64_t maxUnappliedRows = 20'000;
    std::int64_t maxUnappliedBytes = 67'108'864; // 64 MiB
    std::int64_t appliedRetentionRows = 10'000;

    friend bool operator==(const IncomingSyncJournalBudget &, const IncomingSyncJournalBudget &) = default;
};

} // namespace tavrel
