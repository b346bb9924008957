// The "pomodoro" request and result records through the engine entry: request text in, response text out.
#include "entry/engine_entry.h"
#include "TestJson.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace tavrel::engine {
namespace {

// Runs request text through the same entry a host would call and parses the answer, so tests can
// check single members without depending on spacing or key order. Where the exact text matters, a
// test calls the entry itself.
Json respondPomodoro(const std::string &request)
{
    return Json::parse(execute_learning_engine_json(request));
}

// Compares raw response text, because parsing would hide what is under test: sorted keys inside
// the records, absent values written as null, and progress written as 0.0. The envelope around
// them keeps its own order: schemaVersion, engineVersion, result, error.
TEST(PomodoroMessagesTest, WritesRunAndSnapshotWithSortedKeysAndNulls)
{
    // Empty settings give the defaults, so a focus phase of 1500 s begun at 10:00 ends at 10:25.
    // The start instant comes back with three fraction digits although the request had none.
    EXPECT_EQ(execute_learning_engine_json(
                  R"({"operation":"pomodoro","command":"start","now":"2025-03-10T10:00:00Z","settings":{}})"),
              R"({"schemaVersion":1,"engineVersion":"0.1.0","result":{"run":{"completedFocusPhases":0,"pausedAt":null,)"
              R"("pausedSeconds":0,"phase":"focus","schemaVersion":1,"settings":{"autoContinue":true,)"
              R"("focusPhasesPerCycle":4,"focusSeconds":1500,"longBreakSeconds":900,"shortBreakSeconds":300},)"
              R"("startedAt":"2025-03-10T10:00:00.000Z"},"snapshot":{"completedFocusPhases":0,)"
              R"("completedFocusPhasesInCycle":0,"elapsedSeconds":0,"endsAt":"2025-03-10T10:25:00.000Z",)"
              R"("focusPhasesPerCycle":4,"isFinished":false,"isPaused":false,"isRunning":true,)"
              R"("nextPhase":"shortBreak","phase":"focus","phaseSeconds":1500,"progress":0.0,)"
              R"("remainingSeconds":1500}},"error":null})");

    // A command may also be an object with its name as the one key and null as the value. With no
    // run there is nothing to time, so endsAt is null, nextPhase is the focus phase a start would
    // begin, and the offset in "now" shows up nowhere.
    EXPECT_EQ(execute_learning_engine_json(
                  R"({"operation":"pomodoro","command":{"stop":null},"run":null,"settings":null,)"
                  R"("now":"2025-03-10T10:00:00+02:00"})"),
              R"({"schemaVersion":1,"engineVersion":"0.1.0","result":{"run":null,"snapshot":)"
              R"({"completedFocusPhases":0,"completedFocusPhasesInCycle":0,"elapsedSeconds":0,"endsAt":null,)"
              R"("focusPhasesPerCycle":4,"isFinished":false,"isPaused":false,"isRunning":false,)"
              R"("nextPhase":"focus","phase":"focus","phaseSeconds":1500,"progress":0.0,)"
              R"("remainingSeconds":1500}},"error":null})");
}

// A projection leaves the run alone while its phase still has time left, so the record must
// survive decoding and encoding without being normalized. Only the snapshot works with clamped
// values.
TEST(PomodoroMessagesTest, PassesAnUntouchedRunBackAsReceived)
{
    // Unclamped settings, a foreign schema version and the instant text come back exactly as sent.
    const Json response =
        respondPomodoro(R"({"operation":"pomodoro","command":"project","now":"2025-03-10T10:07:30.5Z","run":)"
                R"({"schemaVersion":7,"settings":{"focusSeconds":30,"focusPhasesPerCycle":0},"phase":"focus",)"
                R"("startedAt":"2025-03-10t10:07:00.123456789z","pausedAt":null}})");
    ASSERT_TRUE(response["error"].is_null()) << response.dump();
    const Json &run = response["result"]["run"];
    EXPECT_EQ(run["schemaVersion"], 7);
    EXPECT_EQ(run["settings"]["focusSeconds"], 30);
    EXPECT_EQ(run["settings"]["focusPhasesPerCycle"], 0);
    EXPECT_EQ(run["startedAt"], "2025-03-10t10:07:00.123456789z");
    const Json &snapshot = response["result"]["snapshot"];
    // The stored 30 s counts as the 60 s minimum. From 10:07:00.123 to 10:07:30.5 is 30.38 s, cut
    // to 30 whole seconds, hence a progress of 30 / 60 = 0.5.
    EXPECT_EQ(snapshot["phaseSeconds"], 60);
    EXPECT_EQ(snapshot["elapsedSeconds"], 30);
    EXPECT_EQ(snapshot["progress"], 0.5);
    EXPECT_EQ(snapshot["focusPhasesPerCycle"], 1);
    // The end is "now" plus the whole seconds remaining, 10:07:30.5 + 30 s, and not the start plus
    // 60 s, which would end in .123.
    EXPECT_EQ(snapshot["endsAt"], "2025-03-10T10:08:00.500Z");
}

// Records may come as arrays in field order. The request's places after the operation are schema
// version, command, settings, run and now.
TEST(PomodoroMessagesTest, ReadsArrayForms)
{
    // A run of schema version, empty settings, phase and start only; a request with null settings.
    const Json response = respondPomodoro(R"(["pomodoro",1,"project",null,[1,{},"focus","2025-03-10T10:00:00Z"],)"
                                  R"("2025-03-10T10:01:00Z"])");
    ASSERT_TRUE(response["error"].is_null()) << response.dump();
    const Json &run = response["result"]["run"];
    EXPECT_TRUE(run["pausedAt"].is_null());
    EXPECT_EQ(run["pausedSeconds"], 0);
    EXPECT_EQ(run["completedFocusPhases"], 0);
    EXPECT_EQ(run["settings"]["focusSeconds"], 1500);

    // Settings as a short array: the missing ones take their defaults.
    const Json settings = respondPomodoro(R"({"operation":"pomodoro","command":"start","now":"2025-03-10T10:00:00Z",)"
                                  R"("settings":[600,120]})");
    // The places are focus, short break, long break, phases per cycle and autoContinue, so 600 and
    // 120 fill the first two.
    EXPECT_EQ(settings["result"]["run"]["settings"],
              Json::parse(R"({"autoContinue":true,"focusPhasesPerCycle":4,"focusSeconds":600,)"
                          R"("longBreakSeconds":900,"shortBreakSeconds":120})"));
}

// Decoding comes before any reading of instants: "now" is the unreadable text "x" in most cases,
// yet the reported message names the fault in the record.
TEST(PomodoroMessagesTest, RefusesUnreadableRecordsWithTheirDecodingText)
{
    // The message is held without the "invalid request: " prefix, which the loop puts in front.
    struct Case {
        const char *request;
        const char *message;
    };
    // Names are case-sensitive, and a null or a float is not converted to the expected type. For
    // short arrays the length reported is the index of the first required place that is missing.
    // An empty run gives 1, not 0, because the schema version has a default and settings has none.
    // A request of two places gives 4, because settings and run may be left off but "now" at index
    // 4 may not. The operation name is not counted.
    const Case cases[] = {
        {R"({"operation":"pomodoro","command":"start"})", "missing field `now`"},
        {R"({"operation":"pomodoro","now":"2025-03-10T10:00:00Z"})", "missing field `command`"},
        {R"({"operation":"pomodoro","command":"ApplySettings","now":"x"})",
         "unknown variant `ApplySettings`, expected one of `start`, `pause`, `resume`, `advance`, `stop`, `project`, "
         "`applySettings`"},
        {R"({"operation":"pomodoro","command":"start","command":"stop","now":"x"})", "duplicate field `command`"},
        {R"({"operation":"pomodoro","command":"start","now":"x","settings":{"autoContinue":null}})",
         "invalid type: null, expected a boolean"},
        {R"({"operation":"pomodoro","command":"start","now":"x","settings":{"autoContinue":"yes"}})",
         "invalid type: string \"yes\", expected a boolean"},
        {R"({"operation":"pomodoro","command":"start","now":"x","settings":{"focusSeconds":1500.0}})",
         "invalid type: floating point `1500.0`, expected u32"},
        {R"({"operation":"pomodoro","command":"start","now":"x","settings":{"focusSeconds":4294967296}})",
         "invalid value: integer `4294967296`, expected u32"},
        {R"({"operation":"pomodoro","command":"start","now":"x","settings":7})",
         "invalid type: integer `7`, expected struct PomodoroSettings"},
        {R"({"operation":"pomodoro","command":"start","now":"x","run":{"phase":"focus","startedAt":"x"}})",
         "missing field `settings`"},
        {R"({"operation":"pomodoro","command":"start","now":"x","run":{"settings":{},"startedAt":"x"}})",
         "missing field `phase`"},
        {R"({"operation":"pomodoro","command":"start","now":"x","run":{"settings":{},"phase":"focus"}})",
         "missing field `startedAt`"},
        {R"({"operation":"pomodoro","command":"start","now":"x","run":{"settings":{},"phase":"Focus","startedAt":"x"}})",
         "unknown variant `Focus`, expected one of `focus`, `shortBreak`, `longBreak`"},
        {R"({"operation":"pomodoro","command":"start","now":"x","run":{"settings":{},"phase":"focus",)"
         R"("startedAt":"x","pausedSeconds":-5}})",
         "invalid value: integer `-5`, expected u32"},
        {R"({"operation":"pomodoro","command":"start","now":"x","run":[1]})",
         "invalid length 1, expected struct PomodoroRun with 7 elements"},
        {R"({"operation":"pomodoro","command":"start","now":"x","run":[]})",
         "invalid length 1, expected struct PomodoroRun with 7 elements"},
        {R"({"operation":"pomodoro","command":"start","now":"x","run":[1,{},"focus"]})",
         "invalid length 3, expected struct PomodoroRun with 7 elements"},
        {R"(["pomodoro",1])", "invalid length 1, expected struct PomodoroRequest with 5 elements"},
        {R"(["pomodoro",1,"start"])", "invalid length 4, expected struct PomodoroRequest with 5 elements"},
        {R"(["pomodoro",1,"start",null,null])", "invalid length 4, expected struct PomodoroRequest with 5 elements"},
        {R"({"operation":"pomodoro","command":"start","now":"x","settings":[1,2,3,4,true,6]})",
         "invalid length 6, expected 5 elements in sequence"},
    };
    // The trace prints the request with a failed check, since the table rows have no names.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request);
        const Json response = respondPomodoro(c.request);
        EXPECT_TRUE(response["result"].is_null());
        EXPECT_EQ(response["error"]["code"], "invalidRequest");
        EXPECT_EQ(response["error"]["message"], std::string("invalid request: ") + c.message);
    }
}

// These requests decode well and fail later, inside the operation. The failure must reach the
// caller in the same envelope as a decoding error.
TEST(PomodoroMessagesTest, OperationFailuresReachTheEnvelope)
{
    const Json version = respondPomodoro(R"({"operation":"pomodoro","schemaVersion":2,"command":"stop","now":"x"})");
    // The version is checked before "now" is read, so the unreadable "x" goes unreported. The
    // whole error object is compared, which also shows that it holds nothing besides code and
    // message.
    EXPECT_EQ(version["error"], Json::parse(R"({"code":"unsupportedVersion","message":"unsupported contract version 2"})"));
    const Json now = respondPomodoro(R"({"operation":"pomodoro","command":"stop","now":"2025-13-01T00:00:00Z"})");
    // Month 13 has the right shape but no valid value, so the message speaks of range and not of
    // invalid characters.
    EXPECT_EQ(now["error"]["message"], "invalid request: input is out of range");
}

} // namespace
} // namespace tavrel::engine
