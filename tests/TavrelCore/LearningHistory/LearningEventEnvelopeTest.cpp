/*
 * Checks how a learning event envelope is read from JSON, which error a bad one gives, and what is
 * written back. The tests start from one valid review and change single fields, so a failure
 * points at the field changed. Broken contract rules must surface as a LearningEventContractError,
 * in a fixed order when several are broken, while missing, mistyped or unknown values surface as a
 * DecodingError. Writing performs no such checks, so an envelope altered in memory is refused only
 * when it is read again.
 */
#include "LearningHistory/LearningEventEnvelope.h"

#include "Foundation/DecodingError.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

using namespace tavrel;

namespace {

using Json = nlohmann::json;

// Some values are chosen for later checks: the mutation identifier starts in lower case, the
// payload has no sessionID, and the resulting state carries schemaVersion 3, which the reader
// keeps as an unrecognised state. Changing them weakens the round-trip test.
Json validReviewJSON()
{
    return Json::parse(R"({
        "envelopeVersion": 1,
        "clientMutationId": "6f1c2b7a-1111-4c4c-8d8d-000000000001",
        "eventId": "6F1C2B7A-2222-4C4C-8D8D-000000000002",
        "kind": "reviewEvent",
        "compatibility": "required",
        "schemaVersion": 2,
        "subject": {"type": "memoryUnit", "id": "6F1C2B7A-3333-4C4C-8D8D-000000000003"},
        "occurredAt": "2024-05-01T10:00:00.250Z",
        "deviceInstallationId": "6F1C2B7A-4444-4C4C-8D8D-000000000004",
        "deviceSeq": 7,
        "eventClock": {"physicalMillis": 1714557600250, "logicalCounter": 3},
        "activityLocalDate": "2024-05-01",
        "timezoneName": "Europe/Berlin",
        "payload": {
            "rating": "good",
            "previousState": {"schemaVersion": 1, "scheduler": {"algorithmID": "sm2", "algorithmVersion": 1},
                              "payload": {"repetitions": 0, "intervalDays": 0, "easeFactor": 2.5, "lapses": 0}},
            "resultingState": {"schemaVersion": 3, "future": true}
        }
    })");
}

Json policyPayloadJSON()
{
    return Json::parse(R"({"algorithmID": "fsrs", "algorithmVersion": 6, "parameters": [], "desiredRetention": 0.9})");
}

Json practicePayloadJSON()
{
    return Json::parse(R"({"sessionID": "6F1C2B7A-5555-4C4C-8D8D-000000000005", "mode": "test",
                           "questionType": "typedAnswer", "hintsUsed": 1})");
}

// Hands the edit a freshly parsed review, so changes made for one case cannot leak into the next.
template <typename Edit>
Json edited(Edit edit)
{
    Json json = validReviewJSON();
    edit(json);
    return json;
}

// Returns the contract error so that its kind and values can be compared, not just its type. An
// exception of another type is not caught and fails the calling test. If nothing is thrown, the
// failure is recorded and a sequence number of -999, which no case expects, keeps the comparison
// from passing by accident.
LearningEventContractError contractErrorOf(const Json &json)
{
    try {
        (void)LearningEventEnvelope::fromJSON(json);
    } catch (const LearningEventContractError &error) {
        return error;
    }
    ADD_FAILURE() << "expected a contract error";
    return LearningEventContractError::invalidDeviceSeq(-999);
}

} // namespace

TEST(LearningEventEnvelope, ContractChecksRunInTheirOrder)
{
    using E = LearningEventContractError;
    struct Case {
        const char *name;
        std::function<void(Json &)> edit;
        LearningEventContractError expected;
    };
    // The envelope version is judged before the other keys are read, so an object holding nothing
    // but version 2 still gives the version error. Then come compatibility, sequence number,
    // subject type and schema version. Cases that break several rules prove the order: optional,
    // sequence 0 and a deck subject together report only the compatibility. The practice case
    // keeps the review's payload, and the schema version is still what gets reported.
    const Case cases[] = {
        {"version 2 alone", [](Json &j) { j = Json{{"envelopeVersion", 2}}; }, E::unsupportedEnvelopeVersion(2)},
        {"version 0", [](Json &j) { j["envelopeVersion"] = 0; }, E::unsupportedEnvelopeVersion(0)},
        {"version -1", [](Json &j) { j["envelopeVersion"] = -1; }, E::unsupportedEnvelopeVersion(-1)},
        {"optional before seq and subject",
         [](Json &j) {
             j["compatibility"] = "optional";
             j["deviceSeq"] = 0;
             j["subject"]["type"] = "deck";
         },
         E::learningEventMustBeRequired(LearningEventKind::reviewEvent)},
        {"seq 0", [](Json &j) { j["deviceSeq"] = 0; }, E::invalidDeviceSeq(0)},
        {"seq -3 before subject",
         [](Json &j) {
             j["deviceSeq"] = -3;
             j["subject"]["type"] = "deck";
         },
         E::invalidDeviceSeq(-3)},
        {"review about a deck", [](Json &j) { j["subject"]["type"] = "deck"; },
         E::subjectTypeMismatch(LearningEventKind::reviewEvent)},
        {"policy about a memory unit, version 2: subject first",
         [](Json &j) {
             j["kind"] = "schedulerPolicyEvent";
             j["payload"] = policyPayloadJSON();
         },
         E::subjectTypeMismatch(LearningEventKind::schedulerPolicyEvent)},
        {"practice version 1",
         [](Json &j) {
             j["kind"] = "practiceAttempt";
             j["schemaVersion"] = 1;
         },
         E::unsupportedSchemaVersion(LearningEventKind::practiceAttempt, 1)},
        {"policy version 2",
         [](Json &j) {
             j["kind"] = "schedulerPolicyEvent";
             j["subject"]["type"] = "deck";
             j["payload"] = policyPayloadJSON();
         },
         E::unsupportedSchemaVersion(LearningEventKind::schedulerPolicyEvent, 2)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(contractErrorOf(edited(c.edit)), c.expected);
    }
}

TEST(LearningEventEnvelope, MalformedEnvelopesFailAsDecodingErrors)
{
    struct Case {
        const char *name;
        std::function<void(Json &)> edit;
    };
    // Matching is strict: "Required" with a capital, a sequence number in quotes, a date without a
    // time and an identifier in braces are all refused. The counter 4294967296 is one past the
    // 32-bit range. The practice payload under a review kind shows that the payload is decoded by
    // the envelope's kind.
    const Case cases[] = {
        {"no envelopeVersion", [](Json &j) { j.erase("envelopeVersion"); }},
        {"optional and no timezoneName: every key is read before the checks",
         [](Json &j) {
             j["compatibility"] = "optional";
             j.erase("timezoneName");
         }},
        {"no payload", [](Json &j) { j.erase("payload"); }},
        {"practice payload in a review", [](Json &j) { j["payload"] = practicePayloadJSON(); }},
        {"unknown kind", [](Json &j) { j["kind"] = "reviewEvents"; }},
        {"unknown compatibility", [](Json &j) { j["compatibility"] = "Required"; }},
        {"unknown subject type", [](Json &j) { j["subject"]["type"] = "card"; }},
        {"seq not an integer", [](Json &j) { j["deviceSeq"] = "7"; }},
        {"counter out of range", [](Json &j) { j["eventClock"]["logicalCounter"] = 4294967296LL; }},
        {"bad instant", [](Json &j) { j["occurredAt"] = "2024-05-01"; }},
        {"bad identifier", [](Json &j) { j["eventId"] = "{6F1C2B7A-2222-4C4C-8D8D-000000000002}"; }},
        {"previous state not an object", [](Json &j) { j["payload"]["previousState"] = Json::array(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW((void)LearningEventEnvelope::fromJSON(edited(c.edit)), DecodingError);
    }
}

TEST(LearningEventEnvelope, ValidEnvelopesRoundTrip)
{
    // Empty date and time zone texts are accepted as they are, and the unknown key is tolerated on
    // reading.
    const LearningEventEnvelope review = LearningEventEnvelope::fromJSON(edited([](Json &j) {
        j["activityLocalDate"] = "";
        j["timezoneName"] = "";
        j["somethingNew"] = 1;
    }));
    EXPECT_EQ(review.deviceSeq, 7);
    // QString() is null while the value read may be merely empty; Qt compares the two as equal.
    EXPECT_EQ(review.activityLocalDate, QString());
    EXPECT_EQ(review.orderKey(), (LearningEventOrderKey{{1714557600250, 3}, review.deviceInstallationID, 7,
                                                        review.eventID}));
    const auto &payload = std::get<ReviewEventPayloadV2>(review.payload);
    EXPECT_FALSE(payload.sessionID.has_value());
    // The previous state has schemaVersion 1 and is understood, so nothing is set aside for it,
    // unlike the resulting state below.
    EXPECT_FALSE(payload.previousState.unrecognized.has_value());
    ASSERT_TRUE(payload.resultingState.unrecognized.has_value()); // a newer state passes through whole

    const Json written = review.toJSON();
    EXPECT_EQ(written["eventId"], "6F1C2B7A-2222-4C4C-8D8D-000000000002");
    // Read in lower case, written in upper case: identifiers are normalised on output, so
    // comparing the written text with the original text would fail here.
    EXPECT_EQ(written["clientMutationId"], "6F1C2B7A-1111-4C4C-8D8D-000000000001");
    EXPECT_EQ(written["payload"]["resultingState"], Json::parse(R"({"schemaVersion": 3, "future": true})"));
    // An absent optional value is left out altogether instead of being written as null.
    EXPECT_FALSE(written["payload"].contains("sessionID"));
    // Unknown keys at the envelope level are dropped, whereas those inside an unrecognised
    // scheduler state survive.
    EXPECT_FALSE(written.contains("somethingNew"));
    const LearningEventEnvelope again = LearningEventEnvelope::fromJSON(written);
    EXPECT_EQ(again, review);
    EXPECT_EQ(qHash(again), qHash(review));

    // Each kind needs its own schema version and subject type: practice attempts use version 2
    // about a memory unit, policy events version 1 about a deck. A wrong pairing would throw a
    // contract error before the round trip could be compared.
    for (const auto &[kind, schema, subject, payloadJSON] :
         {std::tuple{"practiceAttempt", 2, "memoryUnit", practicePayloadJSON()},
          std::tuple{"schedulerPolicyEvent", 1, "deck", policyPayloadJSON()}}) {
        SCOPED_TRACE(kind);
        const LearningEventEnvelope envelope = LearningEventEnvelope::fromJSON(edited([&](Json &j) {
            j["kind"] = kind;
            j["schemaVersion"] = schema;
            j["subject"]["type"] = subject;
            j["payload"] = payloadJSON;
        }));
        EXPECT_EQ(LearningEventEnvelope::fromJSON(envelope.toJSON()), envelope);
    }
}

TEST(LearningEventEnvelope, WritingChecksNothingButReadingDoes)
{
    LearningEventEnvelope envelope = LearningEventEnvelope::fromJSON(validReviewJSON());
    // The field is changed directly, past the check in fromJSON. The value 0 is still written as
    // it stands, and reading that output reports it.
    envelope.deviceSeq = 0;
    const Json written = envelope.toJSON();
    EXPECT_EQ(written["deviceSeq"], 0);
    EXPECT_EQ(contractErrorOf(written), LearningEventContractError::invalidDeviceSeq(0));
}
