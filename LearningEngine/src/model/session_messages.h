#pragma once

// The records of the study-session operations: "planSession", "decideInteraction" and "recoverSession".
// Texts the engine does not interpret (presets, profiles, policies, question types, selection kinds) are
// carried as plain text and compared byte for byte where they matter, so vocabulary unknown to the engine
// passes through instead of being refused.

#include "json/json_value.h"
#include "json/record.h"
#include "model/schedule_messages.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tavrel::engine {

inline constexpr std::uint32_t kSessionSchemaVersion = 1;

// Which candidates enter a session. Kinds "due", "new", "tags", "categories" and "categoriesAndTags" filter;
// any other kind ("all") admits every candidate.
struct SessionSelection {
    std::string kind;
    std::vector<std::string> categories;
    std::vector<std::string> tagIDs;

    friend bool operator==(const SessionSelection &, const SessionSelection &) = default;
};

constexpr auto describeRecord(json::Tag<SessionSelection>)
{
    return json::record<SessionSelection>("struct SessionSelection", json::required("kind", &SessionSelection::kind),
                                          json::defaulted("categories", &SessionSelection::categories),
                                          json::defaulted("tagIDs", &SessionSelection::tagIDs));
}

// When a session ends. Only "questionCount" limits planning; "threshold" is carried for the caller.
struct CompletionPolicy {
    std::string kind;
    std::optional<std::uint32_t> count;    // the limit for "questionCount"; none means 20
    std::optional<double> threshold;

    friend bool operator==(const CompletionPolicy &, const CompletionPolicy &) = default;
};

constexpr auto describeRecord(json::Tag<CompletionPolicy>)
{
    return json::record<CompletionPolicy>("struct CompletionPolicy", json::required("kind", &CompletionPolicy::kind),
                                          json::optional("count", &CompletionPolicy::count),
                                          json::optional("threshold", &CompletionPolicy::threshold));
}

struct PlannedQuestion {
    std::string id;
    std::string memoryUnitID;
    std::string questionType;

    friend bool operator==(const PlannedQuestion &, const PlannedQuestion &) = default;
};

constexpr auto describeRecord(json::Tag<PlannedQuestion>)
{
    return json::record<PlannedQuestion>("struct PlannedQuestion", json::required("id", &PlannedQuestion::id),
                                         json::required("memoryUnitID", &PlannedQuestion::memoryUnitID),
                                         json::required("questionType", &PlannedQuestion::questionType));
}

// The plan of one study session, as every session operation receives it.
struct SessionPlanInput {
    std::uint32_t schemaVersion = kSessionSchemaVersion;
    std::string id;
    std::string deckID;
    std::string preset;                       // the practice mode when not empty
    std::string profile;                      // "scheduledReview" lets answers become reviews
    SessionSelection selection;
    std::vector<PlannedQuestion> questions;   // fixed by the caller; planning returns them as they are
    std::vector<std::string> questionTypes;   // in order of preference; empty means "revealAndRate" alone
    std::string feedbackPolicy;
    std::string schedulingPolicy;             // "manualRating" lets answers become reviews
    CompletionPolicy completionPolicy;

    friend bool operator==(const SessionPlanInput &, const SessionPlanInput &) = default;
};

constexpr auto describeRecord(json::Tag<SessionPlanInput>)
{
    return json::record<SessionPlanInput>(
        "struct SessionPlanInput", json::defaulted("schemaVersion", &SessionPlanInput::schemaVersion),
        json::required("id", &SessionPlanInput::id), json::required("deckID", &SessionPlanInput::deckID),
        json::defaulted("preset", &SessionPlanInput::preset), json::required("profile", &SessionPlanInput::profile),
        json::required("selection", &SessionPlanInput::selection),
        json::defaulted("questions", &SessionPlanInput::questions),
        json::defaulted("questionTypes", &SessionPlanInput::questionTypes),
        json::required("feedbackPolicy", &SessionPlanInput::feedbackPolicy),
        json::required("schedulingPolicy", &SessionPlanInput::schedulingPolicy),
        json::required("completionPolicy", &SessionPlanInput::completionPolicy));
}

// One card offered to planning.
struct SessionCandidate {
    std::string memoryUnitID;
    std::string cardID;
    std::optional<std::string> dueAt;    // RFC 3339, parsed only by the "due" selection
    bool isNew = false;
    std::string category;
    std::vector<std::string> tagIDs;
    std::vector<std::string> supportedQuestionTypes;    // empty means any

    friend bool operator==(const SessionCandidate &, const SessionCandidate &) = default;
};

constexpr auto describeRecord(json::Tag<SessionCandidate>)
{
    return json::record<SessionCandidate>(
        "struct SessionCandidate", json::required("memoryUnitID", &SessionCandidate::memoryUnitID),
        json::required("cardID", &SessionCandidate::cardID), json::optional("dueAt", &SessionCandidate::dueAt),
        json::required("isNew", &SessionCandidate::isNew), json::required("category", &SessionCandidate::category),
        json::defaulted("tagIDs", &SessionCandidate::tagIDs),
        json::defaulted("supportedQuestionTypes", &SessionCandidate::supportedQuestionTypes));
}

struct PlanSessionRequest {
    SessionPlanInput plan;
    std::vector<SessionCandidate> candidates;    // request order is the last tie-break
    std::string now;                             // RFC 3339; a malformed value fails the operation

    friend bool operator==(const PlanSessionRequest &, const PlanSessionRequest &) = default;
};

constexpr auto describeRecord(json::Tag<PlanSessionRequest>)
{
    return json::record<PlanSessionRequest>("struct PlanSessionRequest",
                                            json::required("plan", &PlanSessionRequest::plan),
                                            json::required("candidates", &PlanSessionRequest::candidates),
                                            json::required("now", &PlanSessionRequest::now));
}

// One answer given in a session.
struct InteractionRequest {
    SessionPlanInput plan;
    std::string memoryUnitID;
    std::string sessionID;
    std::string questionType;
    std::optional<Rating> explicitRating;
    std::optional<bool> isCorrect;
    std::optional<std::uint32_t> responseTimeMilliseconds;
    std::uint32_t hintsUsed = 0;
    std::string occurredAt;    // neither parsed nor used

    friend bool operator==(const InteractionRequest &, const InteractionRequest &) = default;
};

constexpr auto describeRecord(json::Tag<InteractionRequest>)
{
    return json::record<InteractionRequest>(
        "struct InteractionRequest", json::required("plan", &InteractionRequest::plan),
        json::required("memoryUnitID", &InteractionRequest::memoryUnitID),
        json::required("sessionID", &InteractionRequest::sessionID),
        json::required("questionType", &InteractionRequest::questionType),
        json::optional("explicitRating", &InteractionRequest::explicitRating),
        json::optional("isCorrect", &InteractionRequest::isCorrect),
        json::optional("responseTimeMilliseconds", &InteractionRequest::responseTimeMilliseconds),
        json::defaulted("hintsUsed", &InteractionRequest::hintsUsed),
        json::required("occurredAt", &InteractionRequest::occurredAt));
}

// A saved, possibly unfinished session.
struct SessionSnapshot {
    std::uint32_t schemaVersion = kSessionSchemaVersion;    // required on the wire, unlike the plan's
    SessionPlanInput plan;
    std::vector<PlannedQuestion> questions;                  // in asking order
    std::uint32_t currentIndex = 0;                          // overruled by the completed identifiers
    std::vector<std::string> completedQuestionIDs;
    std::string savedAt;                                     // neither parsed nor used

    friend bool operator==(const SessionSnapshot &, const SessionSnapshot &) = default;
};

constexpr auto describeRecord(json::Tag<SessionSnapshot>)
{
    return json::record<SessionSnapshot>(
        "struct SessionSnapshot", json::required("schemaVersion", &SessionSnapshot::schemaVersion),
        json::required("plan", &SessionSnapshot::plan), json::required("questions", &SessionSnapshot::questions),
        json::required("currentIndex", &SessionSnapshot::currentIndex),
        json::defaulted("completedQuestionIDs", &SessionSnapshot::completedQuestionIDs),
        json::required("savedAt", &SessionSnapshot::savedAt));
}

// The body of "recoverSession": the snapshot under its own key.
struct RecoverSessionRequest {
    SessionSnapshot snapshot;

    friend bool operator==(const RecoverSessionRequest &, const RecoverSessionRequest &) = default;
};

constexpr auto describeRecord(json::Tag<RecoverSessionRequest>)
{
    return json::record<RecoverSessionRequest>("struct variant EngineRequest::RecoverSession",
                                               json::required("snapshot", &RecoverSessionRequest::snapshot));
}

// The result of "planSession".
struct PlannedSession {
    std::uint32_t schemaVersion = kSessionSchemaVersion;
    std::string planID;
    std::vector<PlannedQuestion> questions;    // in asking order

    friend bool operator==(const PlannedSession &, const PlannedSession &) = default;
};

constexpr auto describeRecord(json::Tag<PlannedSession>)
{
    return json::record<PlannedSession>("struct PlannedSession",
                                        json::required("schemaVersion", &PlannedSession::schemaVersion),
                                        json::required("planID", &PlannedSession::planID),
                                        json::required("questions", &PlannedSession::questions));
}

// The engine's decision on an answer (not the application's learning records of the same names): a scheduled
// review that the caller runs through the scheduler, or a practice attempt that leaves the schedule alone.
struct ReviewEvent {
    Rating rating = Rating::again;

    friend bool operator==(const ReviewEvent &, const ReviewEvent &) = default;
};

struct PracticeAttempt {
    std::string mode;
    std::string questionType;
    std::optional<bool> isCorrect;
    std::optional<std::uint32_t> responseTimeMilliseconds;
    std::uint32_t hintsUsed = 0;

    friend bool operator==(const PracticeAttempt &, const PracticeAttempt &) = default;
};

using InteractionDecision = std::variant<ReviewEvent, PracticeAttempt>;

// The result of "recoverSession".
struct RecoveredSession {
    SessionPlanInput plan;
    std::vector<PlannedQuestion> questions;
    std::uint32_t currentIndex = 0;    // the first question not yet answered
    std::vector<std::string> completedQuestionIDs;
    bool isComplete = false;

    friend bool operator==(const RecoveredSession &, const RecoveredSession &) = default;
};

constexpr auto describeRecord(json::Tag<RecoveredSession>)
{
    return json::record<RecoveredSession>(
        "struct RecoveredSession", json::required("plan", &RecoveredSession::plan),
        json::required("questions", &RecoveredSession::questions),
        json::required("currentIndex", &RecoveredSession::currentIndex),
        json::required("completedQuestionIDs", &RecoveredSession::completedQuestionIDs),
        json::required("isComplete", &RecoveredSession::isComplete));
}

// {"kind":"reviewEvent","rating":...} or {"kind":"practiceAttempt", ...} with every key written.
[[nodiscard]] json::JsonValue toJsonValue(const InteractionDecision &decision);

} // namespace tavrel::engine
