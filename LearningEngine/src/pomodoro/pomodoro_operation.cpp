// The dispatcher's arm of the "pomodoro" operation.
#include "entry/operations.h"
#include "pomodoro/pomodoro_timer.h"

namespace tavrel::engine {

// A request that cannot be read returns its error before the timer runs, and a command error
// passes through unchanged; only a result becomes JSON.
OperationOutcome run_pomodoro(const RequestBody &body)
{
    EngineResult<PomodoroRequest> request = body.read<PomodoroRequest>();
    if (!request)
        return request.error();
    EngineResult<PomodoroResult> result = apply_pomodoro_command(std::move(*request));
    if (!result)
        return result.error();
    return json::toJsonValue(*result);
}

} // namespace tavrel::engine
