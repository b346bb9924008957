/*
 * Writes outgoing mutations, learning pushes and conflicts to their exact wire text, and reads
 * mutations and the results sent back for them. bareOutgoingMutation supplies the smallest valid
 * mutation, which tests extend one member at a time, and outgoingRoundTrip encodes and decodes a
 * value to compare it with itself. The later tests follow a conflict from its wire form through
 * SyncRemoteSnapshot::fromConflict into the stored form, whose keys are spelt differently, and
 * settle what counts as a deletion.
 */
#include "Foundation/DecodingError.h"
#include "Sync/Protocol/SyncJSON.h"
#include "Sync/Protocol/SyncOutgoingMessages.h"

#include "TestValues.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavrel {
namespace {

using testing::uuid;

const QUuid kOutgoingMutationID = uuid("0f0e0d0c-0b0a-4908-8706-050403020100");
const QUuid kOutgoingEntity = uuid("5e1b6c2a-0b7f-4e57-9d6a-3c2f1b0a9e88");
// The 250 ms make a lost fraction visible in the written text and after a round trip.
const QDateTime kOutgoingAt(QDate(2024, 3, 1), QTime(9, 5, 7, 250), QTimeZone::utc());

// The values are given by position, so a change in the order of the members must be repeated here.
// The empty braces leave out what the five written keys do not cover.
SyncContentMutationV2 bareOutgoingMutation()
{
    return {kOutgoingMutationID, "upsert", "deck", kOutgoingEntity, {}, {}, {}, kOutgoingAt, {}};
}

// Proves just that writing and reading agree with each other; the tests that compare literal text
// pin the format itself.
template <typename T>
T outgoingRoundTrip(const T &value)
{
    return SyncJSON::decoder().decode<T>(SyncJSON::encoder().encode(value));
}

TEST(SyncOutgoingMessages, ABareMutationIsWrittenWithExactlyItsFiveKeys)
{
    // Compared as a whole string, so the key order counts as well: keys come out alphabetically,
    // identifiers in upper case and the date with milliseconds. An empty member that was written
    // as null would break the match.
    EXPECT_EQ(SyncJSON::encoder().encode(bareOutgoingMutation()),
              R"({"clientMutationId":"0F0E0D0C-0B0A-4908-8706-050403020100","entityId":)"
              R"("5E1B6C2A-0B7F-4E57-9D6A-3C2F1B0A9E88","kind":"deck","op":"upsert",)"
              R"("updatedAt":"2024-03-01T09:05:07.250Z"})");
    EXPECT_EQ(outgoingRoundTrip(bareOutgoingMutation()), bareOutgoingMutation());

    SyncContentMutationV2 full = bareOutgoingMutation();
    // 2 to the power of 40 does not fit in 32 bits, so a narrower integer anywhere on the way
    // would show.
    full.baseRevision = std::int64_t(1) << 40;
    full.parentID = kOutgoingMutationID;
    full.position = QStringLiteral("a0");
    full.payload = JSONValue::object({{"title", JSONValue::string(QStringLiteral("Verbs"))}});
    const nlohmann::json written = nlohmann::json::parse(SyncJSON::encoder().encode(full));
    EXPECT_EQ(written["parentId"], "0F0E0D0C-0B0A-4908-8706-050403020100");
    EXPECT_EQ(written["position"], "a0");
    EXPECT_EQ(written["baseRevision"], std::int64_t(1) << 40);
    EXPECT_EQ(outgoingRoundTrip(full), full);
    EXPECT_EQ(qHash(outgoingRoundTrip(full)), qHash(full));
}

TEST(SyncOutgoingMessages, ANullPayloadIsWrittenAsNullAndReadBackAsNone)
{
    SyncContentMutationV2 mutation = bareOutgoingMutation();
    // A payload holding JSON null is not the same as no payload: this one is written as a key with
    // null, the other leaves the key out.
    mutation.payload = JSONValue::null();
    const std::string text = SyncJSON::encoder().encode(mutation);
    EXPECT_NE(text.find(R"("payload":null)"), std::string::npos) << text;
    // The difference is lost on reading, so a mutation with a null payload does not equal its own
    // round trip.
    EXPECT_EQ(SyncJSON::decoder().decode<SyncContentMutationV2>(text).payload, std::nullopt);
}

TEST(SyncOutgoingMessages, ReadingKeepsUnknownTextsAndTakesANullPositionAsEmpty)
{
    // Neither "archive" nor "widget" is refused, because op and kind are held as plain text here.
    // The additional key is ignored.
    const auto read = SyncJSON::decoder().decode<SyncContentMutationV2>(
        R"({"clientMutationId":"0f0e0d0c-0b0a-4908-8706-050403020100","op":"archive","kind":"widget",)"
        R"("entityId":"5e1b6c2a-0b7f-4e57-9d6a-3c2f1b0a9e88","position":null,"baseRevision":null,)"
        R"("updatedAt":"2024-03-01T09:05:07.250Z","extra":1})");
    EXPECT_EQ(read.op, QStringLiteral("archive"));
    EXPECT_EQ(read.kind, QStringLiteral("widget"));
    EXPECT_EQ(read.clientMutationID, kOutgoingMutationID);
    // A null position gives an empty string, unlike a null baseRevision, which gives no value.
    EXPECT_EQ(read.position, QString());
    EXPECT_EQ(read.baseRevision, std::nullopt);
}

TEST(SyncOutgoingMessages, AMutationMissingARequiredKeyOrHoldingABadValueDoesNotRead)
{
    // One flaw per text: no mutation identifier, no date, a shortened identifier, a null op, and a
    // baseRevision of 1.5. That last member is optional, yet a fraction is refused and not
    // rounded.
    const char *broken[] = {
        R"({"op":"upsert","kind":"deck","entityId":"5e1b6c2a-0b7f-4e57-9d6a-3c2f1b0a9e88","updatedAt":"2024-03-01T09:05:07Z"})",
        R"({"clientMutationId":"0f0e0d0c-0b0a-4908-8706-050403020100","op":"upsert","kind":"deck","entityId":"5e1b6c2a-0b7f-4e57-9d6a-3c2f1b0a9e88"})",
        R"({"clientMutationId":"0f0e0d0c","op":"upsert","kind":"deck","entityId":"5e1b6c2a-0b7f-4e57-9d6a-3c2f1b0a9e88","updatedAt":"2024-03-01T09:05:07Z"})",
        R"({"clientMutationId":"0f0e0d0c-0b0a-4908-8706-050403020100","op":null,"kind":"deck","entityId":"5e1b6c2a-0b7f-4e57-9d6a-3c2f1b0a9e88","updatedAt":"2024-03-01T09:05:07Z"})",
        R"({"clientMutationId":"0f0e0d0c-0b0a-4908-8706-050403020100","op":"upsert","kind":"deck","entityId":"5e1b6c2a-0b7f-4e57-9d6a-3c2f1b0a9e88","baseRevision":1.5,"updatedAt":"2024-03-01T09:05:07Z"})",
    };
    for (const char *text : broken) {
        SCOPED_TRACE(text);
        EXPECT_THROW((void)SyncJSON::decoder().decode<SyncContentMutationV2>(text), DecodingError);
    }
}

TEST(SyncOutgoingMessages, AMutationWithANonFinitePayloadNumberIsNotWritten)
{
    SyncContentMutationV2 mutation = bareOutgoingMutation();
    // JSON has no way to write infinity, so encoding must throw before a damaged text can be sent.
    mutation.payload = JSONValue::object({{"x", JSONValue::number(std::numeric_limits<double>::infinity())}});
    EXPECT_THROW((void)SyncJSON::encoder().encode(mutation), EncodingError);
}

TEST(SyncOutgoingMessages, ResultsReadTheirOptionalsAsAbsentWhenMissingOrNull)
{
    // All three results carry the same mutation identifier, which the decoder accepts; it does not
    // look for duplicates. Their revisions cover a number, null and a missing key.
    const auto results = SyncJSON::decoder().decode<SyncResultsV2DTO>(
        R"({"results":[{"clientMutationId":"0f0e0d0c-0b0a-4908-8706-050403020100","status":"accepted","revision":12},)"
        R"({"clientMutationId":"0f0e0d0c-0b0a-4908-8706-050403020100","status":"accepted","revision":null},)"
        R"({"clientMutationId":"0f0e0d0c-0b0a-4908-8706-050403020100","status":"retired","code":"x","message":"y","seq":4}]})");
    ASSERT_EQ(results.results.size(), 3U);
    EXPECT_EQ(results.results[0],
              (SyncResultV2DTO{kOutgoingMutationID, "accepted", 12, std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(results.results[1].revision, std::nullopt);
    // The status is kept as the text received, so code that uses it must expect words it does not
    // know.
    EXPECT_EQ(results.results[2].status, QStringLiteral("retired"));
    EXPECT_EQ(results.results[2].seq, 4);
    EXPECT_EQ(outgoingRoundTrip(results), results);

    // An empty list is a valid answer, whereas "{}" below fails for lack of the key.
    EXPECT_TRUE(SyncJSON::decoder().decode<SyncResultsV2DTO>(R"({"results":[]})").results.empty());
    // The final entry is made of two adjacent literals. Its conflict spells the key "entityID"
    // where the wire form needs "entityId", and this error in a nested object fails the whole
    // answer.
    const char *broken[] = {
        "{}",
        R"({"results":[{"status":"accepted"}]})",
        R"({"results":[{"clientMutationId":"0f0e0d0c-0b0a-4908-8706-050403020100"}]})",
        R"({"results":[{"clientMutationId":"nope","status":"accepted"}]})",
        R"({"results":[{"clientMutationId":"0f0e0d0c-0b0a-4908-8706-050403020100","status":"conflict",)"
        R"("conflict":{"kind":"deck","entityID":"5e1b6c2a-0b7f-4e57-9d6a-3c2f1b0a9e88","serverRevision":3}}]})",
    };
    for (const char *text : broken) {
        SCOPED_TRACE(text);
        EXPECT_THROW((void)SyncJSON::decoder().decode<SyncResultsV2DTO>(text), DecodingError);
    }
}

TEST(SyncOutgoingMessages, TheEnginesOwnOversizeResultCarriesItsFixedTexts)
{
    // This result is built locally for the given mutation, not decoded from an answer. Its code
    // and message are fixed, so a change in wording has to be made here too.
    const auto result = SyncResultV2DTO::payloadTooLarge(kOutgoingMutationID);
    EXPECT_EQ(result.status, QStringLiteral("rejected"));
    EXPECT_EQ(result.code, QStringLiteral("payload_too_large"));
    EXPECT_EQ(result.message,
              QStringLiteral("This item is too large to sync. It is kept on this device; make it shorter to sync it."));
}

TEST(SyncOutgoingMessages, ALearningPushWithNoEventsIsWrittenWithAnEmptyList)
{
    // The empty list is written and not left out, since reading the same type without the key
    // fails.
    EXPECT_EQ(SyncJSON::encoder().encode(LearningEventsRequestDTO{}), R"({"events":[]})");
    EXPECT_THROW((void)SyncJSON::decoder().decode<LearningEventsRequestDTO>("{}"), DecodingError);
}

TEST(SyncOutgoingMessages, TheWireConflictUsesIdKeysAndBecomesTheStoredServerSide)
{
    const auto result = SyncJSON::decoder().decode<SyncResultV2DTO>(
        R"({"clientMutationId":"0f0e0d0c-0b0a-4908-8706-050403020100","status":"conflict","conflict":)"
        R"({"kind":"card","entityId":"5e1b6c2a-0b7f-4e57-9d6a-3c2f1b0a9e88","serverRevision":9,)"
        R"("parentId":"0f0e0d0c-0b0a-4908-8706-050403020100","position":"b1","payload":{"x":1},)"
        R"("serverDeletedAt":"2024-03-01T09:05:07Z","unknown":true}})");
    ASSERT_TRUE(result.conflict.has_value());
    const SyncConflictSnapshot &conflict = *result.conflict;
    // The deletion date decides this; the conflict carries a payload as well and is still a
    // tombstone.
    EXPECT_TRUE(conflict.isTombstone());
    EXPECT_EQ(conflict.serverUpdatedAt, std::nullopt);

    // The conversion renames the server's dates to the plain updatedAt and deletedAt of the stored
    // form and carries the other values over.
    const SyncRemoteSnapshot stored = SyncRemoteSnapshot::fromConflict(conflict);
    // The wire date has no fraction, so 250 ms are taken from 09:05:07.250 to get 09:05:07.000.
    // The nullopt before it is the missing update date.
    EXPECT_EQ(stored, (SyncRemoteSnapshot{QStringLiteral("card"), kOutgoingEntity, 9,
                                          JSONValue::object({{"x", JSONValue::integer(1)}}), kOutgoingMutationID,
                                          QStringLiteral("b1"), std::nullopt, kOutgoingAt.addMSecs(-250)}));
    EXPECT_TRUE(stored.isTombstone());
    const QByteArray storedText = encodeSyncSnapshot(stored);
    // The stored form spells the key "parentID" and the wire form "parentId". Text written by one
    // coder is therefore not interchangeable with the other's.
    EXPECT_TRUE(storedText.contains(R"("parentID":"0F0E0D0C-0B0A-4908-8706-050403020100")")) << storedText.constData();
    EXPECT_FALSE(storedText.contains("updatedAt"));

    const std::string wire = SyncJSON::encoder().encode(conflict);
    EXPECT_NE(wire.find(R"("entityId":"5E1B6C2A-0B7F-4E57-9D6A-3C2F1B0A9E88")"), std::string::npos) << wire;
    EXPECT_EQ(wire.find("unknown"), std::string::npos);
    EXPECT_EQ(outgoingRoundTrip(conflict), conflict);

    // Without the deletion date the same conflict counts as alive, and its update date must now
    // reach the stored form.
    SyncConflictSnapshot alive = conflict;
    alive.serverDeletedAt.reset();
    alive.serverUpdatedAt = kOutgoingAt;
    EXPECT_FALSE(alive.isTombstone());
    EXPECT_EQ(SyncRemoteSnapshot::fromConflict(alive).updatedAt, kOutgoingAt);
}

TEST(SyncOutgoingMessages, OnlyTheExactDeleteTextIsALocalDeletionAndADeletedAtAlwaysATombstone)
{
    SyncLocalMutationSnapshot local{QStringLiteral("delete"), QStringLiteral("card"), kOutgoingEntity,
                                    JSONValue::object({}), std::nullopt, QString(), std::nullopt,
                                    kOutgoingMutationID, kOutgoingAt};
    EXPECT_TRUE(local.isDeletion());
    // The comparison is exact, so another case or a trailing blank makes the operation something
    // other than a deletion.
    for (const char *op : {"Delete", "upsert", "delete "}) {
        local.op = QString::fromLatin1(op);
        EXPECT_FALSE(local.isDeletion()) << op;
    }
    // Has both a payload and a deletion date. The payload does not keep it alive.
    const SyncRemoteSnapshot withPayload{QStringLiteral("card"), kOutgoingEntity, 2, JSONValue::object({}),
                                         std::nullopt, std::nullopt, std::nullopt, kOutgoingAt};
    EXPECT_TRUE(withPayload.isTombstone());
}

} // namespace
} // namespace tavrel
