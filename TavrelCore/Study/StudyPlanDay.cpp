/*
 * Converts a planned day, its items and the day capacities to and from JSON. The two small records
 * are coded from their field tuples, while the day is written from its tuple but read by hand, so
 * that its five counts can pass through strictInt64. The coverages are read as doubles and may
 * have a fraction.
 */
#include "Study/StudyPlanDay.h"

#include "Foundation/FieldCoding.h"
#include "Study/ContractCoding.h"

#include <cmath>

namespace tavrel {

using namespace contract;

namespace {

// Integer fields refuse numbers with a fraction ("plannedNewQuota": 2.5).
std::int64_t strictInt64(const nlohmann::json &object, const char *key)
{
    const auto &value = json::member(object, key);
    // 2.5 truncates to 2, which differs, so it is refused here. 2.0 equals its truncation and goes
    // on to int64Value, as a number written without a point does.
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
    // Reached only by a value that is none of the enumerators, such as one made by a cast.
    return {};
}

TAVREL_CODED_RECORD_JSON(StudyPlanItem, "item")
TAVREL_CODED_RECORD_JSON(DayCapacity, "capacity")

void to_json(nlohmann::json &json, const StudyPlanDay &value)
{
    json = fieldcoding::encodeFields(value, StudyPlanDay::writtenFields);
}

// Hand-coded: its counts refuse a number with a fraction as a type mismatch.
void from_json(const nlohmann::json &json, StudyPlanDay &value)
{
    json::expectObject(json, "result");
    // Filled apart and moved over at the end, so a failed read leaves the caller's value as it
    // was.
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
