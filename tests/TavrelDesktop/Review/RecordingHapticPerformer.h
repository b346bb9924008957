#pragma once

#include "Review/HapticPerformer.h"

#include <vector>

namespace tavrel::testing {

// Keeps every pattern performed, in order.
class RecordingHapticPerformer final : public HapticPerformer
{
public:
    void perform(HapticPattern pattern) override { performed.push_back(pattern); }

    std::vector<HapticPattern> performed;
};

} // namespace tavrel::testing
