#pragma once

#include "fsrs_engine/fsrs_model.h"
#include "model/engine_error.h"
#include "model/schedule_messages.h"
#include "model/study_plan_messages.h"
#include "study_plan/plan_calendar.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tavrel::engine {

inline constexpr float kPlanRetentionFloor = 0.7f;
inline constexpr float kPlanRetentionCeiling = 0.99f;
inline constexpr float kPlanForgettingDecay = 0.1542f;
inline constexpr float kPlanForgettingFactor = 0.9803468f;

// Retention after `days` days at stability `stability`, by the FSRS-6 default forgetting curve, in single
// precision: (1 + 0.9803468 × (t ÷ S))^(−0.1542).
[[nodiscard]] float projected_retention(std::int64_t days, float stability);

// What the day plan knows of one card.
struct Candidate {
    const std::string *memoryUnitID = nullptr;     // the request card's id
    std::optional<float> projectedRetention;       // on the exam day, without further study
    std::optional<PlanDate> dueDate;
    std::optional<PlanDate> reviewWindowStart;     // present exactly when projectedRetention is
    bool countsAsNew = false;
    CardStatus status = CardStatus::newCard;
};

// The earliest day from today on which one review rated good keeps the card at `target` until the exam
// day (a binary search over the days); the exam day when no earlier day suffices, today when the exam is
// today. A refusal of the model is "scheduler failure".
[[nodiscard]] EngineResult<PlanDate> review_window_start(PlanDate today, PlanDate examDay, PlanDate lastDay,
                                                         fsrs::MemoryState memory, float target,
                                                         const fsrs::FsrsModel &model);

// How many at-risk cards the study days cannot serve: walking the study days from the last back to the
// first, each day takes up to its review capacity of the remaining cards whose window has opened, in list
// order. `windowStarts` are the sorted at-risk list's window starts, latest first. Runs in time linear in
// the cards plus the days walked, whatever the distance to the exam.
[[nodiscard]] std::uint32_t count_unserved_at_risk(std::span<const PlanDate> windowStarts, const PlanCalendar &calendar,
                                                   const CapacityMap &capacities, std::uint32_t maximumReviewsPerDay);

// "planStudyPlanDay": today's queue (due reviews, new introductions, at-risk reviews) and the plan's figures.
[[nodiscard]] EngineResult<StudyPlanDay> plan_study_plan_day(const PlanStudyPlanDayRequest &request);

} // namespace tavrel::engine
