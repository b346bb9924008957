#include "Study/StudyPlanDay.h"

#include "Study/ContractCoding.h"

#include <cmath>

namespace tavrel {

using namespace contract;

namespace {

// Integer fields refuse numbers with a fraction ("plannedNewQuota": 2.5).
std::int64_t strictInt64(const nlohmann::json &object, const char *key)
{
    const auto &value = json::member(object, key);
    if (value.is_number_float() && std::trunc(value.get<double>()) != value.get<double>())
        throw DecodingError(DecodingError::Kind::typeMismatch, key, "Expected an integer but found a number.");
    return json::int64Value(value, key);
}

} // namespace

QString rawValue(StudyPlanItemReason value)
{
    switch (value) {
    case StudyPlanItemReason::overdue: return QStringLiteral("overdue");
    case StudyPlanItemReason::due: return QStringLiteral("due");
    case StudyPlanItemReason::newIntroduction: return QStringLiteral("newIntroduction");
    case StudyPlanItemReason::atRisk: return QStringLiteral("atRisk");
    }
    return {};
}

void to_json(nlohmann::json &out, const StudyPlanItem &value)
{
    nlohmann::json json = nlohmann::json::object();
    json["memoryUnitID"] = value.memoryUnitID;
    json["reason"] = value.reason;
    out = std::move(json);
}

void from_json(const nlohmann::json &json, StudyPlanItem &value)
{
    json::expectObject(json, "item");
    value = StudyPlanItem{json::requiredUuid(json, "memoryUnitID"), requiredEnum<StudyPlanItemReason>(json, "reason")};
}

void to_json(nlohmann::json &out, const DayCapacity &value)
{
    nlohmann::json json = nlohmann::json::object();
    json["localDate"] = value.localDate;
    json["multiplier"] = json::finiteNumber(value.multiplier, "multiplier");
    out = std::move(json);
}

void from_json(const nlohmann::json &json, DayCapacity &value)
{
    json::expectObject(json, "capacity");
    value = DayCapacity{json::requiredString(json, "localDate"), requiredDouble(json, "multiplier")};
}

void to_json(nlohmann::json &out, const StudyPlanDay &value)
{
    nlohmann::json json = nlohmann::json::object();
    json["localDate"] = value.localDate;
    json["items"] = value.items;
    json["plannedNewQuota"] = value.plannedNewQuota;
    json["selectedNewCount"] = value.selectedNewCount;
    json["unscheduledNew"] = value.unscheduledNew;
    json["currentCoverage"] = json::finiteNumber(value.currentCoverage, "currentCoverage");
    json["projectedCoverage"] = json::finiteNumber(value.projectedCoverage, "projectedCoverage");
    json["atRiskCount"] = value.atRiskCount;
    json["requiredDailyWorkload"] = value.requiredDailyWorkload;
    if (value.introductionDeadline)
        json["introductionDeadline"] = *value.introductionDeadline;
    out = std::move(json);
}

void from_json(const nlohmann::json &json, StudyPlanDay &value)
{
    json::expectObject(json, "result");
    StudyPlanDay read;
    read.localDate = json::requiredString(json, "localDate");
    read.items = requiredArray<StudyPlanItem>(json, "items");
    read.plannedNewQuota = strictInt64(json, "plannedNewQuota");
    read.selectedNewCount = strictInt64(json, "selectedNewCount");
    read.unscheduledNew = strictInt64(json, "unscheduledNew");
    read.currentCoverage = requiredDouble(json, "currentCoverage");
    read.projectedCoverage = requiredDouble(json, "projectedCoverage");
    read.atRiskCount = strictInt64(json, "atRiskCount");
    read.requiredDailyWorkload = strictInt64(json, "requiredDailyWorkload");
    read.introductionDeadline = json::optionalString(json, "introductionDeadline");
    value = std::move(read);
}

} // namespace tavrel
