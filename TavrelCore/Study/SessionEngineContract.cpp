#include "Study/SessionEngineContract.h"

#include "Foundation/FieldCoding.h"
#include "Study/ContractCoding.h"

namespace tavrel {

using namespace contract;

void to_json(nlohmann::json &json, const LearningScheduleResult &value)
{
    json = fieldcoding::encodeFields(value);
}

void from_json(const nlohmann::json &json, LearningScheduleResult &value)
{
    value = fieldcoding::decodeFields<LearningScheduleResult>(json, "result");
}

void to_json(nlohmann::json &json, const LearningSessionCandidate &value)
{
    json = fieldcoding::encodeFields(value);
}

void from_json(const nlohmann::json &json, LearningSessionCandidate &value)
{
    value = fieldcoding::decodeFields<LearningSessionCandidate>(json, "candidate");
}

void to_json(nlohmann::json &json, const PlannedLearningSession &value)
{
    json = fieldcoding::encodeFields(value);
}

void from_json(const nlohmann::json &json, PlannedLearningSession &value)
{
    value = fieldcoding::decodeFields<PlannedLearningSession>(json, "result");
}

void to_json(nlohmann::json &json, const LearningInteraction &value)
{
    json = fieldcoding::encodeFields(value);
}

void from_json(const nlohmann::json &json, LearningInteraction &value)
{
    value = fieldcoding::decodeFields<LearningInteraction>(json, "interaction");
}

// Hand-coded: a decision is one of two cases, each under its own key.
void to_json(nlohmann::json &out, const LearningInteractionDecision &value)
{
    nlohmann::json json = nlohmann::json::object();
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
    if (hasReview == hasPractice)
        throw DecodingError(DecodingError::Kind::typeMismatch, "", "Invalid number of keys found, expected one.");
    if (hasReview)
        value.value =
            fieldcoding::decodeFields<LearningInteractionDecision::ReviewEventCase>(json["reviewEvent"], "reviewEvent");
    else
        value.value = fieldcoding::decodeFields<LearningInteractionDecision::PracticeAttemptCase>(
            json["practiceAttempt"], "practiceAttempt");
}

void to_json(nlohmann::json &json, const LearningSessionSnapshot &value)
{
    json = fieldcoding::encodeFields(value);
}

void from_json(const nlohmann::json &json, LearningSessionSnapshot &value)
{
    value = fieldcoding::decodeFields<LearningSessionSnapshot>(json, "snapshot");
}

void to_json(nlohmann::json &json, const RecoveredLearningSession &value)
{
    json = fieldcoding::encodeFields(value);
}

void from_json(const nlohmann::json &json, RecoveredLearningSession &value)
{
    value = fieldcoding::decodeFields<RecoveredLearningSession>(json, "result");
}

} // namespace tavrel
