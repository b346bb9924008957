#pragma once

// The learning outbox over the object store: it issues each local learning event's sequence number
// and clock from the selected scope's clock row, wraps the event in its envelope and stages the
// envelope's sync JSON as one outbox row, all as unsaved changes of the caller's context. The caller
// saves once with the event's journal row, or rolls back on any failure.

#include "ObjectStore/ModelContext.h"
#include "Persistence/Models/SelectedScope.h"
#include "Sync/Outbox/LearningOutbox.h"

#include <QByteArray>
#include <QDateTime>
#include <QTimeZone>

#include <functional>

namespace tavrel {

class StoredLearningOutbox final : public LearningOutbox {
public:
    using Clock = std::function<QDateTime()>;

    // `calendar` is the zone whose calendar day an event counts on when it names none.
    StoredLearningOutbox(store::ModelContext context, const persistence::SelectedScope &scope,
                         const InstallationIdentity &identity, Clock now, QTimeZone calendar);

    // Throws the store's error when the clock row cannot be fetched (no row is created then), the
    // identity's failure, or LearningOutboxError::sequenceExhausted (the row unchanged).
    [[nodiscard]] IssuedLearningClock nextClock() override;

    [[nodiscard]] LearningEventEnvelope makeReviewEventEnvelope(const ReviewEvent &event,
                                                                const std::optional<QString> &timezoneID) override;
    [[nodiscard]] LearningEventEnvelope makePracticeAttemptEnvelope(const PracticeAttempt &attempt) override;
    [[nodiscard]] LearningEventEnvelope makeSchedulerPolicyEnvelope(const SchedulerPolicyEvent &event) override;

    void enqueue(const LearningEventEnvelope &envelope) override;
    // As enqueue, answering the envelope's bytes for the journal row's transport envelope. Throws
    // EncodingError, inserting nothing, when the envelope cannot be written.
    QByteArray enqueueEnvelope(const LearningEventEnvelope &envelope);

private:
    LearningEnvelopeStamp stamp();

    store::ModelContext m_context;
    const persistence::SelectedScope &m_scope;
    const InstallationIdentity &m_identity;
    Clock m_now;
    QTimeZone m_calendar;
};

} // namespace tavrel
