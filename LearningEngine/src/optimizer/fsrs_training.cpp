/*
 * Fits the FSRS-6 parameters by minimising a penalised log-loss with the projected L-BFGS
 * minimiser. compute_parameters checks the items, converts defaults and bounds into spread units
 * and hands the minimiser a callback. Each call of that callback turns the point back into
 * weights, lets training_log_loss replay the items through DifferentiableFsrs, and adds the
 * penalty. The derivatives travel inside the MemoryTrace during the replay, so one pass yields
 * both loss and gradient. The search runs in double; only the result is narrowed to float, between
 * two clamps to the bounds.
 */
#include "optimizer/fsrs_training.h"

#include "optimizer/differentiable_fsrs.h"
#include "optimizer/projected_lbfgs.h"

#include <algorithm>
#include <cmath>

namespace tavrel::engine::optimizer {

namespace {

using Weights = std::array<double, fsrs::kParameterCount>;

// The loops below index the minimiser's vectors with the parameter count, so both sizes must
// agree.
static_assert(kOptimisedDimension == fsrs::kParameterCount);

// How much each FSRS-6 parameter varies between learners: the width of the pull toward the defaults.
constexpr std::array<double, fsrs::kParameterCount> kParameterSpread = {
    6.43, 9.66, 17.58, 27.85, 0.57, 0.28, 0.6, 0.12, 0.39, 0.18, 0.33,
    0.3,  0.09, 0.16,  0.57,  0.25, 1.03, 0.31, 0.32, 0.14, 0.27,
};

// Predictions are kept this far from 0 and 1 so that one surprising review cannot dominate the loss.
constexpr double kProbabilityFloor = 1e-9;

// An empty item fails because the flag is never set. The first review's interval counts here too,
// although the loss only scores reviews from the second on.
bool valid_item(const TrainingItem &item)
{
    bool positiveInterval = false;
    for (const TrainingReview &review : item) {
        if (review.rating < 1 || review.rating > 4)
            return false;
        positiveInterval = positiveInterval || review.deltaT > 0;
    }
    return positiveInterval;
}

} // namespace

ParameterBounds training_bounds(const fsrs::Parameters &parameters, bool enableShortTerm,
                                std::uint32_t numRelearningSteps)
{
    // Several relearning steps compound the same-day terms; their product is capped so that a lapse followed
    // by its relearning steps cannot end above the stability before it.
    double sameDayCeiling = 2.0;
    // With zero or one step the ceiling stays at 2 and the parameters are not read, which also
    // keeps a zero out of the division below.
    if (numRelearningSteps > 1) {
        const float w11 = parameters[11];
        const float w13 = parameters[13];
        const float w14 = parameters[14];
        // The bracket is the log of the lapse formula at stability 1, difficulty 1 and recall 0.7.
        // A good review on the same day multiplies stability 1 by exp(w17 * w18), so n of them
        // stay within the lapse's loss if w17 * w18 is at most this bound. If a lapse leaves
        // exp(-1) = 0.37 and n is 2, the bound is 0.5, and two factors of exp(0.5) bring 0.37 back
        // to 1.
        const float bound = -(std::log(w11) + std::log(std::pow(2.0f, w13) - 1.0f) + w14 * 0.3f) /
                            static_cast<float>(numRelearningSteps);
        // The square root shares the bound equally between w17 and w18. The floor of 0.01 keeps
        // the root real and leaves each of them a range of at least 0 to 0.1.
        sameDayCeiling = std::min(std::sqrt(std::max(bound, 0.01f)), 2.0f);
    }
    const double stabilityLow = fsrs::kMinimumStability;
    ParameterBounds bounds;
    // Entry i is the lower and upper bound of w[i]. The order matters to the model: w15 stays at
    // or below 1 and w16 at or above 1, so from the same state hard never gains more than good,
    // nor easy less.
    const std::array<std::pair<double, double>, fsrs::kParameterCount> ranges = {{
        {stabilityLow, 100.0},
        {stabilityLow, 100.0},
        {stabilityLow, 100.0},
        {stabilityLow, 100.0},
        {fsrs::kMinimumDifficulty, fsrs::kMaximumDifficulty},
        {0.001, 4.0},
        {0.001, 4.0},
        {0.001, 0.75},
        {0.0, 4.5},
        {0.0, 0.8},
        {0.001, 3.5},
        {0.001, 5.0},
        {0.001, 0.25},
        {0.001, 0.9},
        {0.0, 4.0},
        {0.0, 1.0},
        {1.0, 6.0},
        {0.0, sameDayCeiling},
        {0.0, sameDayCeiling},
        {enableShortTerm ? 0.01 : 0.0, 0.8},
        {0.1, 0.8},
    }};
    for (std::size_t i = 0; i < fsrs::kParameterCount; ++i) {
        // Bounds as the single-precision model holds them, so a fitted value at a bound stays inside it.
        bounds.low[i] = static_cast<float>(ranges[i].first);
        bounds.high[i] = static_cast<float>(ranges[i].second);
    }
    return bounds;
}

// Ratings must already be 1 to 4, since model.initial indexes the weights with rating - 1;
// compute_parameters checks this before it gets here.
LossAndGradient training_log_loss(std::span<const TrainingItem> items, const Weights &parameters)
{
    const DifferentiableFsrs<double> model(parameters);
    LossAndGradient result;
    for (const TrainingItem &item : items) {
        if (item.empty())
            continue;
        MemoryTrace<double> memory = model.initial(static_cast<int>(item.front().rating));
        for (std::size_t k = 1; k < item.size(); ++k) {
            const TrainingReview &review = item[k];
            const auto elapsed = static_cast<double>(review.deltaT);
            Recall<double> recall;
            if (review.deltaT > 0) {
                // initial and step leave the stability clamped, so this is the very recall that
                // step would compute, and it can be handed over below.
                recall = model.recall(elapsed, memory.stability);
                const double p = recall.probability;
                const bool recalled = review.rating > 1;
                double byProbability = 0;
                // Beyond the floor the loss is a constant, so byProbability stays 0 and the review
                // adds no gradient; the value and its derivative stay consistent for the line
                // search.
                if (p < kProbabilityFloor) {
                    result.loss -= recalled ? std::log(kProbabilityFloor) : std::log1p(-kProbabilityFloor);
                } else if (p > 1.0 - kProbabilityFloor) {
                    result.loss -= recalled ? std::log1p(-kProbabilityFloor) : std::log(kProbabilityFloor);
                } else if (recalled) {
                    result.loss -= std::log(p);
                    byProbability = -1.0 / p;
                } else {
                    // A lapse predicted at p = 0.9 costs -ln(0.1) = 2.30 with slope 10, while a
                    // recall at the same p costs 0.105 with slope -1.11.
                    result.loss -= std::log1p(-p);
                    byProbability = 1.0 / (1.0 - p);
                }
                if (byProbability != 0) {
                    // The parameters reach p through the stability. w20 also shapes the forgetting
                    // curve directly, so it gets a second term on top of its share in dStability.
                    const double byStability = byProbability * recall.byStability;
                    for (std::size_t i = 0; i < fsrs::kParameterCount; ++i)
                        result.gradient[i] += byStability * memory.dStability[i];
                    result.gradient[20] += byProbability * recall.byDecay;
                }
                ++result.targets;
            }
            // Must follow the scoring: step overwrites the memory with the state after this
            // review, and the prediction may only use the state before it.
            model.step(memory, static_cast<int>(review.rating), elapsed, review.deltaT > 0 ? &recall : nullptr);
        }
    }
    return result;
}

std::variant<fsrs::Parameters, fsrs::FsrsError> compute_parameters(std::span<const TrainingItem> items,
                                                                   std::span<const std::size_t> positions,
                                                                   const TrainingOptions &options)
{
    if (positions.size() != items.size() || items.empty())
        return fsrs::FsrsError::InvalidInput;
    for (const TrainingItem &item : items)
        if (!valid_item(item))
            return fsrs::FsrsError::InvalidInput;

    const TrainingConfig config = options.config.value_or(TrainingConfig{});
    const fsrs::Parameters &defaults = fsrs::kDefaultParameters;
    // The bounds come from the defaults, so they stay fixed while the search moves w11, w13 and
    // w14.
    const ParameterBounds bounds =
        training_bounds(defaults, options.enableShortTerm, options.numRelearningSteps.value_or(1));

    // The search runs in units of each parameter's spread, which puts the initial stabilities (tens of
    // days) and the exponents (tenths) on one scale for the quasi-Newton steps.
    Vector start{};
    Vector low{};
    Vector high{};
    Weights prior{};
    for (std::size_t i = 0; i < fsrs::kParameterCount; ++i) {
        prior[i] = static_cast<double>(defaults[i]);
        start[i] = prior[i] / kParameterSpread[i];
        low[i] = bounds.low[i] / kParameterSpread[i];
        high[i] = bounds.high[i] / kParameterSpread[i];
    }
    std::array<bool, kOptimisedDimension> fixed{};
    // Fixed entries keep their default values, and same-day reviews are still replayed with them.
    if (!options.enableShortTerm) {
        fixed[17] = true;
        fixed[18] = true;
        fixed[19] = true;
    }

    std::size_t targets = 0;
    {
        // The number of targets does not depend on the parameters; count it once to normalise the objective.
        for (const TrainingItem &item : items)
            for (std::size_t k = 1; k < item.size(); ++k)
                targets += item[k].deltaT > 0 ? 1 : 0;
    }
    // Dividing by a constant leaves the minimum where it is but makes the stopping tolerance apply
    // to the mean loss. The count can be 0 when only first reviews carry an interval, hence the
    // lower limit of 1.
    const double perTarget = 1.0 / static_cast<double>(std::max<std::size_t>(targets, 1));

    auto evaluate = [&](const Vector &scaled) {
        Weights w{};
        for (std::size_t i = 0; i < fsrs::kParameterCount; ++i)
            w[i] = scaled[i] * kParameterSpread[i];
        const LossAndGradient fit = training_log_loss(items, w);
        Evaluation evaluation;
        double penalty = 0;
        for (std::size_t i = 0; i < fsrs::kParameterCount; ++i) {
            // Measured in spreads: with weight 1, a parameter one spread from its default adds 1
            // to the summed loss, as much as one recall predicted at p = 0.37. More targets
            // therefore outweigh the penalty.
            const double distance = (w[i] - prior[i]) / kParameterSpread[i];
            penalty += distance * distance;
            // Chain rule into the scaled variable: dw/dscaled = spread.
            evaluation.gradient[i] =
                (fit.gradient[i] * kParameterSpread[i] + config.penaltyWeight * 2.0 * distance) * perTarget;
        }
        evaluation.value = (fit.loss + config.penaltyWeight * penalty) * perTarget;
        // A finite loss with a broken gradient would mislead the next direction. NaN makes the
        // minimiser refuse the point, or report failure if it is the starting point.
        for (double g : evaluation.gradient)
            if (!std::isfinite(g))
                evaluation.value = std::numeric_limits<double>::quiet_NaN();
        return evaluation;
    };

    LbfgsSettings settings;
    settings.maxIterations = config.maxIterations;
    settings.relativeTolerance = config.relativeTolerance;
    const LbfgsOutcome outcome = minimise_within_bounds(evaluate, start, low, high, fixed, settings);
    if (!outcome.finite)
        return fsrs::FsrsError::OptimalNotFound;

    fsrs::Parameters fitted{};
    for (std::size_t i = 0; i < fsrs::kParameterCount; ++i) {
        // Scaling and unscaling can round a value just past its bound, and the minimiser does not
        // clamp fixed entries, so the bounds are applied again here.
        const double w = std::clamp(outcome.point[i] * kParameterSpread[i], bounds.low[i], bounds.high[i]);
        fitted[i] = std::clamp(static_cast<float>(w), static_cast<float>(bounds.low[i]),
                               static_cast<float>(bounds.high[i]));
        if (!std::isfinite(fitted[i]))
            return fsrs::FsrsError::OptimalNotFound;
    }
    return fitted;
}

} // namespace tavrel::engine::optimizer
