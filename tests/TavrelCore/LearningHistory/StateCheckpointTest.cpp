/*
 * Checks how state checkpoints, scheduler policies and policy events are read from JSON, and the
 * ordering rule that tells which events a checkpoint already covers. The checkpoint tests start
 * from a minimal object that holds the required members only, so whatever else they find was
 * filled in by the reader. The policy tests go from the built-in defaults to a full round trip and
 * then to missing and unusual members.
 */
#include "LearningHistory/SchedulerPolicyEvent.h"
#include "LearningHistory/StateCheckpoint.h"

#include "Foundation/DecodingError.h"

#include <QTimeZone>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace tavrel;

namespace {

nlohmann::json minimalCheckpoint(const char *algorithm, int version)
{
    nlohmann::json json = nlohmann::json::parse(R"({
        "memoryUnitID": "11111111-0000-0000-0000-000000000000",
        "through": {"eventClock": {"physicalMillis": 5, "logicalCounter": 0},
                    "deviceInstallationID": "aaaaaaaa-0000-0000-0000-000000000000", "deviceSeq": 3,
                    "eventID": "22222222-0000-0000-0000-000000000000"},
        "foldTime": "2024-05-01T10:00:00.123Z",
        "state": {"schemaVersion": 1, "scheduler": {"algorithmID": "fsrs", "algorithmVersion": 6}, "payload": {}}
    })");
    // The whole scheduler object is replaced, so algorithm and version always change together.
    json["state"]["scheduler"] = {{"algorithmID", algorithm}, {"algorithmVersion", version}};
    return json;
}

} // namespace

TEST(StateCheckpoint, MinimalJSONTakesTheDefaults)
{
    const auto fsrs = minimalCheckpoint("fsrs", 6).get<StateCheckpoint>();
    EXPECT_FALSE(fsrs.policyEpochID);
    EXPECT_TRUE(fsrs.lastDeviceSeqPerDevice.empty());
    EXPECT_EQ(fsrs.eventCount, 0);
    EXPECT_EQ(fsrs.foldRules, 0);
    // The missing policy is derived from the scheduler named in the state: fsrs 6 brings its 21
    // parameters, and sm2 1 brings the SM-2 default.
    EXPECT_EQ(fsrs.currentPolicy, SchedulerPolicyPayloadV1::fsrsDefault());
    EXPECT_EQ(fsrs.currentPolicy.parameters.size(), 21u);
    EXPECT_EQ(minimalCheckpoint("sm2", 1).get<StateCheckpoint>().currentPolicy, SchedulerPolicyPayloadV1::sm2Default());

    const nlohmann::json written = fsrs;
    // An absent optional is left out of the text, not written as null.
    EXPECT_FALSE(written.contains("policyEpochID"));
    EXPECT_EQ(written.get<StateCheckpoint>(), fsrs);

    // A state the strict reading refuses fails the whole checkpoint.
    nlohmann::json broken = minimalCheckpoint("fsrs", 6);
    broken["state"]["scheduler"]["algorithmID"] = "anki";
    EXPECT_THROW((void)broken.get<StateCheckpoint>(), DecodingError);
    // A fresh object is needed, because the previous one already fails for its algorithm.
    broken = minimalCheckpoint("fsrs", 6);
    broken.erase("foldTime");
    EXPECT_THROW((void)broken.get<StateCheckpoint>(), DecodingError);
}

TEST(StateCheckpoint, CoversKeysAtOrBeforeItsPosition)
{
    const auto checkpoint = minimalCheckpoint("fsrs", 6).get<StateCheckpoint>();
    LearningEventOrderKey key = checkpoint.through.orderKey();
    EXPECT_EQ(LearningEventOrderKeySnapshot::fromOrderKey(key), checkpoint.through);
    // The checkpoint's own position counts as covered.
    EXPECT_TRUE(checkpoint.covers(key));
    // With the same clock and device, device sequence 4 sorts after the checkpoint's 3.
    key.deviceSeq += 1;
    EXPECT_FALSE(checkpoint.covers(key));
    // The physical time decides first: 4 is before 5, so the key is covered although its logical
    // counter, device and sequence are all higher.
    key = {{4, 99}, QUuid::fromString(QLatin1String("FFFFFFFF-0000-0000-0000-000000000000")), 99, QUuid()};
    EXPECT_TRUE(checkpoint.covers(key));
}

TEST(SchedulerPolicyPayload, DefaultsAndPolicyEventJSON)
{
    EXPECT_EQ(SchedulerPolicyPayloadV1::defaultPolicy(SchedulerAlgorithmID::fsrs, 6).parameters.size(), 21u);
    // Parameters belong to an exact pair of algorithm and version. A pair without any still gets a
    // usable answer: an empty list and a retention of 0.9.
    for (const auto &[algorithm, version] : {std::pair{SchedulerAlgorithmID::fsrs, 5}, std::pair{SchedulerAlgorithmID::fsrs, 7},
                                             std::pair{SchedulerAlgorithmID::sm2, 6}}) {
        const auto policy = SchedulerPolicyPayloadV1::defaultPolicy(algorithm, version);
        EXPECT_TRUE(policy.parameters.empty());
        EXPECT_EQ(policy.desiredRetention, 0.9);
    }

    SchedulerPolicyEvent event{QUuid::createUuid(), QUuid::createUuid(),
                               QDateTime::fromSecsSinceEpoch(1'700'000'000LL, QTimeZone::utc()),
                               SchedulerPolicyPayloadV1::fsrsDefault()};
    const nlohmann::json json = event;
    EXPECT_EQ(json.get<SchedulerPolicyEvent>(), event);
    nlohmann::json extra = json;
    extra["note"] = 1;
    EXPECT_EQ(extra.get<SchedulerPolicyEvent>(), event);
    // None of these members has a default, so dropping a single one fails the read.
    for (const char *key : {"id", "deckID", "occurredAt", "policy"}) {
        SCOPED_TRACE(key);
        nlohmann::json missing = json;
        missing.erase(key);
        EXPECT_THROW((void)missing.get<SchedulerPolicyEvent>(), DecodingError);
    }
    SchedulerPolicyEvent other = event;
    // Index 3 exists because the FSRS default holds 21 parameters. The tiny step shows that
    // parameters are compared without tolerance.
    other.policy.parameters[3] += 0.001;
    EXPECT_NE(other, event);
    EXPECT_NE(qHash(other), qHash(event));

    // Reading checks no value: any retention and an empty list are kept.
    const auto loose = nlohmann::json::parse(R"({"algorithmID": "sm2", "algorithmVersion": 9, "parameters": [],
                                                 "desiredRetention": 1.5})").get<SchedulerPolicyPayloadV1>();
    EXPECT_EQ(loose.desiredRetention, 1.5);
}
