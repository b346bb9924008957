#pragma once

// The learning outbox as the learning history reaches it: it issues each new learning event's sequence
// number and clock value, wraps the event in its envelope and stages the envelope for sync, all as
// changes of the caller's unsaved store context. The stored implementation lives with the store; the
// envelope filling below is the part that is pure.

#include "LearningHistory/InstallationClock.h"
#include "LearningHistory/LearningEventEnvelope.h"
#include "LearningHistory/SchedulerPolicyEvent.h"
#include "Study/ReviewRecords.h"

#include <QString>
#include <QTimeZone>
#include <QUuid>

#include <optional>

namespace tavrel {

// Which installation identifier belongs to a store instance.
class InstallationIdentity {
public:
    virtual ~InstallationIdentity() = default;
    [[nodiscard]] virtual QUuid installationID(const QUuid &storeInstanceNonce) const = 0;
};

class LearningOutbox {
public:
    virtual ~LearningOutbox() = default;

    // Issues one event's sequence number and clock (InstallationClock::issueNext on the selected
    // scope's row, now being the wall clock in whole milliseconds). Throws LearningOutboxError or the
    // store's error.
    [[nodiscard]] virtual IssuedLearningClock nextClock() = 0;

    // Each takes nextClock first; its failure fails the call.
    [[nodiscard]] virtual LearningEventEnvelope makeReviewEventEnvelope(const ReviewEvent &event,
                                                                        const std::optional<QString> &timezoneID) = 0;
    [[nodiscard]] virtual LearningEventEnvelope makePracticeAttemptEnvelope(const PracticeAttempt &attempt) = 0;
    [[nodiscard]] virtual LearningEventEnvelope makeSchedulerPolicyEnvelope(const SchedulerPolicyEvent &event) = 0;

    // Stages the envelope's JSON under the key "<scope>|<lower-case event id>". Throws when it cannot
    // be encoded.
    virtual void enqueue(const LearningEventEnvelope &envelope) = 0;
};

// What the outbox adds to every event it wraps.
struct LearningEnvelopeStamp {
    QUuid clientMutationID;
    QUuid deviceInstallationID;
    IssuedLearningClock clock;
};

namespace LearningOutboxEnvelopes {

// The outbox's key of a staged envelope.
[[nodiscard]] QString outboxKey(const QString &scopeId, const QUuid &eventID);

// "yyyy-MM-dd" of the instant's calendar day in `zone`.
[[nodiscard]] QString activityLocalDate(const QDateTime &occurredAt, const QTimeZone &zone);

// A review counts in the given zone when one is given (its name taken as given; the day in the
// calendar's zone when the name is unknown), otherwise in the outbox calendar's zone.
[[nodiscard]] LearningEventEnvelope review(const ReviewEvent &event, const LearningEnvelopeStamp &stamp,
                                           const std::optional<QString> &timezoneID, const QTimeZone &calendar);
[[nodiscard]] LearningEventEnvelope practice(const PracticeAttempt &attempt, const LearningEnvelopeStamp &stamp,
                                             const QTimeZone &calendar);
[[nodiscard]] LearningEventEnvelope policy(const SchedulerPolicyEvent &event, const LearningEnvelopeStamp &stamp,
                                           const QTimeZone &calendar);

} // namespace LearningOutboxEnvelopes

} // namespace tavrel
