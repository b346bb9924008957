#pragma once

// The two records a learner's answer leaves in the learning history: a rated review with the scheduler
// states around it, or a practice attempt that changes neither progress nor schedule.

#include "Library/LibraryEnumerations.h"
#include "Library/SchedulerState.h"
#include "Study/StudyPreset.h"

#include <QDateTime>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>

namespace tavrel {

struct ReviewEvent {
    std::int64_t schemaVersion = 1;
    QUuid id;
    QUuid memoryUnitID;
    std::optional<QUuid> sessionID;
    ReviewRating rating = ReviewRating::good;
    SchedulerState previousState;
    SchedulerState resultingState;
    QDateTime occurredAt;

    friend bool operator==(const ReviewEvent &, const ReviewEvent &) = default;
};

struct PracticeAttempt {
    std::int64_t schemaVersion = 1;
    QUuid id;
    QUuid memoryUnitID;
    QUuid sessionID;
    PracticeMode mode = PracticeMode::practice;
    StudyQuestionType questionType = StudyQuestionType::revealAndRate;
    std::optional<bool> isCorrect;
    std::optional<std::int64_t> responseTimeMilliseconds;
    std::int64_t hintsUsed = 0;
    QDateTime occurredAt;

    friend bool operator==(const PracticeAttempt &, const PracticeAttempt &) = default;
};

// The states are read leniently: a state this version cannot read is kept whole, never refused.
void to_json(nlohmann::json &json, const ReviewEvent &event);
void from_json(const nlohmann::json &json, ReviewEvent &event);
void to_json(nlohmann::json &json, const PracticeAttempt &attempt);
void from_json(const nlohmann::json &json, PracticeAttempt &attempt);

} // namespace tavrel
