#include "Study/ReviewRecords.h"

#include "Study/ContractCoding.h"

namespace tavrel {

using namespace contract;

void to_json(nlohmann::json &out, const ReviewEvent &event)
{
    nlohmann::json json = nlohmann::json::object();
    json["schemaVersion"] = event.schemaVersion;
    json["id"] = event.id;
    json["memoryUnitID"] = event.memoryUnitID;
    if (event.sessionID)
        json["sessionID"] = *event.sessionID;
    json["rating"] = event.rating;
    json["previousState"] = event.previousState;
    json["resultingState"] = event.resultingState;
    json["occurredAt"] = event.occurredAt;
    out = std::move(json);
}

void from_json(const nlohmann::json &json, ReviewEvent &event)
{
    json::expectObject(json, "reviewEvent");
    ReviewEvent read;
    read.schemaVersion = json::requiredInt64(json, "schemaVersion");
    read.id = json::requiredUuid(json, "id");
    read.memoryUnitID = json::requiredUuid(json, "memoryUnitID");
    if (const auto *session = json::optionalMember(json, "sessionID"))
        read.sessionID = json::uuidValue(*session, "sessionID");
    read.rating = requiredEnum<ReviewRating>(json, "rating");
    read.previousState = SchedulerState::decodeLenient(json, "previousState");
    read.resultingState = SchedulerState::decodeLenient(json, "resultingState");
    read.occurredAt = requiredInstant(json, "occurredAt");
    event = std::move(read);
}

void to_json(nlohmann::json &out, const PracticeAttempt &attempt)
{
    nlohmann::json json = nlohmann::json::object();
    json["schemaVersion"] = attempt.schemaVersion;
    json["id"] = attempt.id;
    json["memoryUnitID"] = attempt.memoryUnitID;
    json["sessionID"] = attempt.sessionID;
    json["mode"] = attempt.mode;
    json["questionType"] = attempt.questionType;
    if (attempt.isCorrect)
        json["isCorrect"] = *attempt.isCorrect;
    if (attempt.responseTimeMilliseconds)
        json["responseTimeMilliseconds"] = *attempt.responseTimeMilliseconds;
    json["hintsUsed"] = attempt.hintsUsed;
    json["occurredAt"] = attempt.occurredAt;
    out = std::move(json);
}

void from_json(const nlohmann::json &json, PracticeAttempt &attempt)
{
    json::expectObject(json, "practiceAttempt");
    PracticeAttempt read;
    read.schemaVersion = json::requiredInt64(json, "schemaVersion");
    read.id = json::requiredUuid(json, "id");
    read.memoryUnitID = json::requiredUuid(json, "memoryUnitID");
    read.sessionID = json::requiredUuid(json, "sessionID");
    read.mode = requiredEnum<PracticeMode>(json, "mode");
    read.questionType = requiredEnum<StudyQuestionType>(json, "questionType");
    read.isCorrect = optionalBool(json, "isCorrect");
    read.responseTimeMilliseconds = optionalInt64(json, "responseTimeMilliseconds");
    read.hintsUsed = json::requiredInt64(json, "hintsUsed");
    read.occurredAt = requiredInstant(json, "occurredAt");
    attempt = std::move(read);
}

} // namespace tavrel
