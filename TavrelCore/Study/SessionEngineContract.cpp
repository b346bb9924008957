/*
 * Defines the JSON functions of the engine's messages. All records but the decision use the shared
 * coding macro; the decision is a variant, so its key names the case and the value holds that
 * case's fields.
 */
#include "Study/SessionEngineContract.h"

#include "Foundation/FieldCoding.h"
#include "Study/ContractCoding.h"

namespace tavrel {

using namespace contract;

TAVREL_CODED_RECORD_JSON(LearningScheduleResult, "result")
TAVREL_CODED_RECORD_JSON(LearningSessionCandidate, "candidate")
TAVREL_CODED_RECORD_JSON(PlannedLearningSession, "result")
TAVREL_CODED_RECORD_JSON(LearningInteraction, "interaction")

// Hand-coded: a decision is one of two cases, each under its own key.
void to_json(nlohmann::json &out, const LearningInteractionDecision &value)
{
    nlohmann::json json = nlohmann::json::object();
    // When get_if gives null, the practice case is the only alternative left for std::get; a third
    // case would need its own branch.
    if (const auto *review = std::get_if<LearningInteractionDecision::ReviewEventCase>(&value.value))
        json["reviewEvent"] = fieldcoding::encodeFields(*review);
    else
        json["practiceAttempt"] =
            fieldcoding::encodeFields(std::get<LearningInteractionDecision::PracticeAttemptCase>(value.value));
    out = std::move(json);
}

void from_json(const nlohmann::json &json, LearningInteractionDecision &value)
{
    json::expectObject(json, "decision");
    const bool hasReview = json.contains("reviewEvent");
    const bool hasPractice = json.contains("practiceAttempt");
    // Equal flags mean both keys or neither. Other keys are not counted, so one case beside an
    // unrelated key is accepted.
    if (hasReview == hasPractice)
        throw DecodingError(DecodingError::Kind::typeMismatch, "", "Invalid number of keys found, expected one.");
    // The case is decoded completely before it is assigned, so a throw leaves the earlier decision
    // in place.
    if (hasReview)
        value.value =
            fieldcoding::decodeFields<LearningInteractionDecision::ReviewEventCase>(json["reviewEvent"], "reviewEvent");
    else
        value.value = fieldcoding::decodeFields<LearningInteractionDecision::PracticeAttemptCase>(
            json["practiceAttempt"], "practiceAttempt");
}

TAVREL_CODED_RECORD_JSON(LearningSessionSnapshot, "snapshot")
TAVREL_CODED_RECORD_JSON(RecoveredLearningSession, "result")

} // namespace tavrel
