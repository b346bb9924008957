#include "Study/StudyPlanSimulation.h"

#include "Study/ContractCoding.h"

namespace tavrel {

using namespace contract;

QString rawValue(StudyPlanPacing value)
{
    switch (value) {
    case StudyPlanPacing::onTrack: return QStringLiteral("onTrack");
    case StudyPlanPacing::behind: return QStringLiteral("behind");
    case StudyPlanPacing::atRisk: return QStringLiteral("atRisk");
    }
    return {};
}

void to_json(nlohmann::json &out, const StudyPlanCard &value)
{
    nlohmann::json json = nlohmann::json::object();
    json["memoryUnitID"] = value.memoryUnitID;
    json["state"] = value.state;
    json["isNew"] = value.isNew;
    out = std::move(json);
}

void from_json(const nlohmann::json &json, StudyPlanCard &value)
{
    json::expectObject(json, "card");
    StudyPlanCard read;
    read.memoryUnitID = json::requiredUuid(json, "memoryUnitID");
    read.state = json::member(json, "state").get<SchedulerState>();
    read.isNew = requiredBool(json, "isNew");
    value = std::move(read);
}

void to_json(nlohmann::json &json, const StudyPlanDailyWorkload &value)
{
    json = nlohmann::json{{"localDate", value.localDate},
                          {"newCards", value.newCards},
                          {"reviews", value.reviews},
                          {"deferredReviews", value.deferredReviews}};
}

void from_json(const nlohmann::json &json, StudyPlanDailyWorkload &value)
{
    json::expectObject(json, "day");
    value = StudyPlanDailyWorkload{json::requiredString(json, "localDate"), json::requiredInt64(json, "newCards"),
                                   json::requiredInt64(json, "reviews"), json::requiredInt64(json, "deferredReviews")};
}

void to_json(nlohmann::json &json, const StudyPlanTodayRecommendation &value)
{
    json = nlohmann::json{{"localDate", value.localDate},
                          {"newCards", value.newCards},
                          {"reviews", value.reviews},
                          {"focusedReviews", value.focusedReviews}};
}

void from_json(const nlohmann::json &json, StudyPlanTodayRecommendation &value)
{
    json::expectObject(json, "today");
    value = StudyPlanTodayRecommendation{json::requiredString(json, "localDate"), json::requiredInt64(json, "newCards"),
                                         json::requiredInt64(json, "reviews"),
                                         json::requiredInt64(json, "focusedReviews")};
}

void to_json(nlohmann::json &out, const StudyPlanSimulation &value)
{
    nlohmann::json json = nlohmann::json::object();
    json["scheduler"] = value.scheduler;
    json["days"] = value.days;
    json["unscheduledNewCards"] = value.unscheduledNewCards;
    json["overdueReviewsAtExam"] = value.overdueReviewsAtExam;
    json["today"] = value.today;
    json["pacing"] = value.pacing;
    json["overdueReviewsToday"] = value.overdueReviewsToday;
    json["totalNewCards"] = value.totalNewCards;
    json["daysRemaining"] = value.daysRemaining;
    out = std::move(json);
}

void from_json(const nlohmann::json &json, StudyPlanSimulation &value)
{
    json::expectObject(json, "result");
    StudyPlanSimulation read;
    read.scheduler = json::member(json, "scheduler").get<SchedulerDescriptor>();
    read.days = requiredArray<StudyPlanDailyWorkload>(json, "days");
    read.unscheduledNewCards = json::requiredInt64(json, "unscheduledNewCards");
    read.overdueReviewsAtExam = json::requiredInt64(json, "overdueReviewsAtExam");
    read.today = json::member(json, "today").get<StudyPlanTodayRecommendation>();
    read.pacing = requiredEnum<StudyPlanPacing>(json, "pacing");
    read.overdueReviewsToday = json::requiredInt64(json, "overdueReviewsToday");
    read.totalNewCards = json::requiredInt64(json, "totalNewCards");
    read.daysRemaining = json::requiredInt64(json, "daysRemaining");
    value = std::move(read);
}

void to_json(nlohmann::json &out, const FSRSOptimizationReview &value)
{
    nlohmann::json json = nlohmann::json::object();
    json["rating"] = value.rating;
    json["occurredAt"] = value.occurredAt;
    out = std::move(json);
}

void from_json(const nlohmann::json &json, FSRSOptimizationReview &value)
{
    json::expectObject(json, "review");
    value = FSRSOptimizationReview{requiredEnum<ReviewRating>(json, "rating"), requiredInstant(json, "occurredAt")};
}

void to_json(nlohmann::json &out, const FSRSOptimizationHistory &value)
{
    nlohmann::json json = nlohmann::json::object();
    json["memoryUnitID"] = value.memoryUnitID;
    json["reviews"] = value.reviews;
    out = std::move(json);
}

void from_json(const nlohmann::json &json, FSRSOptimizationHistory &value)
{
    json::expectObject(json, "history");
    FSRSOptimizationHistory read;
    read.memoryUnitID = json::requiredUuid(json, "memoryUnitID");
    read.reviews = requiredArray<FSRSOptimizationReview>(json, "reviews");
    value = std::move(read);
}

} // namespace tavrel
