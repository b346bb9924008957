/*
 * Applies one SM-2 rating to a stored card state and builds the state that replaces it.
 * schedule_sm2 decodes the payload and wraps the outcome, while schedule_sm2_step does the rating
 * and the dates on a payload already decoded. The step first gets the new interval from
 * apply_sm2_rating, then uses that interval to place the due date.
 */
#include "sm2/schedule_sm2.h"

#include "sm2/due_dates.h"
#include "sm2/sm2_arithmetic.h"
#include "sm2/sm2_payload.h"

namespace tavrel::engine {

EngineResult<Sm2StepResult> schedule_sm2_step(const Sm2Payload &payload, const ScheduleInputs &inputs)
{
    // Only the presence of a last review matters here; its text is not parsed.
    Sm2StepResult result;
    // Must come before write_due_at, which takes the new interval: a good rating on 10 days at
    // ease 2.5 gives 25, and the due date lies 25 days after the review.
    result.payload = apply_sm2_rating(payload, inputs.rating, inputs.lastReviewedAt.has_value());

    const auto parsedReview = parseRfc3339(inputs.reviewedAt);
    if (const auto *error = std::get_if<TimestampParseError>(&parsedReview))
        return EngineError::invalidRequest(std::string(describe(*error)));
    // Refers into parsedReview, which must stay alive until the texts are written.
    const Timestamp &reviewedAt = *std::get_if<Timestamp>(&parsedReview);
    // The texts are written straight into the result.
    if (const DueAtFailure failure =
            write_due_at(result.times.dueAt, reviewedAt, inputs.timezoneID, result.payload.intervalDays);
        failure != DueAtFailure::none)
        return due_at_error(failure, inputs.timezoneID);
    rewriteRfc3339Milliseconds(result.times.lastReviewedAt, inputs.reviewedAt, reviewedAt);
    result.times.intervalDays = result.payload.intervalDays;
    return result;
}

EngineResult<ScheduleResult> schedule_sm2(const ScheduleRequest &request)
{
    auto payload = sm2_payload_from_value(request.state.payload);
    if (!payload)
        return EngineError::invalidState(payload.error().text);
    EngineResult<Sm2StepResult> step = schedule_sm2_step(*payload, schedule_inputs(request));
    if (!step)
        return step.error();

    ScheduleResult result;
    result.state.schemaVersion = request.schemaVersion;
    result.state.scheduler = SchedulerDescriptor{Algorithm::sm2, kSm2AlgorithmVersion};
    result.state.dueAt = step->times.dueAt.str();
    result.state.lastReviewedAt = step->times.lastReviewedAt.str();
    result.state.payload = sm2_payload_to_json(step->payload);
    result.intervalDays = step->times.intervalDays;
    return result;
}

} // namespace tavrel::engine
