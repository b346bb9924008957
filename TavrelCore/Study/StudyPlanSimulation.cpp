#include "Study/StudyPlanSimulation.h"

#include "Foundation/FieldCoding.h"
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

void to_json(nlohmann::json &json, const StudyPlanCard &value)
{
    json = fieldcoding::encodeFields(value);
}

void from_json(const nlohmann::json &json, StudyPlanCard &value)
{
    value = fieldcoding::decodeFields<StudyPlanCard>(json, "card");
}

void to_json(nlohmann::json &json, const StudyPlanDailyWorkload &value)
{
    json = fieldcoding::encodeFields(value);
}

void from_json(const nlohmann::json &json, StudyPlanDailyWorkload &value)
{
    value = fieldcoding::decodeFields<StudyPlanDailyWorkload>(json, "day");
}

void to_json(nlohmann::json &json, const StudyPlanTodayRecommendation &value)
{
    json = fieldcoding::encodeFields(value);
}

void from_json(const nlohmann::json &json, StudyPlanTodayRecommendation &value)
{
    value = fieldcoding::decodeFields<StudyPlanTodayRecommendation>(json, "today");
}

void to_json(nlohmann::json &json, const StudyPlanSimulation &value)
{
    json = fieldcoding::encodeFields(value);
}

void from_json(const nlohmann::json &json, StudyPlanSimulation &value)
{
    value = fieldcoding::decodeFields<StudyPlanSimulation>(json, "result");
}

void to_json(nlohmann::json &json, const FSRSOptimizationReview &value)
{
    json = fieldcoding::encodeFields(value);
}

void from_json(const nlohmann::json &json, FSRSOptimizationReview &value)
{
    value = fieldcoding::decodeFields<FSRSOptimizationReview>(json, "review");
}

void to_json(nlohmann::json &json, const FSRSOptimizationHistory &value)
{
    json = fieldcoding::encodeFields(value);
}

void from_json(const nlohmann::json &json, FSRSOptimizationHistory &value)
{
    value = fieldcoding::decodeFields<FSRSOptimizationHistory>(json, "history");
}

} // namespace tavrel
