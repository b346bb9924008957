/*
 * Builds sync envelopes from reviews, practice attempts and scheduler policy events, and checks
 * what each carries: kind, schema version, subject, time zone name and local activity date. One
 * shared stamp supplies the mutation ID, device and clock, and one shared instant near midnight
 * makes the choice of zone visible in the date. Finished envelopes are written to JSON and read
 * back, so what the builders produce must also satisfy the reader.
 */
#include "Sync/Outbox/LearningOutbox.h"

#include "LearningHistory/LearningEventFold.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace tavrel;

namespace {

// Written in upper case on purpose: the outbox key checked at the end must come out in lower case.
const QUuid eventID = QUuid::fromString(QLatin1String("EE000000-0000-4000-8000-0000000000AB"));
const QUuid kOutboxUnitID = QUuid::fromString(QLatin1String("0D000000-0000-4000-8000-000000000001"));
const QUuid kOutboxDeckID = QUuid::fromString(QLatin1String("0A000000-0000-4000-8000-000000000001"));
// The 7 and the clock beside it return in the order key of the envelope, which ranks events by
// clock, device, this number and event ID.
const LearningEnvelopeStamp stamp{QUuid::fromString(QLatin1String("CC000000-0000-4000-8000-000000000001")),
                                  QUuid::fromString(QLatin1String("1A000000-0000-4000-8000-000000000001")),
                                  {7, {1'700'000'000'000, 3}}};
// 23:30 UTC on 31 December: another day in Berlin and in Tokyo.
const QDateTime lateEvening(QDate(2025, 12, 31), QTime(23, 30), QTimeZone::utc());

// Builds equal values on each call, so a test can compare against a fresh one. The two scheduler
// states use different algorithms, which would reveal a builder that swapped them.
ReviewEvent reviewEvent()
{
    ReviewEvent event;
    event.id = eventID;
    event.memoryUnitID = kOutboxUnitID;
    event.rating = ReviewRating::hard;
    event.previousState = LearningEventFold::initialState(SchedulerAlgorithmID::sm2, 1);
    event.resultingState = LearningEventFold::initialState(SchedulerAlgorithmID::fsrs, 6);
    event.occurredAt = lateEvening;
    return event;
}

} // namespace

// A zone given with the review wins over the calendar's. The local date is stored in the envelope,
// so it has to be worked out in the right zone here.
TEST(LearningOutboxEnvelopes, ReviewEnvelopeIsValidAndCountsInItsZone)
{
    const QTimeZone calendar("Asia/Tokyo");
    // 23:30 UTC is 00:30 on 1 January in Berlin and 08:30 in Tokyo, but still 31 December in UTC.
    // The unknown zone keeps its name while the date comes from the Tokyo calendar; falling back
    // to UTC would give 2025-12-31.
    const struct {
        const char *name;
        std::optional<QString> zone;
        const char *timezoneName;
        const char *localDate;
    } cases[] = {
        {"given known zone", QStringLiteral("Europe/Berlin"), "Europe/Berlin", "2026-01-01"},
        {"given unknown zone is kept, the calendar's day used", QStringLiteral("Nowhere/Else"), "Nowhere/Else",
         "2026-01-01"},
        {"given UTC", QStringLiteral("UTC"), "UTC", "2025-12-31"},
        {"no zone: the calendar's", std::nullopt, "Asia/Tokyo", "2026-01-01"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const LearningEventEnvelope envelope = LearningOutboxEnvelopes::review(reviewEvent(), stamp, c.zone, calendar);
        EXPECT_EQ(envelope.timezoneName, c.timezoneName);
        EXPECT_EQ(envelope.activityLocalDate, c.localDate);
        EXPECT_EQ(envelope.orderKey(), (LearningEventOrderKey{stamp.clock.eventClock, stamp.deviceInstallationID, 7, eventID}));
        // Whatever the outbox builds passes the validated reading unchanged.
        EXPECT_EQ(LearningEventEnvelope::fromJSON(envelope.toJSON()), envelope);
    }
    // The remaining fields do not depend on the zone, so they are checked once outside the loop.
    const LearningEventEnvelope envelope =
        LearningOutboxEnvelopes::review(reviewEvent(), stamp, std::nullopt, QTimeZone::utc());
    EXPECT_EQ(envelope.kind, LearningEventKind::reviewEvent);
    EXPECT_EQ(envelope.schemaVersion, 2);
    EXPECT_EQ(envelope.subject, LearningEventSubject::memoryUnit(kOutboxUnitID));
    EXPECT_EQ(envelope.clientMutationID, stamp.clientMutationID);
    const auto &payload = std::get<ReviewEventPayloadV2>(envelope.payload);
    EXPECT_EQ(payload.rating, ReviewRating::hard);
    EXPECT_EQ(payload.resultingState, reviewEvent().resultingState);
}

// These two builders take no zone of their own and use the calendar's for both name and date. The
// attempt is dated in Berlin and the policy event in UTC, so the same instant gives 2026-01-01 for
// one and 2025-12-31 for the other.
TEST(LearningOutboxEnvelopes, PracticeAndPolicyEnvelopes)
{
    const QTimeZone calendar("Europe/Berlin");
    PracticeAttempt attempt;
    attempt.id = eventID;
    attempt.memoryUnitID = kOutboxUnitID;
    attempt.sessionID = kOutboxDeckID;
    attempt.isCorrect = true;
    attempt.hintsUsed = 2;
    attempt.occurredAt = lateEvening;
    const LearningEventEnvelope practice = LearningOutboxEnvelopes::practice(attempt, stamp, calendar);
    EXPECT_EQ(practice.kind, LearningEventKind::practiceAttempt);
    EXPECT_EQ(practice.schemaVersion, 2);
    EXPECT_EQ(practice.timezoneName, "Europe/Berlin");
    EXPECT_EQ(practice.activityLocalDate, "2026-01-01");
    EXPECT_EQ(std::get<PracticeAttemptPayloadV2>(practice.payload).hintsUsed, 2);
    EXPECT_EQ(LearningEventEnvelope::fromJSON(practice.toJSON()), practice);

    // A policy event belongs to a deck and not to a memory unit, and its payload is still at
    // schema version 1 where the other two kinds are at 2.
    const SchedulerPolicyEvent event{eventID, kOutboxDeckID, lateEvening, SchedulerPolicyPayloadV1::sm2Default()};
    const LearningEventEnvelope policy = LearningOutboxEnvelopes::policy(event, stamp, QTimeZone::utc());
    EXPECT_EQ(policy.kind, LearningEventKind::schedulerPolicyEvent);
    EXPECT_EQ(policy.schemaVersion, 1);
    EXPECT_EQ(policy.subject, LearningEventSubject::deck(kOutboxDeckID));
    EXPECT_EQ(policy.activityLocalDate, "2025-12-31");
    EXPECT_EQ(std::get<SchedulerPolicyPayloadV1>(policy.payload), SchedulerPolicyPayloadV1::sm2Default());
    EXPECT_EQ(LearningEventEnvelope::fromJSON(policy.toJSON()), policy);

    // The key joins scope and event ID with a bar. The ID is in lower case without braces, so the
    // spelling it was parsed from cannot produce a second key for the same event.
    EXPECT_EQ(LearningOutboxEnvelopes::outboxKey(QStringLiteral("scope-1"), eventID),
              "scope-1|ee000000-0000-4000-8000-0000000000ab");
}
