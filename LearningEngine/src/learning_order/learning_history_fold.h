#pragma once

#include "model/engine_error.h"
#include "model/learning_history_messages.h"
#include "model/schedule_messages.h"
#include "time/rfc3339.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tavrel::engine {

// Longest gap between two consecutive fold times: 36,500 days.
inline constexpr std::int64_t kFoldElapsedCapSeconds = 3'153'600'000;

// Policies the fold can replay with: SM-2 version 1 and FSRS version 6.
[[nodiscard]] bool is_supported_policy(const SchedulerPolicy &policy) noexcept;

// The state a policy starts a card from when its history has to be replayed afresh.
[[nodiscard]] SchedulerState fresh_state(const SchedulerPolicy &policy);

// How far the fold time moves from `previous` for a review that occurred at `occurred`: the difference,
// fraction included, clamped to 0 ... kFoldElapsedCapSeconds.
[[nodiscard]] Instant clamped_elapsed(Instant previous, Instant occurred) noexcept;

// One review through the scheduling step of `policy` (SM-2 or FSRS), at `foldTime` (RFC 3339, UTC with
// milliseconds) with due dates counted in `zoneName`. The step's failure is returned unchanged.
[[nodiscard]] EngineResult<SchedulerState> replay_review_event(const SchedulerPolicy &policy,
                                                               const SchedulerState &state, Rating rating,
                                                               const std::string &foldTime,
                                                               std::string_view zoneName);

// The state after a change of scheduler: the counts survive, the rest of the payload is rebuilt for the new
// scheduler; an SM-2 interval is taken from the stored due and last-review instants.
[[nodiscard]] EngineResult<SchedulerState> convert_state(const SchedulerState &state, const SchedulerPolicy &policy);

// "foldLearningHistory": the card's events in fold order, reviews replayed under the policy in force,
// policy changes applied, practice attempts skipped.
[[nodiscard]] EngineResult<FoldLearningHistoryResult> fold_learning_history(FoldLearningHistoryRequest request);

} // namespace tavrel::engine
