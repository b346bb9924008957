/*
 * Turns an optimise request into fitted FSRS-6 parameters. run_optimize_fsrs decodes the body and
 * passes the request to optimize_fsrs_parameters, which checks that there is enough history, has
 * training_set_from_histories convert timestamps into day intervals, and runs the fit. Errors from
 * each stage are returned at once, so the order of the checks decides which one a caller sees.
 */
#include "optimizer/optimize_fsrs.h"

#include "entry/operations.h"
#include "fsrs_engine/fsrs_model.h"
#include "time/rfc3339.h"

#include <optional>
#include <string>
#include <variant>

namespace tavrel::engine {

namespace {

// Below this many explicit ratings in all, a personal fit would mostly reflect noise.
constexpr std::size_t kMinimumReviewCount = 20;

} // namespace

// A bad timestamp fails the whole request, even in a history that would have been dropped for lack
// of an interval.
EngineResult<TrainingSet> training_set_from_histories(const OptimizeFsrsRequest &request)
{
    TrainingSet set;
    for (std::size_t position = 0; position < request.histories.size(); ++position) {
        const OptimizationHistory &history = request.histories[position];
        optimizer::TrainingItem item;
        item.reserve(history.reviews.size());
        // Reset for each history, so its first review always gets the interval 0.
        std::optional<Instant> previous;
        bool positiveInterval = false;
        for (const OptimizationReview &review : history.reviews) {
            auto parsed = parseRfc3339(review.occurredAt);
            if (const auto *error = std::get_if<TimestampParseError>(&parsed))
                return EngineError::invalidRequest(std::string(describe(*error)));
            const Instant at = std::get<Timestamp>(parsed).instant;
            // Listed order, not time order: a review listed after a later one gets the interval 0.
            const std::uint32_t interval = previous ? elapsed_whole_days(*previous, at) : 0;
            positiveInterval = positiveInterval || interval > 0;
            item.push_back(optimizer::TrainingReview{static_cast<std::uint32_t>(fsrsGrade(review.rating)), interval});
            previous = at;
        }
        // compute_parameters rejects the entire list if one item has no positive interval, so such
        // histories are left out here. If the second of three is dropped, positions holds 0 and 2.
        if (positiveInterval) {
            set.items.push_back(std::move(item));
            set.positions.push_back(position);
        }
    }
    return set;
}

EngineResult<std::vector<float>> optimize_fsrs_parameters(const OptimizeFsrsRequest &request)
{
    if (request.histories.empty())
        return EngineError::insufficientHistory();
    // Counted before any instant is read: every review counts, whatever its rating or its instant.
    std::size_t reviewCount = 0;
    for (const OptimizationHistory &history : request.histories)
        reviewCount += history.reviews.size();
    // With 19 reviews and an unreadable timestamp the caller gets insufficientHistory, not
    // invalidRequest.
    if (reviewCount < kMinimumReviewCount)
        return EngineError::insufficientHistory();

    EngineResult<TrainingSet> set = training_set_from_histories(request);
    if (!set)
        return set.error();
    // Reached when there are enough reviews but no history has a positive interval.
    if (set->items.empty())
        return EngineError::insufficientHistory();

    optimizer::TrainingOptions options;
    options.enableShortTerm = true;
    auto fitted = optimizer::compute_parameters(set->items, set->positions, options);
    // The fit's own errors surface as scheduler failures, not as faults of the request.
    if (const auto *error = std::get_if<fsrs::FsrsError>(&fitted))
        return EngineError::schedulerFailure(std::string(fsrs::map_fsrs_error(*error)));
    const fsrs::Parameters &parameters = std::get<fsrs::Parameters>(fitted);
    return std::vector<float>(parameters.begin(), parameters.end());
}

OperationOutcome run_optimize_fsrs(const RequestBody &body)
{
    EngineResult<OptimizeFsrsRequest> request = body.read<OptimizeFsrsRequest>();
    if (!request)
        return request.error();
    EngineResult<std::vector<float>> parameters = optimize_fsrs_parameters(*request);
    if (!parameters)
        return parameters.error();
    // A bare array of the parameters, each widened exactly to double.
    return json::toJsonValue(*parameters);
}

} // namespace tavrel::engine
