#include "Study/SessionEngineContract.h"

#include "Study/ContractCoding.h"

namespace tavrel {

using namespace contract;

void to_json(nlohmann::json &out, const LearningScheduleResult &value)
{
    nlohmann::json json = nlohmann::json::object();
    json["state"] = value.state;
    json["intervalDays"] = value.intervalDays;
    out = std::move(json);
}

void from_json(const nlohmann::json &json, LearningScheduleResult &value)
{
    json::expectObject(json, "result");
    LearningScheduleResult read;
    read.state = json::member(json, "state").get<SchedulerState>();
    read.intervalDays = json::requiredInt64(json, "intervalDays");
    value = std::move(read);
}

void to_json(nlohmann::json &out, const LearningSessionCandidate &value)
{
    nlohmann::json json = nlohmann::json::object();
    json["memoryUnitID"] = value.memoryUnitID;
    json["cardID"] = value.cardID;
    if (value.dueAt)
        json["dueAt"] = *value.dueAt;
    json["isNew"] = value.isNew;
    json["category"] = value.category;
    json["tagIDs"] = value.tagIDs;
    json["supportedQuestionTypes"] = value.supportedQuestionTypes;
    out = std::move(json);
}

void from_json(const nlohmann::json &json, LearningSessionCandidate &value)
{
    json::expectObject(json, "candidate");
    LearningSessionCandidate read;
    read.memoryUnitID = json::requiredUuid(json, "memoryUnitID");
    read.cardID = json::requiredUuid(json, "cardID");
    read.dueAt = optionalInstant(json, "dueAt");
    read.isNew = requiredBool(json, "isNew");
    read.category = json::requiredString(json, "category");
    read.tagIDs = requiredUuidArray(json, "tagIDs");
    read.supportedQuestionTypes = requiredArray<StudyQuestionType>(json, "supportedQuestionTypes");
    value = std::move(read);
}

void to_json(nlohmann::json &out, const PlannedLearningSession &value)
{
    nlohmann::json json = nlohmann::json::object();
    json["schemaVersion"] = value.schemaVersion;
    json["planID"] = value.planID;
    json["questions"] = value.questions;
    out = std::move(json);
}

void from_json(const nlohmann::json &json, PlannedLearningSession &value)
{
    json::expectObject(json, "result");
    PlannedLearningSession read;
    read.schemaVersion = json::requiredInt64(json, "schemaVersion");
    read.planID = json::requiredUuid(json, "planID");
    read.questions = requiredArray<PlannedQuestion>(json, "questions");
    value = std::move(read);
}

void to_json(nlohmann::json &out, const LearningInteraction &value)
{
    nlohmann::json json = nlohmann::json::object();
    json["plan"] = value.plan;
    json["memoryUnitID"] = value.memoryUnitID;
    json["sessionID"] = value.sessionID;
    json["questionType"] = value.questionType;
    if (value.explicitRating)
        json["explicitRating"] = *value.explicitRating;
    if (value.isCorrect)
        json["isCorrect"] = *value.isCorrect;
    if (value.responseTimeMilliseconds)
        json["responseTimeMilliseconds"] = *value.responseTimeMilliseconds;
    json["hintsUsed"] = value.hintsUsed;
    json["occurredAt"] = value.occurredAt;
    out = std::move(json);
}

void from_json(const nlohmann::json &json, LearningInteraction &value)
{
    json::expectObject(json, "interaction");
    LearningInteraction read;
    read.plan = json::member(json, "plan").get<SessionPlan>();
    read.memoryUnitID = json::requiredUuid(json, "memoryUnitID");
    read.sessionID = json::requiredUuid(json, "sessionID");
    read.questionType = requiredEnum<StudyQuestionType>(json, "questionType");
    if (const auto *rating = json::optionalMember(json, "explicitRating"))
        read.explicitRating = textEnumValue<ReviewRating>(*rating, "explicitRating");
    read.isCorrect = optionalBool(json, "isCorrect");
    read.responseTimeMilliseconds = optionalInt64(json, "responseTimeMilliseconds");
    read.hintsUsed = json::requiredInt64(json, "hintsUsed");
    read.occurredAt = requiredInstant(json, "occurredAt");
    value = std::move(read);
}

void to_json(nlohmann::json &json, const LearningInteractionDecision &value)
{
    json = nlohmann::json::object();
    if (const auto *review = std::get_if<LearningInteractionDecision::ReviewEventCase>(&value.value)) {
        json["reviewEvent"] = nlohmann::json{{"rating", review->rating}};
        return;
    }
    const auto &attempt = std::get<LearningInteractionDecision::PracticeAttemptCase>(value.value);
    nlohmann::json payload = nlohmann::json::object();
    payload["mode"] = attempt.mode;
    payload["questionType"] = attempt.questionType;
    if (attempt.isCorrect)
        payload["isCorrect"] = *attempt.isCorrect;
    if (attempt.responseTimeMilliseconds)
        payload["responseTimeMilliseconds"] = *attempt.responseTimeMilliseconds;
    payload["hintsUsed"] = attempt.hintsUsed;
    json["practiceAttempt"] = std::move(payload);
}

void from_json(const nlohmann::json &json, LearningInteractionDecision &value)
{
    json::expectObject(json, "decision");
    const bool hasReview = json.contains("reviewEvent");
    const bool hasPractice = json.contains("practiceAttempt");
    if (hasReview == hasPractice)
        throw DecodingError(DecodingError::Kind::typeMismatch, "", "Invalid number of keys found, expected one.");
    if (hasReview) {
        const auto &payload = json::expectObject(json["reviewEvent"], "reviewEvent");
        value.value = LearningInteractionDecision::ReviewEventCase{requiredEnum<ReviewRating>(payload, "rating")};
        return;
    }
    const auto &payload = json::expectObject(json["practiceAttempt"], "practiceAttempt");
    LearningInteractionDecision::PracticeAttemptCase attempt;
    attempt.mode = json::requiredString(payload, "mode");
    attempt.questionType = requiredEnum<StudyQuestionType>(payload, "questionType");
    attempt.isCorrect = optionalBool(payload, "isCorrect");
    attempt.responseTimeMilliseconds = optionalInt64(payload, "responseTimeMilliseconds");
    attempt.hintsUsed = json::requiredInt64(payload, "hintsUsed");
    value.value = std::move(attempt);
}

void to_json(nlohmann::json &out, const LearningSessionSnapshot &value)
{
    nlohmann::json json = nlohmann::json::object();
    json["schemaVersion"] = value.schemaVersion;
    json["plan"] = value.plan;
    json["questions"] = value.questions;
    json["currentIndex"] = value.currentIndex;
    json["completedQuestionIDs"] = value.completedQuestionIDs;
    json["savedAt"] = value.savedAt;
    out = std::move(json);
}

void from_json(const nlohmann::json &json, LearningSessionSnapshot &value)
{
    json::expectObject(json, "snapshot");
    LearningSessionSnapshot read;
    read.schemaVersion = json::requiredInt64(json, "schemaVersion");
    read.plan = json::member(json, "plan").get<SessionPlan>();
    read.questions = requiredArray<PlannedQuestion>(json, "questions");
    read.currentIndex = json::requiredInt64(json, "currentIndex");
    read.completedQuestionIDs = requiredUuidArray(json, "completedQuestionIDs");
    read.savedAt = requiredInstant(json, "savedAt");
    value = std::move(read);
}

void to_json(nlohmann::json &out, const RecoveredLearningSession &value)
{
    nlohmann::json json = nlohmann::json::object();
    json["plan"] = value.plan;
    json["questions"] = value.questions;
    json["currentIndex"] = value.currentIndex;
    json["completedQuestionIDs"] = value.completedQuestionIDs;
    json["isComplete"] = value.isComplete;
    out = std::move(json);
}

void from_json(const nlohmann::json &json, RecoveredLearningSession &value)
{
    json::expectObject(json, "result");
    RecoveredLearningSession read;
    read.plan = json::member(json, "plan").get<SessionPlan>();
    read.questions = requiredArray<PlannedQuestion>(json, "questions");
    read.currentIndex = json::requiredInt64(json, "currentIndex");
    read.completedQuestionIDs = requiredUuidArray(json, "completedQuestionIDs");
    read.isComplete = requiredBool(json, "isComplete");
    value = std::move(read);
}

} // namespace tavrel
