// The dispatcher's arms of the study-session operations.
#include "entry/operations.h"
#include "session/plan_session.h"
#include "session/session_progress.h"

namespace tavrel::engine {

// Each step can end the operation: a body that does not read as the request, or a plan that fails,
// becomes the outcome as its error, and the session is turned into JSON only after both succeed.
// The other two handlers here follow the same order.
OperationOutcome run_plan_session(const RequestBody &body)
{
    EngineResult<PlanSessionRequest> request = body.read<PlanSessionRequest>();
    if (!request)
        return request.error();
    EngineResult<PlannedSession> session = plan_session(*request);
    if (!session)
        return session.error();
    return json::toJsonValue(*session);
}

OperationOutcome run_decide_interaction(const RequestBody &body)
{
    EngineResult<InteractionRequest> request = body.read<InteractionRequest>();
    if (!request)
        return request.error();
    EngineResult<InteractionDecision> decision = decide_interaction(*request);
    if (!decision)
        return decision.error();
    return toJsonValue(*decision);
}

OperationOutcome run_recover_session(const RequestBody &body)
{
    EngineResult<RecoverSessionRequest> request = body.read<RecoverSessionRequest>();
    if (!request)
        return request.error();
    // Only the snapshot goes on to recovery; recover_session does the version checks, so none are
    // repeated here.
    EngineResult<RecoveredSession> recovered = recover_session(request->snapshot);
    if (!recovered)
        return recovered.error();
    return json::toJsonValue(*recovered);
}

} // namespace tavrel::engine
