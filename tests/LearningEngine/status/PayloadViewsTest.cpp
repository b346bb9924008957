/*
 * Compares the three payload readers (SM-2, FSRS and the common state view) with the general
 * record reader, then pins the values they read and the keys they write. The table of payload
 * texts goes through each reader and through json::readDynamic, and both must give the same value
 * or the same error text. A change to the fields of a view must therefore keep both paths in step.
 */
#include "fsrs_engine/fsrs_payload.h"
#include "sm2/sm2_payload.h"
#include "status/state_payload.h"

#include <gtest/gtest.h>

#include <string>

using namespace tavrel::engine;

namespace {

// Each view's answer (value or error text) must be exactly the record reader's, whichever path produced it.
template <class View, class Read>
void expectSameAsRecordReader(const char *payloadText, Read read)
{
    SCOPED_TRACE(payloadText);
    const json::JsonValue payload = json::JsonValue::parse(payloadText);
    const auto fast = read(payload);
    const auto full = json::readDynamic<View>(payload);
    // In this helper a failed ASSERT returns from the helper only, so the remaining payloads are
    // still compared.
    ASSERT_EQ(fast.has_value(), full.has_value());
    if (fast.has_value())
        EXPECT_EQ(*fast, *full);
    else
        EXPECT_EQ(fast.error().text, full.error().text);
}

// Several numbers sit at type borders: 4294967296 is one above the 32-bit unsigned range,
// 9223372036854775808 one above the signed 64-bit range, 1e39 is beyond float, and 16777217 is the
// first whole number a float cannot hold.
const char *const kPayloads[] = {
    "{}",
    "null",
    "[]",
    "7",
    R"("text")",
    R"({"repetitions":2,"intervalDays":6,"easeFactor":2,"lapses":0})",
    R"({"repetitions":2,"intervalDays":6,"easeFactor":2.5,"lapses":0,"extra":[1,2]})",
    R"({"repetitions":2,"intervalDays":6,"easeFactor":2.5})",
    R"({"repetitions":-1,"intervalDays":6,"easeFactor":2.5,"lapses":0})",
    R"({"repetitions":2.0,"intervalDays":6,"easeFactor":2.5,"lapses":0})",
    R"({"repetitions":4294967296,"intervalDays":6,"easeFactor":2.5,"lapses":0})",
    R"({"repetitions":2,"intervalDays":6,"easeFactor":"2.5","lapses":0})",
    R"({"repetitions":2,"intervalDays":-6,"easeFactor":2.5,"lapses":0})",
    R"({"repetitions":2,"intervalDays":null,"easeFactor":2.5,"lapses":0})",
    R"({"stability":4.25,"difficulty":6,"repetitions":3,"lapses":1,"desiredRetention":0.9})",
    R"({"stability":null,"difficulty":null})",
    R"({"stability":4.25})",
    R"({"stability":1e39,"difficulty":1e300})",
    R"({"stability":-3.4028235677973366e38,"difficulty":16777217})",
    R"({"stability":"4","difficulty":5})",
    R"({"stability":true,"difficulty":5})",
    R"({"desiredRetention":null})",
    R"({"desiredRetention":0.95,"easeFactor":2.5})",
    R"({"intervalDays":9223372036854775807})",
    R"({"intervalDays":9223372036854775808})",
    R"({"intervalDays":-9223372036854775808})",
    R"({"lapses":{"a":1}})",
    "[4.25, 6, 3, 1, 0.9]",
    "[4.25, 6, 3, 1, null]",
    "[2, 6, 2.5, 0]",
    "[null, null]",
};

} // namespace

TEST(PayloadViews, ReadExactlyAsTheRecordReader)
{
    // Every text goes to all three views, so a payload that suits one also tests how the others
    // treat foreign or missing keys.
    for (const char *payload : kPayloads) {
        expectSameAsRecordReader<Sm2Payload>(payload, sm2_payload_from_value);
        expectSameAsRecordReader<FsrsPayload>(payload, fsrs_payload_from_value);
        expectSameAsRecordReader<StatePayload>(payload, state_payload_from_value);
    }
}

TEST(PayloadViews, ReadTheFiguresEachViewOwns)
{
    const auto sm2 = sm2_payload_from_value(json::JsonValue::parse(R"({"repetitions":2,"intervalDays":6,"easeFactor":2,"lapses":0})"));
    ASSERT_TRUE(sm2.has_value());
    EXPECT_EQ(*sm2, (Sm2Payload{2, 6, 2.0, 0}));
    // The error names the first absent key in field order: `lapses` when only the last is missing,
    // `repetitions` for an empty object.
    EXPECT_EQ(sm2_payload_from_value(json::JsonValue::parse(R"({"repetitions":2,"intervalDays":6,"easeFactor":2})")).error().text,
              "missing field `lapses`");
    EXPECT_EQ(sm2_payload_from_value(json::JsonValue::parse("{}")).error().text, "missing field `repetitions`");

    const auto fsrs = fsrs_payload_from_value(json::JsonValue::parse("{}"));
    ASSERT_TRUE(fsrs.has_value());
    // Unlike the SM-2 view, this one accepts an empty object: both memory figures stay absent, the
    // counts become 0 and the retention 0.9.
    EXPECT_EQ(*fsrs, (FsrsPayload{std::nullopt, std::nullopt, 0, 0, 0.9f}));

    const auto state = state_payload_from_value(
        json::JsonValue::parse(R"({"repetitions":5,"intervalDays":21,"easeFactor":2.5,"lapses":1,"desiredRetention":0.8})"));
    ASSERT_TRUE(state.has_value());
    // The interval is the last member, after the lapses. The ease and the desired retention are
    // not part of this view and are dropped without an error.
    EXPECT_EQ(*state, (StatePayload{std::nullopt, std::nullopt, 5, 1, 21}));
    EXPECT_EQ(state_payload_from_value(json::JsonValue(nullptr)).error().text,
              "invalid type: null, expected struct StatePayload");
}

TEST(PayloadViews, WriteOnlyTheirOwnKeys)
{
    // The keys come out in alphabetical order, not in field order.
    EXPECT_EQ(sm2_payload_to_json(Sm2Payload{1, 3, 2.5, 0}).dump(),
              R"({"easeFactor":2.5,"intervalDays":3,"lapses":0,"repetitions":1})");
    EXPECT_EQ(fsrs_payload_to_json(FsrsPayload{2.3065f, 2.1181f, 1, 0, 0.9f}).size(), 5u);
    // JSON has no infinity: a value that is not finite is written as null.
    const json::JsonValue overflowing = fsrs_payload_to_json(FsrsPayload{2.0f, 5.0f, 1, 0, INFINITY});
    EXPECT_TRUE(overflowing["desiredRetention"].is_null());
    EXPECT_TRUE(sm2_payload_to_json(Sm2Payload{1, 3, INFINITY, 0})["easeFactor"].is_null());
}
