// Session planning: selection, order, limits, question-type rotation and identifiers, on the algorithm and
// through the engine entry.
#include "entry/engine_entry.h"
#include "session/plan_session.h"
#include "TestJson.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace tavrel::engine {
namespace {

// Builds a card with no tags and no list of supported question types, which the planner reads as
// fit for any type. The due text is stored as given, so tests can pass empty or unreadable ones.
SessionCandidate candidate(std::string unit, bool isNew, std::optional<std::string> dueAt = std::nullopt)
{
    SessionCandidate c;
    c.memoryUnitID = std::move(unit);
    c.cardID = "card-" + c.memoryUnitID;
    c.isNew = isNew;
    c.dueAt = std::move(dueAt);
    c.category = "general";
    return c;
}

// Holds one valid request that tests alter and plan again. GoogleTest builds a new fixture for
// each test, so changes carry over between calls inside a test but not between tests.
class PlanSessionTest : public ::testing::Test {
protected:
    // Sets no question types, fixed questions or candidates. Without further changes cards are
    // asked as "revealAndRate" and nothing limits their number.
    PlanSessionTest()
    {
        request.plan.id = "plan-1";
        request.plan.deckID = "deck-1";
        request.plan.profile = "scheduledReview";
        request.plan.selection.kind = "all";
        request.plan.feedbackPolicy = "immediate";
        request.plan.schedulingPolicy = "manualRating";
        request.plan.completionPolicy.kind = "exhaustSelection";
        request.now = "2025-03-10T12:00:00Z";
    }

    // Plans the request as it stands now, anew on every call. A failure is reported by EXPECT and
    // gives an empty session, so tests check the number of questions before they index into them.
    PlannedSession plan() const
    {
        EngineResult<PlannedSession> session = plan_session(request);
        EXPECT_TRUE(session.has_value());
        return session ? *session : PlannedSession{};
    }

    std::vector<std::string> plannedUnits() const
    {
        std::vector<std::string> units;
        // The loop binds a data member of the returned session directly, which keeps the whole
        // temporary alive until the loop ends. An accessor that returned a reference would not do
        // so in every language version.
        for (const PlannedQuestion &question : plan().questions)
            units.push_back(question.memoryUnitID);
        return units;
    }

    // The index in the result is the question's position, which is what the type rotation counts
    // by.
    std::vector<std::string> plannedTypes() const
    {
        std::vector<std::string> types;
        for (const PlannedQuestion &question : plan().questions)
            types.push_back(question.questionType);
        return types;
    }

    // Changed between calls by the tests, so a value set early in a test still holds for its later
    // plans.
    PlanSessionRequest request;
};

// Identifiers depend on nothing but plan, unit and position. Planning the same request again must
// give the same ones, or stored answers would no longer match their questions.
TEST(QuestionIdTest, DerivesUuidShapedIdentifierFromPlanUnitAndPosition)
{
    // Pins the derivation to one fixed text. The same identifier returns in later tests that use
    // plan "abc", unit "m" and position 0, so a change in the derivation fails in several places.
    EXPECT_EQ(make_question_id("abc", "m", 0), "5d89be79-134a-50c0-a89d-8dca5ab4c6af");
    const std::string second = make_question_id("abc", "m", 1);
    EXPECT_NE(second, make_question_id("abc", "m", 0));
    ASSERT_EQ(second.size(), 36u);
    // In a UUID the character at index 14 is the version and the one at index 19 carries the
    // variant, which allows 8, 9, a or b. The length of 36 is 32 hex digits and four hyphens.
    EXPECT_EQ(second[14], '5');
    EXPECT_EQ(second[19], 'a');
    // The separator keeps "ab"+"c:m" apart from "abc"+"m".
    EXPECT_NE(make_question_id("ab", "c:m", 0), make_question_id("abc", "m", 0));
    // The largest 32-bit position works and gives the same result twice.
    EXPECT_EQ(make_question_id("abc", "m", 4294967295u), make_question_id("abc", "m", 4294967295u));
}

TEST_F(PlanSessionTest, QuestionsCarryTheirPositionsIdentifiers)
{
    request.plan.id = "abc";
    // The review comes before the new card, so it takes position 0 and with it the pinned
    // identifier.
    request.candidates = {candidate("m", false, "2025-01-01T00:00:00Z"), candidate("m", true)};
    const PlannedSession session = plan();
    EXPECT_EQ(session.schemaVersion, 1u);
    EXPECT_EQ(session.planID, "abc");
    ASSERT_EQ(session.questions.size(), 2u);
    // The same memory unit twice becomes two questions that differ by position.
    EXPECT_EQ(session.questions[0].id, "5d89be79-134a-50c0-a89d-8dca5ab4c6af");
    EXPECT_EQ(session.questions[1].id, make_question_id("abc", "m", 1));
    // The plan names no question types, so the fallback is used.
    EXPECT_EQ(session.questions[0].questionType, "revealAndRate");
}

// Due times are compared as instants here, unlike in the ordering, which compares their text. A
// card whose due text is missing, empty or unreadable is simply not due, and the plan does not
// fail because of it.
TEST_F(PlanSessionTest, SelectionKindsFilterCandidates)
{
    // Equal to "now", which counts as due. The next card is one nanosecond later and does not, so
    // the comparison must keep full precision.
    SessionCandidate dueNow = candidate("due-now", false, "2025-03-10T12:00:00Z");
    SessionCandidate dueOneNanoLater = candidate("due-later", false, "2025-03-10T12:00:00.000000001Z");
    // 13:30+02:00 is 11:30Z and so half an hour past due, although its clock text looks later than
    // "now".
    SessionCandidate dueEarlierOffset = candidate("due-offset", false, "2025-03-10T13:30:00+02:00");
    // A new card is left out of "due" even when its due time has passed.
    SessionCandidate newWithPastDue = candidate("new-past", true, "2020-01-01T00:00:00Z");
    SessionCandidate noDue = candidate("no-due", false);
    SessionCandidate emptyDue = candidate("empty-due", false, "");
    SessionCandidate badDue = candidate("bad-due", false, "yesterday");
    SessionCandidate tagged = candidate("tagged", true);
    tagged.tagIDs = {"t1", "t2"};
    SessionCandidate language = candidate("language", false, "2025-01-01T00:00:00Z");
    language.category = "language";
    language.tagIDs = {"t2"};
    request.candidates = {dueNow, dueOneNanoLater, dueEarlierOffset, newWithPastDue, noDue,
                          emptyDue, badDue, tagged, language};

    struct Case {
        const char *kind;
        std::vector<std::string> categories;
        std::vector<std::string> tagIDs;
        // A set, because this test is about which cards are chosen, while their order has tests of
        // its own.
        std::set<std::string> expected;
    };
    // One shared tag is enough, and tags compare with case. An empty tag or category list matches
    // no card instead of every card. The combined kind needs both conditions: the language card
    // carries t2 but not t1, so the first combined case is empty. A kind that is not recognized,
    // such as the empty text or "Due", selects everything.
    const std::vector<Case> cases = {
        {"due", {}, {}, {"due-now", "due-offset", "language"}},
        {"new", {}, {}, {"new-past", "tagged"}},
        {"tags", {}, {"t2"}, {"tagged", "language"}},
        {"tags", {}, {}, {}},
        {"tags", {}, {"T2"}, {}},
        {"categories", {"language"}, {}, {"language"}},
        {"categories", {}, {}, {}},
        {"categoriesAndTags", {"language"}, {"t1"}, {}},
        {"categoriesAndTags", {"general", "language"}, {"t1"}, {"tagged"}},
        {"all", {}, {}, {"due-now", "due-later", "due-offset", "new-past", "no-due", "empty-due", "bad-due", "tagged",
                         "language"}},
        {"", {}, {}, {"due-now", "due-later", "due-offset", "new-past", "no-due", "empty-due", "bad-due", "tagged",
                      "language"}},
        {"Due", {}, {}, {"due-now", "due-later", "due-offset", "new-past", "no-due", "empty-due", "bad-due", "tagged",
                         "language"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        // Replaces the whole selection, so no list from the case before is left behind.
        request.plan.selection = {c.kind, c.categories, c.tagIDs};
        const std::vector<std::string> units = plannedUnits();
        EXPECT_EQ(std::set<std::string>(units.begin(), units.end()), c.expected);
    }
}

TEST_F(PlanSessionTest, OrdersReviewsByDueTextThenNewCardsByUnitKeepingRequestOrderForTies)
{
    // The twins share unit and due text and differ in the card alone, so the sort key cannot
    // separate them and the order of the request decides.
    SessionCandidate twin1 = candidate("same", false, "2025-02-01T00:00:00Z");
    twin1.cardID = "first";
    SessionCandidate twin2 = twin1;
    twin2.cardID = "second";
    request.candidates = {
        candidate("n-b", true, "2000-01-01T00:00:00Z"),    // a new card's due text plays no part
        candidate("r-late", false, "2025-03-01T00:00:00Z"),
        twin1,
        candidate("n-a", true, "2030-01-01T00:00:00Z"),
        candidate("r-none", false),
        candidate("r-early", false, "2025-01-01T00:00:00Z"),
        twin2,
        // Due texts order as text: "+05:00" names an earlier instant than "Z" here but sorts after it.
        candidate("r-offset", false, "2025-03-01T04:00:00+05:00"),
    };
    request.plan.questionTypes = {"typedAnswer"};
    // A missing due text sorts as empty and comes first. The new cards follow all reviews by unit,
    // n-a before n-b, although the request and their due texts suggest otherwise.
    const std::vector<std::string> expected = {"r-none", "r-early", "same", "same", "r-late", "r-offset", "n-a", "n-b"};
    EXPECT_EQ(plannedUnits(), expected);

    request.plan.id = "ties";
    const PlannedSession session = plan();
    ASSERT_EQ(session.questions.size(), expected.size());
    // Twins still get different identifiers, because each one takes a position of its own.
    EXPECT_EQ(session.questions[2].id, make_question_id("ties", "same", 2));
    EXPECT_EQ(session.questions[3].id, make_question_id("ties", "same", 3));
}

// The order against a plain stable sort on the stated key, over texts that share long prefixes, are prefixes
// of each other, hold zero bytes and bytes above 0x7f, with and without a cut by the question count.
TEST_F(PlanSessionTest, OrderMatchesStableSortOnTheKeyForAwkwardTexts)
{
    // A fixed seed makes a failing round come back on the next run of the same build.
    std::mt19937 random(20250310);
    // The length is passed because the literal begins with a zero byte. Built from the pointer
    // alone, the string would be empty.
    const std::string alphabet("\0\x01az\x7f\x80\xff", 7);
    // Gives a run of x followed by up to three bytes from the alphabet. With no extra bytes one
    // text can be a prefix of another, and with both parts empty it is the empty string.
    const auto text = [&](std::size_t sharedLength) {
        std::string t(sharedLength, 'x');
        const std::size_t extra = random() % 4;
        for (std::size_t i = 0; i < extra; ++i)
            t.push_back(alphabet[random() % alphabet.size()]);
        return t;
    };
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        request.candidates.clear();
        for (int i = 0; i < 200; ++i) {
            // About a third of the units have no shared prefix and the rest begin with 5 to 18
            // equal characters, so many comparisons are settled late in the text. About one card
            // in four is new.
            SessionCandidate c = candidate(text(random() % 3 == 0 ? 0 : 5 + random() % 14), random() % 4 == 0);
            // About one card in five has no due text and must sort like one whose due text is
            // empty.
            if (random() % 5 != 0)
                c.dueAt = text(random() % 2 == 0 ? 14 + random() % 4 : random() % 20);
            c.cardID = std::to_string(i);
            request.candidates.push_back(std::move(c));
        }
        // Copied before planning, so the expected order starts from the order of the request,
        // which a stable sort keeps for equal keys.
        std::vector<SessionCandidate> expected = request.candidates;
        std::stable_sort(expected.begin(), expected.end(), [](const SessionCandidate &a, const SessionCandidate &b) {
            const auto key = [](const SessionCandidate &c) {
                // False sorts before true, so reviews lead. The due text of a new card is blanked
                // to keep it out of the comparison. std::string compares bytes as unsigned values,
                // so bytes above 0x7f sort after ASCII and a zero byte does not end the text.
                return std::make_tuple(c.isNew, c.isNew ? std::string() : c.dueAt.value_or(""), c.memoryUnitID);
            };
            return key(a) < key(b);
        });
        // Even rounds plan all 200 cards and odd rounds stop at 37. The cut result must equal the
        // first 37 of the full order, even if the planner does not sort everything to find them.
        request.plan.completionPolicy = round % 2 == 0 ? CompletionPolicy{"exhaustSelection", {}, {}}
                                                       : CompletionPolicy{"questionCount", 37u, {}};
        const PlannedSession session = plan();
        ASSERT_EQ(session.questions.size(), round % 2 == 0 ? expected.size() : 37u);
        for (std::size_t i = 0; i < session.questions.size(); ++i) {
            EXPECT_EQ(session.questions[i].memoryUnitID, expected[i].memoryUnitID) << i;
            // The identifier includes the position, so this also catches a question numbered by
            // its place in the request.
            EXPECT_EQ(session.questions[i].id, make_question_id("plan-1", expected[i].memoryUnitID, i));
        }
    }
}

TEST_F(PlanSessionTest, CompletionPolicyLimitsQuestionCount)
{
    // Numbering from 100 to 129 keeps three digits in every name, so text order and numeric order
    // agree.
    for (int i = 0; i < 30; ++i)
        request.candidates.push_back(candidate("u" + std::to_string(100 + i), true));
    struct Case {
        const char *kind;
        std::optional<std::uint32_t> count;
        std::size_t expected;
    };
    // "questionCount" without a count falls back to 20, zero is a real limit that gives no
    // questions, and a count above the 30 cards is harmless. Other kinds ignore the count, and
    // "QuestionCount" with a capital is not recognized, so it limits nothing.
    const Case cases[] = {
        {"questionCount", std::nullopt, 20}, {"questionCount", 0u, 0},        {"questionCount", 7u, 7},
        {"questionCount", 1000u, 30},        {"masteryThreshold", 3u, 30},    {"exhaustSelection", std::nullopt, 30},
        {"QuestionCount", 3u, 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + (c.count ? std::to_string(*c.count) : "none"));
        request.plan.completionPolicy.kind = c.kind;
        request.plan.completionPolicy.count = c.count;
        const std::vector<std::string> units = plannedUnits();
        ASSERT_EQ(units.size(), c.expected);
        // A cut keeps the first questions of the full order.
        for (std::size_t i = 0; i < units.size(); ++i)
            EXPECT_EQ(units[i], "u" + std::to_string(100 + i));
    }
}

// The type is looked up by position in the session and not by index among the candidates. A card
// that supports none of the plan's types drops out before it can use up a position.
TEST_F(PlanSessionTest, QuestionTypesRotateByPositionAndSkipIncompatibleCards)
{
    request.plan.questionTypes = {"typedAnswer", "cloze"};
    request.candidates = {candidate("a", true), candidate("b", true), candidate("c", true), candidate("d", true)};
    // Positions 0 to 3 with two types give the indexes 0, 1, 0, 1.
    EXPECT_EQ(plannedTypes(), (std::vector<std::string>{"typedAnswer", "cloze", "typedAnswer", "cloze"}));

    SessionCandidate clozeOnly = candidate("a", true);
    clozeOnly.supportedQuestionTypes = {"cloze"};
    SessionCandidate choiceOnly = candidate("b", true);
    choiceOnly.supportedQuestionTypes = {"multipleChoice"};
    SessionCandidate typedOnly = candidate("c", true);
    typedOnly.supportedQuestionTypes = {"typedAnswer", "trueFalse"};
    request.candidates = {clozeOnly, choiceOnly, typedOnly, candidate("d", true)};
    request.plan.completionPolicy = {"questionCount", 3u, std::nullopt};
    const PlannedSession session = plan();
    ASSERT_EQ(session.questions.size(), 3u);
    // "b" is skipped and takes neither a position nor a place under the limit.
    EXPECT_EQ(session.questions[0].memoryUnitID, "a");
    // Position 0 points at "typedAnswer", which this card lacks, so the search goes on to the next
    // type.
    EXPECT_EQ(session.questions[0].questionType, "cloze");
    EXPECT_EQ(session.questions[1].memoryUnitID, "c");
    EXPECT_EQ(session.questions[1].questionType, "typedAnswer");    // nearest supported from "cloze" onward
    // The identifier uses position 1, as if the skipped card had never been a candidate.
    EXPECT_EQ(session.questions[1].id, make_question_id("plan-1", "c", 1));
    EXPECT_EQ(session.questions[2].memoryUnitID, "d");
    // Position 2 wraps back to the first type. Had "b" taken a position, "d" would be at 3 and get
    // "cloze", or fall outside the limit of three.
    EXPECT_EQ(session.questions[2].questionType, "typedAnswer");

    // Without plan types only "revealAndRate" is asked, so a cloze-only card is skipped.
    request.plan.questionTypes.clear();
    request.candidates = {clozeOnly, candidate("z", true)};
    EXPECT_EQ(plannedUnits(), std::vector<std::string>{"z"});
    EXPECT_EQ(plannedTypes(), std::vector<std::string>{"revealAndRate"});
}

// The search starts at position modulo the number of types and goes round the list until the card
// supports a type. Position 1 points at "multipleChoice", which this card lacks, so "cloze" is
// taken. Position 3 wraps to index 0.
TEST(ChooseQuestionTypeTest, TakesNearestSupportedTypeFromRotationPoint)
{
    const std::vector<std::string> types = {"typedAnswer", "multipleChoice", "cloze"};
    SessionCandidate card = candidate("x", true);
    card.supportedQuestionTypes = {"typedAnswer", "cloze"};
    EXPECT_EQ(choose_question_type(card, types, 0), "typedAnswer");
    EXPECT_EQ(choose_question_type(card, types, 1), "cloze");
    EXPECT_EQ(choose_question_type(card, types, 2), "cloze");
    EXPECT_EQ(choose_question_type(card, types, 3), "typedAnswer");
    card.supportedQuestionTypes.clear();
    // An empty list of supported types accepts whatever the rotation points at: 4 modulo 3 is 1.
    EXPECT_EQ(choose_question_type(card, types, 4), "multipleChoice");
}

// Questions fixed in the plan replace selection, ordering and rotation. Their order, identifiers
// and even an unknown question type are passed through.
TEST_F(PlanSessionTest, FixedQuestionsComeBackUnchangedButNowMustStillParse)
{
    request.plan.questions = {{"q-2", "unit-b", "cloze"}, {"q-1", "unit-a", "somethingNew"}};
    // The one candidate is new and so would not be selected as due. The questions that come back
    // can be only the fixed ones.
    request.plan.selection.kind = "due";
    request.candidates = {candidate("other", true)};
    EXPECT_EQ(plan().questions, request.plan.questions);

    // A date without a time is refused even though fixed questions do not depend on "now".
    request.now = "2025-03-10";
    EngineResult<PlannedSession> failed = plan_session(request);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), EngineError::invalidRequest("premature end of input"));
}

// Both the version and "now" are wrong at first, and the version is the one reported. With the
// version corrected, the same "now" fails.
TEST_F(PlanSessionTest, RefusesOtherPlanVersionsBeforeReadingNow)
{
    request.plan.schemaVersion = 2;
    request.now = "not a time";
    EngineResult<PlannedSession> failed = plan_session(request);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), EngineError::unsupportedVersion(2));

    request.plan.schemaVersion = 1;
    failed = plan_session(request);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), EngineError::invalidRequest("input contains invalid characters"));
}

// Finding nothing is a success and not an error. The session still carries its plan's identifier,
// so the caller can tell which plan was empty.
TEST_F(PlanSessionTest, NoMatchGivesEmptySession)
{
    request.plan.selection.kind = "new";
    request.candidates = {candidate("r", false, "2025-01-01T00:00:00Z")};
    const PlannedSession session = plan();
    EXPECT_EQ(session.planID, "plan-1");
    EXPECT_TRUE(session.questions.empty());
}

// Through the engine entry: request text in, response text out.

constexpr const char *kPlan = R"({"id":"abc","deckID":"d","profile":"practice","selection":{"kind":"all"},)"
                              R"("feedbackPolicy":"immediate","schedulingPolicy":"practiceOnly",)"
                              R"("completionPolicy":{"kind":"questionCount","count":1}})";

// Compares text, since key order would be lost by parsing. The records inside the result are
// sorted by key, while the envelope has an order of its own.
TEST(PlanSessionEntryTest, WritesPlannedSessionWithSortedKeys)
{
    // The plan constant is a complete JSON object, so the text after it continues the request and
    // has to close it. The plan's count of 1 drops the second card, and that card's null dueAt
    // reads the same as leaving the member out.
    const std::string request = std::string(R"({"operation":"planSession","now":"2025-03-10T12:00:00Z","plan":)") +
                                kPlan +
                                R"(,"candidates":[{"memoryUnitID":"m","cardID":"c","isNew":true,"category":"x"},)"
                                R"({"memoryUnitID":"n","cardID":"c2","isNew":true,"category":"x","dueAt":null}]})";
    EXPECT_EQ(execute_learning_engine_json(request),
              R"({"schemaVersion":1,"engineVersion":"0.1.0","result":{"planID":"abc","questions":[)"
              R"({"id":"5d89be79-134a-50c0-a89d-8dca5ab4c6af","memoryUnitID":"m","questionType":"revealAndRate"}],)"
              R"("schemaVersion":1},"error":null})");
}

// Covers both sources of failure. Decoding errors carry the "invalid request: " prefix, while the
// refused version 3 comes from the operation and has a message without it.
TEST(PlanSessionEntryTest, ReportsDecodingAndOperationFailures)
{
    struct Case {
        const char *name;
        std::string request;
        std::string message;
    };
    // Ends right after the plan key, so a case appends its plan and the brace that closes the
    // request.
    const std::string head = R"({"operation":"planSession","now":"2025-03-10T12:00:00Z","candidates":[],"plan":)";
    // With both id and deckID missing, the first in field order is reported. preset and tagIDs may
    // be left out but may not be null. In array form the place of dueAt has to be filled, so two
    // elements give "invalid length 2", although the object form may omit it.
    const Case cases[] = {
        {"plan missing id and deckID", head + R"({"profile":"p","selection":{"kind":"all"},"feedbackPolicy":"f",)"
                                              R"("schedulingPolicy":"s","completionPolicy":{"kind":"k"}}})",
         "invalid request: missing field `id`"},
        {"null preset", head + R"({"id":"a","deckID":"d","preset":null,"profile":"p","selection":{"kind":"all"},)"
                               R"("feedbackPolicy":"f","schedulingPolicy":"s","completionPolicy":{"kind":"k"}}})",
         "invalid request: invalid type: null, expected a string"},
        {"null tagIDs", head + R"({"id":"a","deckID":"d","profile":"p","selection":{"kind":"all","tagIDs":null},)"
                               R"("feedbackPolicy":"f","schedulingPolicy":"s","completionPolicy":{"kind":"k"}}})",
         "invalid request: invalid type: null, expected a sequence"},
        {"version 3", head + R"({"schemaVersion":3,"id":"a","deckID":"d","profile":"p","selection":{"kind":"all"},)"
                             R"("feedbackPolicy":"f","schedulingPolicy":"s","completionPolicy":{"kind":"k"}}})",
         "unsupported contract version 3"},
        {"bad now", R"({"operation":"planSession","now":"2025-03-10T12:00:00","candidates":[],"plan":)" +
                        std::string(kPlan) + "}",
         "invalid request: input is not enough for unique date and time"},
        {"candidate without isNew",
         R"({"operation":"planSession","now":"2025-03-10T12:00:00Z","plan":)" + std::string(kPlan) +
             R"(,"candidates":[{"memoryUnitID":"m","cardID":"c","category":"x"}]})",
         "invalid request: missing field `isNew`"},
        {"short candidate array",
         R"({"operation":"planSession","now":"2025-03-10T12:00:00Z","plan":)" + std::string(kPlan) +
             R"(,"candidates":[["m","c"]]})",
         "invalid request: invalid length 2, expected struct SessionCandidate with 7 elements"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Json response = Json::parse(execute_learning_engine_json(c.request));
        EXPECT_TRUE(response["result"].is_null());
        EXPECT_EQ(response["error"]["message"], c.message);
    }
}

// The candidate's places are unit, card, due text, isNew and category, followed by the two lists
// that may be left off. The completion policy has a null count, so the limit falls back to 20 and
// the one card is kept.
TEST(PlanSessionEntryTest, ReadsArrayFormsOfRecords)
{
    // The plan and a candidate by position; the candidate's "dueAt" given as null, and its trailing defaulted
    // lists left off.
    const std::string request =
        R"(["planSession",[1,"abc","d","","p",["all"],[],[],"f","s",["questionCount",null,null]],)"
        R"([["m","c",null,false,"x"]],"2025-03-10T12:00:00Z"])";
    const Json response = Json::parse(execute_learning_engine_json(request));
    ASSERT_TRUE(response["error"].is_null()) << response.dump();
    // Plan "abc", unit "m" and position 0 give the pinned identifier again, which shows that the
    // array places were read into the right fields.
    EXPECT_EQ(response["result"]["questions"][0]["id"], "5d89be79-134a-50c0-a89d-8dca5ab4c6af");
}

} // namespace
} // namespace tavrel::engine
