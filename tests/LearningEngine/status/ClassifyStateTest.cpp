/*
 * Checks how a stored card state is sorted into new, in process, failed or mastered, first by
 * calling classify_state directly and then through the engine's JSON entry. The direct tests build
 * a state from payload text and pass the current time on as either an instant or a parse error, so
 * they can show when a bad date matters and when it is never read. The entry tests send whole
 * request texts, some with several states, and compare either the exact response or the error code
 * and message. Together they fix which check comes first when a request has more than one fault.
 */
#include "entry/engine_entry.h"
#include "status/classify_state.h"
#include "TestJson.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using namespace tavrel::engine;

namespace {

// The algorithm stays at FSRS unless a caller names another, and the tests here never do. The SM-2
// payload rows therefore run under an FSRS descriptor, which shows that the keys of the payload,
// not the descriptor, choose between the retrievability rule and the count rule.
SchedulerState stateWith(const char *payload, std::optional<std::string> lastReviewedAt,
                         Algorithm algorithm = Algorithm::fsrs)
{
    SchedulerState state;
    state.scheduler = SchedulerDescriptor{algorithm, algorithm == Algorithm::fsrs ? 6u : 1u};
    state.lastReviewedAt = std::move(lastReviewedAt);
    state.payload = Json::parse(payload);
    return state;
}

// A text that does not parse is handed on as an error value instead of failing the test here. That
// leaves it to classify_state to report the error, or to finish without needing the time.
ParsedNow now(const char *text)
{
    auto parsed = parseRfc3339(text);
    if (const auto *error = std::get_if<TimestampParseError>(&parsed))
        return *error;
    return std::get<Timestamp>(parsed).instant;
}

// Used as both the last review and "now", it gives zero elapsed days, so a card with positive
// stability stands at full retrievability.
const char *kReviewed = "2024-01-01T00:00:00Z";

} // namespace

TEST(ClassifyState, SortsEachStateIntoItsClass)
{
    struct Case {
        const char *name;
        const char *payload;
        std::optional<std::string> lastReviewedAt;
        const char *now;
        // The target moves the border of "failed" for a fragile lapsed card. Stability 2.5 after 2
        // days gives a retrievability of about 0.915 with the default decay: below 0.95, so
        // failed, but above 0.9, so in process.
        float desiredRetention;
        CardStatus status;
    };
    // The rows sit on both sides of each border: one repetition against two, interval 20 against
    // 21, and stability 21 after 1 day (about 0.99) against 40 days (about 0.85). The first two
    // rows carry a lapse and five months without review, yet stay new, so the new-card check must
    // come before the others.
    const Case cases[] = {
        {"never reviewed", R"({"stability":2,"difficulty":5,"repetitions":4,"lapses":3})", std::nullopt, "2024-06-01T00:00:00Z",
         0.9f, CardStatus::newCard},
        {"no repetitions", R"({"stability":2,"difficulty":5,"repetitions":0,"lapses":3})", kReviewed, "2024-06-01T00:00:00Z", 0.9f,
         CardStatus::newCard},
        {"empty payload", "{}", kReviewed, "2024-06-01T00:00:00Z", 0.9f, CardStatus::newCard},
        // Retrievability rule.
        {"strong and fresh", R"({"stability":30,"difficulty":5,"repetitions":2,"lapses":0})", kReviewed, kReviewed, 0.9f,
         CardStatus::mastered},
        {"strong but one repetition", R"({"stability":30,"difficulty":5,"repetitions":1,"lapses":0})", kReviewed, kReviewed, 0.9f,
         CardStatus::inProcess},
        {"weak after 30 days", R"({"stability":2,"difficulty":5,"repetitions":3,"lapses":0})", kReviewed, "2024-01-31T00:00:00Z",
         0.9f, CardStatus::failed},
        {"fragile lapsed, high target", R"({"stability":2.5,"difficulty":5,"repetitions":3,"lapses":1})", kReviewed,
         "2024-01-03T00:00:00Z", 0.95f, CardStatus::failed},
        {"fragile lapsed, usual target", R"({"stability":2.5,"difficulty":5,"repetitions":3,"lapses":1})", kReviewed,
         "2024-01-03T00:00:00Z", 0.9f, CardStatus::inProcess},
        {"stability 21 after 40 days", R"({"stability":21,"difficulty":5,"repetitions":2,"lapses":0})", kReviewed,
         "2024-02-10T00:00:00Z", 0.9f, CardStatus::inProcess},
        {"stability 21 after 1 day", R"({"stability":21,"difficulty":5,"repetitions":2,"lapses":0})", kReviewed,
         "2024-01-02T00:00:00Z", 0.9f, CardStatus::mastered},
        // 1 day 23 hours counts as 1 day; "now" before the last review as 0.
        {"partial days", R"({"stability":2,"difficulty":5,"repetitions":2,"lapses":1})", kReviewed, "2024-01-02T23:00:00Z", 0.95f,
         CardStatus::failed},
        {"now before review", R"({"stability":30,"difficulty":5,"repetitions":2,"lapses":0})", kReviewed,
         "2023-06-01T00:00:00Z", 0.9f, CardStatus::mastered},
        {"unparsable last review counts as no time", R"({"stability":30,"difficulty":5,"repetitions":2})", std::string("garbage"),
         "2030-01-01T00:00:00Z", 0.9f, CardStatus::mastered},
        {"zero stability gives no number", R"({"stability":0,"difficulty":5,"repetitions":2})", kReviewed, kReviewed, 0.9f,
         CardStatus::inProcess},
        // Count rule: SM-2 payloads and FSRS payloads without a complete memory state.
        {"sm2 lapsed", R"({"repetitions":5,"intervalDays":60,"easeFactor":2.5,"lapses":1})", kReviewed, "not a date", 0.9f,
         CardStatus::failed},
        {"sm2 long interval", R"({"repetitions":5,"intervalDays":21,"easeFactor":2.5,"lapses":0})", kReviewed, "not a date", 0.9f,
         CardStatus::mastered},
        {"sm2 short interval", R"({"repetitions":5,"intervalDays":20,"easeFactor":2.5,"lapses":0})", kReviewed, "not a date",
         0.9f, CardStatus::inProcess},
        {"only stability", R"({"stability":30,"repetitions":2,"lapses":0})", kReviewed, "not a date", 0.9f,
         CardStatus::inProcess},
        {"positional", "[30, 5, 2, 0, null]", kReviewed, kReviewed, 0.9f, CardStatus::mastered},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The empty parameter list selects the default decay. "now" is parsed for every row, and
        // the rows with "not a date" must still succeed because the count rule uses no elapsed
        // time.
        const auto status = classify_state(stateWith(c.payload, c.lastReviewedAt), now(c.now), {}, c.desiredRetention);
        // The status may be dereferenced only when it holds a value. A failure here leaves the
        // whole test, so later rows are not run.
        ASSERT_TRUE(status.has_value()) << status.error().detail;
        EXPECT_EQ(rawValue(*status), rawValue(c.status));
    }
}

TEST(ClassifyState, UsesTheDecayOnlyOfAFullParameterList)
{
    // Only the 21st value of a list of exactly 21 is used; any other length means the default decay.
    std::vector<float> steep(21, 1.0f);
    // Index 20 is the last of the 21 values. The others stay at 1.0, so reading a wrong position
    // would return 1.0 and not 0.8.
    steep[20] = 0.8f;
    EXPECT_EQ(classification_decay(steep), 0.8f);
    EXPECT_EQ(classification_decay(std::vector<float>(19, 1.0f)), 0.1542f);
    EXPECT_EQ(classification_decay({}), 0.1542f);

    const SchedulerState state = stateWith(R"({"stability":2,"difficulty":5,"repetitions":3,"lapses":0})", kReviewed);
    // 10 days at stability 2: R is about 0.76 with the default decay, about 0.65 with a decay of 0.8.
    EXPECT_EQ(*classify_state(state, now("2024-01-11T00:00:00Z"), {}, 0.9f), CardStatus::inProcess);
    EXPECT_EQ(*classify_state(state, now("2024-01-11T00:00:00Z"), std::vector<float>(19, 1.0f), 0.9f), CardStatus::inProcess);
    // Same state, same time, same target: only the parameter list differs from the two calls
    // before. The class changes because 0.65 is low enough to fail and 0.76 is not, which proves
    // that the decay reaches the classification.
    EXPECT_EQ(*classify_state(state, now("2024-01-11T00:00:00Z"), steep, 0.9f), CardStatus::failed);
}

TEST(ClassifyState, ReportsItsFailures)
{
    // There is no last review, which would otherwise make the card new. The error shows that the
    // payload is read before that decision.
    const auto nullPayload = classify_state(stateWith("null", std::nullopt), now(kReviewed), {}, 0.9f);
    ASSERT_FALSE(nullPayload.has_value());
    EXPECT_EQ(nullPayload.error(), EngineError::invalidState("invalid type: null, expected struct StatePayload"));

    // An interval given as text is refused although the card has no repetitions and would count as
    // new: a key of the wrong type fails the read even when the class would not depend on it.
    const auto mistyped = classify_state(stateWith(R"({"intervalDays":"21"})", kReviewed), now(kReviewed), {}, 0.9f);
    ASSERT_FALSE(mistyped.has_value());
    EXPECT_EQ(mistyped.error().kind, EngineErrorKind::invalidState);

    // Stability and difficulty are both present, so the elapsed days are needed and the bad date
    // comes to light. It is reported as invalidRequest, not invalidState, because "now" belongs to
    // the request and not to the stored card.
    const auto badNow = classify_state(stateWith(R"({"stability":30,"difficulty":5,"repetitions":2})", kReviewed),
                                       now("2024-01-01"), {}, 0.9f);
    ASSERT_FALSE(badNow.has_value());
    EXPECT_EQ(badNow.error(), EngineError::invalidRequest("premature end of input"));
}

TEST(ClassifyOperations, AnswerStatusesThroughTheEngine)
{
    // The states are kept as text because they are spliced into request strings. With "now" equal
    // to the last review, this one is mastered; the SM-2 state fails through its lapse, and the
    // state without a last review is new.
    const std::string fsrsState =
        R"({"scheduler":{"algorithmID":"fsrs","algorithmVersion":6},"lastReviewedAt":"2024-01-01T00:00:00Z","payload":{"stability":30,"difficulty":5,"repetitions":2}})";
    const std::string sm2State =
        R"({"scheduler":{"algorithmID":"sm2","algorithmVersion":1},"lastReviewedAt":"2024-01-01T00:00:00Z","payload":{"repetitions":1,"intervalDays":3,"easeFactor":2.5,"lapses":1}})";
    const std::string newState = R"({"scheduler":{"algorithmID":"sm2","algorithmVersion":1},"payload":{}})";
    const std::string badState = R"({"scheduler":{"algorithmID":"fsrs","algorithmVersion":6},"payload":null})";

    EXPECT_EQ(execute_learning_engine_json(R"({"operation":"classifyState","state":)" + fsrsState +
                                           R"(,"now":"2024-01-01T00:00:00Z"})"),
              R"({"schemaVersion":1,"engineVersion":"0.1.0","result":{"status":"mastered"},"error":null})");
    // The statuses come back in the order of the states, which is the only link between an answer
    // and its card.
    EXPECT_EQ(execute_learning_engine_json(R"({"operation":"classifyStates","states":[)" + fsrsState + "," + sm2State + "," +
                                           newState + R"(],"now":"2024-01-01T00:00:00Z"})"),
              R"({"schemaVersion":1,"engineVersion":"0.1.0","result":{"statuses":["mastered","failed","new"]},"error":null})");

    struct Case {
        const char *name;
        std::string request;
        const char *code;
        const char *message;
    };
    // Several rows hold two faults, and the expected message tells which one is met first: the
    // contract version before "now", and an earlier state before a later one. A bad "now" surfaces
    // only at the first state that needs it, here the third.
    const Case cases[] = {
        {"version before now", R"({"operation":"classifyState","schemaVersion":2,"state":)" + fsrsState + R"(,"now":"soon"})",
         "unsupportedVersion", "unsupported contract version 2"},
        {"states version", R"({"operation":"classifyStates","schemaVersion":0,"states":[],"now":"soon"})", "unsupportedVersion",
         "unsupported contract version 0"},
        {"bad now with memory state", R"({"operation":"classifyState","state":)" + fsrsState + R"(,"now":"soon"})",
         "invalidRequest", "invalid request: input contains invalid characters"},
        {"first failing state ends the list",
         R"({"operation":"classifyStates","states":[)" + sm2State + "," + badState + "," + fsrsState + R"(],"now":"2024-01-01T00:00:00Z"})",
         "invalidState", "invalid scheduler state: invalid type: null, expected struct StatePayload"},
        {"bad now reached at the memory state",
         R"({"operation":"classifyStates","states":[)" + sm2State + "," + newState + "," + fsrsState + R"(],"now":"soon"})",
         "invalidRequest", "invalid request: input contains invalid characters"},
        {"missing state named first", R"({"operation":"classifyState"})", "invalidRequest",
         "invalid request: missing field `state`"},
        {"missing states named first", R"({"operation":"classifyStates"})", "invalidRequest",
         "invalid request: missing field `states`"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Json response = Json::parse(execute_learning_engine_json(c.request));
        // An error leaves no partial result, even when earlier states in the list were already
        // classified.
        EXPECT_TRUE(response["result"].is_null());
        EXPECT_EQ(response["error"]["code"], c.code);
        EXPECT_EQ(response["error"]["message"], c.message);
    }

    // Without a memory state an unparsable "now" is never looked at; an empty list is answered at once.
    EXPECT_EQ(Json::parse(execute_learning_engine_json(R"({"operation":"classifyStates","states":[)" + sm2State + "," + newState +
                                                        R"(],"now":"soon"})"))["result"]["statuses"],
              Json::parse(R"(["failed","new"])"));
    // The single parameter is not a full list of 21, yet it causes no error here either.
    EXPECT_EQ(execute_learning_engine_json(R"({"operation":"classifyStates","states":[],"now":"soon","fsrsParameters":[1]})"),
              R"({"schemaVersion":1,"engineVersion":"0.1.0","result":{"statuses":[]},"error":null})");
}
