// The "schedule" arm: version test, then the step of the state's scheduler.
#include "entry/operations.h"

#include "fsrs_engine/schedule_fsrs.h"
#include "model/schedule_messages.h"
#include "sm2/schedule_sm2.h"

namespace tavrel::engine {

OperationOutcome run_schedule(const RequestBody &body)
{
    EngineResult<ScheduleRequest> request = body.read<ScheduleRequest>();
    if (!request)
        return request.error();
    // Tested only after the whole body has been read, so a body that fails to read answers with
    // the read error, whatever version it carries; version 2 in a readable body stops here, before
    // either scheduler runs.
    if (request->schemaVersion != 1)
        return EngineError::unsupportedVersion(request->schemaVersion);

    // FSRS is the fallback, not a tested case: a value added to Algorithm would be scheduled as
    // FSRS until it gets its own branch.
    EngineResult<ScheduleResult> result = request->state.scheduler.algorithmID == Algorithm::sm2
                                              ? schedule_sm2(*request)
                                              : schedule_fsrs(*request);
    if (!result)
        return result.error();
    return written_result(*result, 512);
}

} // namespace tavrel::engine
