// The "classifyState" and "classifyStates" arms: version test, "now" parsed once, then classification.
#include "entry/operations.h"

#include "model/schedule_messages.h"
#include "status/classify_state.h"

namespace tavrel::engine {

namespace {

ParsedNow parseNow(const std::string &now)
{
    auto parsed = parseRfc3339(now);
    if (const auto *error = std::get_if<TimestampParseError>(&parsed))
        return *error;
    return std::get<Timestamp>(parsed).instant;
}

} // namespace

OperationOutcome run_classify_state(const RequestBody &body)
{
    EngineResult<ClassifyStateRequest> request = body.read<ClassifyStateRequest>();
    if (!request)
        return request.error();
    if (request->schemaVersion != 1)
        return EngineError::unsupportedVersion(request->schemaVersion);

    EngineResult<CardStatus> status =
        classify_state(request->state, parseNow(request->now), request->fsrsParameters, request->desiredRetention);
    if (!status)
        return status.error();
    return written_result(ClassifyStateResult{*status});
}

OperationOutcome run_classify_states(const RequestBody &body)
{
    EngineResult<ClassifyStatesRequest> request = body.read<ClassifyStatesRequest>();
    if (!request)
        return request.error();
    if (request->schemaVersion != 1)
        return EngineError::unsupportedVersion(request->schemaVersion);

    ClassifyStatesResult result;
    if (!request->states.empty()) {
        const ParsedNow now = parseNow(request->now);
        const float decay = classification_decay(request->fsrsParameters);
        result.statuses.reserve(request->states.size());
        for (const SchedulerState &state : request->states) {
            // The first state that cannot be classified ends the request; no partial list is answered.
            EngineResult<CardStatus> status = classify_state_with_decay(state, now, decay, request->desiredRetention);
            if (!status)
                return status.error();
            result.statuses.push_back(*status);
        }
    }
    // About 12 bytes a status: "inProcess" with its quotes and comma.
    return written_result(result, 16 + result.statuses.size() * 12);
}

} // namespace tavrel::engine
