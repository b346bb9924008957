/*
 * Builds the default scheduler policies, hashes the three event payloads and converts them to and
 * from JSON. The fixed FSRS and SM-2 policies both come from defaultPolicy, so they cannot drift
 * from what a deck gets when it adopts a scheduler. Hashing a LearningEventPayload mixes in which
 * case it holds, then goes on to that case's own qHash with the running seed. Review payloads are
 * read by hand, the other two through the shared field coding.
 */
#include "LearningHistory/LearningEventPayloads.h"

#include "Foundation/FieldCoding.h"
#include "Foundation/JsonRead.h"
#include "Foundation/QtJson.h"
#include "Foundation/TextEnumJson.h"

#include <QHashFunctions>

namespace tavrel {

const std::vector<double> &SchedulerPolicyPayloadV1::defaultFsrs6Parameters()
{
    // Built on the first call and kept from then on, so the returned reference stays valid;
    // defaultPolicy copies the list.
    static const std::vector<double> parameters{0.2172, 1.1771, 3.2602, 16.1507, 7.0114, 0.57,   2.0966,
                                                0.0069, 1.5261, 0.112,  1.0178,  1.849,  0.1133, 0.3127,
                                                2.2934, 0.2191, 3.0004, 0.7536,  0.3332, 0.1437, 0.2};
    return parameters;
}

SchedulerPolicyPayloadV1 SchedulerPolicyPayloadV1::defaultPolicy(SchedulerAlgorithmID algorithmID,
                                                                 std::int64_t algorithmVersion)
{
    SchedulerPolicyPayloadV1 policy;
    policy.algorithmID = algorithmID;
    policy.algorithmVersion = algorithmVersion;
    // Both values must match: fsrs with version 5 keeps an empty list, as sm2 with version 1 does.
    if (algorithmID == SchedulerAlgorithmID::fsrs && algorithmVersion == 6)
        policy.parameters = defaultFsrs6Parameters();
    policy.desiredRetention = 0.9;
    return policy;
}

const SchedulerPolicyPayloadV1 &SchedulerPolicyPayloadV1::fsrsDefault()
{
    static const SchedulerPolicyPayloadV1 policy = defaultPolicy(SchedulerAlgorithmID::fsrs, 6);
    return policy;
}

const SchedulerPolicyPayloadV1 &SchedulerPolicyPayloadV1::sm2Default()
{
    static const SchedulerPolicyPayloadV1 policy = defaultPolicy(SchedulerAlgorithmID::sm2, 1);
    return policy;
}

size_t qHash(const ReviewEventPayloadV2 &payload, size_t seed) noexcept
{
    seed = qHashMulti(seed, static_cast<int>(payload.rating), payload.previousState, payload.resultingState,
                      payload.sessionID.has_value());
    return payload.sessionID ? ::qHash(*payload.sessionID, seed) : seed;
}

size_t qHash(const PracticeAttemptPayloadV2 &payload, size_t seed) noexcept
{
    // Each optional goes in as a presence flag and a value: no answer gives false, false, while a
    // wrong answer gives true, false.
    return qHashMulti(seed, payload.sessionID, static_cast<int>(payload.mode), static_cast<int>(payload.questionType),
                      payload.isCorrect.has_value(), payload.isCorrect.value_or(false),
                      payload.responseTimeMilliseconds.has_value(), payload.responseTimeMilliseconds.value_or(0),
                      payload.hintsUsed);
}

size_t qHash(const SchedulerPolicyPayloadV1 &payload, size_t seed) noexcept
{
    seed = qHashMulti(seed, static_cast<int>(payload.algorithmID), payload.algorithmVersion,
                      payload.parameters.size());
    // The seed runs through the loop, so the order of parameters counts. The :: is needed because
    // this namespace's qHash overloads hide Qt's for double.
    for (double parameter : payload.parameters)
        seed = ::qHash(parameter, seed);
    return ::qHash(payload.desiredRetention, seed);
}

size_t qHash(const LearningEventPayload &payload, size_t seed) noexcept
{
    seed = ::qHash(payload.index(), seed);
    return std::visit([seed](const auto &value) { return qHash(value, seed); }, payload);
}

void to_json(nlohmann::json &json, const ReviewEventPayloadV2 &value)
{
    // A key renamed in writtenFields must be renamed in from_json too, which spells the names out
    // itself.
    json = fieldcoding::encodeFields(value, ReviewEventPayloadV2::writtenFields);
}

// Hand-coded: both states are read leniently, keeping a state this version cannot read.
void from_json(const nlohmann::json &json, ReviewEventPayloadV2 &payload)
{
    json::expectObject(json, "payload");
    // Filled aside and moved over last, so a read that throws leaves the caller's payload
    // unchanged.
    ReviewEventPayloadV2 read;
    read.rating = textEnumValue<ReviewRating>(json::member(json, "rating"), "rating");
    read.previousState = SchedulerState::decodeLenient(json, "previousState");
    read.resultingState = SchedulerState::decodeLenient(json, "resultingState");
    if (const auto *session = json::optionalMember(json, "sessionID"))
        read.sessionID = json::uuidValue(*session, "sessionID");
    payload = std::move(read);
}

TAVREL_CODED_RECORD_JSON(PracticeAttemptPayloadV2, "payload")
TAVREL_CODED_RECORD_JSON(SchedulerPolicyPayloadV1, "policy")

} // namespace tavrel
