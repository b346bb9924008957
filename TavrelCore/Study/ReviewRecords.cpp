/*
 * Defines the JSON functions of both history records; a practice attempt uses the shared record
 * coding, while a review is read field by field.
 */
#include "Study/ReviewRecords.h"

#include "Foundation/FieldCoding.h"
#include "Study/ContractCoding.h"

namespace tavrel {

using namespace contract;

void to_json(nlohmann::json &json, const ReviewEvent &value)
{
    // Keys come from writtenFields, so a key added there must also be read in from_json below.
    json = fieldcoding::encodeFields(value, ReviewEvent::writtenFields);
}

// Hand-coded: both states are read leniently, keeping a state this version cannot read.
void from_json(const nlohmann::json &json, ReviewEvent &event)
{
    json::expectObject(json, "reviewEvent");
    // Filled aside and moved out last, so a field that throws leaves the caller's event unchanged.
    ReviewEvent read;
    read.schemaVersion = json::requiredInt64(json, "schemaVersion");
    read.id = json::requiredUuid(json, "id");
    read.memoryUnitID = json::requiredUuid(json, "memoryUnitID");
    // A missing session stays an empty optional.
    if (const auto *session = json::optionalMember(json, "sessionID"))
        read.sessionID = json::uuidValue(*session, "sessionID");
    read.rating = requiredEnum<ReviewRating>(json, "rating");
    read.previousState = SchedulerState::decodeLenient(json, "previousState");
    read.resultingState = SchedulerState::decodeLenient(json, "resultingState");
    read.occurredAt = requiredInstant(json, "occurredAt");
    event = std::move(read);
}

TAVREL_CODED_RECORD_JSON(PracticeAttempt, "practiceAttempt")

} // namespace tavrel
