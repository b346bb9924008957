/*
 * Defines plain records that carry their own JSON layout: each has a codingFields tuple that ties
 * a key to a member, and the conversions declared at the end work from it. A simulation nests its
 * scheduler, its projected days and today's recommendation, and a history nests its reviews, so
 * the outer conversions rely on the inner ones. A member missing from its tuple is still compared
 * by the defaulted equality, but is neither written nor read.
 */
#pragma once

// The values of the study-plan simulation and of FSRS optimisation, with the engine's JSON keys.

#include "Foundation/CodingField.h"
#include "Library/SchedulerState.h"
#include "Library/LibraryEnumerations.h"
#include "Library/SchedulerState.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace tavrel {

// One card as the study-plan engine sees it.
struct StudyPlanCard {
    QUuid memoryUnitID;
    SchedulerState state;
    bool isNew = false;

    friend bool operator==(const StudyPlanCard &, const StudyPlanCard &) = default;
    using S = StudyPlanCard;
    // The tuple has to follow the members, because its initializer can name only what the class
    // has declared so far. The quoted key is separate from the member's name, so renaming a member
    // leaves the JSON unchanged as long as the key stays.
    static constexpr std::tuple codingFields{CodingField{"memoryUnitID", &S::memoryUnitID},
                                             CodingField{"state", &S::state}, CodingField{"isNew", &S::isNew}};
};

// One projected day of the simulation; the day's text is kept as the engine wrote it.
struct StudyPlanDailyWorkload {
    // Equality compares this as text, so two spellings of the same day would differ.
    QString localDate;
    std::int64_t newCards = 0;
    std::int64_t reviews = 0;
    std::int64_t deferredReviews = 0;

    friend bool operator==(const StudyPlanDailyWorkload &, const StudyPlanDailyWorkload &) = default;
    using S = StudyPlanDailyWorkload;
    static constexpr std::tuple codingFields{CodingField{"localDate", &S::localDate},
                                             CodingField{"newCards", &S::newCards}, CodingField{"reviews", &S::reviews},
                                             CodingField{"deferredReviews", &S::deferredReviews}};
};

// What the plan recommends for today.
struct StudyPlanTodayRecommendation {
    QString localDate;
    std::int64_t newCards = 0;
    std::int64_t reviews = 0;
    std::int64_t focusedReviews = 0;

    friend bool operator==(const StudyPlanTodayRecommendation &, const StudyPlanTodayRecommendation &) = default;
    using S = StudyPlanTodayRecommendation;
    // Three keys match those of StudyPlanDailyWorkload, but the fourth is focusedReviews in place
    // of deferredReviews, so the two JSON objects are not interchangeable.
    static constexpr std::tuple codingFields{CodingField{"localDate", &S::localDate},
                                             CodingField{"newCards", &S::newCards}, CodingField{"reviews", &S::reviews},
                                             CodingField{"focusedReviews", &S::focusedReviews}};
};

// A new enumerator also needs an entry in allCases below and a case in rawValue.
enum class StudyPlanPacing { onTrack, behind, atRisk };

// A full specialization is not inline by itself, so the keyword is needed to let several source
// files include this header. It must also be declared before any use that would instantiate the
// general template.
template <>
inline std::span<const StudyPlanPacing> allCases<StudyPlanPacing>()
{
    // Static, because the returned span only points at the array and would dangle if the array
    // ended with the call.
    static constexpr std::array values{StudyPlanPacing::onTrack, StudyPlanPacing::behind, StudyPlanPacing::atRisk};
    return values;
}
[[nodiscard]] QString rawValue(StudyPlanPacing value);

// The engine's simulation of one study plan up to its exam.
struct StudyPlanSimulation {
    SchedulerDescriptor scheduler;
    // Order counts in equality: the same days in another sequence make a different simulation.
    std::vector<StudyPlanDailyWorkload> days;
    std::int64_t unscheduledNewCards = 0;
    std::int64_t overdueReviewsAtExam = 0;
    StudyPlanTodayRecommendation today;
    // A default-constructed simulation already reads as onTrack with all counts at 0, so these
    // values alone do not show that an engine has answered.
    StudyPlanPacing pacing = StudyPlanPacing::onTrack;
    std::int64_t overdueReviewsToday = 0;
    std::int64_t totalNewCards = 0;
    std::int64_t daysRemaining = 0;

    friend bool operator==(const StudyPlanSimulation &, const StudyPlanSimulation &) = default;
    using S = StudyPlanSimulation;
    static constexpr std::tuple codingFields{CodingField{"scheduler", &S::scheduler},
                                             CodingField{"days", &S::days},
                                             CodingField{"unscheduledNewCards", &S::unscheduledNewCards},
                                             CodingField{"overdueReviewsAtExam", &S::overdueReviewsAtExam},
                                             CodingField{"today", &S::today},
                                             CodingField{"pacing", &S::pacing},
                                             CodingField{"overdueReviewsToday", &S::overdueReviewsToday},
                                             CodingField{"totalNewCards", &S::totalNewCards},
                                             CodingField{"daysRemaining", &S::daysRemaining}};
};

// One review within an optimisation history.
struct FSRSOptimizationReview {
    ReviewRating rating = ReviewRating::good;
    // Starts as an invalid date-time until it is set. Equality compares the moment, so the same
    // instant given in UTC and in another zone is equal.
    QDateTime occurredAt;

    friend bool operator==(const FSRSOptimizationReview &, const FSRSOptimizationReview &) = default;
    using S = FSRSOptimizationReview;
    static constexpr std::tuple codingFields{CodingField{"rating", &S::rating},
                                             CodingField{"occurredAt", &S::occurredAt}};
};

// The reviews of one memory unit, in the caller's order.
struct FSRSOptimizationHistory {
    QUuid memoryUnitID;
    std::vector<FSRSOptimizationReview> reviews;

    friend bool operator==(const FSRSOptimizationHistory &, const FSRSOptimizationHistory &) = default;
    using S = FSRSOptimizationHistory;
    static constexpr std::tuple codingFields{CodingField{"memoryUnitID", &S::memoryUnitID},
                                             CodingField{"reviews", &S::reviews}};
};

// These pairs sit in the namespace of their types because nlohmann::json finds them by
// argument-dependent lookup. They take json only by reference, so the forward header is enough
// here, and a source file that calls them includes the full one.
void to_json(nlohmann::json &json, const StudyPlanCard &value);
void from_json(const nlohmann::json &json, StudyPlanCard &value);
void to_json(nlohmann::json &json, const StudyPlanDailyWorkload &value);
void from_json(const nlohmann::json &json, StudyPlanDailyWorkload &value);
void to_json(nlohmann::json &json, const StudyPlanTodayRecommendation &value);
void from_json(const nlohmann::json &json, StudyPlanTodayRecommendation &value);
void to_json(nlohmann::json &json, const StudyPlanSimulation &value);
void from_json(const nlohmann::json &json, StudyPlanSimulation &value);
void to_json(nlohmann::json &json, const FSRSOptimizationReview &value);
void from_json(const nlohmann::json &json, FSRSOptimizationReview &value);
void to_json(nlohmann::json &json, const FSRSOptimizationHistory &value);
void from_json(const nlohmann::json &json, FSRSOptimizationHistory &value);

} // namespace tavrel
