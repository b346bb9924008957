#include "sm2/schedule_sm2.h"

#include "sm2/due_dates.h"
#include "sm2/sm2_arithmetic.h"
#include "sm2/sm2_payload.h"

namespace tavrel::engine {

EngineResult<ScheduleResult> schedule_sm2(const ScheduleRequest &request)
{
    auto payload = sm2_payload_from_value(request.state.payload);
    if (!payload)
        return EngineError::invalidState(payload.error().text);

    // Only the presence of a last review matters here; its text is not parsed.
    const Sm2Payload next = apply_sm2_rating(*payload, request.rating, request.state.lastReviewedAt.has_value());

    EngineResult<Timestamp> reviewedAt = parse_reviewed_at(request.reviewedAt);
    if (!reviewedAt)
        return reviewedAt.error();
    EngineResult<std::string> dueAt = compute_due_at(*reviewedAt, request.timezoneID, next.intervalDays);
    if (!dueAt)
        return dueAt.error();

    ScheduleResult result;
    result.state.schemaVersion = request.schemaVersion;
    result.state.scheduler = SchedulerDescriptor{Algorithm::sm2, kSm2AlgorithmVersion};
    result.state.dueAt = std::move(*dueAt);
    result.state.lastReviewedAt = normalize_reviewed_at(*reviewedAt);
    result.state.payload = sm2_payload_to_json(next);
    result.intervalDays = next.intervalDays;
    return result;
}

} // namespace tavrel::engine
