/*
 * Supplies the one engine operation that has a default body, so an implementation overrides it
 * only when it can answer a whole list in a better way.
 */
#include "Study/LearningEngine.h"

namespace tavrel {

std::vector<CardStatus> LearningEngine::classifyStates(const std::vector<SchedulerState> &states,
                                                       const QDateTime &now, double desiredRetention,
                                                       const std::vector<double> &fsrsParameters) const
{
    std::vector<CardStatus> statuses;
    statuses.reserve(states.size());
    // The result at index i belongs to states[i].
    for (const SchedulerState &state : states)
        statuses.push_back(classifyState(state, now, desiredRetention, fsrsParameters));
    return statuses;
}

} // namespace tavrel
