/*
 * Turns one answer into either a review event or a practice attempt, and works out where a saved
 * session resumes. Both functions depend only on their argument. Each checks schema versions
 * before it uses other fields and fails on a mismatch.
 */
#include "session/session_progress.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_set>

namespace tavrel::engine {

EngineResult<InteractionDecision> decide_interaction(const InteractionRequest &request)
{
    const SessionPlanInput &plan = request.plan;
    if (plan.schemaVersion != kSessionSchemaVersion)
        return EngineError::unsupportedVersion(plan.schemaVersion);

    // All three conditions must hold; a scheduled review without a rating falls through and is
    // recorded as practice.
    if (plan.profile == kScheduledReviewProfile && plan.schedulingPolicy == kManualRatingPolicy &&
        request.explicitRating)
        return InteractionDecision{ReviewEvent{*request.explicitRating}};

    // A rating given under any other profile or policy is dropped: practice never touches the schedule.
    PracticeAttempt attempt;
    attempt.mode = plan.preset.empty() ? plan.profile : plan.preset;
    attempt.questionType = request.questionType;
    attempt.isCorrect = request.isCorrect;
    attempt.responseTimeMilliseconds = request.responseTimeMilliseconds;
    attempt.hintsUsed = request.hintsUsed;
    return InteractionDecision{std::move(attempt)};
}

EngineResult<RecoveredSession> recover_session(const SessionSnapshot &snapshot)
{
    if (snapshot.schemaVersion != kSessionSchemaVersion)
        return EngineError::unsupportedVersion(snapshot.schemaVersion);
    // The plan inside the snapshot carries its own version, so a current snapshot around a plan of
    // another version is still refused.
    if (snapshot.plan.schemaVersion != kSessionSchemaVersion)
        return EngineError::unsupportedVersion(snapshot.plan.schemaVersion);

    // The views borrow the snapshot's strings, which outlive the set; repeated identifiers
    // collapse into one.
    const std::unordered_set<std::string_view> completed(snapshot.completedQuestionIDs.begin(),
                                                         snapshot.completedQuestionIDs.end());
    // With questions a, b, c and completed a, c the first open one is b, so the index is 1
    // although c is done.
    const auto firstOpen = std::find_if(snapshot.questions.begin(), snapshot.questions.end(),
                                        [&](const PlannedQuestion &question) { return !completed.contains(question.id); });
    const auto answered = static_cast<std::uint64_t>(firstOpen - snapshot.questions.begin());

    RecoveredSession recovered;
    recovered.plan = snapshot.plan;
    recovered.questions = snapshot.questions;
    // The index is written as an unsigned 32-bit count; a request cannot realistically hold more questions.
    recovered.currentIndex = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(answered, std::numeric_limits<std::uint32_t>::max()));
    recovered.completedQuestionIDs = snapshot.completedQuestionIDs;
    // Also true for a snapshot with no questions, since 0 >= 0.
    recovered.isComplete = answered >= snapshot.questions.size();
    return recovered;
}

} // namespace tavrel::engine
