/*
 * Gives the pacing values their JSON texts and defines the JSON conversions of the simulation and
 * optimisation records, which the macros derive from each record's codingFields.
 */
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
    // With no default label above, compilers can warn when a new enumerator lacks a case.
    return {};
}

TAVREL_CODED_RECORD_JSON(StudyPlanCard, "card")
TAVREL_CODED_RECORD_JSON(StudyPlanDailyWorkload, "day")
TAVREL_CODED_RECORD_JSON(StudyPlanTodayRecommendation, "today")
TAVREL_CODED_RECORD_JSON(StudyPlanSimulation, "result")
TAVREL_CODED_RECORD_JSON(FSRSOptimizationReview, "review")
TAVREL_CODED_RECORD_JSON(FSRSOptimizationHistory, "history")

} // namespace tavrel
