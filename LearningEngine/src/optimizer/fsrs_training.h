#pragma once

// Fitting the 21 FSRS-6 parameters to a learner's own review history.
//
// Each training item is the history of one memory unit: its reviews in order, each a rating (1 again ... 4 easy)
// and the whole days since the review before (0 for the first review and for reviews on the same day). Every
// review after the first whose interval is above 0 is a prediction target: the model replays the item up to the
// review before it and predicts recall after the interval; the review's rating (again or not) is the outcome.
// Same-day reviews are replayed through the short-term terms but predict nothing, since the forgetting curve
// gives certain recall at 0 days.
//
// The objective is the summed log-loss of the targets plus a Gaussian penalty that keeps each parameter near
// the defaults in proportion to how much parameters vary between learners, so small histories move the
// parameters little. It is minimised from the defaults by projected L-BFGS within the published FSRS-6
// parameter bounds, with exact gradients, in a fixed order of operations: the same input always gives the
// same parameters.

#include "fsrs_engine/fsrs_model.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace tavrel::engine::optimizer {

struct TrainingReview {
    std::uint32_t rating = 0;    // 1 again, 2 hard, 3 good, 4 easy
    std::uint32_t deltaT = 0;    // whole days since the previous review of the item

    friend bool operator==(const TrainingReview &, const TrainingReview &) = default;
};

using TrainingItem = std::vector<TrainingReview>;

struct TrainingConfig {
    std::uint32_t maxIterations = 250;
    double penaltyWeight = 1.0;           // weight of the pull toward the defaults
    double relativeTolerance = 5e-6;      // stop once five iterations improve the mean loss by less than this
};

struct TrainingOptions {
    bool enableShortTerm = true;                         // fit the same-day terms w17, w18, w19
    std::optional<std::uint32_t> numRelearningSteps;     // unset: one step
    std::optional<TrainingConfig> config;                // unset: the defaults above
};

// Fits the parameters. `positions` says where each item came from; it must be as long as `items` and is not
// otherwise used. Fails with InvalidInput for an item without a positive interval, a rating outside 1 ... 4
// or lists of different lengths, and with OptimalNotFound if the loss cannot be evaluated.
[[nodiscard]] std::variant<fsrs::Parameters, fsrs::FsrsError> compute_parameters(std::span<const TrainingItem> items,
                                                                                 std::span<const std::size_t> positions,
                                                                                 const TrainingOptions &options = {});

// The published bounds of each parameter during training.
struct ParameterBounds {
    std::array<double, fsrs::kParameterCount> low{};
    std::array<double, fsrs::kParameterCount> high{};
};
[[nodiscard]] ParameterBounds training_bounds(const fsrs::Parameters &parameters, bool enableShortTerm,
                                              std::uint32_t numRelearningSteps);

// The summed log-loss of the targets at the given parameters, and its gradient. Exposed for tests.
struct LossAndGradient {
    double loss = 0;
    std::array<double, fsrs::kParameterCount> gradient{};
    std::size_t targets = 0;
};
[[nodiscard]] LossAndGradient training_log_loss(std::span<const TrainingItem> items,
                                                const std::array<double, fsrs::kParameterCount> &parameters);

} // namespace tavrel::engine::optimizer
