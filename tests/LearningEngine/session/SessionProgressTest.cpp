// Interaction decisions and session recovery, on the algorithm and through the engine entry.
#include "entry/engine_entry.h"
#include "session/session_progress.h"
#include "TestJson.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace tavrel::engine {
namespace {

// Only the three parameters vary; the other fields are fixed to values that play no part in the
// decisions below. The plan's schema version is left at its default, which both entry functions
// accept, so a version test has to overwrite it afterwards.
SessionPlanInput makePlan(std::string profile, std::string schedulingPolicy, std::string preset)
{
    SessionPlanInput plan;
    plan.id = "plan";
    plan.deckID = "deck";
    plan.preset = std::move(preset);
    plan.profile = std::move(profile);
    plan.selection.kind = "all";
    plan.feedbackPolicy = "immediate";
    plan.schedulingPolicy = std::move(schedulingPolicy);
    plan.completionPolicy.kind = "exhaustSelection";
    return plan;
}

// A review event needs three things at once: profile "scheduledReview", policy "manualRating" and
// a rating. The rows break these conditions in turn, and every other combination gives a practice
// attempt, even when a rating was supplied.
TEST(DecideInteractionTest, ReviewOnlyUnderScheduledReviewWithManualRatingAndARating)
{
    struct Case {
        const char *name;
        const char *profile;
        const char *policy;
        const char *preset;
        std::optional<Rating> rating;
        InteractionDecision expected;
    };
    // The expected attempt repeats the answer details set on the request in the loop, so only the
    // mode differs between rows. The mode is the plan's preset, or its profile when the preset is
    // empty: "study" with "scheduledReview" gives "study", while "" with "assessment" gives
    // "assessment".
    const auto practice = [](const char *mode) {
        return InteractionDecision{PracticeAttempt{mode, "typedAnswer", true, 1200u, 2}};
    };
    const Case cases[] = {
        {"scheduled review", "scheduledReview", "manualRating", "study", Rating::good, ReviewEvent{Rating::good}},
        {"no rating", "scheduledReview", "manualRating", "study", std::nullopt, practice("study")},
        {"practice profile", "practice", "practiceOnly", "practice", Rating::easy, practice("practice")},
        {"assessment without preset", "assessment", "practiceOnly", "", std::nullopt, practice("assessment")},
        {"manual rating but practice profile", "practice", "manualRating", "", Rating::hard, practice("practice")},
        {"scheduled review but practice only", "scheduledReview", "practiceOnly", "", Rating::again,
         practice("scheduledReview")},
        {"profile compared exactly", "ScheduledReview", "manualRating", "", Rating::good, practice("ScheduledReview")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InteractionRequest request;
        request.plan = makePlan(c.profile, c.policy, c.preset);
        request.memoryUnitID = "unit";
        request.sessionID = "session";
        request.questionType = "typedAnswer";
        request.explicitRating = c.rating;
        request.isCorrect = true;
        request.responseTimeMilliseconds = 1200;
        request.hintsUsed = 2;
        // Text that is no date still leads to a successful decision, which pins down that this
        // call doesn't validate the time of the interaction.
        request.occurredAt = "not parsed";
        EngineResult<InteractionDecision> decision = decide_interaction(request);
        ASSERT_TRUE(decision.has_value());
        EXPECT_EQ(*decision, c.expected);
    }
}

// Version 0 ends in an error that carries the refused number, rather than falling back to a
// practice attempt.
TEST(DecideInteractionTest, RefusesOtherPlanVersions)
{
    InteractionRequest request;
    request.plan = makePlan("scheduledReview", "manualRating", "");
    request.plan.schemaVersion = 0;
    EngineResult<InteractionDecision> decision = decide_interaction(request);
    ASSERT_FALSE(decision.has_value());
    EXPECT_EQ(decision.error(), EngineError::unsupportedVersion(0));
}

// The smallest plan the entry accepts: schema version, preset and the lists are left out and take
// their defaults. It has to stay one complete object, because the requests below splice it in as a
// value and one of them cuts off its opening brace.
constexpr const char *kPlanJson = R"({"id":"p","deckID":"d","profile":"practice","selection":{"kind":"all"},)"
                                  R"("feedbackPolicy":"immediate","schedulingPolicy":"practiceOnly",)"
                                  R"("completionPolicy":{"kind":"exhaustSelection"}})";

// Whole replies are compared as text, so key order and the writing of absent values count too.
// Keys inside the result come out in alphabetical order, and a missing value is written as null
// instead of being dropped.
TEST(DecideInteractionEntryTest, WritesBothVariantsWithEveryKey)
{
    // The rating "easy" is given, yet the practice profile turns the answer into an attempt and
    // the rating does not appear in it. Correctness and response time are absent and become null,
    // while absent hints become 0.
    const std::string practice = std::string(R"({"operation":"decideInteraction","plan":)") + kPlanJson +
                                 R"(,"memoryUnitID":"u","sessionID":"s","questionType":"cloze",)"
                                 R"("explicitRating":"easy","occurredAt":"x"})";
    EXPECT_EQ(execute_learning_engine_json(practice),
              R"({"schemaVersion":1,"engineVersion":"0.1.0","result":{"hintsUsed":0,"isCorrect":null,)"
              R"("kind":"practiceAttempt","mode":"practice","questionType":"cloze","responseTimeMilliseconds":null},)"
              R"("error":null})");

    Json review = Json::parse(kPlanJson);
    review["profile"] = "scheduledReview";
    review["schedulingPolicy"] = "manualRating";
    // The rating is spelled as a one-key object, which reads the same as the plain string "good".
    // The response time is 4294967295, the largest 32-bit unsigned value, so the upper limit
    // itself is accepted. The review event carries only the rating, none of the answer details.
    const std::string reviewRequest = R"({"operation":"decideInteraction","plan":)" + review.dump() +
                                      R"(,"memoryUnitID":"u","sessionID":"s","questionType":"cloze",)"
                                      R"("explicitRating":{"good":null},"isCorrect":false,)"
                                      R"("responseTimeMilliseconds":4294967295,"hintsUsed":3,"occurredAt":"x"})";
    EXPECT_EQ(execute_learning_engine_json(reviewRequest),
              R"({"schemaVersion":1,"engineVersion":"0.1.0","result":{"kind":"reviewEvent","rating":"good"},)"
              R"("error":null})");
}

// Each row adds one bad fragment to an otherwise valid request and expects the exact message.
// Leaving out the hints is fine, as the previous test shows, but an explicit null is refused.
TEST(DecideInteractionEntryTest, RefusesMalformedFields)
{
    struct Case {
        const char *fields;
        const char *message;
    };
    const Case cases[] = {
        {R"("hintsUsed":null)", "invalid request: invalid type: null, expected u32"},
        {R"("explicitRating":"Good")",
         "invalid request: unknown variant `Good`, expected one of `again`, `hard`, `good`, `easy`"},
        {R"("responseTimeMilliseconds":-1)", "invalid request: invalid value: integer `-1`, expected u32"},
        {R"("isCorrect":1)", "invalid request: invalid type: integer `1`, expected a boolean"},
        {R"("sessionID":"a","sessionID":"b")", "invalid request: duplicate field `sessionID`"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fields);
        // The session identifier is appended unless the fragment already contains it. Without
        // that, the other rows would lack the field, and the duplicate row would hold it three
        // times instead of twice.
        const std::string request = std::string(R"({"operation":"decideInteraction","plan":)") + kPlanJson +
                                    R"(,"memoryUnitID":"u","questionType":"cloze","occurredAt":"x",)" + c.fields +
                                    (std::string(c.fields).find("sessionID") == std::string::npos
                                         ? R"(,"sessionID":"s"})"
                                         : "}");
        const Json response = Json::parse(execute_learning_engine_json(request));
        EXPECT_EQ(response["error"]["message"], c.message);
    }
}

// All questions share one memory unit and one type, so recovery can tell them apart only by
// identifier. Both lists are taken by value and moved from; callers keep their own copies for the
// later comparison.
SessionSnapshot snapshotWith(std::vector<std::string> questionIDs, std::vector<std::string> completed)
{
    SessionSnapshot snapshot;
    snapshot.plan = makePlan("scheduledReview", "manualRating", "study");
    for (std::string &id : questionIDs)
        snapshot.questions.push_back({std::move(id), "unit", "revealAndRate"});
    snapshot.completedQuestionIDs = std::move(completed);
    snapshot.currentIndex = 2;    // stale on purpose: recovery computes its own
    snapshot.savedAt = "whenever";
    return snapshot;
}

// The index is the position of the first question whose identifier is not among the completed
// ones. With q1 to q3 and q1 and q3 completed, that is q2 at index 1. When none is left, the index
// equals the number of questions and the session is complete, so an empty session is complete at
// index 0. Identifiers are compared exactly: "Q2" does not complete "q2".
TEST(RecoverSessionTest, ContinuesAtFirstUnansweredQuestion)
{
    struct Case {
        const char *name;
        std::vector<std::string> questions;
        std::vector<std::string> completed;
        std::uint32_t index;
        bool complete;
    };
    const Case cases[] = {
        {"gap after the first", {"q1", "q2", "q3"}, {"q1", "q3"}, 1, false},
        {"all, out of order with repeats", {"q1", "q2", "q3"}, {"q3", "q1", "q3", "q2", "q1"}, 3, true},
        {"no questions", {}, {"q1", "zz"}, 0, true},
        {"nothing answered", {"q1", "q2", "q3"}, {}, 0, false},
        {"unknown identifiers ignored", {"q1", "q2"}, {"x", "q1", "Q2"}, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SessionSnapshot snapshot = snapshotWith(c.questions, c.completed);
        EngineResult<RecoveredSession> recovered = recover_session(snapshot);
        ASSERT_TRUE(recovered.has_value());
        EXPECT_EQ(recovered->currentIndex, c.index);
        EXPECT_EQ(recovered->isComplete, c.complete);
        // The completed list comes back as it was given, with its order, repeats and unknown
        // identifiers. Removing duplicates during recovery would break this.
        EXPECT_EQ(recovered->completedQuestionIDs, c.completed);
        EXPECT_EQ(recovered->questions, snapshot.questions);
        EXPECT_EQ(recovered->plan, snapshot.plan);
    }
}

// Both versions are wrong at first, so the number in the error shows which check ran first.
TEST(RecoverSessionTest, SnapshotVersionIsCheckedBeforePlanVersion)
{
    SessionSnapshot snapshot = snapshotWith({"q1"}, {});
    snapshot.schemaVersion = 2;
    snapshot.plan.schemaVersion = 3;
    EngineResult<RecoveredSession> recovered = recover_session(snapshot);
    ASSERT_FALSE(recovered.has_value());
    EXPECT_EQ(recovered.error(), EngineError::unsupportedVersion(2));

    // With the snapshot version accepted, the plan's version 3 is now the one reported.
    snapshot.schemaVersion = 1;
    recovered = recover_session(snapshot);
    ASSERT_FALSE(recovered.has_value());
    EXPECT_EQ(recovered.error(), EngineError::unsupportedVersion(3));
}

// The unknown key "extra" is ignored, and the stored index 0 is replaced by 1 because q1 is
// completed. The plan's own question list stays empty and separate from the snapshot's questions.
// The save time is required on input but is not part of the reply.
TEST(RecoverSessionEntryTest, WritesPlanWithEveryKeyAndDefaultsFilledIn)
{
    const std::string request =
        R"({"operation":"recoverSession","extra":true,"snapshot":{"schemaVersion":1,"plan":)"
        R"({"id":"p","deckID":"d","profile":"practice","selection":{"kind":"tags","tagIDs":["t"]},)"
        R"("feedbackPolicy":"immediate","schedulingPolicy":"practiceOnly",)"
        R"("completionPolicy":{"kind":"masteryThreshold","threshold":0.8}},)"
        R"("questions":[{"id":"q1","memoryUnitID":"u1","questionType":"cloze"},)"
        R"({"id":"q2","memoryUnitID":"u2","questionType":"cloze"}],)"
        R"("currentIndex":0,"completedQuestionIDs":["q1","q1"],"savedAt":"later"}})";
    EXPECT_EQ(execute_learning_engine_json(request),
              R"({"schemaVersion":1,"engineVersion":"0.1.0","result":{"completedQuestionIDs":["q1","q1"],)"
              R"("currentIndex":1,"isComplete":false,"plan":{"completionPolicy":{"count":null,)"
              R"("kind":"masteryThreshold","threshold":0.8},"deckID":"d","feedbackPolicy":"immediate","id":"p",)"
              R"("preset":"","profile":"practice","questionTypes":[],"questions":[],)"
              R"("schedulingPolicy":"practiceOnly","schemaVersion":1,"selection":{"categories":[],"kind":"tags",)"
              R"("tagIDs":["t"]}},"questions":[{"id":"q1","memoryUnitID":"u1","questionType":"cloze"},)"
              R"({"id":"q2","memoryUnitID":"u2","questionType":"cloze"}]},"error":null})");
}

TEST(RecoverSessionEntryTest, RefusesIncompleteSnapshots)
{
    struct Case {
        const char *request;
        const char *message;
    };
    const std::string plan = kPlanJson;
    // A plan may omit its schema version, but a snapshot may not.
    const std::string withoutVersion = R"({"operation":"recoverSession","snapshot":{"plan":)" + plan +
                                       R"(,"questions":[],"currentIndex":0,"savedAt":"s"}})";
    // The index must be present even though recovery computes its own value.
    const std::string withoutIndex = R"({"operation":"recoverSession","snapshot":{"schemaVersion":1,"plan":)" + plan +
                                     R"(,"questions":[],"savedAt":"s"}})";
    // The first value already fails on its type, so that error is reported before the repeated key
    // is noticed.
    const std::string twoSnapshots = R"({"operation":"recoverSession","snapshot":1,"snapshot":2})";
    // Dropping the plan's opening brace lets a schema version be placed in front of its other
    // fields. The completed list is missing here, yet the request gets as far as the version
    // check, so that list is optional.
    const std::string versions = R"({"operation":"recoverSession","snapshot":{"schemaVersion":2,"plan":)" +
                                 std::string(R"({"schemaVersion":3,)") + plan.substr(1) +
                                 R"(,"questions":[],"currentIndex":0,"savedAt":"s"}})";
    // The rows hold bare pointers into the strings above, which must therefore outlive this array.
    // In the array form of a request, the length in the message counts the elements after the
    // operation name, hence 0.
    const Case cases[] = {
        {withoutVersion.c_str(), "invalid request: missing field `schemaVersion`"},
        {withoutIndex.c_str(), "invalid request: missing field `currentIndex`"},
        {R"({"operation":"recoverSession"})", "invalid request: missing field `snapshot`"},
        {twoSnapshots.c_str(), "invalid request: invalid type: integer `1`, expected struct SessionSnapshot"},
        {R"(["recoverSession"])",
         "invalid request: invalid length 0, expected struct variant EngineRequest::RecoverSession with 1 element"},
        {versions.c_str(), "unsupported contract version 2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request);
        const Json response = Json::parse(execute_learning_engine_json(c.request));
        EXPECT_TRUE(response["result"].is_null());
        EXPECT_EQ(response["error"]["message"], c.message);
    }
}

} // namespace
} // namespace tavrel::engine
