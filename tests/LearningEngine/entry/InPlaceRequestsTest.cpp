// "schedule" and "classifyStates" read in place must answer exactly what the full reader answers, and must
// actually take the plain requests the application sends.
#include "entry/dispatcher.h"
#include "entry/in_place_operations.h"
#include "model/envelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

namespace {

namespace engine = tavrel::engine;

// The ordinary route of a request, compared in these tests with the full reader and, where there
// is one, the in-place answer.
std::string viaDispatcher(const std::string &request)
{
    return engine::serialize_engine_response(engine::dispatch_engine_request(request));
}

// The reference in all the comparisons here. Comparing serialized text instead of outcome objects
// covers error messages and the spelling of numbers too.
std::string viaFullReader(const std::string &request)
{
    return engine::serialize_engine_response(engine::dispatch_with_full_reader(request));
}

// Both states are accepted in place. This one has all its members, a schema version and the
// optional `desiredRetention` included.
const std::string kFsrsState =
    R"({"schemaVersion":1,"scheduler":{"algorithmID":"fsrs","algorithmVersion":6},"dueAt":"2024-01-10T14:00:00Z",)"
    R"("lastReviewedAt":"2024-01-01T14:00:00Z","payload":{"stability":12.5,"difficulty":6.25,"repetitions":4,"lapses":1,)"
    R"("desiredRetention":0.9}})";
// Leaves out the schema version, has a null due date and gives its last review with an offset, so
// the optional parts are covered as well.
const std::string kSm2State =
    R"({"scheduler":{"algorithmID":"sm2","algorithmVersion":1},"dueAt":null,"lastReviewedAt":"2024-01-01T14:00:00+02:00",)"
    R"("payload":{"repetitions":2,"intervalDays":6,"easeFactor":2.5,"lapses":0}})";

// `rest` is placed between commas that are already there, so it must be neither empty nor begin or
// end with a comma. It has to supply the rating, as nothing else here does; passing
// `"rating":"good","rating":"hard"` is how a test repeats a declared key.
std::string inPlaceSchedule(const std::string &state, const std::string &rest = R"("rating":"good")")
{
    return R"({"operation":"schedule","state":)" + state + "," + rest +
           R"(,"reviewedAt":"2024-01-10T14:00:00Z","timezoneID":"Europe/Berlin"})";
}

// `states` is the inside of the list and may be empty, but `rest` may not, since two commas would
// then meet. The settings come before the list here; requests with settings after it are written
// out by the tests.
std::string classify(const std::string &states, const std::string &rest = R"("desiredRetention":0.9)")
{
    return R"({"now":"2024-01-10T14:00:00Z",)" + rest + R"(,"operation":"classifyStates","states":[)" + states + "]}";
}

// Requests of the plain shape: answered in place, with the full reader's bytes.
TEST(InPlaceRequests, PlainRequestsAreAnsweredInPlaceWithTheSameBytes)
{
    // Each entry differs from the others in something the in-place reader has to cope with: member
    // order, unknown members with nested values, escapes in ignored text, fractions of a second,
    // an empty list, or settings that arrive after the states they apply to.
    const std::string requests[] = {
        inPlaceSchedule(kFsrsState),
        inPlaceSchedule(kSm2State, R"("rating":"again")"),
        inPlaceSchedule(kFsrsState, R"("rating":"easy","desiredRetention":0.85,"fsrsParameters":[],"schemaVersion":1)"),
        // The application's order: keys sorted, "operation" among them.
        R"({"desiredRetention":0.9,"fsrsParameters":[],"operation":"schedule","rating":"hard",)"
        R"("reviewedAt":"2024-03-31T01:30:00+01:00","schemaVersion":1,"state":)" + kFsrsState +
            R"(,"timezoneID":"Europe/Berlin"})",
        // A never reviewed FSRS card, unknown keys of every kind, white space everywhere.
        " {\n \"operation\" : \"schedule\" , \"extra\" : [ {\"a\" : [null, true, -1.5e3, \"\\u00e9\"]} ] ,\"state\":"
        R"({"scheduler":{"algorithmID":"fsrs","algorithmVersion":6,"x":{}},"payload":{"note":"caf\u00e9"}},)"
        R"("rating":"good","reviewedAt":"2024-01-10T14:00:00.123456+05:30","timezoneID":"Asia/Kolkata"} )",
        classify(kFsrsState + "," + kSm2State),
        classify(""),
        classify(kFsrsState, R"("fsrsParameters":[0.212,1.2931,2.3065,8.2956,6.4133,0.8334,3.0194,0.001,1.8722,0.1666,0.796,)"
                             R"(1.4835,0.0614,0.2629,1.6483,0.6014,1.8729,0.5425,0.0912,0.0658,0.3])"),
        // Settings after the list: the states are classified again with them.
        R"({"operation":"classifyStates","states":[)" + kFsrsState + R"(],"now":"2024-03-10T14:00:00Z","desiredRetention":0.99})",
        R"({"operation":"classifyStates","now":"2024-03-10T14:00:00Z","states":[)" + kFsrsState +
            R"(],"fsrsParameters":[0.212,1.2931,2.3065,8.2956,6.4133,0.8334,3.0194,0.001,1.8722,0.1666,0.796,)"
            R"(1.4835,0.0614,0.2629,1.6483,0.6014,1.8729,0.5425,0.0912,0.0658,0.8]})",
        // A repeated payload key counts with its last value, as in the payload's dynamic value.
        inPlaceSchedule(R"({"scheduler":{"algorithmID":"sm2","algorithmVersion":1},"payload":{"repetitions":"x","intervalDays":6,)"
                 R"("easeFactor":2.5,"lapses":0,"repetitions":3}})"),
    };
    for (const std::string &request : requests) {
        SCOPED_TRACE(request);
        const std::optional<engine::OperationOutcome> inPlace = engine::run_in_place(request);
        // Ends the test instead of just noting a failure, because the next line dereferences the
        // result.
        ASSERT_TRUE(inPlace.has_value());
        EXPECT_EQ(engine::serialize_engine_response(*inPlace), viaFullReader(request));
    }
}

// Everything else is left to the full reader, so errors keep their texts and positions.
TEST(InPlaceRequests, OtherRequestsAnswerAsTheFullReaderDoes)
{
    // Being refused in place does not mean the request is wrong. The list mixes broken text,
    // repeated keys, unknown zones and unusual spellings such as an escaped letter in the
    // operation's name, and the last few entries are other operations or no object at all.
    // Brackets nested 200 deep try the depth handling, and a count of -1 or a figure of 1e39 the
    // number ranges.
    const std::string requests[] = {
        inPlaceSchedule(kFsrsState) + " x",
        inPlaceSchedule(kFsrsState) + ",",
        inPlaceSchedule(kFsrsState).substr(0, 80),
        R"({"operation":"schedule","operation":"schedule","state":)" + kFsrsState +
            R"(,"rating":"good","reviewedAt":"2024-01-10T14:00:00Z","timezoneID":"Europe/Berlin"})",
        inPlaceSchedule(kFsrsState, R"("rating":"good","rating":"hard")"),
        inPlaceSchedule(kFsrsState, R"("rating":"Good")"),
        inPlaceSchedule(kFsrsState, R"("rating":{"good":null})"),
        inPlaceSchedule(kFsrsState, R"("rating":"good","schemaVersion":2)"),
        inPlaceSchedule(kFsrsState, R"("rating":"good","desiredRetention":null)"),
        inPlaceSchedule(kFsrsState, R"("rating":"good","fsrsParameters":[1,2,3])"),
        inPlaceSchedule(kFsrsState, R"("rating":"good","extra":[1,2,)"),
        inPlaceSchedule(kFsrsState, R"("rating":"good","extra":"bad \x escape")"),
        inPlaceSchedule(kFsrsState, "\"rating\":\"good\",\"extra\":\"\xff\""),
        inPlaceSchedule(kFsrsState, std::string(R"("rating":"good","deep":)") + std::string(200, '[') + std::string(200, ']')),
        R"({"operation":"schedule","state":)" + kFsrsState +
            R"(,"rating":"good","reviewedAt":"2024-01-10T14:00:00Z","timezoneID":"Mars/Olympus"})",
        R"({"operation":"schedule","state":)" + kFsrsState +
            R"(,"rating":"good","reviewedAt":"2024-01-10 14:00","timezoneID":"Europe/Berlin"})",
        R"({"operation":"sched\u0075le","state":)" + kFsrsState +
            R"(,"rating":"good","reviewedAt":"2024-01-10T14:00:00Z","timezoneID":"Europe/Berlin"})",
        R"(["schedule",)" + kFsrsState + R"(,"good","2024-01-10T14:00:00Z","Europe/Berlin"])",
        inPlaceSchedule(R"({"scheduler":{"algorithmID":"fsrs","algorithmVersion":6}})"),
        inPlaceSchedule(R"({"scheduler":{"algorithmID":"fsrs","algorithmVersion":6},"payload":{"stability":2}})"),
        inPlaceSchedule(R"({"scheduler":{"algorithmID":"fsrs","algorithmVersion":6},"payload":{"repetitions":3.0}})"),
        inPlaceSchedule(R"({"scheduler":{"algorithmID":"fsrs","algorithmVersion":6},"payload":{"stability":1e39,"difficulty":5}})"),
        inPlaceSchedule(R"({"scheduler":{"algorithmID":"sm2","algorithmVersion":1},"payload":[2,6,2.5,0]})"),
        inPlaceSchedule(R"({"scheduler":{"algorithmID":"sm2","algorithmVersion":1},"payload":{"repetitions":2,"intervalDays":6,"lapses":0}})"),
        inPlaceSchedule(R"({"scheduler":{"algorithmID":"sm2","algorithmVersion":1},"dueAt":5,"payload":{"repetitions":2,"intervalDays":6,"easeFactor":2.5,"lapses":0}})"),
        inPlaceSchedule(R"({"scheduler":{"algorithmID":"sm2"},"payload":{}})"),
        inPlaceSchedule(R"({"scheduler":{"algorithmID":"fsrs","algorithmVersion":6},"lastReviewedAt":"yesterday","payload":{"stability":2,"difficulty":5}})"),
        inPlaceSchedule(R"({"scheduler":{"algorithmID":"fsrs","algorithmVersion":6},"payload":{"stability":2,"difficulty":5},"payload":{}})"),
        classify(kFsrsState + ",{}"),
        classify(kFsrsState, R"("desiredRetention":0.9,"now":"2024-01-10T14:00:00Z")"),
        R"({"operation":"classifyStates","states":[)" + kFsrsState + "]}",
        R"({"now":"soon","operation":"classifyStates","states":[)" + kFsrsState + "]}",
        classify(R"({"scheduler":{"algorithmID":"fsrs","algorithmVersion":6},"lastReviewedAt":"2024-01-01T14:00:00Z",)"
                 R"("payload":{"repetitions":1,"lapses":-1}})"),
        R"({"operation":"classifyState","now":"2024-01-10T14:00:00Z","state":)" + kFsrsState + "}",
        R"({"operation":"planSession"})",
        "",
        "[]",
        "{\"operation\":",
    };
    for (const std::string &request : requests) {
        SCOPED_TRACE(request);
        // Two separate demands: the in-place reader must decline and not give an answer of its
        // own, and the dispatcher must then produce the full reader's exact bytes. The second
        // alone would not notice an in-place reader that had begun to take such a request.
        EXPECT_FALSE(engine::run_in_place(request).has_value());
        EXPECT_EQ(viaDispatcher(request), viaFullReader(request));
    }
}

// Generated requests: members in any order, white space around separators, numbers in many spellings, now and
// then an escaped or repeated key. Plain ones are answered in place; every one answers as the full reader does.
TEST(InPlaceRequests, GeneratedRequestsAnswerAsTheFullReaderDoes)
{
    // A fixed seed repeats the same rounds on a given toolchain, so a failure can be reproduced.
    // The order that std::shuffle gives may differ between standard libraries, which is harmless
    // here as nothing is recorded.
    std::mt19937 random(12);
    // Returns a copy, which for the arrays of literals is just a pointer. Works for plain arrays
    // and std::array alike, but not for an empty one, where the modulo would divide by zero.
    const auto pick = [&](const auto &options) { return options[random() % std::size(options)]; };
    // The empty string is listed three times out of five, so most places stay compact and both
    // compact runs and broken ones turn up often.
    const char *const spaces[] = {"", "", "", " ", "\n  "};
    // Chosen for the conversion from text: trailing zeros, exponents in both directions, more
    // digits than a double can hold, minus zero, and two values on either side of the largest
    // float.
    const char *const fractions[] = {"12.5", "7.500000", "1e1", "0.000123", "3.4028234e38", "3.5e38", "-0.0",
                                     "123456789012345678901234.5", "2", "9007199254740993e-10", "0.9"};
    // The first four spell 0.9 or a value next to it in different ways, so a shortcut for the
    // usual text must give the same result as reading the number.
    const char *const retentions[] = {"0.9", "9e-1", "90E-2", "0.90000000000000000000001", "0.85", "1", "0.5"};
    const char *const counts[] = {"0", "3", "12", "4294967295"};
    // One above the unsigned 32 bit limit, a whole number written as a fraction, a negative one
    // and a null.
    const char *const badCounts[] = {"4294967296", "3.0", "-1", "null"};
    // This flag and the counter below watch the generator itself. Without them the test could pass
    // although the interesting requests were never made.
    bool sawEscapedOrRepeated = false;
    int answeredInPlace = 0;

    for (int round = 0; round < 3000; ++round) {
        // Stays true while the request holds nothing that the in-place reader may hand on. The
        // helpers below capture it by reference and clear it, so it has to be set anew in each
        // round before they are used.
        bool plain = true;
        // Takes the members by value because it shuffles them. A state is built from finished
        // objects, so the order is shuffled separately at every level of nesting.
        const auto object = [&](std::vector<std::string> members) {
            std::shuffle(members.begin(), members.end(), random);
            std::string text = std::string("{") + pick(spaces);
            for (std::size_t i = 0; i < members.size(); ++i)
                text += (i == 0 ? "" : std::string(pick(spaces)) + "," + pick(spaces)) + members[i];
            return text + pick(spaces) + "}";
        };
        const auto member = [&](std::string key, const std::string &value) {
            if (random() % 60 == 0) {
                constexpr char kHex[] = "0123456789abcdef";
                const auto letter = static_cast<unsigned char>(key[0]);
                key = std::string("\\u00") + kHex[letter >> 4] + kHex[letter & 15] + key.substr(1); // its first letter escaped
                plain = false;
            }
            return "\"" + key + "\"" + pick(spaces) + ":" + pick(spaces) + value;
        };

        std::vector<std::string> payload;
        // A bad count leaves `plain` set. That does no harm, because the check further down asks
        // for an in-place answer only when the full reader's answer carries no error.
        const auto count = [&] { return random() % 12 == 0 ? pick(badCounts) : pick(counts); };
        const bool sm2 = random() % 3 == 0;
        if (sm2) {
            // The ease factor is picked directly and not through `figure`, so here 3.5e38 leaves
            // `plain` set: if the full reader succeeds with it, the in-place reader must too.
            payload = {member("repetitions", count()), member("intervalDays", count()),
                       member("easeFactor", pick(fractions)), member("lapses", count())};
        } else {
            // A figure beyond the float range is left to the full record reader.
            const auto figure = [&] {
                const std::string text = pick(fractions);
                plain = plain && text != "3.5e38";
                return text;
            };
            payload = {member("stability", figure()), member("difficulty", figure()),
                       member("repetitions", count()), member("lapses", count())};
            // Present in about half of the FSRS payloads, so the case where it is missing is
            // covered equally.
            if (random() % 2 == 0)
                payload.push_back(member("desiredRetention", pick(retentions)));
        }
        // Unlike a repeated member of the request itself, a repeated payload key keeps the request
        // plain. The shuffle decides which of the two `lapses` ends up last, so either value may
        // be the one that counts.
        if (random() % 8 == 0)
            payload.push_back(member("lapses", "1")); // the last one counts
        // Name and version always match here; mismatched schedulers are left to the tests with
        // fixed requests.
        std::vector<std::string> scheduler = {member("algorithmID", sm2 ? "\"sm2\"" : "\"fsrs\""),
                                              member("algorithmVersion", sm2 ? "1" : "6")};
        // The day runs from 01 to 09, so the last review is always before the review of 10 January
        // and the interval is one to nine days.
        std::vector<std::string> state = {member("scheduler", object(scheduler)), member("payload", object(payload)),
                                          member("lastReviewedAt", "\"2024-01-0" + std::to_string(1 + random() % 9) + "T14:00:00Z\"")};
        if (random() % 2 == 0)
            state.push_back(member("schemaVersion", "1"));
        if (random() % 2 == 0)
            state.push_back(member("dueAt", random() % 2 == 0 ? "null" : "\"2024-01-10T14:00:00Z\""));
        std::vector<std::string> envelope = {member("operation", "\"schedule\""), member("state", object(state)),
                                             member("rating", pick(std::array{"\"again\"", "\"hard\"", "\"good\"", "\"easy\""})),
                                             member("reviewedAt", "\"2024-01-10T14:00:00Z\""),
                                             member("timezoneID", "\"Europe/Berlin\"")};
        if (random() % 2 == 0)
            envelope.push_back(member("desiredRetention", pick(retentions)));
        if (random() % 4 == 0)
            envelope.push_back(member("schemaVersion", "1"));
        if (random() % 4 == 0)
            envelope.push_back(member("fsrsParameters", "[]"));
        // An unknown member whose value has a key `rating` of its own. Skipping it must pass over
        // the nested object as a whole, or the inner key would be taken for the request's rating.
        if (random() % 4 == 0)
            envelope.push_back(member("note", "{\"rating\":[1,2.5e3,\"x\"]}"));
        // A second rating clears `plain`, even when both have the same value.
        if (random() % 30 == 0) {
            envelope.push_back(member("rating", "\"good\"")); // a repeated declared key
            plain = false;
        }
        std::string request = object(envelope);
        // Now and then "operation" first, as the application writes it.
        if (random() % 2 == 0) {
            const auto at = request.find(R"("operation")");
            if (at != std::string::npos && request.find(R"("operation")", at + 1) == std::string::npos)
                request = R"({"operation":"schedule",)" + request.substr(1, at - 1) +
                          request.substr(at + std::string_view(R"("operation")").size());
        }
        SCOPED_TRACE(request);
        // Computed before the in-place attempt, as its ending also tells whether that attempt was
        // allowed to decline.
        const std::string full = viaFullReader(request);
        const std::optional<engine::OperationOutcome> inPlace = engine::run_in_place(request);
        if (inPlace) {
            ++answeredInPlace;
            EXPECT_EQ(engine::serialize_engine_response(*inPlace), full);
        } else if (plain && full.ends_with(R"(,"error":null})")) {
            // Declining is a failure only when two things hold together: nothing in the request
            // was marked as unusual, and the full reader succeeded. Without this branch, an
            // in-place reader that declined too much would still pass the comparisons and merely
            // be slower.
            ADD_FAILURE() << "a plain request that succeeds was not answered in place";
        }
        // Checked in every round, whether or not the request was taken in place.
        EXPECT_EQ(viaDispatcher(request), full);
        sawEscapedOrRepeated = sawEscapedOrRepeated || !plain;
        // Stops at the first bad round, so the trace shows one request and not thousands of
        // repeated failures.
        if (::testing::Test::HasFailure())
            return;
    }
    EXPECT_TRUE(sawEscapedOrRepeated);
    // A floor well below the 3000 rounds. It fails if the generator or the reader changes so that
    // hardly any request takes the in-place path, in which case the comparisons above would prove
    // little.
    EXPECT_GT(answeredInPlace, 500);
}

// Lists of states of every kind, one after another (each read into its own view), with the settings before or
// after the list: classified in place exactly as the full reader classifies them.
TEST(InPlaceRequests, GeneratedStateListsClassifyAsTheFullReaderDoes)
{
    // FSRS and SM-2, reviewed and never reviewed, with members in usual and unusual order. Because
    // neighbours in a list differ in algorithm and in which members they have, a value left over
    // from the state before would change the answer.
    const std::string states[] = {
        kFsrsState,
        kSm2State,
        R"({"scheduler":{"algorithmID":"fsrs","algorithmVersion":6},"dueAt":null,"lastReviewedAt":null,"payload":{}})",
        R"({ "payload" : {"lapses":2,"repetitions":5,"difficulty":9.5,"stability":0.25} , "lastReviewedAt":"2023-12-01T08:00:00Z",)"
        R"( "scheduler":{"algorithmVersion":6,"algorithmID":"fsrs"}})",
        R"({"schemaVersion":1,"scheduler":{"algorithmID":"sm2","algorithmVersion":1},"lastReviewedAt":"2024-01-09T23:59:59Z",)"
        R"("payload":{"easeFactor":1.3,"lapses":4,"intervalDays":1,"repetitions":0}})",
    };
    // The first entry is always sent; each of the other two is added in about half of the rounds.
    const std::string settings[] = {R"("now":"2024-01-10T14:00:00Z")", R"("desiredRetention":0.8)",
                                    R"("fsrsParameters":[0.212,1.2931,2.3065,8.2956,6.4133,0.8334,3.0194,0.001,1.8722,0.1666,)"
                                    R"(0.796,1.4835,0.0614,0.2629,1.6483,0.6014,1.8729,0.5425,0.0912,0.0658,0.4])"};
    std::mt19937 random(5);
    for (int round = 0; round < 300; ++round) {
        std::string list = "[";
        // 0 to 6 states, so the empty list is among the cases and states repeat within longer
        // lists.
        const int count = static_cast<int>(random() % 7);
        for (int i = 0; i < count; ++i)
            list += (i == 0 ? "" : ",") + states[random() % std::size(states)];
        list += "]";
        std::vector<std::string> members = {R"("operation":"classifyStates")", R"("states":)" + list, settings[0]};
        for (std::size_t i = 1; i < std::size(settings); ++i)
            if (random() % 2 == 0)
                members.push_back(settings[i]);
        // Moves `now` and the other settings before or after the list, and `operation` away from
        // the front. States read before a setting is known must still be classified with it.
        std::shuffle(members.begin(), members.end(), random);
        std::string request = "{";
        for (std::size_t i = 0; i < members.size(); ++i)
            request += (i == 0 ? "" : ",") + members[i];
        request += "}";

        SCOPED_TRACE(request);
        const std::optional<engine::OperationOutcome> inPlace = engine::run_in_place(request);
        // Required in every round, with no allowance for declining: unlike the schedule generator,
        // this one makes no escaped or repeated keys and no bad numbers.
        ASSERT_TRUE(inPlace.has_value());
        EXPECT_EQ(engine::serialize_engine_response(*inPlace), viaFullReader(request));
        if (::testing::Test::HasFailure())
            return;
    }
}

} // namespace

namespace {

// Requests exactly as the application writes them: "operation" first, every member in its usual order, no
// white space. These take the key-by-key reading of whole runs of text.
const std::string kCompactFsrsRequest =
    R"({"operation":"schedule","state":{"schemaVersion":1,"scheduler":{"algorithmID":"fsrs","algorithmVersion":6},)"
    R"("dueAt":"2024-01-10T14:00:00Z","lastReviewedAt":"2024-01-02T14:00:00Z","payload":{"stability":12.500000,)"
    R"("difficulty":6,"repetitions":3,"lapses":1,"desiredRetention":0.9}},"rating":"good",)"
    R"("reviewedAt":"2024-01-10T14:00:00Z","timezoneID":"Europe/Berlin","desiredRetention":0.85})";
// The SM-2 counterpart, with a null due date and no settings after the time zone, so the request
// ends right behind a string.
const std::string kCompactSm2Request =
    R"({"operation":"schedule","state":{"schemaVersion":1,"scheduler":{"algorithmID":"sm2","algorithmVersion":1},)"
    R"("dueAt":null,"lastReviewedAt":"2024-01-02T14:00:00Z","payload":{"repetitions":2,"intervalDays":6,)"
    R"("easeFactor":2.5,"lapses":0}},"rating":"hard","reviewedAt":"2024-01-10T14:00:00Z","timezoneID":"Europe/Berlin"})";
// The three states go from FSRS to SM-2 and back, and from an empty payload to full ones, so each
// of them leaves the pattern of the one before.
const std::string kCompactClassifyRequest =
    R"({"operation":"classifyStates","now":"2024-01-10T14:00:00Z","desiredRetention":0.9,"states":[)"
    R"({"schemaVersion":1,"scheduler":{"algorithmID":"fsrs","algorithmVersion":6},"dueAt":null,"lastReviewedAt":null,)"
    R"("payload":{}},{"schemaVersion":1,"scheduler":{"algorithmID":"sm2","algorithmVersion":1},)"
    R"("dueAt":"2024-01-20T14:00:00Z","lastReviewedAt":"2024-01-05T14:00:00Z","payload":{"repetitions":3,)"
    R"("intervalDays":5,"easeFactor":2.5,"lapses":1}},{"schemaVersion":1,"scheduler":{"algorithmID":"fsrs",)"
    R"("algorithmVersion":6},"dueAt":"2024-01-20T14:00:00Z","lastReviewedAt":"2024-01-05T14:00:00Z",)"
    R"("payload":{"stability":3.5,"difficulty":4,"repetitions":2,"lapses":0,"desiredRetention":0.9}}]})";

} // namespace

// One change at every byte of the application's own requests (a byte removed, a space put before it, the byte
// replaced): wherever the run of compact text breaks, the request answers exactly as the full reader answers.
TEST(InPlaceRequests, ChangedCompactRequestsAnswerAsTheFullReaderDoes)
{
    for (const std::string &request : {kCompactFsrsRequest, kCompactSm2Request, kCompactClassifyRequest}) {
        // The unchanged request must be taken in place first. Otherwise the changed ones below
        // would be compared without ever having had the compact path to break out of.
        const std::optional<engine::OperationOutcome> plain = engine::run_in_place(request);
        ASSERT_TRUE(plain.has_value()) << request;
        EXPECT_EQ(engine::serialize_engine_response(*plain), viaFullReader(request));

        // Digits change a value without changing the structure, `.` and `e` change the form of a
        // number, quotation mark, comma and brace move the end of a token, and a backslash starts
        // an escape.
        const char replacements[] = {' ', '0', '7', '.', 'e', '"', ',', '}', 'x', '\\', 'n'};
        // Counted for each request separately, so one that is never taken in place cannot hide
        // behind the other two.
        int answeredInPlace = 0;
        for (std::size_t at = 0; at < request.size(); ++at) {
            // At position 1 of `{"operation":...` these are `{operation":...`, with the opening
            // quotation mark gone, and `{ "operation":...`, which still means the same. With the
            // replacements below this makes up to 13 texts for each byte.
            std::vector<std::string> changed = {request.substr(0, at) + request.substr(at + 1),
                                                request.substr(0, at) + " " + request.substr(at)};
            // A replacement equal to the byte already there is left out, as it would only repeat
            // the unchanged request.
            for (const char replacement : replacements)
                if (request[at] != replacement)
                    changed.push_back(request.substr(0, at) + replacement + request.substr(at + 1));
            for (const std::string &text : changed) {
                SCOPED_TRACE(text);
                const std::string full = viaFullReader(text);
                // Being answered in place is allowed but not demanded, since many changes break
                // the request. What is demanded is that an in-place answer, when given, matches
                // byte for byte, even where a changed digit gives a different but valid value.
                if (const std::optional<engine::OperationOutcome> inPlace = engine::run_in_place(text)) {
                    ++answeredInPlace;
                    EXPECT_EQ(engine::serialize_engine_response(*inPlace), full);
                }
                EXPECT_EQ(viaDispatcher(text), full);
            }
            // Checked once all the variants for one byte are through, so a failure shows what
            // every change at that position does and then ends the test.
            if (::testing::Test::HasFailure())
                return;
        }
        // Spaces between tokens and other digits still succeed, in place.
        EXPECT_GT(answeredInPlace, 100);
    }
}

namespace {

// States that open with the expected lead of a scheduler state (schema version 1 and one step's scheduler, as
// one run of text) or with text just beside it: the lead is taken whole only where the rest reads on from it.
TEST(InPlaceRequests, StatesAroundTheExpectedLeadAnswerAsTheFullReaderDoes)
{
    // Continues straight after a lead that ends in a comma, and closes both the payload and the
    // state.
    const std::string rest = R"("dueAt":"2024-01-10T14:00:00Z","lastReviewedAt":"2024-01-01T14:00:00Z",)"
                             R"("payload":{"stability":12.5,"difficulty":6.25,"repetitions":4,"lapses":1}})";
    const std::string sm2Rest = R"("dueAt":null,"lastReviewedAt":"2024-01-01T14:00:00Z",)"
                                R"("payload":{"repetitions":2,"intervalDays":6,"easeFactor":2.5,"lapses":0}})";
    // One run of text up to and including the comma after the scheduler. The cases below either
    // put something after it or alter a few bytes within it.
    const std::string fsrsLead = R"({"schemaVersion":1,"scheduler":{"algorithmID":"fsrs","algorithmVersion":6},)";
    const std::string sm2Lead = R"({"schemaVersion":1,"scheduler":{"algorithmID":"sm2","algorithmVersion":1},)";
    // Whether each is answered in place is checked only where it must be: the application's own text.
    const struct {
        std::string state;
        // False means that the in-place reader may take the state or decline it, not that it has
        // to decline.
        bool inPlace;
    } cases[] = {
        {fsrsLead + rest, true},
        {sm2Lead + sm2Rest, true},
        {fsrsLead + sm2Rest, false}, // an SM-2 payload under the FSRS scheduler
        {fsrsLead + R"("schemaVersion":1,)" + rest, false},
        {fsrsLead + R"("scheduler":{"algorithmID":"sm2","algorithmVersion":1},)" + rest, false},
        {R"({"schemaVersion":1,"scheduler":{"algorithmID":"fsrs","algorithmVersion":61},)" + rest, false},
        {R"({"schemaVersion":10,"scheduler":{"algorithmID":"fsrs","algorithmVersion":6},)" + rest, false},
        {R"({"schemaVersion":1,"scheduler":{"algorithmVersion":6,"algorithmID":"fsrs"},)" + rest, false},
        {R"({"schemaVersion":1, "scheduler":{"algorithmID":"fsrs","algorithmVersion":6},)" + rest, false},
        {R"({"schemaVersion":1,"scheduler":{"algorithmID":"fsrs","algorithmVersion":6,"extra":0},)" + rest, false},
        {R"({"schemaVersion":1,"scheduler":{"algorithmID":"fsrs","algorithmVersion":6}})", false},
        {R"({"schemaVersion":1,"scheduler":{"algorithmID":"fsrs","algorithmVersion":6},"lastReviewedAt":null})", false},
    };
    // The close misses matter most. With version 61 the text agrees with the lead up to and
    // including the 6, and with schema version 10 up to and including the 1, so a comparison that
    // stopped there would misread the number. Two other cases lack the comma or the payload that
    // should follow, and two repeat a member the lead has already supplied.
    for (const auto &entry : cases) {
        const std::string request = inPlaceSchedule(entry.state);
        SCOPED_TRACE(request);
        // Applies to all the cases, the ones that may be declined included.
        EXPECT_EQ(viaDispatcher(request), viaFullReader(request));
        // Only the presence of a result is tested here; its bytes are covered through the
        // dispatcher's comparison just above.
        if (entry.inPlace) {
            EXPECT_TRUE(engine::respond_in_place(request).has_value());
        }
    }
}

} // namespace
