/*
 * Tests the fold that replays a unit's reviews and policy events, in order-key order, into one
 * scheduler state, an interval and a checkpoint. A fake step stands in for the scheduling engine
 * and records each call, so the tests can tell what the fold passed in and how often it scheduled.
 * They cover time limits, policy changes, refused steps, missing keys and repeated reviews. The
 * central rule is that resuming from a matching checkpoint gives the same state and interval as a
 * full replay, with calls only for the reviews not yet covered.
 */
#include "LearningHistory/LearningEventFold.h"

#include "Foundation/DecodingError.h"
#include "TestValues.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QTimeZone>

#include <stdexcept>

using namespace tavrel;

using tavrel::testing::idOf;

namespace {

const QUuid unit = QUuid::fromString(QLatin1String("11111111-0000-0000-0000-000000000000"));
const QUuid kFoldDeck = QUuid::fromString(QLatin1String("22222222-0000-0000-0000-000000000000"));
const QUuid deviceA = QUuid::fromString(QLatin1String("AAAAAAAA-0000-0000-0000-000000000000"));
const QUuid deviceB = QUuid::fromString(QLatin1String("BBBBBBBB-0000-0000-0000-000000000000"));

// Accepts fractions, so 10.5 lies half a day past a whole-day boundary and shows how the fold
// rounds. Fixed to UTC, so results do not depend on the machine's time zone.
QDateTime foldDay(double days) { return QDateTime::fromMSecsSinceEpoch(1'700'000'000'000LL + static_cast<qint64>(days * 86'400'000), QTimeZone::utc()); }

// What the fold passed to one step. The state is the one before scheduling, which lets tests see
// conversions and fresh starts.
struct Call {
    SchedulerState state;
    QDateTime at;
    QString zone;
    double retention;
};

// A small deterministic step: counts repetitions and refuses what the test asks it to.
struct FakeStep {
    explicit FakeStep(std::vector<Call> *calls) : calls(calls) {}
    // Held by pointer, so copies of the step write to the same list and the const call operator
    // can still append. The vector must outlive every fold that uses the step.
    std::vector<Call> *calls;
    QString refusedZone;
    bool refuseNonInitial = false;
    bool refuseAll = false;

    LearningScheduleResult operator()(const SchedulerState &state, ReviewRating rating, const QDateTime &at,
                                      const QString &zone, double retention, const std::vector<double> &) const
    {
        // Recorded before any refusal, so call counts include attempts that then throw.
        calls->push_back({state, at, zone, retention});
        // A payload that is not an object, or has no repetitions, counts as 0 and so passes for an
        // initial state in the refusal below.
        const std::int64_t reps = state.payload.objectValue() && state.payload.objectValue()->count("repetitions")
                                      ? state.payload.objectValue()->at("repetitions").intValue().value_or(0)
                                      : 0;
        if (refuseAll || zone == refusedZone || (refuseNonInitial && reps > 0))
            throw std::runtime_error("refused");
        SchedulerState next = state;
        const JSONValue lapses = JSONValue::integer(rating == ReviewRating::again ? 1 : 0);
        // Like the engine's, an FSRS payload holds no interval: only the step's result has it.
        next.payload = state.scheduler.algorithmID == SchedulerAlgorithmID::fsrs
                           ? JSONValue::object({{"stability", JSONValue::number(3.5 * static_cast<double>(reps + 1))},
                                                {"difficulty", JSONValue::number(5.0)},
                                                {"repetitions", JSONValue::integer(reps + 1)},
                                                {"lapses", lapses}})
                           : JSONValue::object({{"repetitions", JSONValue::integer(reps + 1)},
                                                {"intervalDays", JSONValue::integer(reps + 1)},
                                                {"easeFactor", JSONValue::number(2.5)},
                                                {"lapses", lapses}});
        next.lastReviewedAt = at;
        // Interval and due date both grow by a day per repetition: the first review gives 1 day,
        // the third gives 3. A test can therefore read from the interval how many steps were
        // chained.
        next.dueAt = at.addDays(reps + 1);
        return {next, reps + 1};
    }
};

// The resulting state is just the previous state again, not a scheduled one. Such reviews still
// chain through the fold, each step building on the last. A test about recorded results has to set
// resultingState itself.
ReviewEvent foldReview(int n, double atDay, const SchedulerState &previous = LearningEventFold::initialState(SchedulerAlgorithmID::sm2, 1))
{
    ReviewEvent event;
    event.id = idOf(n);
    event.memoryUnitID = unit;
    event.rating = ReviewRating::good;
    event.previousState = previous;
    event.resultingState = previous;
    event.occurredAt = foldDay(atDay);
    return event;
}

SchedulerPolicyEvent policyEvent(int n, SchedulerPolicyPayloadV1 policy)
{
    // All policy events share the same time, so their place among the reviews comes from the order
    // keys alone.
    return {idOf(n), kFoldDeck, foldDay(0), std::move(policy)};
}

LearningEventOrderKey key(int n, std::int64_t millis, const QUuid &device = deviceA)
{
    // The sequence number repeats the millis value, so clock and sequence rise together and a test
    // can predict both from one number.
    return {{millis, 0}, device, millis, idOf(n)};
}

} // namespace

TEST(LearningEventFold, OneReviewAndElapsedDaysWithCaps)
{
    std::vector<Call> calls;
    const LearningEventFold fold{FakeStep{&calls}};
    LearningFoldInput input;
    // Review 3 happened before review 2 but has the later order key, so it is folded after it.
    // Review 4 lies 73000 days past review 2.
    input.reviews = {foldReview(1, 0), foldReview(2, 10.5), foldReview(3, 5), foldReview(4, 73000 + 10.5)};
    for (int n = 1; n <= 4; ++n)
        input.orderKeys.insert(idOf(n), key(n, n));
    const auto result = fold.fold(unit, input);
    ASSERT_TRUE(result);
    // Elapsed days are whole days, so 10.5 becomes 10. Review 3 lies back in time and counts as 0.
    // The gap of 73000 days is capped at 36500.
    EXPECT_EQ(result->elapsedDays, (std::vector<std::int64_t>{0, 10, 0, 36500}));
    EXPECT_EQ(result->foldTimes[1], foldDay(10.5));
    EXPECT_EQ(result->foldTimes[2], foldDay(10.5)); // the fold clock never runs back
    // The cap also limits the fold time: 36500 days of 86400 seconds are 3153600000 seconds after
    // day 10.5, not the recorded day 73010.5.
    EXPECT_EQ(result->foldTimes[3], foldDay(10.5).addSecs(3'153'600'000LL));
    EXPECT_EQ(calls.front().at, foldDay(0));
    // No time zone was given for the review, so UTC is passed to the step.
    EXPECT_EQ(calls.front().zone, "UTC");
    // Without any policy event the SM-2 default applies.
    EXPECT_EQ(result->currentPolicy, SchedulerPolicyPayloadV1::sm2Default());
    ASSERT_TRUE(result->checkpoint);
    EXPECT_EQ(result->checkpoint->eventCount, 4);
    EXPECT_EQ(result->checkpoint->foldRules, 2);
    EXPECT_EQ(result->checkpoint->through.orderKey(), key(4, 4));
    // Devices are keyed by lower-case text without braces, while the constant above was written in
    // upper case. The value 4 is the sequence number that key() derives from the last event.
    EXPECT_EQ(result->checkpoint->lastDeviceSeqPerDevice.at("aaaaaaaa-0000-0000-0000-000000000000"), 4);
}

TEST(LearningEventFold, PolicyChangesBothWaysAndValidation)
{
    std::vector<Call> calls;
    const LearningEventFold fold{FakeStep{&calls}};
    LearningFoldInput input;
    input.reviews = {foldReview(1, 0), foldReview(3, 1), foldReview(5, 2)};
    SchedulerPolicyPayloadV1 sm2Retention = SchedulerPolicyPayloadV1::sm2Default();
    sm2Retention.desiredRetention = 0.8;
    // By order key the events run review 1, switch to FSRS, review 3, switch to SM-2 at 0.8,
    // review 5. Each review is scheduled under the latest policy before it.
    input.policyEvents = {policyEvent(2, SchedulerPolicyPayloadV1::fsrsDefault()), policyEvent(4, sm2Retention)};
    for (int n = 1; n <= 5; ++n)
        input.orderKeys.insert(idOf(n), key(n, n));
    const auto result = fold.fold(unit, input);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->policyPerReview, (std::vector<SchedulerDescriptor>{SchedulerDescriptor::sm2v1(),
                                                                         SchedulerDescriptor::fsrs6(),
                                                                         SchedulerDescriptor::sm2v1()}));
    // The running state is converted before the step sees it, so review 3 already arrives as an
    // FSRS state although review 1 left an SM-2 one.
    EXPECT_EQ(calls[1].state.scheduler, SchedulerDescriptor::fsrs6());
    EXPECT_EQ(calls[2].retention, 0.8);
    // The epoch is the last policy event folded, not the first one nor the last review.
    EXPECT_EQ(result->checkpoint->policyEpochID, idOf(4));
    EXPECT_EQ(result->orderedEventIDs, (std::vector<QUuid>{idOf(1), idOf(2), idOf(3), idOf(4), idOf(5)}));

    // The first policy names an algorithm version that is not supported; the second is a supported
    // algorithm with a retention out of range. The two must give different errors.
    for (const auto &[policy, expected] :
         {std::pair{SchedulerPolicyPayloadV1::defaultPolicy(SchedulerAlgorithmID::fsrs, 5),
                    LearningEventFoldError::unsupportedPolicy({SchedulerAlgorithmID::fsrs, 5})},
          std::pair{SchedulerPolicyPayloadV1{SchedulerAlgorithmID::sm2, 1, {}, 0.5}, LearningEventFoldError::invalidPolicy()}}) {
        LearningFoldInput bad = input;
        bad.policyEvents[1].policy = policy;
        try {
            (void)fold.fold(unit, bad);
            ADD_FAILURE() << "expected a refused policy";
        } catch (const LearningEventFoldError &error) {
            EXPECT_EQ(error, expected);
        }
        // Covered by a resumed checkpoint, the same event is not looked at again.
        bad.checkpoint = result->checkpoint;
        EXPECT_NO_THROW((void)fold.fold(unit, bad));
    }
}

TEST(LearningEventFold, QuarantineAndTimeZones)
{
    std::vector<Call> calls;
    FakeStep step{&calls};
    step.refusedZone = "Europe/Berlin";
    step.refuseNonInitial = true;
    const LearningEventFold fold{step};
    LearningFoldInput input;
    input.reviews = {foldReview(1, 0), foldReview(2, 1)};
    input.orderKeys.insert(idOf(1), key(1, 1));
    input.orderKeys.insert(idOf(2), key(2, 2));
    input.timezoneIDs.insert(idOf(1), "Europe/Berlin");
    const auto result = fold.fold(unit, input);
    ASSERT_TRUE(result);
    // The refused zone falls back to UTC without quarantine; the refused running state is quarantined.
    EXPECT_EQ(result->quarantinedReviewIDs, (std::vector<QUuid>{idOf(2)}));
    // Two calls for each review: the first tries Berlin and then UTC, the second tries the running
    // state and then a fresh one. Review 2 is already in UTC, so it has no zone to fall back from.
    EXPECT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].zone, "Europe/Berlin");
    EXPECT_EQ(calls[1].zone, "UTC");

    // An unrecognised running state never reaches the step.
    calls.clear();
    LearningFoldInput preserved;
    // The first review's recorded previous state starts the fold. Here its schemaVersion 9 is not
    // understood, so the review is quarantined and scheduled from a fresh state in a single call.
    preserved.reviews = {foldReview(1, 0, SchedulerState::preserving({{"schemaVersion", JSONValue::integer(9)}}))};
    preserved.orderKeys.insert(idOf(1), key(1, 1));
    const auto fresh = LearningEventFold{FakeStep{&calls}}.fold(unit, preserved);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->quarantinedReviewIDs, (std::vector<QUuid>{idOf(1)}));
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].state.unrecognized);

    // Failing from a fresh state too fails the fold with the step's own error.
    FakeStep refusing{&calls};
    refusing.refuseAll = true;
    EXPECT_THROW((void)LearningEventFold{refusing}.fold(unit, input), std::runtime_error);
}

TEST(LearningEventFold, MissingKeysAndNothingToFold)
{
    std::vector<Call> calls;
    const LearningEventFold fold{FakeStep{&calls}};
    LearningFoldInput input;
    input.policyEvents = {policyEvent(2, SchedulerPolicyPayloadV1::fsrsDefault())};
    input.orderKeys.insert(idOf(2), key(2, 2));
    // A policy event alone gives an empty result, since there is no review to schedule.
    EXPECT_FALSE(fold.fold(unit, input));
    ReviewEvent other = foldReview(9, 0);
    other.memoryUnitID = kFoldDeck;
    input.reviews = {other};
    // A review of another unit is filtered out before keys are looked up: number 9 has no order
    // key, yet no error is raised.
    EXPECT_FALSE(fold.fold(unit, input));
    input.reviews = {foldReview(1, 0)};
    try {
        (void)fold.fold(unit, input);
        ADD_FAILURE() << "expected missingOrderKey";
    } catch (const LearningEventFoldError &error) {
        EXPECT_EQ(error, LearningEventFoldError::missingOrderKey(idOf(1)));
    }
}

TEST(LearningEventFold, CheckpointResumeGivesTheFullFoldResult)
{
    std::vector<Call> calls;
    const LearningEventFold fold{FakeStep{&calls}};
    LearningFoldInput input;
    input.policyEvents = {policyEvent(2, SchedulerPolicyPayloadV1::fsrsDefault())};
    // Number 2 is the policy event, which leaves five reviews: 1, 3, 4, 5 and 6. Odd numbers come
    // from device A and even ones from device B, so the checkpoint has to keep track of two
    // devices.
    for (int n = 1; n <= 6; ++n) {
        if (n != 2)
            input.reviews.push_back(foldReview(n, n));
        input.orderKeys.insert(idOf(n), key(n, n, n % 2 ? deviceA : deviceB));
    }
    LearningFoldInput firstPart = input;
    // Keeps reviews 1 and 3. With the policy event between them that makes the three facts counted
    // below. The order keys of the later reviews stay in the input and do no harm.
    firstPart.reviews.resize(2);
    const auto partial = fold.fold(unit, firstPart);
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->checkpoint->eventCount, 3);

    const auto full = fold.fold(unit, input);
    LearningFoldInput resumed = input;
    resumed.checkpoint = partial->checkpoint;
    calls.clear();
    const auto fromCheckpoint = fold.fold(unit, resumed);
    ASSERT_TRUE(full && fromCheckpoint);
    // Only reviews 4, 5 and 6 reach the step.
    EXPECT_EQ(calls.size(), 3u);
    EXPECT_EQ(fromCheckpoint->state, full->state);
    EXPECT_EQ(fromCheckpoint->checkpoint, full->checkpoint);
    // The covered events are listed too, so a resumed result has the same full history as a
    // replayed one.
    EXPECT_EQ(fromCheckpoint->orderedEventIDs, full->orderedEventIDs);

    // Checkpoints that do not match are ignored and everything is replayed.
    for (int variant = 0; variant < 4; ++variant) {
        // Each variant spoils one condition for resuming: other fold rules, a count of 0, a count
        // beyond the six facts, or a last key that no fact has because its sequence number is one
        // off. All five reviews must then be scheduled again.
        StateCheckpoint stale = *partial->checkpoint;
        if (variant == 0) stale.foldRules = 1;
        if (variant == 1) stale.eventCount = 0;
        if (variant == 2) stale.eventCount = 99;
        if (variant == 3) stale.through.deviceSeq += 1;
        SCOPED_TRACE(variant);
        resumed.checkpoint = stale;
        calls.clear();
        EXPECT_EQ(fold.fold(unit, resumed)->state, full->state);
        EXPECT_EQ(calls.size(), 5u);
    }

    // The checkpoint survives its JSON form.
    const nlohmann::json json = *full->checkpoint;
    EXPECT_EQ(json.get<StateCheckpoint>(), *full->checkpoint);

    // A checkpoint written before it kept its interval is not resumed from.
    nlohmann::json withoutInterval = json;
    // The policy is FSRS, so the interval cannot be recovered from the payload. The JSON without
    // it still loads, and the replay then supplies the value.
    withoutInterval.erase("intervalDays");
    resumed.checkpoint = withoutInterval.get<StateCheckpoint>();
    calls.clear();
    EXPECT_EQ(fold.fold(unit, resumed)->finalIntervalDays, full->finalIntervalDays);
    EXPECT_EQ(calls.size(), 5u);

    // A pending review after a checkpoint at the last fact is the only one scheduled.
    LearningFoldInput pending = input;
    pending.checkpoint = full->checkpoint;
    calls.clear();
    // No order key is added for review 7 in the test; appendingPendingReview places it after the
    // known facts. foldedReviewIDs names only what this run scheduled, unlike orderedEventIDs,
    // which also lists covered events.
    const auto withPending = fold.fold(unit, pending.appendingPendingReview(foldReview(7, 7), "UTC"));
    EXPECT_EQ(withPending->foldedReviewIDs, (std::vector<QUuid>{idOf(7)}));
}

TEST(LearningEventFold, ResumeAtEveryCheckpointEqualsTheFullFoldForBothSchedulers)
{
    // The interval of an FSRS unit lives only in the step results, never in its payload, so a
    // checkpoint that already covers every fact must still give the full fold's interval.
    struct Case {
        const char *name;
        SchedulerPolicyPayloadV1 policy;
        bool trailingPolicyEvent;
    };
    const Case cases[] = {
        {"sm2", SchedulerPolicyPayloadV1::sm2Default(), false},
        {"fsrs", SchedulerPolicyPayloadV1::fsrsDefault(), false},
        {"fsrs, same policy again after the last review", SchedulerPolicyPayloadV1::fsrsDefault(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Call> calls;
        const LearningEventFold fold{FakeStep{&calls}};
        LearningFoldInput input;
        input.policyEvents = {policyEvent(1, c.policy)};
        input.orderKeys.insert(idOf(1), key(1, 1));
        for (int n = 2; n <= 4; ++n) {
            input.reviews.push_back(foldReview(n, n));
            input.orderKeys.insert(idOf(n), key(n, n));
        }
        if (c.trailingPolicyEvent) {
            input.policyEvents.push_back(policyEvent(5, c.policy));
            input.orderKeys.insert(idOf(5), key(5, 5));
        }
        const auto full = fold.fold(unit, input);
        ASSERT_TRUE(full);
        // Three reviews chained from a fresh state give 1, 2 and 3 days. A repeated policy after
        // the last review must not change this.
        ASSERT_EQ(full->finalIntervalDays, 3);

        // Checkpoints after one, two and all reviews (and after every fact).
        for (std::size_t covered = 1; covered <= input.reviews.size(); ++covered) {
            SCOPED_TRACE(covered);
            LearningFoldInput prefix = input;
            prefix.reviews.resize(covered);
            // A short prefix must also drop the trailing policy event, number 5. Otherwise the
            // checkpoint would cover an event that comes after reviews it has not seen, and it
            // would not be a real prefix of the history.
            if (covered < input.reviews.size())
                prefix.policyEvents.resize(1);
            const auto partial = fold.fold(unit, prefix);
            ASSERT_TRUE(partial);
            LearningFoldInput resumed = input;
            resumed.checkpoint = partial->checkpoint;
            calls.clear();
            const auto fromCheckpoint = fold.fold(unit, resumed);
            ASSERT_TRUE(fromCheckpoint);
            // With all reviews covered this is 0 calls, so the interval compared below can come
            // only from the checkpoint.
            EXPECT_EQ(calls.size(), input.reviews.size() - covered);
            EXPECT_EQ(fromCheckpoint->state, full->state);
            EXPECT_EQ(fromCheckpoint->finalIntervalDays, full->finalIntervalDays);
            EXPECT_EQ(fromCheckpoint->legacyReviewState(), full->legacyReviewState());
            EXPECT_EQ(fromCheckpoint->checkpoint, full->checkpoint);
        }

        // The same holds for a checkpoint read back from its stored form.
        LearningFoldInput stored = input;
        stored.checkpoint = nlohmann::json(*full->checkpoint).get<StateCheckpoint>();
        calls.clear();
        const auto fromStored = fold.fold(unit, stored);
        ASSERT_TRUE(fromStored);
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(fromStored->legacyReviewState().intervalDays, 3);
    }
}

TEST(LearningEventOrdering, SortReviewsIsTotalForEveryMix)
{
    std::vector<ReviewEvent> reviews;
    // All reviews share the same time and start out of order, so only keys and identifiers can
    // decide. Just 8 and 2 get order keys.
    for (int n : {5, 3, 8, 1, 7, 2})
        reviews.push_back(foldReview(n, 0));
    QHash<QUuid, LearningEventOrderKey> keys;
    keys.insert(idOf(8), key(8, 1));
    keys.insert(idOf(2), key(2, 9));
    const auto sorted = LearningEventOrdering::sortReviews(reviews, keys);
    std::vector<QUuid> ids;
    for (const auto &r : sorted)
        ids.push_back(r.id);
    // Reviews with a key come first, by key: 8 at clock 1, then 2 at clock 9. Those without follow
    // by identifier. Comparing mixed pairs by identifier would make a circle, with 8 before 2 by
    // key, 2 before 3 and 3 before 8 by identifier, and a sort needs a consistent order.
    EXPECT_EQ(ids, (std::vector<QUuid>{idOf(8), idOf(2), idOf(1), idOf(3), idOf(5), idOf(7)}));
    const auto byText = LearningEventOrdering::sortReviews(reviews, {});
    // With no keys at all the identifier decides throughout, so 8 moves from first to last.
    EXPECT_EQ(byText.front().id, idOf(1));
    EXPECT_EQ(byText.back().id, idOf(8));
}

TEST(LearningEventFold, LegacyReviewStateAndConversions)
{
    LearningEventFold::Result result;
    // The payload lacks intervalDays and lapses, and its ease factor is below the minimum. The
    // interval then comes from finalIntervalDays, missing lapses become 0 and 1.1 is raised to
    // 1.3.
    result.state.payload = JSONValue::object({{"repetitions", JSONValue::integer(2)}, {"easeFactor", JSONValue::number(1.1)}});
    result.finalIntervalDays = 6;
    const ReviewState legacy = result.legacyReviewState();
    EXPECT_EQ(legacy.repetitions, 2);
    EXPECT_EQ(legacy.intervalDays, 6);
    EXPECT_EQ(legacy.easeFactor, 1.3);
    EXPECT_EQ(legacy.lapses, 0);

    SchedulerState fsrs;
    fsrs.payload = JSONValue::object({{"stability", JSONValue::number(12.3)}, {"repetitions", JSONValue::integer(4)},
                                      {"lapses", JSONValue::integer(1)}});
    fsrs.lastReviewedAt = QDateTime::fromString("2024-03-01T10:00:00Z", Qt::ISODate);
    // One hour short of ten days after the last review, which makes the whole-day rounding visible
    // in the conversion below.
    fsrs.dueAt = QDateTime::fromString("2024-03-11T09:00:00Z", Qt::ISODate);
    const SchedulerState sm2 = LearningEventFold::convertState(fsrs, SchedulerAlgorithmID::sm2, 1, 0.9);
    // The interval is the whole days between last review and due date: 9 days and 23 hours give 9.
    // The stability of 12.3 does not set it. FSRS holds no ease factor, so 2.5 is filled in, while
    // repetitions and lapses carry over.
    EXPECT_EQ(sm2.payload, JSONValue::object({{"repetitions", JSONValue::integer(4)}, {"intervalDays", JSONValue::integer(9)},
                                              {"easeFactor", JSONValue::number(2.5)}, {"lapses", JSONValue::integer(1)}}));
    EXPECT_THROW(LearningEventFold::validatePolicy(SchedulerAlgorithmID::fsrs, 5, {}, 1.2), LearningEventFoldError);
    EXPECT_NO_THROW(LearningEventFold::validatePolicy(SchedulerAlgorithmID::fsrs, 6, {}, 0.99));
    // SM-2 accepts a retention of 0.7, while the 0.5 in the policy test above is refused.
    EXPECT_NO_THROW(LearningEventFold::validatePolicy(SchedulerAlgorithmID::sm2, 1, {}, 0.7));
}

TEST(LearningEventFold, SameDeviceRepeatIsScheduledFromItsRecordedStart)
{
    const SchedulerState start = LearningEventFold::initialState(SchedulerAlgorithmID::sm2, 1);
    std::vector<Call> probe;
    // Runs the step directly to get the state a device would have recorded after one review from
    // the start. Both reviews below claim this same transition.
    const LearningScheduleResult once = FakeStep{&probe}(start, ReviewRating::good, foldDay(0), "UTC", 0.9, {});
    for (const bool sameDevice : {true, false}) {
        SCOPED_TRACE(sameDevice);
        std::vector<Call> calls;
        LearningFoldInput input;
        ReviewEvent first = foldReview(1, 0, start);
        first.resultingState = once.state;
        ReviewEvent repeat = foldReview(2, 1, start);
        repeat.resultingState = once.state;
        repeat.resultingState.dueAt = foldDay(9); // instants are not compared
        input.reviews = {first, repeat};
        input.orderKeys.insert(idOf(1), key(1, 1, deviceA));
        input.orderKeys.insert(idOf(2), key(2, 2, sameDevice ? deviceA : deviceB));
        const auto result = LearningEventFold{FakeStep{&calls}}.fold(unit, input);
        ASSERT_TRUE(result);
        ASSERT_EQ(calls.size(), 2u);
        // When one device records the same transition twice, the second review is scheduled from
        // its recorded start instead of the running state, and the interval stays at 1 day. From
        // another device the same record counts as a further review, continues from the state
        // after the first and reaches 2 days.
        EXPECT_EQ(calls[1].state == start, sameDevice);
        EXPECT_EQ(result->finalIntervalDays, sameDevice ? 1 : 2);
    }
}
