#include "sm2/schedule_sm2.h"

#include "sm2/due_dates.h"
#include "sm2/sm2_arithmetic.h"
#include "sm2/sm2_payload.h"

namespace tavrel::engine {

EngineResult<Sm2StepResult> schedule_sm2_step(const Sm2Payload &payload, const ScheduleInputs &inputs)
{
    // Only the presence of a last review matters here; its text is not parsed.
    Sm2StepResult result;
    result.payload = apply_sm2_rating(payload, inputs.rating, inputs.lastReviewedAt.has_value());

    EngineResult<Timestamp> reviewedAt = parse_reviewed_at(inputs.reviewedAt);
    if (!reviewedAt)
        return reviewedAt.error();
    EngineResult<TimestampText> dueAt =
        compute_due_at_text(*reviewedAt, inputs.timezoneID, result.payload.intervalDays);
    if (!dueAt)
        return dueAt.error();

    result.times.dueAt = *dueAt;
    result.times.lastReviewedAt = normalize_reviewed_at_text(*reviewedAt);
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
