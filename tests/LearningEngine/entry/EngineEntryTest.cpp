// The engine entry end to end: request envelope in, response envelope out, byte for byte.
#include "entry/dispatcher.h"
#include "entry/engine_entry.h"
#include "entry/operations.h"
#include "json/record.h"
#include "model/request_envelope.h"

#include <gtest/gtest.h>

#include <string>

namespace entrytest {

namespace json = tavrel::engine::json;

// A stand-in operation record, so envelope behaviour is checked without depending on any algorithm.
struct Probe {
    // Matches the default Probe, so a request that leaves the field out reads as 1; an explicit
    // null is refused instead of falling back to this value.
    std::uint32_t schemaVersion = 1;
    std::string now;
    std::vector<float> values;
    friend bool operator==(const Probe &, const Probe &) = default;
};

// Takes just the tag, whose template argument makes entrytest an associated namespace, so an
// unqualified call can find this overload. It has to stay in the same namespace as Probe for that.
constexpr auto describeRecord(json::Tag<Probe>)
{
    // The order here is also the positional order: after the operation name, an array request
    // supplies schemaVersion, now, values. The text "struct Probe" shows up in the expected length
    // message, so renaming it changes that message.
    return json::record<Probe>("struct Probe", json::defaulted("schemaVersion", &Probe::schemaVersion),
                               json::required("now", &Probe::now), json::defaulted("values", &Probe::values));
}

} // namespace entrytest

namespace {

namespace engine = tavrel::engine;
namespace json = tavrel::engine::json;
using entrytest::Probe;

// Both arguments are pasted in unescaped, so a caller whose message holds quotes or control
// characters must pass it already in JSON-escaped form, as the raw string literals below do with
// \" and \t.
std::string errorEnvelope(std::string_view code, std::string_view message)
{
    return R"({"schemaVersion":1,"engineVersion":"0.1.0","result":null,"error":{"code":")" + std::string(code) +
           R"(","message":")" + std::string(message) + R"("}})";
}

// Adds the prefix that the response text carries but the stored error detail does not; tests that
// look at the error object itself compare without it.
std::string invalidRequest(std::string_view message)
{
    return errorEnvelope("invalidRequest", "invalid request: " + std::string(message));
}

// The unknown variant message quotes this list byte for byte, so names, order, backquotes and
// separators all have to match what the engine prints.
constexpr const char *kAllOperations =
    "`schedule`, `planSession`, `decideInteraction`, `recoverSession`, `simulateStudyPlan`, `planStudyPlanDay`, "
    "`optimizeFsrs`, `classifyState`, `classifyStates`, `pomodoro`, `orderLearningEvents`, `foldLearningHistory`";

TEST(EngineEntry, EnvelopeFailuresAnswerInvalidRequestWithPosition)
{
    struct Case {
        std::string request;
        std::string message;
    };
    // A position names the last character consumed or the one that offends. With a repeated tag,
    // 24 characters come before the second key and its 11 characters end at column 35, so the
    // error is raised before the second value is read, and an equal or a different value gives the
    // same answer. A literal cut short by the end of input is an EOF error, while tru followed by
    // a brace is "expected ident".
    const Case cases[] = {
        {"{}", "missing field `operation` at line 1 column 2"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {" \n\t ", "EOF while parsing a value at line 2 column 2"},
        {"[]", "missing field `operation` at line 1 column 2"},
        {"[ ]", "missing field `operation` at line 1 column 3"},
        {"3", "invalid type: integer `3`, expected internally tagged enum EngineRequest at line 1 column 1"},
        {"-2.50", "invalid type: floating point `-2.5`, expected internally tagged enum EngineRequest at line 1 column 5"},
        {"true", "invalid type: boolean `true`, expected internally tagged enum EngineRequest at line 1 column 4"},
        {"null", "invalid type: null, expected internally tagged enum EngineRequest at line 1 column 4"},
        {R"("s")", R"(invalid type: string \"s\", expected internally tagged enum EngineRequest at line 1 column 3)"},
        {"x", "expected value at line 1 column 1"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {R"({"operation":"schedule","operation":"schedule"})", "duplicate field `operation` at line 1 column 35"},
        {R"({"operation":"schedule","operation":"pomodoro"})", "duplicate field `operation` at line 1 column 35"},
        {R"({"operation":"Schedule"})", std::string("unknown variant `Schedule`, expected one of ") + kAllOperations +
                                            " at line 1 column 23"},
        {R"({"operation":"schedule "})", std::string("unknown variant `schedule `, expected one of ") +
                                             kAllOperations + " at line 1 column 24"},
        {R"(["classifystate"])", std::string("unknown variant `classifystate`, expected one of ") + kAllOperations +
                                     " at line 1 column 16"},
        {R"({"operation":3})", "invalid type: integer `3`, expected variant identifier at line 1 column 14"},
        {R"({"operation":null})", "invalid type: null, expected variant identifier at line 1 column 17"},
        {R"({"operation":["schedule"]})", "invalid type: sequence, expected variant identifier at line 1 column 13"},
        {R"([3])", "invalid type: integer `3`, expected variant identifier at line 1 column 2"},
        {R"({"Operation":"schedule"})", "missing field `operation` at line 1 column 24"},
        {R"({"operation":)", "EOF while parsing a value at line 1 column 13"},
        {R"({"a":1,})", "trailing comma at line 1 column 8"},
        {R"({"a":[1,2})", "expected `,` or `]` at line 1 column 10"},
        {"{\"a\":1,\n\"operation\":\"pomodoro\",\"b\":tru}", "expected ident at line 2 column 31"},
        // A syntax error anywhere in the request comes before any record error.
        {R"({"operation":"schedule","state":1,"x":[1 2]})", "expected `,` or `]` at line 1 column 42"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(engine::execute_learning_engine_json(c.request), invalidRequest(c.message));
    }
}

// Pins the depth limit from both sides, since a change of one level in either direction fails one
// of the two requests.
TEST(EngineEntry, NestingOf127IsReadAnd128Refused)
{
    // The depth must be at least 1, because the subtraction is cast to an unsigned size and 0
    // would ask for an enormous string.
    const auto request = [](int depth) {
        // The envelope is the first level.
        const auto inner = static_cast<std::size_t>(depth - 1);
        return R"({"operation":"pomodoro","x":)" + std::string(inner, '[') + std::string(inner, ']') + "}";
    };
    EXPECT_TRUE(engine::deserialize_engine_request(request(127)));
    // The text before the brackets takes 28 columns. Depth 128 writes 127 opening brackets, and
    // the last of them, at column 28 + 127 = 155, is the one that goes over the limit.
    const auto refused = engine::deserialize_engine_request(request(128));
    // Stops the test here if the request was accepted, so the error is not read from a successful
    // result.
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "recursion limit exceeded at line 1 column 155");
    EXPECT_EQ(engine::execute_learning_engine_json(request(128)),
              invalidRequest("recursion limit exceeded at line 1 column 155"));
}

TEST(EngineEntry, RecordIsReadFromEitherFormWithTheTagAnywhere)
{
    const char *requests[] = {
        R"({"operation":"classifyState","now":"t","values":[1,0.5],"unknown":{"deep":[null]}})",
        R"({"now":"t","values":[1,0.5],"operation":"classifyState"})",
        R"( ["classifyState", 1, "t", [1, 0.5]] )",
        R"(["classifyState",1,"t",[1,0.5]])",
        R"({"n\u006fw":"t","values":[1,0.5],"\u006fperation":"classifyState"})",
    };
    for (const char *text : requests) {
        SCOPED_TRACE(text);
        auto request = engine::deserialize_engine_request(text);
        ASSERT_TRUE(request) << request.error().text;
        EXPECT_EQ(request->operation, engine::Operation::classifyState);
        // The body is read as whatever record type the caller names, so a Probe can be taken from
        // a classifyState request without running that operation.
        auto probe = request->body.read<Probe>();
        ASSERT_TRUE(probe) << engine::engine_error_message(probe.error());
        // The object rows get the version 1 from the default and the array rows from their second
        // element. Both floats are exactly representable, so plain equality is reliable.
        EXPECT_EQ(*probe, (Probe{1, "t", {1.0f, 0.5f}}));
    }
}

// Reading goes in two stages: the envelope is accepted even with text after it, and that text is
// reported only once the record itself has been read. The first row has both problems and answers
// with the missing field; the last two have a valid record and so reach the trailing check.
TEST(EngineEntry, RecordErrorsCarryNoPositionAndComeBeforeTrailingText)
{
    struct Case {
        const char *request;
        const char *message;
    };
    // Positional lengths leave out the operation name, so an array of the name and one value is
    // reported as length 1. Only the trailing text messages keep a position: the record ends at
    // column 34, which puts x after a space at column 36 and a second brace at column 35.
    const Case cases[] = {
        {R"({"operation":"pomodoro"} x)", "missing field `now`"},
        {R"({"operation":"pomodoro","now":"t","now":"u"})", "duplicate field `now`"},
        {R"({"operation":"pomodoro","now":null})", "invalid type: null, expected a string"},
        {R"({"operation":"pomodoro","now":"t","schemaVersion":null})", "invalid type: null, expected u32"},
        {R"({"operation":"pomodoro","now":"t","values":null})", "invalid type: null, expected a sequence"},
        {R"(["pomodoro",1])", "invalid length 1, expected struct Probe with 3 elements"},
        {R"(["pomodoro",1,"t",[],4])", "invalid length 4, expected 3 elements in sequence"},
        {R"({"operation":"pomodoro","now":"t"} x)", "trailing characters at line 1 column 36"},
        {R"({"operation":"pomodoro","now":"t"}})", "trailing characters at line 1 column 35"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request);
        auto request = engine::deserialize_engine_request(c.request);
        // Must succeed for every row, which shows that these failures come from reading the body
        // and not from the envelope.
        ASSERT_TRUE(request) << request.error().text;
        auto probe = request->body.read<Probe>();
        ASSERT_FALSE(probe);
        EXPECT_EQ(probe.error(), engine::EngineError::invalidRequest(c.message));
    }
}

TEST(EngineEntry, EnvelopeShapeOfResultsAndErrors)
{
    // Keys are set in a different order from the expected text, which has them sorted by name;
    // callers can therefore build a result in any order and still get the same bytes.
    json::JsonValue result = json::JsonValue::object();
    result["status"] = "new";
    result["intervalDays"] = std::uint32_t{3};
    result["due"] = nullptr;
    EXPECT_EQ(engine::write_engine_response(result),
              R"({"schemaVersion":1,"engineVersion":"0.1.0","result":{"due":null,"intervalDays":3,"status":"new"},"error":null})");
    // A whole floating point number keeps its fraction, so 2.0 is not shortened to 2, whereas the
    // unsigned integer above is written as a bare 3.
    EXPECT_EQ(engine::write_engine_response(json::JsonValue::array({0.5, 2.0})),
              R"({"schemaVersion":1,"engineVersion":"0.1.0","result":[0.5,2.0],"error":null})");

    struct Case {
        engine::EngineError error;
        std::string code;
        std::string message;
    };
    // The errors are built from plain text and the expected messages are in escaped form, so the
    // quotes and the tab also check the escaping. 4294967295 is the largest u32 and must not turn
    // negative.
    const Case cases[] = {
        {engine::EngineError::unsupportedVersion(7), "unsupportedVersion", "unsupported contract version 7"},
        {engine::EngineError::unsupportedVersion(0), "unsupportedVersion", "unsupported contract version 0"},
        {engine::EngineError::unsupportedVersion(4294967295u), "unsupportedVersion",
         "unsupported contract version 4294967295"},
        {engine::EngineError::invalidState("bad \"payload\""), "invalidState",
         R"(invalid scheduler state: bad \"payload\")"},
        {engine::EngineError::schedulerFailure("x"), "schedulerFailure", "scheduler failure: x"},
        {engine::EngineError::insufficientHistory(), "insufficientHistory",
         "at least 20 explicit review ratings are required for personal optimization"},
        {engine::EngineError::invalidRequest("tab\there"), "invalidRequest", R"(invalid request: tab\there)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(engine::write_engine_response(c.error), errorEnvelope(c.code, c.message));
    }
}

// Uses real operations instead of Probe, to check that results, contract version errors and record
// errors all leave through the same envelope.
TEST(EngineEntry, OperationsAnswerThroughTheSameEnvelope)
{
    const std::string state = R"("state":{"scheduler":{"algorithmID":"sm2","algorithmVersion":1},"payload":{}})";
    EXPECT_EQ(engine::execute_learning_engine_json(R"({"operation":"classifyState",)" + state +
                                                   R"(,"now":"2024-01-01T00:00:00Z"})"),
              R"({"schemaVersion":1,"engineVersion":"0.1.0","result":{"status":"new"},"error":null})");
    // The review time "x" is not a valid time either, yet the answer names the version, so the
    // version error takes precedence over the bad time.
    EXPECT_EQ(engine::execute_learning_engine_json(R"({"operation":"schedule","schemaVersion":7,)" + state +
                                                   R"(,"rating":"good","reviewedAt":"x","timezoneID":"UTC"})"),
              errorEnvelope("unsupportedVersion", "unsupported contract version 7"));
    // A record failure is answered before any check of the arm, and without a position.
    EXPECT_EQ(engine::execute_learning_engine_json(R"({"operation":"classifyState","schemaVersion":2,"now":"x"})"),
              invalidRequest("missing field `state`"));
}

// JSON has no form for a binary value, so writing this result fails and the constant response is
// returned in its place.
TEST(EngineEntry, UnwritableResultGivesTheFixedFallbackText)
{
    const std::string response = engine::write_engine_response(json::JsonValue::binary({1}));
    EXPECT_EQ(response, engine::kSerializationFailureResponse);
    // Comparing with the constant alone would still pass if its text were edited; the fixed length
    // catches an edit that changes its size.
    EXPECT_EQ(response.size(), 140u);
}

// The operation name has to appear in the error detail, but only as a substring, so the wording
// around it may change freely.
TEST(EngineEntry, PendingOperationsFailPlainlyAfterTheTrailingCheck)
{
    auto request = engine::deserialize_engine_request(R"({"operation":"optimizeFsrs","histories":[]})");
    ASSERT_TRUE(request);
    const auto outcome = engine::operation_not_built(request->body, engine::Operation::optimizeFsrs);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, engine::EngineErrorKind::schedulerFailure);
    EXPECT_NE(outcome.error().detail.find("optimizeFsrs"), std::string::npos);

    // The record closes at column 28 and the stray bracket is at column 29. This error must win
    // over the scheduler failure that the same call gives for a request with nothing after it.
    auto trailing = engine::deserialize_engine_request(R"({"operation":"optimizeFsrs"}])");
    ASSERT_TRUE(trailing);
    EXPECT_EQ(engine::operation_not_built(trailing->body, engine::Operation::optimizeFsrs).error(),
              engine::EngineError::invalidRequest("trailing characters at line 1 column 29"));
}

// The index in the name table must equal the numeric value of the enumerator, so a new operation
// has to go at the same place in both.
TEST(EngineEntry, EveryOperationNameIsRecognised)
{
    for (std::size_t i = 0; i < engine::kOperationNames.size(); ++i) {
        const std::string name(engine::kOperationNames[i]);
        SCOPED_TRACE(name);
        auto named = engine::deserialize_engine_request(R"({"operation":")" + name + R"("})");
        auto positional = engine::deserialize_engine_request(R"([")" + name + R"("])");
        ASSERT_TRUE(named);
        ASSERT_TRUE(positional);
        EXPECT_EQ(static_cast<std::size_t>(named->operation), i);
        EXPECT_EQ(static_cast<std::size_t>(positional->operation), i);
        EXPECT_TRUE(positional->body.isPositional());
        // Whatever the arm answers, it answers an envelope.
        const std::string response = engine::execute_learning_engine_json(R"({"operation":")" + name + R"("})");
        // A search with rfind limited to position 0 is a prefix test. The bare requests may be
        // answered with an error, and the prefix holds for results and errors alike.
        EXPECT_EQ(response.rfind(R"({"schemaVersion":1,"engineVersion":"0.1.0","result":)", 0), 0u);
    }
}

// Compares two runs with each other and not with a fixed text, so it checks repeatability only.
// The last request never closes its array, which brings a syntax failure under the same rule.
TEST(EngineEntry, IdenticalRequestsGiveIdenticalResponses)
{
    const char *requests[] = {
        R"({"operation":"schedule","state":{"payload":{"b":1,"a":[1.5,-0.0]}},"rating":"good"})",
        R"({"operation":"classifyStates","states":[],"now":"not a time"})",
        "[\"pomodoro\", {\"command\": \"start\"}",
    };
    for (const char *request : requests) {
        SCOPED_TRACE(request);
        EXPECT_EQ(engine::execute_learning_engine_json(request), engine::execute_learning_engine_json(request));
    }
}

} // namespace
