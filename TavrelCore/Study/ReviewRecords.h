#pragma once

// The two records a learner's answer leaves in the learning history: a rated review with the scheduler
// states around it, or a practice attempt that changes neither progress nor schedule.

#include "Foundation/CodingField.h"
#include "Library/SchedulerState.h"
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
    // The keys as written. Not `codingFields`: its two states are read leniently, keeping one this
    // version cannot read.
    using S = ReviewEvent;
    static constexpr std::tuple writtenFields{CodingField{"schemaVersion", &S::schemaVersion},
                                              CodingField{"id", &S::id},
                                              CodingField{"memoryUnitID", &S::memoryUnitID},
                                              CodingField{"sessionID", &S::sessionID},
                                              CodingField{"rating", &S::rating},
                                              CodingField{"previousState", &S::previousState},
                                              CodingField{"resultingState", &S::resultingState},
                                              CodingField{"occurredAt", &S::occurredAt}};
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
    using S = PracticeAttempt;
    static constexpr std::tuple codingFields{CodingField{"schemaVersion", &S::schemaVersion},
                                             CodingField{"id", &S::id},
                                             CodingField{"memoryUnitID", &S::memoryUnitID},
                                             CodingField{"sessionID", &S::sessionID},
                                             CodingField{"mode", &S::mode},
                                             CodingField{"questionType", &S::questionType},
                                             CodingField{"isCorrect", &S::isCorrect},
                                             CodingField{"responseTimeMilliseconds", &S::responseTimeMilliseconds},
                                             CodingField{"hintsUsed", &S::hintsUsed},
                                             CodingField{"occurredAt", &S::occurredAt}};
};

// The states are read leniently: a state this version cannot read is kept whole, never refused.
void to_json(nlohmann::json &json, const ReviewEvent &event);
void from_json(const nlohmann::json &json, ReviewEvent &event);
void to_json(nlohmann::json &json, const PracticeAttempt &attempt);
void from_json(const nlohmann::json &json, PracticeAttempt &attempt);

} // namespace tavrel
