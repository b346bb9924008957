/*
 * Covers which fields the equality and hash of a scheduler state take in, the fixed scheduler
 * descriptors, and the reading of stored instants. The last test decodes the same JSON by two
 * routes: SchedulerState::decode reads the seconds directly, while the other route first rewrites
 * them to text and then uses the ordinary reader. Both routes have to agree on the resulting state
 * and on the error.
 */
#include "CardContent/CardDirection.h"
#include "Foundation/JSONCoding.h"
#include "Foundation/QtJson.h"
#include "Library/ReviewState.h"
#include "Library/SchedulerState.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

using namespace tavrel;

TEST(SchedulerState, EqualityAndHashingCoverEveryField)
{
    SchedulerState a = SchedulerState::legacySM2(ReviewState::newState());
    SchedulerState b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));

    // Even an empty object counts as a difference from a state whose unrecognized was left alone.
    b.unrecognized = JSONValue::object({});
    EXPECT_NE(a, b);
    // Going back to a copy of a before each change means that a single member differs in each
    // comparison.
    b = a;
    // An integer and a number are different payload values.
    b.payload = JSONValue::object({{"repetitions", JSONValue::number(0.0)},
                                   {"intervalDays", JSONValue::integer(0)},
                                   {"easeFactor", JSONValue::number(2.5)},
                                   {"lapses", JSONValue::integer(0)}});
    EXPECT_NE(a, b);
    b = a;
    b.scheduler.algorithmVersion = 2;
    EXPECT_NE(a, b);
    EXPECT_NE(qHash(a), qHash(b));
}

TEST(SchedulerDescriptor, ConstantsAndRawTexts)
{
    EXPECT_EQ(SchedulerDescriptor::fsrs6(), (SchedulerDescriptor{SchedulerAlgorithmID::fsrs, 6}));
    EXPECT_EQ(SchedulerDescriptor::sm2v1(), (SchedulerDescriptor{SchedulerAlgorithmID::sm2, 1}));
    EXPECT_EQ(rawValue(SchedulerAlgorithmID::fsrs), "fsrs");
    EXPECT_EQ(fromRawValue<SchedulerAlgorithmID>(u"sm2"), SchedulerAlgorithmID::sm2);
    // Raw texts are matched by exact case.
    EXPECT_EQ(fromRawValue<SchedulerAlgorithmID>(u"SM2"), std::nullopt);
    EXPECT_EQ(fromRawValue<CardDirection>(u"reverse"), CardDirection::reverse);
    EXPECT_EQ(allCases<CardDirection>().size(), 2u);
}

// Reading stored instants in place gives what rewriting them to RFC 3339 text and reading that gave:
// the same state, or the same error, for every shape of stored state.
TEST(SchedulerState, StoredInstantsReadInPlaceAsThroughText)
{
    // The tree is taken by value because rewriteInstants changes it in place, and the caller's
    // case is still needed for the direct read.
    const auto throughText = [](nlohmann::json tree) {
        static constexpr std::array<std::string_view, 2> members{"dueAt", "lastReviewedAt"};
        rewriteInstants(tree, members, JSONInstantForm::referenceDateSeconds, JSONInstantForm::rfc3339);
        return tree.get<SchedulerState>();
    };
    // Turns either result into one string, so that states and errors are compared in the same way.
    // A state gives its JSON and, for each date, its milliseconds and time spec, since equal
    // instants can still differ in time spec. An error gives kind, path and description, so both
    // routes must fail at the same place with the same words. Only DecodingError is caught;
    // another exception fails the test.
    const auto outcome = [](auto &&read) -> std::string {
        try {
            const SchedulerState state = read();
            std::string text = nlohmann::json(state).dump();
            for (const auto &at : {state.dueAt, state.lastReviewedAt})
                text += at ? " " + std::to_string(at->toMSecsSinceEpoch()) + "/" + std::to_string(int(at->timeSpec()))
                           : std::string(" -");
            return text;
        } catch (const DecodingError &error) {
            return "error " + std::to_string(int(error.kind())) + " " + error.codingPath() + " " + error.description();
        }
    };
    const char *scheduler = R"("scheduler":{"algorithmID":"fsrs","algorithmVersion":6})";
    const auto state = [&](const std::string &members) {
        return nlohmann::json::parse(std::string("{\"schemaVersion\":1,") + scheduler + ",\"payload\":{\"s\":1.5}"
                                     + members + "}");
    };
    // Numbers count seconds from 2001-01-01 UTC: 794016000 is 9190 days later, 2026-03-01. The
    // values 0.0004 and -0.0006 fall between two milliseconds, so both routes must round alike on
    // either side of zero. The text form spans the years 1 to 9999, and the rows at both of its
    // ends stand just inside and just outside, because an instant that cannot be written as text
    // has to fail in the direct read as well.
    const nlohmann::json cases[] = {
        state(""),
        state(R"(,"dueAt":794016000.25,"lastReviewedAt":794000000)"),
        state(R"(,"dueAt":0.0004,"lastReviewedAt":-0.0006)"),
        state(R"(,"dueAt":null,"lastReviewedAt":12)"),
        state(R"(,"dueAt":-63113904000)"),                       // 0001-01-01, the first year of the text form
        state(R"(,"dueAt":-63113904001)"),                       // the year before it
        state(R"(,"lastReviewedAt":252423993599.999)"),          // the last millisecond of 9999
        state(R"(,"lastReviewedAt":252423993600)"),              // 10000-01-01
        state(R"(,"dueAt":9.5e12)"),
        state(R"(,"dueAt":"2026-03-01T12:00:00.000Z")"),         // text is not the stored form
        state(R"(,"dueAt":true,"lastReviewedAt":"x")"),
        state(R"(,"dueAt":252423993600,"lastReviewedAt":"x")"), // both failures: the rewrite's comes first
        nlohmann::json::parse(R"({"dueAt":"x","payload":{}})"),  // no schema version, a bad instant
        nlohmann::json::parse(R"({"dueAt":252423993600,"payload":{}})"),
        nlohmann::json::parse(R"([1,2])"),
        nlohmann::json::parse(R"({"schemaVersion":1,"scheduler":{"algorithmID":"x","algorithmVersion":1},"dueAt":1,"payload":{}})"),
    };
    for (const auto &tree : cases) {
        SCOPED_TRACE(tree.dump());
        // The expected string comes from the route through text, so the table needs no results of
        // its own.
        const std::string expected = outcome([&] { return throughText(tree); });
        EXPECT_EQ(outcome([&] { return SchedulerState::decode(tree, JSONInstantForm::referenceDateSeconds); }),
                  expected);
    }
    // The RFC 3339 form reads as the record's own reader does.
    const nlohmann::json text = state(R"(,"dueAt":"2026-03-01T12:00:00.5+01:00")");
    EXPECT_EQ(SchedulerState::decode(text, JSONInstantForm::rfc3339), text.get<SchedulerState>());
}
