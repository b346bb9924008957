#pragma once

#include "model/engine_error.h"
#include "model/optimization_messages.h"
#include "optimizer/fsrs_training.h"

#include <cstddef>
#include <vector>

namespace tavrel::engine {

// The training items of a request: one per history that has at least one review a whole day or more after
// the review listed before it, with the zero-based positions of those histories. Fails with invalidRequest on
// the first "occurredAt" (in request order) that is not RFC 3339.
struct TrainingSet {
    std::vector<optimizer::TrainingItem> items;
    std::vector<std::size_t> positions;
};
[[nodiscard]] EngineResult<TrainingSet> training_set_from_histories(const OptimizeFsrsRequest &request);

// "optimizeFsrs": personal FSRS-6 parameters fitted to the request's review history.
[[nodiscard]] EngineResult<std::vector<float>> optimize_fsrs_parameters(const OptimizeFsrsRequest &request);

} // namespace tavrel::engine
