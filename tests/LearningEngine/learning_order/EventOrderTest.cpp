// The fold order of learning events, the UUID texts it compares, and the hybrid-clock steps.
#include "entry/engine_entry.h"
#include "learning_order/event_clock.h"
#include "learning_order/event_order.h"
#include "learning_order/uuid_text.h"
#include "TestJson.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

using namespace tavrel::engine;
using ::testing::HasSubstr;

namespace {

// The two ids differ only in their last byte, so a comparison has to reach the end to tell them
// apart.
constexpr const char *kDeviceA = "00000000-0000-0000-0000-00000000000a";
constexpr const char *kDeviceB = "00000000-0000-0000-0000-00000000000b";
// Bytes above 0x7f must compare as unsigned: this device sorts after both of the above.
constexpr const char *kDeviceHigh = "ff000000-0000-0000-0000-000000000000";

// The number fills the last twelve digits in decimal, which are also valid hexadecimal digits.
// With zero padding, byte order equals numeric order for n from 0 up, and the 36 characters and
// terminator fit the buffer.
std::string eventId(int n)
{
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-0000-0000-%012d", n);
    return text;
}

// Leaves out the zone and the payload, which the decoder accepts. All events share one occurredAt,
// so an order can come only from the clock, device, sequence and id arguments.
Json event(const std::string &id, const std::string &device, std::int64_t seq, std::int64_t millis,
           std::uint64_t counter)
{
    return Json{{"eventId", id},
                {"kind", "practiceAttempt"},
                {"deviceInstallationId", device},
                {"deviceSeq", seq},
                {"eventClock", {{"physicalMillis", millis}, {"logicalCounter", counter}}},
                {"occurredAt", "2024-01-01T00:00:00Z"}};
}

std::string orderRequest(const Json &events)
{
    return Json{{"operation", "orderLearningEvents"}, {"events", events}}.dump();
}

Json respondOrder(const std::string &request)
{
    return Json::parse(execute_learning_engine_json(request));
}

std::vector<std::string> orderOf(const Json &events)
{
    const Json response = respondOrder(orderRequest(events));
    // A refused request is printed here first; the lookup below then throws on the null result and
    // ends the test.
    EXPECT_TRUE(response["error"].is_null()) << response.dump();
    return response["result"]["order"].get<std::vector<std::string>>();
}

std::string errorMessage(const std::string &request)
{
    const Json response = respondOrder(request);
    EXPECT_TRUE(response["result"].is_null());
    // Joins code and message, so one comparison covers both. The message has its own prefix, which
    // is why "invalidRequest: invalid request: ..." appears in the expectations.
    return response["error"]["code"].get<std::string>() + ": " + response["error"]["message"].get<std::string>();
}

} // namespace

TEST(LearningEventOrder, EachKeyDecidesOnlyWhenTheEarlierOnesTie)
{
    struct Case {
        const char *name;
        Json events; // given in the reverse of the expected order
        std::vector<std::string> expected;
    };
    // Later keys pull against the deciding one. In the first row the event at -5 has the higher
    // counter and sequence and must still come first. The counter 4294967295 is the largest 32-bit
    // value; read as signed it would be -1 and sort before 0.
    const Case cases[] = {
        {"physical millis, negative first",
         Json::array({event(eventId(1), kDeviceA, 0, 0, 0), event(eventId(2), kDeviceA, 9, -5, 7)}),
         {eventId(2), eventId(1)}},
        {"logical counter, full counter last",
         Json::array({event(eventId(1), kDeviceA, 0, 100, 4294967295u), event(eventId(2), kDeviceB, 9, 100, 0)}),
         {eventId(2), eventId(1)}},
        {"device id bytes when the clocks tie",
         Json::array({event(eventId(1), kDeviceHigh, 0, 100, 1), event(eventId(2), kDeviceB, 5, 100, 1),
                      event(eventId(3), kDeviceA, 9, 100, 1)}),
         {eventId(3), eventId(2), eventId(1)}},
        {"device sequence on one device, negative first",
         Json::array({event(eventId(1), kDeviceA, 3, 100, 1), event(eventId(2), kDeviceA, -1, 100, 1)}),
         {eventId(2), eventId(1)}},
        {"event id bytes on one sequence number",
         Json::array({event("ff000000-0000-0000-0000-000000000000", kDeviceA, 3, 100, 1),
                      event(eventId(7), kDeviceA, 3, 100, 1)}),
         {eventId(7), "ff000000-0000-0000-0000-000000000000"}},
        {"the clock outranks the device and the sequence",
         Json::array({event(eventId(1), kDeviceA, 0, 200, 0), event(eventId(2), kDeviceHigh, 99, 100, 5)}),
         {eventId(2), eventId(1)}},
        {"empty list", Json::array(), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(orderOf(c.events), c.expected);
    }
}

TEST(LearningEventOrder, OneUuidInAnySpellingComparesEqualAndTheSortIsStable)
{
    // The same ids on all five keys: the input order stays, and each event keeps its own text.
    const std::string upper = "ABCDEF01-2345-6789-ABCD-EF0123456789";
    // Same digits as above in lower case and without hyphens, so the bytes are equal while the
    // texts are not.
    const std::string lower = "abcdef0123456789abcdef0123456789";
    const Json events = Json::array({event(upper, "0000000000000000000000000000000A", 1, 5, 0),
                                     event(lower, "00000000-0000-0000-0000-00000000000a", 1, 5, 0),
                                     event(eventId(1), kDeviceA, 0, 5, 0)});
    // The third event ties on clock and device, the device being spelled differently, and wins by
    // sequence 0 against 1. The two tied events keep their places.
    EXPECT_EQ(orderOf(events), (std::vector<std::string>{eventId(1), upper, lower}));

    // More than a handful of events, all tied: still the input order.
    Json many = Json::array();
    std::vector<std::string> expected;
    // Upper and lower alternate, so comparing texts instead of bytes would gather the 20 upper
    // ones in front. Forty ties also go beyond the short ranges that library sorts often handle by
    // insertion, where an unstable sort can look stable.
    for (int i = 0; i < 40; ++i) {
        const std::string &id = (i % 2 == 0) ? upper : lower;
        many.push_back(event(id, kDeviceA, 1, 5, 0));
        // The kinds are mixed because kind is no sort key; if it were, the reviews would move
        // together.
        many.back()["kind"] = i % 3 == 0 ? "reviewEvent" : "practiceAttempt";
        expected.push_back(id);
    }
    EXPECT_EQ(orderOf(many), expected);
}

TEST(LearningEventOrder, SortsPositionsByAllKeysOnLargerLists)
{
    // A shuffled list of 200 events must come back sorted by (millis, counter, device, seq, id).
    std::vector<Json> events;
    // The remainders make many ties. Millis and counter repeat every 33 events and the sequence
    // every 5, so events 0 and 165 agree on everything except the id, which must decide.
    for (int i = 0; i < 200; ++i)
        events.push_back(event(eventId(i), (i % 3 == 0) ? kDeviceB : kDeviceA, (i * 7) % 5, (i * 37) % 11,
                               static_cast<std::uint64_t>((i * 13) % 3)));
    std::vector<std::string> order = orderOf(Json(events));
    // Must stop the test on a mismatch: together with the strict comparison below, the equal size
    // shows that no event was lost or doubled.
    ASSERT_EQ(order.size(), events.size());
    // The id's first 24 characters are the fixed prefix, and the rest is the index in events.
    // Comparing device and id as text is enough here because they share one layout and letter
    // case, so text order equals byte order.
    auto key = [&](const std::string &id) {
        const int i = std::stoi(id.substr(24));
        const Json &e = events[static_cast<std::size_t>(i)];
        return std::make_tuple(e["eventClock"]["physicalMillis"].get<std::int64_t>(),
                               e["eventClock"]["logicalCounter"].get<std::uint64_t>(), e["deviceInstallationId"].get<std::string>(),
                               e["deviceSeq"].get<std::int64_t>(), id);
    };
    for (std::size_t i = 1; i < order.size(); ++i)
        EXPECT_LT(key(order[i - 1]), key(order[i])) << i;
}

TEST(UuidText, AcceptsHexadecimalInEitherCaseWithAnyHyphens)
{
    const UuidBytes expected = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0,
                                0x0f, 0xed, 0xcb, 0xa9, 0x87, 0x65, 0x43, 0x21};
    // Hyphens are skipped wherever they stand, even between the two digits of one byte: "-1-23..."
    // still starts with 0x12. Only the 32 digits count.
    for (const char *text : {"12345678-9abc-def0-0fed-cba987654321", "123456789ABCDEF00FEDCBA987654321",
                             "12345678-9AbC-dEf0-0FeD-cBa987654321", "-1-2345678--9abcdef00fedcba987654321-"}) {
        SCOPED_TRACE(text);
        const auto parsed = parse_uuid_text(text);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(*parsed, expected);
    }
}

TEST(UuidText, RefusesEverythingElseNamingTheTextAsReceived)
{
    // The last two texts have 33 and 31 digits: a wrong length is refused, not cut or padded.
    // Braces, the urn prefix and a leading space are refused too, since only hyphens are skipped.
    for (const char *text : {"abc", "", "12345678-9abc-def0-0fed-cba98765432g", "{12345678-9abc-def0-0fed-cba987654321}",
                             "urn:uuid:12345678-9abc-def0-0fed-cba987654321", " 12345678-9abc-def0-0fed-cba987654321",
                             "12345678-9abc-def0-0fed-cba9876543210", "12345678-9abc-def0-0fed-cba98765432"}) {
        SCOPED_TRACE(text);
        const auto parsed = parse_uuid_text(text);
        ASSERT_FALSE(parsed.has_value());
        EXPECT_EQ(parsed.error(), EngineError::invalidRequest(std::string(text) + " is not a UUID"));
    }
}

TEST(LearningEventOrder, ReportsTheFirstBadIdInInputOrderDeviceBeforeEvent)
{
    Json first = event("not-an-id", kDeviceA, 0, 0, 0);
    Json second = event(eventId(2), "abc", 0, 0, 0);
    // The first event's own id is reported before the second event's device id, so checking goes
    // event by event, not over all devices first.
    EXPECT_EQ(errorMessage(orderRequest(Json::array({first, second}))),
              "invalidRequest: invalid request: not-an-id is not a UUID");

    // Within one event the device id is read first; a lone event is still checked.
    Json both = event("bad-event", "bad-device", 0, 0, 0);
    EXPECT_EQ(errorMessage(orderRequest(Json::array({both}))),
              "invalidRequest: invalid request: bad-device is not a UUID");

    // The sort leaves a list it refuses as it was.
    std::vector<LearningFoldEvent> events(2);
    events[0].eventId = eventId(1);
    events[0].deviceInstallationId = kDeviceA;
    events[0].eventClock.physicalMillis = 9;
    events[1].eventId = "x";
    events[1].deviceInstallationId = kDeviceA;
    const std::vector<LearningFoldEvent> before = events;
    // The optional returned here holds the error, so has_value() means the sort refused the list.
    // That is the reverse of parse_uuid_text, where it means success.
    EXPECT_TRUE(sort_fold_events(events).has_value());
    EXPECT_EQ(events, before);
}

TEST(LearningEventOrder, AnswersTheExactEnvelope)
{
    const Json events = Json::array({event(eventId(2), kDeviceA, 0, 1, 0), event(eventId(1), kDeviceA, 0, 0, 0)});
    // Compares the raw text, not parsed JSON, so member order, spacing and the explicit null error
    // are fixed as well.
    EXPECT_EQ(execute_learning_engine_json(orderRequest(events)),
              R"({"schemaVersion":1,"engineVersion":"0.1.0","result":{"order":[")" + eventId(1) + R"(",")" + eventId(2) +
                  R"("]},"error":null})");
    EXPECT_EQ(execute_learning_engine_json(R"({"operation":"orderLearningEvents","events":[]})"),
              R"({"schemaVersion":1,"engineVersion":"0.1.0","result":{"order":[]},"error":null})");
}

TEST(LearningEventRecords, DecodeUnderTheCommonRules)
{
    const std::string id = eventId(1);
    // Requests are put together as text because a Json object holds one value per key and could
    // not express the repeated payload.
    auto requestWith = [&](const std::string &eventText) {
        return R"({"operation":"orderLearningEvents","events":[)" + eventText + "]}";
    };
    const std::string clock = R"({"physicalMillis":1,"logicalCounter":2})";
    struct Case {
        const char *name;
        std::string eventText;
        std::string expectedMessage; // empty: decodes
    };
    // In array form the fields go by position: id, kind, device, sequence, clock, occurredAt, then
    // two optional ones. Six elements therefore decode and five do not, though the message names
    // all 8. The clock has its own array form, [millis, counter]. 9223372036854775808 is 2^63, one
    // more than the signed field can hold.
    const Case cases[] = {
        {"six-element array form", R"([")" + id + R"(","reviewEvent",")" + id + R"(",1,[1,2],"t"])", ""},
        {"null zone and missing payload", R"({"eventId":")" + id + R"(","kind":{"practiceAttempt":null},"deviceInstallationId":")" + id +
                                              R"(","deviceSeq":1,"eventClock":)" + clock + R"(,"occurredAt":"t","timezoneName":null})",
         ""},
        {"five-element array form", R"([")" + id + R"(","reviewEvent",")" + id + R"(",1,[1,2]])",
         "invalid length 5, expected struct LearningFoldEvent with 8 elements"},
        {"unknown kind", R"({"eventId":")" + id + R"(","kind":"review","deviceInstallationId":")" + id +
                             R"(","deviceSeq":1,"eventClock":)" + clock + R"(,"occurredAt":"t"})",
         "unknown variant `review`, expected one of `reviewEvent`, `practiceAttempt`, `schedulerPolicyEvent`"},
        {"physical millis beyond signed 64 bits", R"([")" + id + R"(","reviewEvent",")" + id +
                                                      R"(",1,[9223372036854775808,2],"t"])",
         "invalid value: integer `9223372036854775808`"},
        {"negative counter", R"([")" + id + R"(","reviewEvent",")" + id + R"(",1,[1,-1],"t"])",
         "invalid value: integer `-1`"},
        {"clock with one element", R"([")" + id + R"(","reviewEvent",")" + id + R"(",1,[1],"t"])",
         "invalid length 1, expected struct EventClock with 2 elements"},
        {"repeated payload", R"({"eventId":")" + id + R"(","kind":"reviewEvent","deviceInstallationId":")" + id +
                                 R"(","deviceSeq":1,"eventClock":)" + clock + R"(,"occurredAt":"t","payload":1,"payload":2})",
         "duplicate field `payload`"},
        {"missing clock", R"({"eventId":")" + id + R"(","kind":"reviewEvent","deviceInstallationId":")" + id +
                              R"(","deviceSeq":1,"occurredAt":"t"})",
         "missing field `eventClock`"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Json response = respondOrder(requestWith(c.eventText));
        if (c.expectedMessage.empty()) {
            EXPECT_EQ(response["result"], (Json{{"order", {id}}})) << response.dump();
        } else {
            // Fatal, because the message below can be read only from an error object.
            ASSERT_FALSE(response["error"].is_null());
            EXPECT_EQ(response["error"]["code"], "invalidRequest");
            EXPECT_THAT(response["error"]["message"].get<std::string>(), HasSubstr(c.expectedMessage));
        }
    }
}

TEST(EventClock, AdvancesAndMergesAsAHybridClock)
{
    constexpr std::uint32_t kFull = 4294967295u;
    // A wall time later than the clock replaces it and resets the counter. An equal or earlier one
    // leaves the millis and adds 1 to the counter, so the result is later than the old clock in
    // both cases.
    EXPECT_EQ(advance_event_clock({1000, 7}, 999), (EventClock{1000, 8}));
    EXPECT_EQ(advance_event_clock({1000, 7}, 1000), (EventClock{1000, 8}));
    EXPECT_EQ(advance_event_clock({1000, 7}, 1001), (EventClock{1001, 0}));
    // A full counter carries into the millis: {1000, full} becomes {1001, 0} even though the wall
    // time is only 5.
    EXPECT_EQ(advance_event_clock({1000, kFull}, 5), (EventClock{1001, 0}));

    // Merging takes the latest of both clocks and the wall time. When the clocks tie, the larger
    // counter goes up by one, here max(3, 9) + 1 = 10. When one clock leads, its own counter goes
    // up and the other's is ignored. A wall time ahead of both starts again at 0.
    EXPECT_EQ(merge_event_clock({1000, 3}, {1000, 9}, 500), (EventClock{1000, 10}));
    EXPECT_EQ(merge_event_clock({1000, 3}, {900, 9}, 500), (EventClock{1000, 4}));
    EXPECT_EQ(merge_event_clock({900, 3}, {1000, 9}, 500), (EventClock{1000, 10}));
    EXPECT_EQ(merge_event_clock({900, 3}, {1000, 9}, 2000), (EventClock{2000, 0}));
    // The larger counter is the full one, so the carry applies to merging too.
    EXPECT_EQ(merge_event_clock({1000, kFull}, {1000, 2}, 0), (EventClock{1001, 0}));
    EXPECT_EQ(merge_event_clock({-5, 1}, {-7, 1}, -10), (EventClock{-5, 2}));

    // At the last millisecond with a full counter there is nothing later: the clock stays instead of wrapping.
    constexpr std::int64_t kLast = INT64_MAX;
    EXPECT_EQ(advance_event_clock({kLast, kFull}, 0), (EventClock{kLast, kFull}));
    EXPECT_EQ(merge_event_clock({kLast, kFull}, {0, 0}, 0), (EventClock{kLast, kFull}));
}
