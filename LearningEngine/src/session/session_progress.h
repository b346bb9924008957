#pragma once

// Decisions taken while a planned session runs: what an answer becomes, and where a saved session resumes.

#include "model/engine_error.h"
#include "model/session_messages.h"

#include <string_view>

namespace tavrel::engine {

// The one profile and the one scheduling policy under which an answer with a rating is a scheduled review.
inline constexpr std::string_view kScheduledReviewProfile = "scheduledReview";
inline constexpr std::string_view kManualRatingPolicy = "manualRating";

// A scheduled review under the "scheduledReview" profile with "manualRating" when a rating was given;
// otherwise a practice attempt whose mode is the preset, or the profile when the preset is empty.
[[nodiscard]] EngineResult<InteractionDecision> decide_interaction(const InteractionRequest &request);

// The session continues at the first question whose identifier is not among the completed ones; a stored
// index that disagrees is overruled.
[[nodiscard]] EngineResult<RecoveredSession> recover_session(const SessionSnapshot &snapshot);

} // namespace tavrel::engine
