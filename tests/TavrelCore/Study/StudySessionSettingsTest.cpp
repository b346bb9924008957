/*
 * Checks how study settings and a paused session behave when they are read from JSON, written back
 * and asked for derived values. Settings are read leniently where a key is absent or null, while a
 * session insists on its required keys. Decoding never limits numbers; that happens only when a
 * caller asks for a normalised copy. The session tests mostly start from one valid document or
 * object and vary a single thing, so a failure points at one rule.
 */
#include "Foundation/DecodingError.h"
#include "Foundation/QtJson.h"
#include "LeakCheck.h"
#include "Study/ResumableSession.h"
#include "Study/StudySessionSettings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace tavrel;

namespace {
// Parsing and mapping happen in one call. Malformed text would throw the library's own parse error
// instead of DecodingError, so each literal passed in must be valid JSON.
StudySessionSettings decode(const char *text)
{
    return nlohmann::json::parse(text).get<StudySessionSettings>();
}
} // namespace

TEST(StudySessionSettings, EmptyObjectDecodesToTheDefaults)
{
    EXPECT_EQ(decode("{}"), StudySessionSettings::defaultValue());
    // An explicit null has to act exactly like a missing key, for all nine keys at once.
    const auto nulls = decode(R"({"preset":null,"selectedCardTypes":null,"maxCardsPerSession":null,"cardOrder":null,
        "repeatIncorrect":null,"maxNewCardsPerSession":null,"includeDueCards":null,"includeNewCards":null,"selectedTagIDs":null})");
    EXPECT_EQ(nulls, StudySessionSettings::defaultValue());
}

TEST(StudySessionSettings, PresetIsReadLeniently)
{
    // Anything that is not a string gives study, while a string that is not recognised gives
    // practice. Matching is case-sensitive: "study" gives study, but "Study" falls through to
    // practice. Three further names also map to study, and "testMode" maps to test.
    const std::pair<const char *, StudyPreset> rows[] = {
        {R"({"preset":3})", StudyPreset::study},
        {R"({"preset":{"a":1}})", StudyPreset::study},
        {R"({"preset":"study"})", StudyPreset::study},
        {R"({"preset":"practice"})", StudyPreset::practice},
        {R"({"preset":"test"})", StudyPreset::test},
        {R"({"preset":"spacedReview"})", StudyPreset::study},
        {R"({"preset":"dailyGoalSession"})", StudyPreset::study},
        {R"({"preset":"learnMode"})", StudyPreset::study},
        {R"({"preset":"testMode"})", StudyPreset::test},
        {R"({"preset":"Study"})", StudyPreset::practice},
        {R"({"preset":""})", StudyPreset::practice},
        {R"({"preset":"cram"})", StudyPreset::practice},
    };
    for (const auto &[text, preset] : rows) {
        SCOPED_TRACE(text);
        const auto settings = decode(text);
        EXPECT_EQ(settings.preset, preset);
        auto rest = settings;
        // Putting the preset back to study, its default, leaves a value that must equal the
        // defaults, which proves that an odd preset disturbs no other field.
        rest.preset = StudyPreset::study;
        EXPECT_EQ(rest, StudySessionSettings::defaultValue());
    }
}

TEST(StudySessionSettings, DecodingFailsOnWrongTypesAndUnknownCases)
{
    // Every entry is well-formed JSON, so the error comes from the mapping. Unlike the preset, an
    // unknown card order or card type is refused, and 1 is not accepted as a boolean.
    const char *bad[] = {
        R"({"maxCardsPerSession":"20"})",
        R"({"cardOrder":"shuffled"})",
        R"({"selectedCardTypes":["basic","imageBased"]})",
        R"({"selectedCardTypes":"basic"})",
        R"({"includeDueCards":1})",
        R"({"selectedTagIDs":["not-a-uuid"]})",
        R"([])",
    };
    for (const char *text : bad) {
        SCOPED_TRACE(text);
        EXPECT_THROW((void)decode(text), DecodingError);
    }
}

TEST(StudySessionSettings, RoundTripsAndNeverClampsWhileCoding)
{
    StudySessionSettings settings;
    settings.preset = StudyPreset::test;
    settings.selectedCardTypes = {StudyCardTypeFilter::cloze, StudyCardTypeFilter::basic};
    // 5000 and the -3 below lie outside the permitted ranges on purpose, so a clamp hidden in
    // either coding direction would break the equality check.
    settings.maxCardsPerSession = 5000;
    settings.cardOrder = CardOrder::random;
    settings.repeatIncorrect = true;
    settings.maxNewCardsPerSession = -3;
    settings.includeDueCards = false;
    settings.selectedTagIDs = {QUuid::createUuid(), QUuid::createUuid()};
    const nlohmann::json encoded = settings;
    // One key is written per field, whatever its value. A new setting changes this count and also
    // belongs in the list of nulls in the first test.
    EXPECT_EQ(encoded.size(), 9u);
    EXPECT_EQ(encoded["maxCardsPerSession"], 5000);
    EXPECT_EQ(encoded.get<StudySessionSettings>(), settings);
    // 3 is below the lower bound of 5 and still comes back as 3.
    EXPECT_EQ(decode(R"({"maxCardsPerSession":3})").maxCardsPerSession, 3);
}

TEST(StudySessionSettings, NormalisationClampsBothLimits)
{
    // Columns are the card limit and new-card limit given, then the two expected. In the first row
    // 4 rises to 5 and 60 drops to 50; the last two rows sit on the bounds and must not move.
    const std::array<std::array<std::int64_t, 4>, 4> rows{{
        {4, 60, 5, 50},
        {1001, -1, 1000, 0},
        {5, 0, 5, 0},
        {1000, 50, 1000, 50},
    }};
    for (const auto &row : rows) {
        StudySessionSettings settings;
        settings.maxCardsPerSession = row[0];
        settings.maxNewCardsPerSession = row[1];
        // Set to true so that the check below can tell a copied field from one rebuilt with its
        // default.
        settings.repeatIncorrect = true;
        const auto normalized = settings.normalized();
        EXPECT_EQ(normalized.maxCardsPerSession, row[2]);
        EXPECT_EQ(normalized.maxNewCardsPerSession, row[3]);
        EXPECT_TRUE(normalized.repeatIncorrect);
        // Normalising twice must equal normalising once, so callers may repeat it freely.
        EXPECT_EQ(normalized.normalized(), normalized);
    }
}

TEST(StudySessionSettings, SessionSizePicker)
{
    // The picker shows the smallest size that covers the count: 10 is still ten, 11 needs twenty,
    // and 51 is past fifty and so becomes all. Zero and negative counts fall to ten.
    const std::pair<std::int64_t, SessionSize> rows[] = {
        {-4, SessionSize::ten},     {0, SessionSize::ten},      {10, SessionSize::ten},
        {11, SessionSize::twenty},  {20, SessionSize::twenty},  {21, SessionSize::fifty},
        {50, SessionSize::fifty},   {51, SessionSize::all},     {1000, SessionSize::all},
    };
    for (const auto &[count, size] : rows) {
        SCOPED_TRACE(count);
        StudySessionSettings settings;
        settings.maxCardsPerSession = count;
        EXPECT_EQ(settings.sessionSize(), size);
        // The member and the free function must agree on every row.
        EXPECT_EQ(sessionSizeCovering(count), size);
    }
    StudySessionSettings settings;
    // Choosing all stores 1000 as the limit, and reading it back gives all because 1000 is more
    // than fifty covers.
    settings.setSessionSize(SessionSize::all);
    EXPECT_EQ(settings.maxCardsPerSession, 1000);
    EXPECT_EQ(settings.sessionSize(), SessionSize::all);
    settings.setSessionSize(SessionSize::fifty);
    EXPECT_EQ(settings.maxCardsPerSession, 50);

    EXPECT_EQ(title(SessionSize::all), "All matching cards");
    EXPECT_EQ(title(SessionSize::ten), "10 cards");
    // Here all means no limit, so the result is empty and not the 1000 that the settings store.
    EXPECT_EQ(cardLimit(SessionSize::all), std::nullopt);
    EXPECT_EQ(cardLimit(SessionSize::twenty), 20);
    EXPECT_EQ(title(CardOrder::deck), "Deck order");
    EXPECT_EQ(title(CardOrder::smart), "Smart");
    EXPECT_EQ(title(CardOrder::random), "Random");
    EXPECT_EQ(nlohmann::json(SessionSize::fifty), "fifty");
    EXPECT_THROW((void)nlohmann::json("hundred").get<SessionSize>(), DecodingError);
}

TEST(ResumableSession, DerivedFigures)
{
    ResumableSession session;
    for (int i = 0; i < 10; ++i)
        session.cardIds.append(QUuid::createUuid());
    struct Row {
        std::int64_t completed;
        bool resumable;
        std::int64_t remaining;
        double progress;
    };
    // With ten cards, 4 completed leaves 6 and gives 4/10 = 0.4. A session can be resumed only
    // when it is started but unfinished, so 0 and 10 are both refused. At 12 the remaining count
    // stops at zero, while progress is not capped and reads 1.2.
    const Row rows[] = {{0, false, 10, 0.0}, {4, true, 6, 0.4}, {10, false, 0, 1.0}, {12, false, 0, 1.2}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.completed);
        session.completedCount = row.completed;
        EXPECT_EQ(session.isResumable(), row.resumable);
        EXPECT_EQ(session.remainingCount(), row.remaining);
        EXPECT_DOUBLE_EQ(session.progress(), row.progress);
    }
    ResumableSession empty;
    // With no cards a plain division would be 0/0, which is NaN and equals nothing, so this also
    // pins the special case for an empty list.
    EXPECT_EQ(empty.progress(), 0.0);
    EXPECT_EQ(empty.resumedPreset(), StudyPreset::study);
}

TEST(ResumableSession, JsonWithoutOptionalKeys)
{
    // Identifiers appear in both letter cases and must both be read. The session identifier, the
    // preset and the earliest future due time are left out.
    const auto json = nlohmann::json::parse(R"({
        "deckId":"6F9619FF-8B86-D011-B42D-00C04FC964FF","deckTitle":"Biology",
        "cardIds":["6f9619ff-8b86-d011-b42d-00c04fc964f1","6F9619FF-8B86-D011-B42D-00C04FC964F2"],
        "completedCount":1,"updatedAt":"2026-02-03T04:05:06.789Z",
        "stats":{"ratingCounts":{"good":1},"multipleChoiceTotal":0,"multipleChoiceCorrect":0,"dueNextCount":1}})");
    const auto session = json.get<ResumableSession>();
    EXPECT_FALSE(session.sessionID);
    EXPECT_FALSE(session.preset);
    EXPECT_EQ(session.resumedPreset(), StudyPreset::study);
    EXPECT_EQ(session.cardIds.size(), 2);
    EXPECT_EQ(session.stats.ratingCounts.at("good"), 1);
    const nlohmann::json reencoded = session;
    // Empty optionals are omitted from the output, not written as null.
    EXPECT_FALSE(reencoded.contains("sessionID"));
    EXPECT_FALSE(reencoded.contains("preset"));
    EXPECT_FALSE(reencoded["stats"].contains("earliestFutureDue"));
    EXPECT_EQ(reencoded.get<ResumableSession>(), session);

    auto full = session;
    full.sessionID = QUuid::createUuid();
    full.preset = StudyPreset::test;
    // The time is given to the millisecond, in the same form as updatedAt, so the equality below
    // also covers the optional date.
    full.stats.earliestFutureDue = QDateTime::fromString("2026-02-05T00:00:00.000Z", Qt::ISODateWithMs);
    EXPECT_EQ(nlohmann::json(full).get<ResumableSession>(), full);
}

TEST(ResumableSession, TitleThatIsNotTextFailsToWriteAndLeaksNothing)
{
    ResumableSession session;
    session.deckId = QUuid::createUuid();
    session.deckTitle = QStringLiteral("Bio") + QChar(0xD800); // an unpaired surrogate
    session.updatedAt = QDateTime::fromString("2026-02-03T04:05:06.789Z", Qt::ISODateWithMs);
    // Leaks from earlier tests in the same process would be blamed on this one, so the closing
    // check runs only if the process was leak-free at this point.
    const bool cleanBefore = tavrel::testing::noLeaksSoFar();
    EXPECT_THROW((void)nlohmann::json(session), EncodingError);
    // Inside a vector the failure strikes while an outer array is being built, which is a second
    // tree that has to be released.
    EXPECT_THROW((void)nlohmann::json(std::vector<ResumableSession>{session}), EncodingError);
    if (cleanBefore) {
        EXPECT_TRUE(tavrel::testing::noLeaksSoFar()) << "a failed write left part of its JSON tree behind";
    }
}

TEST(ResumableSession, StrictDecodingFails)
{
    auto base = nlohmann::json::parse(R"({
        "deckId":"6F9619FF-8B86-D011-B42D-00C04FC964FF","deckTitle":"Biology","cardIds":[],
        "completedCount":0,"updatedAt":"2026-02-03T04:05:06.789Z",
        "stats":{"ratingCounts":{},"multipleChoiceTotal":0,"multipleChoiceCorrect":0,"dueNextCount":0}})");
    // The unmodified document must decode, otherwise the failures below would prove nothing about
    // the individual corruptions.
    EXPECT_NO_THROW((void)base.get<ResumableSession>());
    // Each function damages one thing. "testMode" is the telling case: the settings accept it as
    // an older spelling of test, but a session refuses it.
    const std::vector<std::function<void(nlohmann::json &)>> corruptions{
        [](nlohmann::json &j) { j.erase("deckTitle"); },
        [](nlohmann::json &j) { j["completedCount"] = "0"; },
        [](nlohmann::json &j) { j["preset"] = "testMode"; },
        [](nlohmann::json &j) { j["stats"].erase("dueNextCount"); },
        [](nlohmann::json &j) { j["stats"]["ratingCounts"]["good"] = "one"; },
        [](nlohmann::json &j) { j["cardIds"] = nlohmann::json::array({"x"}); },
    };
    for (std::size_t i = 0; i < corruptions.size(); ++i) {
        SCOPED_TRACE(i);
        // A fresh copy per round keeps the corruptions from piling up.
        auto json = base;
        corruptions[i](json);
        EXPECT_THROW((void)json.get<ResumableSession>(), DecodingError);
    }
}

TEST(StudySessionSettings, RangesAndSentinel)
{
    EXPECT_EQ(StudySessionSettings::cardsRange.lowerBound, 5);
    EXPECT_EQ(StudySessionSettings::cardsRange.upperBound, 1000);
    EXPECT_TRUE(StudySessionSettings::newCardsRange.contains(0));
    EXPECT_FALSE(StudySessionSettings::newCardsRange.contains(51));
    // The sentinel equals the upper bound of the card range, so clamping leaves a choice of all
    // cards untouched.
    EXPECT_EQ(StudySessionSettings::allCardsSentinel, 1000);
}
