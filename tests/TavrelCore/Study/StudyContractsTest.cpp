/*
 * Pins the JSON form and the value rules of the study contracts: session plans, engine inputs and
 * answers, study plans, review records and Pomodoro state. Two templates carry much of the work,
 * one writing a value and reading it back, the other requiring a read to fail with a given kind of
 * error. Fixed ids, one fixed instant and a few sample builders feed the tests. A typical test
 * writes a sample, changes one key of the resulting JSON and reads it again, so that the change
 * alone explains the outcome.
 */
#include "Foundation/DecodingError.h"
#include "Foundation/JsonText.h"
#include "Foundation/QtJson.h"
#include "Library/ReviewState.h"
#include "Study/DeckStudyPlan.h"
#include "Study/Pomodoro.h"
#include "Study/ReviewRecords.h"
#include "Study/SessionEngineContract.h"
#include "Study/StudyPlanDay.h"
#include "Study/StudyPlanSimulation.h"
#include "TestJson.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

using namespace tavrel;

namespace {

// The ids contain hex letters, so a change between upper and lower case in the written text can be
// seen.
const QUuid kDeck = QUuid::fromString(QStringLiteral("{0A1B2C3D-0000-4000-8000-000000000001}"));
const QUuid kUnit = QUuid::fromString(QStringLiteral("{0A1B2C3D-0000-4000-8000-000000000002}"));
const QUuid kOther = QUuid::fromString(QStringLiteral("{0A1B2C3D-0000-4000-8000-000000000003}"));
// The 250 milliseconds are there to expose a date format that drops the fraction, as the value
// would then not survive a round trip.
const QDateTime kContractsNow = QDateTime::fromString(QStringLiteral("2026-03-01T08:15:30.250Z"), Qt::ISODateWithMs);

// Reads the value back by two routes, from the Json object and from its dumped text, because the
// second also passes through the parser. T needs JSON conversions both ways and an equality
// operator.
template <typename T>
void expectRoundTrip(const T &value)
{
    const Json written = value;
    EXPECT_EQ(written.get<T>(), value) << written.dump();
    EXPECT_EQ(decodeJSONText<T>(written.dump()), value);
}

// Fails when the read succeeds and when the error is of another kind. An exception of a different
// type is not caught here and ends the test as a failure through gtest.
template <typename T>
void expectDecodeFails(const Json &object, DecodingError::Kind kind)
{
    try {
        (void)object.get<T>();
        ADD_FAILURE() << "decoded " << object.dump();
    } catch (const DecodingError &error) {
        EXPECT_EQ(error.kind(), kind) << object.dump() << ": " << error.what();
    }
}

// Qt writes UUIDs in lower case, while the JSON form holds them in upper case without braces.
QString uuidTextUpper(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

// SessionPlan::make leaves the question list empty, so one planned question is added to have a
// nested list in the sample.
SessionPlan samplePlan(StudyPreset preset = StudyPreset::study)
{
    SessionPlan plan = SessionPlan::make(kDeck, preset, 5);
    plan.questions = {PlannedQuestion{kOther, kUnit, StudyQuestionType::cloze}};
    return plan;
}

SchedulerState sm2State()
{
    return SchedulerState::legacySM2(ReviewState::make(2, 6, 2.36, 1, kContractsNow, kContractsNow.addDays(6)));
}

TEST(SessionPlan, EverySelectionAndCompletionPolicyRoundTrips)
{
    const SessionSelection selections[] = {
        {SessionSelection::Due{}},
        {SessionSelection::New{}},
        {SessionSelection::All{}},
        {SessionSelection::Tags{{kUnit, kOther}}},
        {SessionSelection::Categories{{QStringLiteral("failed")}}},
        {SessionSelection::CategoriesAndTags{{}, {}}},
    };
    for (const auto &selection : selections) {
        SCOPED_TRACE(Json(selection).dump());
        expectRoundTrip(selection);
    }
    EXPECT_EQ(Json(SessionSelection::all()).dump(), R"({"kind":"all"})");
    // Entry 5 has two empty lists. They are written as [] instead of being left out, and the text
    // comparison counts on keys coming out in alphabetical order.
    EXPECT_EQ(Json(selections[5]).dump(), R"({"categories":[],"kind":"categoriesAndTags","tagIDs":[]})");

    const CompletionPolicy policies[] = {CompletionPolicy::questionCount(0), {CompletionPolicy::MasteryThreshold{0.8}},
                                         {CompletionPolicy::ExhaustSelection{}}};
    for (const auto &policy : policies)
        expectRoundTrip(policy);
    // Thresholds compare as numbers, not as bit patterns, so zero equals negative zero.
    EXPECT_EQ((CompletionPolicy{CompletionPolicy::MasteryThreshold{0.0}}),
              (CompletionPolicy{CompletionPolicy::MasteryThreshold{-0.0}}));

    // A known kind without its data reports a missing key, whereas an unknown kind reports
    // corrupted data. Kinds are case-sensitive, so "Due" counts as unknown.
    expectDecodeFails<SessionSelection>(Json::parse(R"({"kind":"tags"})"), DecodingError::Kind::keyNotFound);
    expectDecodeFails<CompletionPolicy>(Json::parse(R"({"kind":"masteryThreshold"})"),
                                        DecodingError::Kind::keyNotFound);
    expectDecodeFails<SessionSelection>(Json::parse(R"({"kind":"Due"})"), DecodingError::Kind::dataCorrupted);
    // A categories selection ignores a stray tag list.
    EXPECT_EQ(Json::parse(R"({"kind":"categories","categories":["new"],"tagIDs":[]})").get<SessionSelection>(),
              (SessionSelection{SessionSelection::Categories{{QStringLiteral("new")}}}));
}

TEST(SessionPlan, ReadingFillsPresetDefaults)
{
    struct Case {
        const char *preset;
        StudyExecutionProfile profile;
        std::vector<StudyQuestionType> types;
    };
    const Case cases[] = {
        {"test", StudyExecutionProfile::assessment,
         {StudyQuestionType::typedAnswer, StudyQuestionType::multipleChoice, StudyQuestionType::cloze}},
        {"practice", StudyExecutionProfile::practice,
         {StudyQuestionType::revealAndRate, StudyQuestionType::typedAnswer, StudyQuestionType::multipleChoice,
          StudyQuestionType::cloze}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.preset);
        // Leaves out schemaVersion, profile and questions and sets questionTypes to null. Reading
        // then supplies version 1, the profile and question types that belong to the preset, and
        // an empty question list.
        Json object = {{"id", uuidTextUpper(kOther).toStdString()},
                       {"deckID", uuidTextUpper(kDeck).toStdString()},
                       {"preset", c.preset},
                       {"selection", {{"kind", "all"}}},
                       {"feedbackPolicy", "immediateRepeatErrors"},
                       {"schedulingPolicy", "practiceOnly"},
                       {"completionPolicy", {{"kind", "exhaustSelection"}}},
                       {"questionTypes", nullptr}};
        const auto plan = object.get<SessionPlan>();
        EXPECT_EQ(plan.schemaVersion, 1);
        EXPECT_EQ(plan.profile, c.profile);
        EXPECT_EQ(plan.questionTypes, c.types);
        EXPECT_TRUE(plan.questions.empty());
        // An empty list is a value of its own: it stays empty, where null was replaced by the
        // preset's types. A stated version or profile is likewise kept, even a profile that
        // differs from the preset's default.
        object["questionTypes"] = Json::array();
        object["schemaVersion"] = 7;
        object["profile"] = "scheduledReview";
        const auto kept = object.get<SessionPlan>();
        EXPECT_TRUE(kept.questionTypes.empty());
        EXPECT_EQ(kept.schemaVersion, 7);
        EXPECT_EQ(kept.profile, StudyExecutionProfile::scheduledReview);
        // Preset names are case-sensitive, and there is no fallback for an unknown one.
        object["preset"] = "Study";
        expectDecodeFails<SessionPlan>(object, DecodingError::Kind::dataCorrupted);
    }
}

TEST(SessionPlan, WritesAllElevenKeysAndRoundTrips)
{
    SessionPlan plan = SessionPlan::make(kDeck, StudyPreset::practice, 3);
    const Json written = plan;
    // Writing leaves nothing to the defaults used in reading: even the empty question list gets
    // its key.
    EXPECT_EQ(written.size(), 11u);
    EXPECT_EQ(written["questions"], Json::array());
    EXPECT_EQ(written["deckID"], uuidTextUpper(kDeck).toStdString());
    expectRoundTrip(plan);
    expectRoundTrip(samplePlan());
    SessionPlan reordered = plan;
    // The order of question types is part of a plan's equality. Indexing is fine because the
    // practice preset supplies four types.
    std::swap(reordered.questionTypes[0], reordered.questionTypes[1]);
    EXPECT_NE(reordered, plan);
}

TEST(StudyPresets, FactoriesFollowThePresetTable)
{
    struct Case {
        StudyPreset preset;
        std::optional<std::int64_t> count;
        std::int64_t expectedCount;
        FeedbackPolicy feedback;
        SchedulingPolicy scheduling;
        StudyExecutionProfile profile;
    };
    // A requested count below one is raised to one, so 0 and -3 both give 1, and no count at all
    // gives 20. Practice and test use the practiceOnly scheduling policy; the study preset uses
    // manual rating.
    const Case cases[] = {
        {StudyPreset::study, 0, 1, FeedbackPolicy::immediate, SchedulingPolicy::manualRating,
         StudyExecutionProfile::scheduledReview},
        {StudyPreset::study, -3, 1, FeedbackPolicy::immediate, SchedulingPolicy::manualRating,
         StudyExecutionProfile::scheduledReview},
        {StudyPreset::study, 2, 2, FeedbackPolicy::immediate, SchedulingPolicy::manualRating,
         StudyExecutionProfile::scheduledReview},
        {StudyPreset::practice, std::nullopt, 20, FeedbackPolicy::immediate, SchedulingPolicy::practiceOnly,
         StudyExecutionProfile::practice},
        {StudyPreset::test, 1, 1, FeedbackPolicy::delayedScored, SchedulingPolicy::practiceOnly,
         StudyExecutionProfile::assessment},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(rawValue(c.preset).toStdString());
        const SessionPlan plan = SessionPlan::make(kDeck, c.preset, c.count);
        EXPECT_EQ(plan.completionPolicy, CompletionPolicy::questionCount(c.expectedCount));
        EXPECT_EQ(plan.feedbackPolicy, c.feedback);
        EXPECT_EQ(plan.schedulingPolicy, c.scheduling);
        EXPECT_EQ(plan.profile, c.profile);
        EXPECT_EQ(plan.schemaVersion, 1);
        EXPECT_TRUE(plan.questions.empty());
        EXPECT_EQ(plan.selection, SessionSelection::all());
        EXPECT_EQ(plan.questionTypes, defaultQuestionTypes(c.preset));
    }
    // In the factory an empty list means no choice and gets the preset's types, unlike in reading
    // JSON, where an empty list is kept. A list with entries is taken as given.
    EXPECT_EQ(SessionPlan::make(kDeck, StudyPreset::test, 5, std::nullopt, std::vector<StudyQuestionType>{}).questionTypes,
              defaultQuestionTypes(StudyPreset::test));
    EXPECT_EQ(SessionPlan::make(kDeck, StudyPreset::test, 5, std::nullopt,
                                std::vector<StudyQuestionType>{StudyQuestionType::trueFalse})
                  .questionTypes,
              std::vector<StudyQuestionType>{StudyQuestionType::trueFalse});
    const SessionSelection tags{SessionSelection::Tags{{kUnit}}};
    EXPECT_EQ(SessionPlan::make(kDeck, StudyPreset::study, 5, tags).selection, tags);
    SessionPlan a = SessionPlan::make(kDeck, StudyPreset::study, 5);
    SessionPlan b = SessionPlan::make(kDeck, StudyPreset::study, 5);
    // Each plan gets its own id, and the id takes part in equality. Copying it makes the two plans
    // equal, so nothing else differs between two calls with the same arguments.
    EXPECT_NE(a.id, b.id);
    b.id = a.id;
    EXPECT_EQ(a, b);

    const auto &all = StudyPresetDescriptor::all();
    // Stops the test on a wrong size, since the entries are indexed next.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].preset, StudyPreset::study);
    EXPECT_EQ(all[2].systemImage, "checklist");
    const auto &practice = StudyPresetDescriptor::descriptor(StudyPreset::practice);
    EXPECT_EQ(practice.summary, "Immediate feedback. Does not affect progress or schedule.");
    EXPECT_EQ(practice.systemImage, "dumbbell.fill");
}

TEST(SessionEngineContract, ValuesRoundTripAndOmitAbsentOptionals)
{
    LearningSessionCandidate candidate{kUnit, kOther, std::nullopt, true, QStringLiteral("new"), {kDeck},
                                       {StudyQuestionType::cloze}};
    EXPECT_FALSE(Json(candidate).contains("dueAt"));
    expectRoundTrip(candidate);
    candidate.dueAt = kContractsNow;
    expectRoundTrip(candidate);
    // An optional date may be missing or null in the input; both read as no date.
    Json withNull = candidate;
    withNull["dueAt"] = nullptr;
    EXPECT_FALSE(withNull.get<LearningSessionCandidate>().dueAt);

    // The three values given as nullopt must leave no key behind, while hintsUsed is a plain
    // number and is written even when it is 0.
    LearningInteraction interaction{samplePlan(), kUnit, kOther, StudyQuestionType::typedAnswer, std::nullopt,
                                    std::nullopt, std::nullopt, 0, kContractsNow};
    const Json written = interaction;
    EXPECT_FALSE(written.contains("explicitRating") || written.contains("isCorrect") ||
                 written.contains("responseTimeMilliseconds"));
    EXPECT_EQ(written["hintsUsed"], 0);
    expectRoundTrip(interaction);
    interaction.explicitRating = ReviewRating::hard;
    // False is used on purpose: it has to come back as false and not be mistaken for an absent
    // judgement.
    interaction.isCorrect = false;
    interaction.responseTimeMilliseconds = 1200;
    expectRoundTrip(interaction);

    expectRoundTrip(LearningScheduleResult{sm2State(), 6});
    expectDecodeFails<LearningScheduleResult>(Json{{"state", sm2State()}}, DecodingError::Kind::keyNotFound);
    expectRoundTrip(PlannedLearningSession{1, kOther, samplePlan().questions});
    expectRoundTrip(LearningSessionSnapshot{1, samplePlan(), samplePlan().questions, 3, {kOther}, kContractsNow});
    expectRoundTrip(RecoveredLearningSession{samplePlan(), {}, 0, {}, true});

    // The same instant written with and without a fraction reads alike.
    Json snapshot = LearningSessionSnapshot{1, samplePlan(), {}, 0, {}, kContractsNow.addMSecs(-250)};
    // Taking 250 ms from 08:15:30.250 leaves exactly 08:15:30, so the text without a fraction set
    // below names the same instant.
    const auto withFraction = snapshot.get<LearningSessionSnapshot>();
    snapshot["savedAt"] = "2026-03-01T08:15:30Z";
    EXPECT_EQ(snapshot.get<LearningSessionSnapshot>(), withFraction);
}

TEST(SessionEngineContract, DecisionsNeedExactlyOneCase)
{
    const LearningInteractionDecision review = LearningInteractionDecision::reviewEvent(ReviewRating::easy);
    const LearningInteractionDecision practice{LearningInteractionDecision::PracticeAttemptCase{
        QStringLiteral("test"), StudyQuestionType::cloze, std::nullopt, 800, 2}};
    expectRoundTrip(review);
    expectRoundTrip(practice);
    EXPECT_NE(review, practice);
    auto falseAttempt = practice;
    // Index 1 picks the practice attempt, the second alternative of the variant. A wrong answer
    // must differ from one that was not judged.
    std::get<1>(falseAttempt.value).isCorrect = false;
    EXPECT_NE(falseAttempt, practice);

    // Covers no key, an unknown key alone, and both known keys together.
    const char *refused[] = {R"({})", R"({"other":1})",
                             R"({"reviewEvent":{"rating":"good"},"practiceAttempt":{"mode":"x","questionType":"cloze","hintsUsed":0}})"};
    for (const char *text : refused) {
        SCOPED_TRACE(text);
        try {
            (void)Json::parse(text).get<LearningInteractionDecision>();
            ADD_FAILURE();
        } catch (const DecodingError &error) {
            // The three inputs share one error, since what is checked is the number of recognised
            // keys, which is 0, 0 and 2 here.
            EXPECT_EQ(error.kind(), DecodingError::Kind::typeMismatch);
            EXPECT_EQ(error.description(), "Invalid number of keys found, expected one.");
        }
    }
    // Unknown keys are not counted, so "x" beside one known case does no harm.
    EXPECT_EQ(Json::parse(R"({"reviewEvent":{"rating":"good"},"x":1})").get<LearningInteractionDecision>(),
              LearningInteractionDecision::reviewEvent(ReviewRating::good));
    // The case is recognised here, so the error is about its content: hintsUsed is required, while
    // the judgement and the response time may be absent.
    expectDecodeFails<LearningInteractionDecision>(
        Json::parse(R"({"practiceAttempt":{"mode":"x","questionType":"cloze"}})"), DecodingError::Kind::keyNotFound);
}

TEST(StudyPlanSimulation, ValuesRoundTripAndPacingIsStrict)
{
    StudyPlanSimulation simulation{SchedulerDescriptor::fsrs6(),
                                   {{QStringLiteral("2026-03-01"), 3, 10, 1}, {QStringLiteral("2026-03-02"), 0, 4, 0}},
                                   2,
                                   1,
                                   {QStringLiteral("2026-03-01"), 3, 10, 2},
                                   StudyPlanPacing::behind,
                                   4,
                                   30,
                                   12};
    expectRoundTrip(simulation);
    auto reversed = simulation;
    // Days are an ordered list, so the same days in another order make a different simulation.
    std::swap(reversed.days[0], reversed.days[1]);
    EXPECT_NE(reversed, simulation);
    Json written = simulation;
    written["pacing"] = "late";
    expectDecodeFails<StudyPlanSimulation>(written, DecodingError::Kind::dataCorrupted);
    // Restores a valid pacing first, so that the next failure can only come from the changed day.
    written["pacing"] = "behind";
    written["days"][0].erase("deferredReviews");
    // An extra key with another name does not stand in for the missing deferredReviews.
    written["days"][0]["focusedReviews"] = 1;
    expectDecodeFails<StudyPlanSimulation>(written, DecodingError::Kind::keyNotFound);
    // Raw values match exactly, including the capital inside the word; "AtRisk" finds no case.
    EXPECT_EQ(fromRawValue<StudyPlanPacing>(u"atRisk"), StudyPlanPacing::atRisk);
    EXPECT_EQ(fromRawValue<StudyPlanPacing>(u"AtRisk"), std::nullopt);
    EXPECT_EQ(fromRawValue<StudyPlanPacing>(u""), std::nullopt);

    expectRoundTrip(StudyPlanCard{kUnit, sm2State(), true});
    expectRoundTrip(FSRSOptimizationHistory{kUnit, {{ReviewRating::again, kContractsNow}, {ReviewRating::easy, kContractsNow}}});
    // A history without reviews still writes the key, with an empty list.
    EXPECT_EQ(Json(FSRSOptimizationHistory{kUnit, {}})["reviews"], Json::array());
}

TEST(StudyPlanDay, DecodesEngineDaysStrictly)
{
    // The input differs from what the code itself writes in three ways that reading has to accept:
    // a lower-case UUID, a whole number for currentCoverage, and an explicit null for the
    // deadline.
    const Json day = Json::parse(R"({"localDate":"2026-03-01","items":[{"memoryUnitID":"0a1b2c3d-0000-4000-8000-000000000002","reason":"atRisk"}],
        "plannedNewQuota":3,"selectedNewCount":1,"unscheduledNew":2,"currentCoverage":1,"projectedCoverage":0.5,
        "atRiskCount":1,"requiredDailyWorkload":7,"introductionDeadline":null})");
    const auto read = day.get<StudyPlanDay>();
    EXPECT_FALSE(read.introductionDeadline);
    EXPECT_EQ(read.currentCoverage, 1.0);
    EXPECT_TRUE(read.hasAtRiskItems());
    EXPECT_EQ(read.items.at(0).memoryUnitID, kUnit);
    // The null does not come back on writing; an absent deadline has no key.
    EXPECT_FALSE(Json(read).contains("introductionDeadline"));
    expectRoundTrip(read);

    Json broken = day;
    broken["items"][0]["reason"] = "risk";
    expectDecodeFails<StudyPlanDay>(broken, DecodingError::Kind::dataCorrupted);
    broken = day;
    // A fractional quota is an error and is not cut down to 2.
    broken["plannedNewQuota"] = 2.5;
    EXPECT_THROW((void)broken.get<StudyPlanDay>(), DecodingError);
    broken = day;
    // Clears the list and the count together, so the day stays consistent and has nothing at risk.
    broken["items"] = Json::array();
    broken["atRiskCount"] = 0;
    EXPECT_FALSE(broken.get<StudyPlanDay>().hasAtRiskItems());

    // A multiplier of zero is a valid capacity. The date is padded to two digits for month and
    // day, so March 7 becomes "2026-03-07".
    const Json capacity = DayCapacity::forDay(LocalDate{2026, 3, 7}, 0.0);
    EXPECT_EQ(capacity.dump(), R"({"localDate":"2026-03-07","multiplier":0.0})");
    // JSON has no NaN, and nlohmann would write it as null. The error is raised while the Json
    // value is built, before that can happen.
    EXPECT_THROW((void)Json(DayCapacity{QStringLiteral("2026-03-07"), std::nan("")}), EncodingError);
}

// Fills the optional title and gives the rest days out of order, so the written form shows the
// sorting. The scope is left to the caller, as deck and folder plans are written differently.
DeckStudyPlan samplePlanOf(StudyPlanScope scope)
{
    DeckStudyPlan plan(scope);
    plan.id = kOther;
    plan.title = QStringLiteral("Finals");
    plan.examDate = kContractsNow.addDays(30);
    plan.timezoneID = QStringLiteral("Europe/Berlin");
    plan.restDays = {6, 0};
    return plan;
}

TEST(DeckStudyPlan, DefaultsAndJSONForm)
{
    // Only the scope has to be given; the remaining checks here fix the defaults of a new plan.
    const DeckStudyPlan fresh(StudyPlanScope::deck(kDeck));
    EXPECT_EQ(fresh.schemaVersion, 1);
    EXPECT_TRUE(fresh.isEnabled);
    EXPECT_FALSE(fresh.title);
    EXPECT_TRUE(fresh.restDays.empty());
    EXPECT_EQ(fresh.targetRetention, 0.9);
    EXPECT_EQ(fresh.maximumNewCardsPerDay, 20);
    EXPECT_EQ(fresh.maximumReviewsPerDay, 200);
    EXPECT_EQ(fresh.deckID(), kDeck);

    const DeckStudyPlan deckPlan = samplePlanOf(StudyPlanScope::deck(kDeck));
    const Json deckJSON = deckPlan;
    // A deck plan writes its deck id twice, at the top level and inside the scope, and the two
    // must agree. A folder plan has no top-level deckID.
    EXPECT_EQ(deckJSON["deckID"], deckJSON["scope"]["id"]);
    EXPECT_EQ(deckJSON["restDays"], Json::parse("[0,6]"));
    expectRoundTrip(deckPlan);
    const DeckStudyPlan folderPlan = samplePlanOf(StudyPlanScope::folder(kDeck));
    EXPECT_FALSE(Json(folderPlan).contains("deckID"));
    EXPECT_FALSE(folderPlan.deckID());
    expectRoundTrip(folderPlan);

    // An input without a scope is still readable: the top-level deckID then becomes a deck scope,
    // a missing isEnabled means true and missing rest days mean none.
    Json legacy = deckJSON;
    legacy.erase("scope");
    legacy.erase("isEnabled");
    legacy.erase("restDays");
    const auto read = legacy.get<DeckStudyPlan>();
    EXPECT_EQ(read.scope, StudyPlanScope::deck(kDeck));
    EXPECT_TRUE(read.isEnabled);
    EXPECT_TRUE(read.restDays.empty());
    // With both the scope and the deckID gone, nothing says what the plan is for, so there is no
    // default to fall back on.
    legacy.erase("deckID");
    expectDecodeFails<DeckStudyPlan>(legacy, DecodingError::Kind::keyNotFound);

    Json folder = Json(folderPlan);
    // Adds a deckID that contradicts the scope. The scope wins, and the plan remains a folder
    // plan.
    folder["deckID"] = uuidTextUpper(kUnit).toStdString();
    // Rest days form a set, so the repeated 6 is dropped.
    folder["restDays"] = Json::parse("[6,6,0]");
    // Out of range, but decoding keeps it; limiting the value to 0.99 is left to normalized().
    folder["targetRetention"] = 1.5;
    const auto folderRead = folder.get<DeckStudyPlan>();
    EXPECT_EQ(folderRead.scope, StudyPlanScope::folder(kDeck));
    EXPECT_EQ(folderRead.restDays, (std::set<std::int64_t>{0, 6}));
    EXPECT_EQ(folderRead.targetRetention, 1.5);
    folder["scope"]["kind"] = "Deck";
    expectDecodeFails<DeckStudyPlan>(folder, DecodingError::Kind::dataCorrupted);

    DeckStudyPlan notANumber = deckPlan;
    // Infinity cannot be written in JSON either and is refused like NaN.
    notANumber.targetRetention = std::numeric_limits<double>::infinity();
    EXPECT_THROW((void)Json(notANumber), EncodingError);
}

TEST(DeckStudyPlan, RestDaysConvertToWeekdaysInOnePlace)
{
    // Rest day numbers run from 0 for Monday to 6 for Sunday. Numbers outside that range give no
    // weekday and do not wrap around, so 7 is not Monday.
    EXPECT_EQ(weekdayFromRestDayNumber(0), Weekday::monday);
    EXPECT_EQ(weekdayFromRestDayNumber(6), Weekday::sunday);
    EXPECT_EQ(weekdayFromRestDayNumber(7), std::nullopt);
    EXPECT_EQ(weekdayFromRestDayNumber(-1), std::nullopt);
    // Shows that the two conversions undo each other for each weekday, which keeps stored numbers
    // and shown days in step.
    for (Weekday weekday : allCases<Weekday>())
        EXPECT_EQ(weekdayFromRestDayNumber(restDayNumber(weekday)), weekday);
    DeckStudyPlan plan(StudyPlanScope::deck(kDeck));
    // The 9 stays in restDays but names no weekday, so the conversion skips it.
    plan.restDays = {0, 6, 9};
    EXPECT_EQ(plan.restWeekdays(), (std::set<Weekday>{Weekday::monday, Weekday::sunday}));
    EXPECT_TRUE(plan.isRestDay(Weekday::sunday));
    EXPECT_FALSE(plan.isRestDay(Weekday::saturday));
}

TEST(DeckStudyPlan, Normalisation)
{
    struct Case {
        std::optional<QString> title;
        double retention;
        std::int64_t newCards;
        std::int64_t reviews;
        std::optional<QString> expectedTitle;
        double expectedRetention;
        std::int64_t expectedNew;
        std::int64_t expectedReviews;
    };
    // Titles lose outer white space but keep the inner double space, and a blank title becomes
    // none. Retention is held between 0.7 and 0.99, with NaN going to 0.7. New cards go no lower
    // than 0 and reviews no lower than 1, while 1000000 new cards pass unchanged.
    const Case cases[] = {
        {QStringLiteral(" \t\nExam  one\n "), 0.5, -5, 0, QStringLiteral("Exam  one"), 0.7, 0, 1},
        {QStringLiteral(" \n "), 1.0, 0, -3, std::nullopt, 0.99, 0, 1},
        {QStringLiteral(""), 0.99, 7, 1, std::nullopt, 0.99, 7, 1},
        {std::nullopt, 0.7, 1000000, 5000, std::nullopt, 0.7, 1000000, 5000},
        {QStringLiteral("x"), 0.85, 0, 200, QStringLiteral("x"), 0.85, 0, 200},
        {std::nullopt, std::nan(""), 0, 200, std::nullopt, 0.7, 0, 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.retention);
        DeckStudyPlan plan = samplePlanOf(StudyPlanScope::deck(kDeck));
        plan.title = c.title;
        plan.targetRetention = c.retention;
        plan.maximumNewCardsPerDay = c.newCards;
        plan.maximumReviewsPerDay = c.reviews;
        // Not a valid weekday number, chosen to show that normalising leaves the rest days alone.
        plan.restDays = {9};
        const DeckStudyPlan normal = plan.normalized();
        EXPECT_EQ(normal.title, c.expectedTitle);
        EXPECT_EQ(normal.targetRetention, c.expectedRetention);
        EXPECT_EQ(normal.maximumNewCardsPerDay, c.expectedNew);
        EXPECT_EQ(normal.maximumReviewsPerDay, c.expectedReviews);
        EXPECT_EQ(normal.restDays, plan.restDays);
    }
}

TEST(ReviewRecords, ReviewEventsKeepStatesTheyCannotRead)
{
    ReviewEvent event{1, kOther, kUnit, std::nullopt, ReviewRating::good, sm2State(), sm2State(), kContractsNow};
    Json written = event;
    EXPECT_FALSE(written.contains("sessionID"));
    expectRoundTrip(event);
    event.sessionID = kDeck;
    expectRoundTrip(event);

    // Both states are JSON objects that cannot be read as a scheduler state, one empty and one
    // with an unknown algorithm. The event must still load, so that a review history with such
    // entries is not lost.
    written["resultingState"] = Json::object();
    written["previousState"] = Json::parse(R"({"schemaVersion":1,"scheduler":{"algorithmID":"anki","algorithmVersion":1},"payload":{}})");
    written["schemaVersion"] = 9;
    const auto kept = written.get<ReviewEvent>();
    EXPECT_EQ(kept.schemaVersion, 9);
    EXPECT_TRUE(kept.previousState.unrecognized);
    // An unreadable state is written back exactly as it came in, so loading and saving an event
    // does not alter it.
    EXPECT_EQ(Json(kept)["resultingState"], Json::object());
    EXPECT_EQ(Json(kept)["previousState"], written["previousState"]);

    // The tolerance ends at the type: a string, null or an array is not an object and makes the
    // whole event fail.
    for (const Json &bad : {Json("state"), Json(nullptr), Json::array()}) {
        Json broken = written;
        broken["previousState"] = bad;
        try {
            (void)broken.get<ReviewEvent>();
            ADD_FAILURE();
        } catch (const DecodingError &error) {
            EXPECT_EQ(error.kind(), DecodingError::Kind::typeMismatch);
            EXPECT_EQ(error.description(), "a scheduler state is a JSON object");
        }
    }
    // The version is required here, unlike in a session plan, where a missing one is read as 1.
    written.erase("schemaVersion");
    expectDecodeFails<ReviewEvent>(written, DecodingError::Kind::keyNotFound);
    // Starts again from the event because the other object has just lost its version, which would
    // be an error of its own.
    Json badRating = Json(event);
    badRating["rating"] = "Good";
    expectDecodeFails<ReviewEvent>(badRating, DecodingError::Kind::dataCorrupted);
}

TEST(ReviewRecords, PracticeAttemptsTellUnjudgedFromWrong)
{
    // The first nullopt is the judgement: an attempt nobody has judged. It must stay distinct from
    // the wrong attempt below, whose judgement is false.
    PracticeAttempt attempt{1, kOther, kUnit, kDeck, PracticeMode::test, StudyQuestionType::typedAnswer,
                            std::nullopt, std::nullopt, 1, kContractsNow};
    expectRoundTrip(attempt);
    auto wrong = attempt;
    wrong.isCorrect = false;
    wrong.responseTimeMilliseconds = 900;
    expectRoundTrip(wrong);
    EXPECT_NE(wrong, attempt);
    Json written = attempt;
    // Null reads as absent, and writing the attempt again leaves the key out.
    written["responseTimeMilliseconds"] = nullptr;
    EXPECT_FALSE(Json(written.get<PracticeAttempt>()).contains("responseTimeMilliseconds"));
    // The modes of an attempt are narrower than the session presets: "study" is a preset but no
    // practice mode.
    written["mode"] = "study";
    expectDecodeFails<PracticeAttempt>(written, DecodingError::Kind::dataCorrupted);
    // Takes a fresh copy with a valid mode, so the missing session is the one thing wrong. An
    // attempt requires a session id, whereas a review event may do without.
    written = attempt;
    written.erase("sessionID");
    expectDecodeFails<PracticeAttempt>(written, DecodingError::Kind::keyNotFound);
}

TEST(Pomodoro, ValuesRoundTrip)
{
    PomodoroRun run{1, PomodoroSettings{}, PomodoroPhase::shortBreak, kContractsNow, std::nullopt, 12, 3};
    EXPECT_FALSE(Json(run).contains("pausedAt"));
    expectRoundTrip(run);
    run.pausedAt = kContractsNow.addSecs(60);
    expectRoundTrip(run);
    PomodoroTransition transition{run, PomodoroSnapshot{}};
    expectRoundTrip(transition);
    // A transition may end with no run at all. The key then disappears, and the snapshot still has
    // to round-trip alone.
    transition.run.reset();
    EXPECT_FALSE(Json(transition).contains("run"));
    expectRoundTrip(transition);
    EXPECT_EQ(rawValue(PomodoroCommand::applySettings), "applySettings");
}

TEST(StudyVocabularies, RawValuesAreTheCaseNames)
{
    EXPECT_EQ(rawValue(StudyQuestionType::multipleChoice), "multipleChoice");
    EXPECT_EQ(rawValue(FeedbackPolicy::immediateRepeatErrors), "immediateRepeatErrors");
    EXPECT_EQ(fromRawValue<StudyExecutionProfile>(u"assessment"), StudyExecutionProfile::assessment);
    EXPECT_EQ(fromRawValue<PracticeMode>(u"study"), std::nullopt);
    // The count guards against a type being added or dropped unnoticed. The practice preset uses
    // four of the five and leaves out trueFalse.
    EXPECT_EQ(allCases<StudyQuestionType>().size(), 5u);
    EXPECT_EQ(rawValue(StudyPlanItemReason::newIntroduction), "newIntroduction");
}

} // namespace
