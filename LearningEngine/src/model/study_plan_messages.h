#pragma once

// Records of "planStudyPlanDay" and "simulateStudyPlan": the plan's settings, the cards of its scope, the
// capacity of single days, the day plan's view of a card's memory state, and the two answers.

#include "json/decode_error.h"
#include "json/expected.h"
#include "json/json_value.h"
#include "json/record.h"
#include "model/scheduler_state.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrel::engine {

inline constexpr float kDefaultPlanTargetRetention = 0.9f;

// The settings of one study plan.
struct StudyPlanInput {
    std::uint32_t schemaVersion = 0;      // read, never checked
    std::string examDate;                 // RFC 3339; its date in the plan's zone is the exam day
    std::string timezoneID;               // IANA zone in which every day of the plan is counted
    std::uint32_t maximumNewCardsPerDay = 0;
    std::uint32_t maximumReviewsPerDay = 0;    // on a day of full capacity
    float targetRetention = kDefaultPlanTargetRetention;
    SchedulerDescriptor scheduler;

    friend bool operator==(const StudyPlanInput &, const StudyPlanInput &) = default;
};

constexpr auto describeRecord(json::Tag<StudyPlanInput>)
{
    return json::record<StudyPlanInput>(
        "struct StudyPlanInput", json::required("schemaVersion", &StudyPlanInput::schemaVersion),
        json::required("examDate", &StudyPlanInput::examDate), json::required("timezoneID", &StudyPlanInput::timezoneID),
        json::required("maximumNewCardsPerDay", &StudyPlanInput::maximumNewCardsPerDay),
        json::required("maximumReviewsPerDay", &StudyPlanInput::maximumReviewsPerDay),
        json::defaulted("targetRetention", &StudyPlanInput::targetRetention),
        json::required("scheduler", &StudyPlanInput::scheduler));
}

// The share of the daily review limit available on one calendar day; 0 marks a rest day.
struct DayCapacity {
    std::string localDate;    // "%Y-%m-%d", matched byte for byte
    double multiplier = 1.0;

    friend bool operator==(const DayCapacity &, const DayCapacity &) = default;
};

constexpr auto describeRecord(json::Tag<DayCapacity>)
{
    return json::record<DayCapacity>("struct DayCapacity", json::required("localDate", &DayCapacity::localDate),
                                     json::required("multiplier", &DayCapacity::multiplier));
}

// One card (memory unit) of the plan's scope.
struct StudyPlanCard {
    std::string memoryUnitID;
    SchedulerState state;
    bool isNew = false;

    friend bool operator==(const StudyPlanCard &, const StudyPlanCard &) = default;
};

constexpr auto describeRecord(json::Tag<StudyPlanCard>)
{
    return json::record<StudyPlanCard>("struct StudyPlanCard",
                                       json::required("memoryUnitID", &StudyPlanCard::memoryUnitID),
                                       json::required("state", &StudyPlanCard::state),
                                       json::required("isNew", &StudyPlanCard::isNew));
}

struct PlanStudyPlanDayRequest {
    StudyPlanInput plan;
    std::vector<StudyPlanCard> cards;
    std::vector<DayCapacity> capacities;    // a date given twice: the last entry counts
    std::string now;                        // RFC 3339

    friend bool operator==(const PlanStudyPlanDayRequest &, const PlanStudyPlanDayRequest &) = default;
};

constexpr auto describeRecord(json::Tag<PlanStudyPlanDayRequest>)
{
    return json::record<PlanStudyPlanDayRequest>(
        "struct PlanStudyPlanDayRequest", json::required("plan", &PlanStudyPlanDayRequest::plan),
        json::required("cards", &PlanStudyPlanDayRequest::cards),
        json::defaulted("capacities", &PlanStudyPlanDayRequest::capacities),
        json::required("now", &PlanStudyPlanDayRequest::now));
}

struct SimulateStudyPlanRequest {
    StudyPlanInput plan;
    std::vector<StudyPlanCard> cards;
    std::string now;

    friend bool operator==(const SimulateStudyPlanRequest &, const SimulateStudyPlanRequest &) = default;
};

constexpr auto describeRecord(json::Tag<SimulateStudyPlanRequest>)
{
    return json::record<SimulateStudyPlanRequest>(
        "struct SimulateStudyPlanRequest", json::required("plan", &SimulateStudyPlanRequest::plan),
        json::required("cards", &SimulateStudyPlanRequest::cards),
        json::required("now", &SimulateStudyPlanRequest::now));
}

// The day plan's view of a scheduler payload: the FSRS memory state, if any; other keys are skipped.
struct MemoryPayload {
    std::optional<float> stability;
    std::optional<float> difficulty;

    friend bool operator==(const MemoryPayload &, const MemoryPayload &) = default;
};

constexpr auto describeRecord(json::Tag<MemoryPayload>)
{
    return json::record<MemoryPayload>("struct MemoryPayload", json::optional("stability", &MemoryPayload::stability),
                                       json::optional("difficulty", &MemoryPayload::difficulty));
}

// An object by key, an array of exactly two numbers-or-nulls by position; anything else fails.
[[nodiscard]] json::Expected<MemoryPayload, json::DecodeError> read_memory_payload(const json::JsonValue &payload);

// Why a card is in today's queue.
enum class StudyPlanItemReason : std::uint8_t { overdue, due, newIntroduction, atRisk };

constexpr auto describeEnum(json::Tag<StudyPlanItemReason>)
{
    return json::enumeration<StudyPlanItemReason>(
        "enum StudyPlanItemReason", json::spelling("overdue", StudyPlanItemReason::overdue),
        json::spelling("due", StudyPlanItemReason::due),
        json::spelling("newIntroduction", StudyPlanItemReason::newIntroduction),
        json::spelling("atRisk", StudyPlanItemReason::atRisk));
}

struct StudyPlanItem {
    std::string memoryUnitID;
    StudyPlanItemReason reason = StudyPlanItemReason::due;

    friend bool operator==(const StudyPlanItem &, const StudyPlanItem &) = default;
};

constexpr auto describeRecord(json::Tag<StudyPlanItem>)
{
    return json::record<StudyPlanItem>("struct StudyPlanItem", json::required("memoryUnitID", &StudyPlanItem::memoryUnitID),
                                       json::required("reason", &StudyPlanItem::reason));
}

// The answer of "planStudyPlanDay": today's queue and how the plan stands.
struct StudyPlanDay {
    std::string localDate;
    std::vector<StudyPlanItem> items;
    std::uint32_t plannedNewQuota = 0;
    std::uint32_t selectedNewCount = 0;
    std::uint32_t unscheduledNew = 0;
    double currentCoverage = 0.0;
    double projectedCoverage = 0.0;
    std::uint32_t atRiskCount = 0;
    std::uint32_t requiredDailyWorkload = 0;
    std::optional<std::string> introductionDeadline;    // written as null when it lies before today

    friend bool operator==(const StudyPlanDay &, const StudyPlanDay &) = default;
};

constexpr auto describeRecord(json::Tag<StudyPlanDay>)
{
    return json::record<StudyPlanDay>(
        "struct StudyPlanDay", json::required("localDate", &StudyPlanDay::localDate),
        json::required("items", &StudyPlanDay::items), json::required("plannedNewQuota", &StudyPlanDay::plannedNewQuota),
        json::required("selectedNewCount", &StudyPlanDay::selectedNewCount),
        json::required("unscheduledNew", &StudyPlanDay::unscheduledNew),
        json::required("currentCoverage", &StudyPlanDay::currentCoverage),
        json::required("projectedCoverage", &StudyPlanDay::projectedCoverage),
        json::required("atRiskCount", &StudyPlanDay::atRiskCount),
        json::required("requiredDailyWorkload", &StudyPlanDay::requiredDailyWorkload),
        json::optional("introductionDeadline", &StudyPlanDay::introductionDeadline));
}

// One simulated day.
struct DailyWorkload {
    std::string localDate;
    std::uint32_t newCards = 0;
    std::uint32_t reviews = 0;
    std::uint32_t deferredReviews = 0;    // still waiting at the end of the day

    friend bool operator==(const DailyWorkload &, const DailyWorkload &) = default;
};

constexpr auto describeRecord(json::Tag<DailyWorkload>)
{
    return json::record<DailyWorkload>("struct DailyWorkload", json::required("localDate", &DailyWorkload::localDate),
                                       json::required("newCards", &DailyWorkload::newCards),
                                       json::required("reviews", &DailyWorkload::reviews),
                                       json::required("deferredReviews", &DailyWorkload::deferredReviews));
}

// What the simulation asks of today.
struct TodayRecommendation {
    std::string localDate;
    std::uint32_t newCards = 0;
    std::uint32_t reviews = 0;           // other than the catch-up ones
    std::uint32_t focusedReviews = 0;    // catching up overdue cards

    friend bool operator==(const TodayRecommendation &, const TodayRecommendation &) = default;
};

constexpr auto describeRecord(json::Tag<TodayRecommendation>)
{
    return json::record<TodayRecommendation>(
        "struct TodayRecommendation", json::required("localDate", &TodayRecommendation::localDate),
        json::required("newCards", &TodayRecommendation::newCards),
        json::required("reviews", &TodayRecommendation::reviews),
        json::required("focusedReviews", &TodayRecommendation::focusedReviews));
}

enum class PlanPacing : std::uint8_t { onTrack, behind, atRisk };

constexpr auto describeEnum(json::Tag<PlanPacing>)
{
    return json::enumeration<PlanPacing>("enum PlanPacing", json::spelling("onTrack", PlanPacing::onTrack),
                                         json::spelling("behind", PlanPacing::behind),
                                         json::spelling("atRisk", PlanPacing::atRisk));
}

// The answer of "simulateStudyPlan": one row per day from today to the exam day, and the verdict.
struct StudyPlanSimulation {
    SchedulerDescriptor scheduler;
    std::vector<DailyWorkload> days;
    std::uint32_t unscheduledNewCards = 0;
    std::uint32_t overdueReviewsAtExam = 0;
    TodayRecommendation today;
    PlanPacing pacing = PlanPacing::onTrack;
    std::uint32_t overdueReviewsToday = 0;
    std::uint32_t totalNewCards = 0;
    std::uint32_t daysRemaining = 0;

    friend bool operator==(const StudyPlanSimulation &, const StudyPlanSimulation &) = default;
};

constexpr auto describeRecord(json::Tag<StudyPlanSimulation>)
{
    return json::record<StudyPlanSimulation>(
        "struct StudyPlanSimulation", json::required("scheduler", &StudyPlanSimulation::scheduler),
        json::required("days", &StudyPlanSimulation::days),
        json::required("unscheduledNewCards", &StudyPlanSimulation::unscheduledNewCards),
        json::required("overdueReviewsAtExam", &StudyPlanSimulation::overdueReviewsAtExam),
        json::required("today", &StudyPlanSimulation::today), json::required("pacing", &StudyPlanSimulation::pacing),
        json::required("overdueReviewsToday", &StudyPlanSimulation::overdueReviewsToday),
        json::required("totalNewCards", &StudyPlanSimulation::totalNewCards),
        json::required("daysRemaining", &StudyPlanSimulation::daysRemaining));
}

[[nodiscard]] json::JsonValue serialize_study_plan_day(const StudyPlanDay &day);
[[nodiscard]] json::JsonValue serialize_study_plan_simulation(const StudyPlanSimulation &simulation);

} // namespace tavrel::engine
