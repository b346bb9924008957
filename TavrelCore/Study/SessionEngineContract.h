#pragma once

// The values the learning engine takes and returns for one scheduling step and for engine-planned study
// sessions. They carry no logic beyond their JSON forms, whose keys are those of the engine's messages.

#include "Library/LibraryEnumerations.h"
#include "Library/SchedulerState.h"
#include "Study/SessionPlan.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace tavrel {

// The outcome of one scheduling step.
struct LearningScheduleResult {
    SchedulerState state;
    std::int64_t intervalDays = 0;

    friend bool operator==(const LearningScheduleResult &, const LearningScheduleResult &) = default;
};

// One card offered to the session planner.
struct LearningSessionCandidate {
    QUuid memoryUnitID;
    QUuid cardID;
    std::optional<QDateTime> dueAt;
    bool isNew = false;
    QString category;
    std::vector<QUuid> tagIDs;
    std::vector<StudyQuestionType> supportedQuestionTypes;

    friend bool operator==(const LearningSessionCandidate &, const LearningSessionCandidate &) = default;
};

// The engine's plan of questions for a session.
struct PlannedLearningSession {
    std::int64_t schemaVersion = 1;
    QUuid planID;
    std::vector<PlannedQuestion> questions;

    friend bool operator==(const PlannedLearningSession &, const PlannedLearningSession &) = default;
};

// One answer given during an engine-planned session.
struct LearningInteraction {
    SessionPlan plan;
    QUuid memoryUnitID;
    QUuid sessionID;
    StudyQuestionType questionType = StudyQuestionType::revealAndRate;
    std::optional<ReviewRating> explicitRating;
    std::optional<bool> isCorrect;
    std::optional<std::int64_t> responseTimeMilliseconds;
    std::int64_t hintsUsed = 0;
    QDateTime occurredAt;

    friend bool operator==(const LearningInteraction &, const LearningInteraction &) = default;
};

// The two cases of an interaction decision.
struct LearningInteractionReviewEvent {
    ReviewRating rating = ReviewRating::good;
    friend bool operator==(const LearningInteractionReviewEvent &, const LearningInteractionReviewEvent &) = default;
};

struct LearningInteractionPracticeAttempt {
    QString mode;
    StudyQuestionType questionType = StudyQuestionType::revealAndRate;
    std::optional<bool> isCorrect;
    std::optional<std::int64_t> responseTimeMilliseconds;
    std::int64_t hintsUsed = 0;
    friend bool operator==(const LearningInteractionPracticeAttempt &,
                           const LearningInteractionPracticeAttempt &) = default;
};

// What an answer counts as: a review to rate, or a practice attempt to record.
struct LearningInteractionDecision {
    using ReviewEventCase = LearningInteractionReviewEvent;
    using PracticeAttemptCase = LearningInteractionPracticeAttempt;

    std::variant<ReviewEventCase, PracticeAttemptCase> value;

    [[nodiscard]] static LearningInteractionDecision reviewEvent(ReviewRating rating)
    {
        return {ReviewEventCase{rating}};
    }

    friend bool operator==(const LearningInteractionDecision &, const LearningInteractionDecision &) = default;
};

// The saved state of an interrupted engine-planned session.
struct LearningSessionSnapshot {
    std::int64_t schemaVersion = 1;
    SessionPlan plan;
    std::vector<PlannedQuestion> questions;
    std::int64_t currentIndex = 0;
    std::vector<QUuid> completedQuestionIDs;
    QDateTime savedAt;

    friend bool operator==(const LearningSessionSnapshot &, const LearningSessionSnapshot &) = default;
};

// Where an interrupted session resumes.
struct RecoveredLearningSession {
    SessionPlan plan;
    std::vector<PlannedQuestion> questions;
    std::int64_t currentIndex = 0;
    std::vector<QUuid> completedQuestionIDs;
    bool isComplete = false;

    friend bool operator==(const RecoveredLearningSession &, const RecoveredLearningSession &) = default;
};

void to_json(nlohmann::json &json, const LearningScheduleResult &value);
void from_json(const nlohmann::json &json, LearningScheduleResult &value);
void to_json(nlohmann::json &json, const LearningSessionCandidate &value);
void from_json(const nlohmann::json &json, LearningSessionCandidate &value);
void to_json(nlohmann::json &json, const PlannedLearningSession &value);
void from_json(const nlohmann::json &json, PlannedLearningSession &value);
void to_json(nlohmann::json &json, const LearningInteraction &value);
void from_json(const nlohmann::json &json, LearningInteraction &value);
// {"reviewEvent": {...}} or {"practiceAttempt": {...}}; reading needs exactly one of the two keys.
void to_json(nlohmann::json &json, const LearningInteractionDecision &value);
void from_json(const nlohmann::json &json, LearningInteractionDecision &value);
void to_json(nlohmann::json &json, const LearningSessionSnapshot &value);
void from_json(const nlohmann::json &json, LearningSessionSnapshot &value);
void to_json(nlohmann::json &json, const RecoveredLearningSession &value);
void from_json(const nlohmann::json &json, RecoveredLearningSession &value);

} // namespace tavrel
