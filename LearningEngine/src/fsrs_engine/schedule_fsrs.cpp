/*
 * Works out one FSRS review. The message-level entry point decodes the payload, passes it to the
 * typed step and encodes what comes back. The typed step uses the shared default model or builds
 * one from the request's parameters, and both routes end in stepWithModel, which checks the
 * inputs, asks the model for the new state and derives the due date. The first failure returns at
 * once, so the order of the checks decides which error is reported.
 */
#include "fsrs_engine/schedule_fsrs.h"

#include "fsrs_engine/fsrs_model.h"
#include "fsrs_engine/fsrs_payload.h"
#include "sm2/due_dates.h"

#include <cmath>
#include <limits>

namespace tavrel::engine {

namespace {

// Stays at 4294967295 instead of wrapping to 0, because a repetition count of 0 would keep the
// next again from counting as a lapse.
std::uint32_t saturatingIncrement(std::uint32_t value)
{
    return value == std::numeric_limits<std::uint32_t>::max() ? value : value + 1;
}

} // namespace

std::uint32_t fsrs_interval_days(float interval)
{
    // Halves go away from zero: 2.5 becomes 3, while 0.4 becomes 0 and is then raised to 1.
    const float rounded = std::round(interval);
    // NaN compares false with everything, so without its own test it would reach the cast below,
    // where converting it is undefined.
    if (std::isnan(rounded) || rounded < 1.0f)
        return 1;
    // 4294967296 is the first float beyond the largest count of days.
    if (rounded >= 4294967296.0f)
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(rounded);
}

namespace {

// `model` is dereferenced unchecked, so it must not be null; it is only borrowed for the call.
EngineResult<FsrsStepResult> stepWithModel(const fsrs::FsrsModel *model, const FsrsPayload &payload,
                                           const ScheduleInputs &inputs)
{
    std::optional<fsrs::MemoryState> memory;
    if (payload.stability.has_value() != payload.difficulty.has_value())
        return EngineError::invalidState("FSRS stability and difficulty must both be present or absent");
    // The check above makes one test enough for both figures. An empty `memory` tells the model
    // that the card is new.
    if (payload.stability)
        memory = fsrs::MemoryState{*payload.stability, *payload.difficulty};

    const auto parsedReview = parseRfc3339(inputs.reviewedAt);
    if (const auto *error = std::get_if<TimestampParseError>(&parsedReview))
        return EngineError::invalidRequest(std::string(describe(*error)));
    const Timestamp &reviewedAt = *std::get_if<Timestamp>(&parsedReview);

    std::uint32_t elapsedDays = 0;
    // Without a last review the elapsed time stays 0, even when the payload holds a memory state.
    if (inputs.lastReviewedAt) {
        // The stored state is at fault when its own instant does not parse.
        const auto lastReviewedAt = parseRfc3339(*inputs.lastReviewedAt);
        if (const auto *error = std::get_if<TimestampParseError>(&lastReviewedAt))
            return EngineError::invalidState(std::string(describe(*error)));
        elapsedDays = elapsed_whole_days(std::get_if<Timestamp>(&lastReviewedAt)->instant, reviewedAt.instant);
    }

    const auto next = model->next_state(memory, inputs.desiredRetention, elapsedDays, fsrsGrade(inputs.rating));
    if (const auto *error = std::get_if<fsrs::FsrsError>(&next))
        return EngineError::schedulerFailure(std::string(fsrs::map_fsrs_error(*error)));
    const fsrs::ItemState &chosen = *std::get_if<fsrs::ItemState>(&next);
    const std::uint32_t intervalDays = fsrs_interval_days(chosen.interval);

    // The texts are written straight into the result.
    FsrsStepResult result;
    // The due date is built from the rounded, clamped day count, so it agrees with the
    // intervalDays returned beside it.
    if (const DueAtFailure failure = write_due_at(result.times.dueAt, reviewedAt, inputs.timezoneID, intervalDays);
        failure != DueAtFailure::none)
        return due_at_error(failure, inputs.timezoneID);
    rewriteRfc3339Milliseconds(result.times.lastReviewedAt, inputs.reviewedAt, reviewedAt);
    result.times.intervalDays = intervalDays;
    result.payload.stability = chosen.memory.stability;
    result.payload.difficulty = chosen.memory.difficulty;
    result.payload.repetitions = saturatingIncrement(payload.repetitions);
    // The test reads the count from before this review: an again on a new card gives 1 repetition
    // and 0 lapses, a second again gives 2 and 1.
    result.payload.lapses = inputs.rating == Rating::again && payload.repetitions > 0
                                ? saturatingIncrement(payload.lapses)
                                : payload.lapses;
    result.payload.desiredRetention = inputs.desiredRetention;
    return result;
}

} // namespace

EngineResult<FsrsStepResult> schedule_fsrs_step(const FsrsPayload &payload, const ScheduleInputs &inputs)
{
    // The default model is shared; only a given parameter list builds one of its own.
    if (inputs.fsrsParameters.empty())
        return stepWithModel(&fsrs::FsrsModel::default_model(), payload, inputs);
    // `built` owns the model and outlives the call that receives a pointer into it.
    auto built = fsrs::FsrsModel::build(inputs.fsrsParameters);
    if (const auto *error = std::get_if<fsrs::FsrsError>(&built))
        return EngineError::schedulerFailure(std::string(fsrs::map_fsrs_error(*error)));
    return stepWithModel(std::get_if<fsrs::FsrsModel>(&built), payload, inputs);
}

EngineResult<ScheduleResult> schedule_fsrs(const ScheduleRequest &request)
{
    auto payload = fsrs_payload_from_value(request.state.payload);
    if (!payload)
        return EngineError::invalidState(payload.error().text);
    EngineResult<FsrsStepResult> step = schedule_fsrs_step(*payload, schedule_inputs(request));
    if (!step)
        return step.error();

    ScheduleResult result;
    result.state.schemaVersion = request.schemaVersion;
    result.state.scheduler = SchedulerDescriptor{Algorithm::fsrs, kFsrsAlgorithmVersion};
    result.state.dueAt = step->times.dueAt.str();
    result.state.lastReviewedAt = step->times.lastReviewedAt.str();
    result.state.payload = fsrs_payload_to_json(step->payload);
    result.intervalDays = step->times.intervalDays;
    return result;
}

} // namespace tavrel::engine
