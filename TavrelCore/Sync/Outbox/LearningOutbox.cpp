/*
 * Wraps reviews, practice attempts and scheduler policy events in envelopes, and forms the outbox
 * key and the local day. The three public builders choose kind, schema version, subject, zone and
 * payload; stamped fills in the rest. No identifier or clock value is made here: they come from
 * the event and the caller's stamp.
 */
#include "Sync/Outbox/LearningOutbox.h"

#include "Foundation/Uuid.h"

namespace tavrel::LearningOutboxEnvelopes {

namespace {

// Takes the zone and its name separately because they can disagree: the zone decides the day,
// while the name is stored as passed.
LearningEventEnvelope stamped(const LearningEnvelopeStamp &stamp, LearningEventKind kind, std::int64_t schemaVersion,
                              const QUuid &eventID, LearningEventSubject subject, const QDateTime &occurredAt,
                              const QTimeZone &zone, QString timezoneName, LearningEventPayload payload)
{
    LearningEventEnvelope envelope;
    // Fixed for all three kinds, unlike schemaVersion, which is 2 for reviews and practice
    // attempts and 1 for policy events.
    envelope.envelopeVersion = 1;
    envelope.clientMutationID = stamp.clientMutationID;
    envelope.eventID = eventID;
    envelope.kind = kind;
    envelope.compatibility = SyncCompatibilityClass::required;
    envelope.schemaVersion = schemaVersion;
    envelope.subject = subject;
    envelope.occurredAt = occurredAt;
    envelope.deviceInstallationID = stamp.deviceInstallationID;
    envelope.deviceSeq = stamp.clock.deviceSeq;
    envelope.eventClock = stamp.clock.eventClock;
    envelope.activityLocalDate = activityLocalDate(occurredAt, zone);
    envelope.timezoneName = std::move(timezoneName);
    envelope.payload = std::move(payload);
    return envelope;
}

QString zoneName(const QTimeZone &zone)
{
    return QString::fromUtf8(zone.id());
}

} // namespace

QString outboxKey(const QString &scopeId, const QUuid &eventID)
{
    // Depends on scope and event id alone, so building it again for the same event in the same
    // scope gives the same key.
    return scopeId + QLatin1Char('|') + uuidLowerText(eventID);
}

QString activityLocalDate(const QDateTime &occurredAt, const QTimeZone &zone)
{
    // Converts before taking the date, as the day can differ by zone: 23:30 UTC on 1 March is 2
    // March in a zone two hours ahead.
    const QDate date = occurredAt.toTimeZone(zone).date();
    // An instant without a valid date still yields text of the usual shape.
    if (!date.isValid())
        return QStringLiteral("1970-01-01");
    // Zero padding keeps four-digit years sorting as text in day order.
    return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
}

LearningEventEnvelope review(const ReviewEvent &event, const LearningEnvelopeStamp &stamp,
                             const std::optional<QString> &timezoneID, const QTimeZone &calendar)
{
    // Stays the calendar's zone unless the given name resolves to a valid one.
    QTimeZone zone = calendar;
    if (timezoneID) {
        const QTimeZone named(timezoneID->toUtf8());
        if (named.isValid())
            zone = named;
    }
    // With an unknown name and a Berlin calendar, the day is Berlin's but timezoneName keeps the
    // unknown name.
    return stamped(stamp, LearningEventKind::reviewEvent, 2, event.id, LearningEventSubject::memoryUnit(event.memoryUnitID),
                   event.occurredAt, zone, timezoneID ? *timezoneID : zoneName(calendar),
                   ReviewEventPayloadV2{event.rating, event.previousState, event.resultingState, event.sessionID});
}

LearningEventEnvelope practice(const PracticeAttempt &attempt, const LearningEnvelopeStamp &stamp,
                               const QTimeZone &calendar)
{
    return stamped(stamp, LearningEventKind::practiceAttempt, 2, attempt.id,
                   LearningEventSubject::memoryUnit(attempt.memoryUnitID), attempt.occurredAt, calendar,
                   zoneName(calendar),
                   PracticeAttemptPayloadV2{attempt.sessionID, attempt.mode, attempt.questionType, attempt.isCorrect,
                                            attempt.responseTimeMilliseconds, attempt.hintsUsed});
}

LearningEventEnvelope policy(const SchedulerPolicyEvent &event, const LearningEnvelopeStamp &stamp,
                             const QTimeZone &calendar)
{
    // The subject is a deck here, not a memory unit, and the event's policy is itself the payload.
    return stamped(stamp, LearningEventKind::schedulerPolicyEvent, 1, event.id, LearningEventSubject::deck(event.deckID),
                   event.occurredAt, calendar, zoneName(calendar), event.policy);
}

} // namespace tavrel::LearningOutboxEnvelopes
