/*
 * Each envelope maker first draws a stamp, which reads the selected scope's clock row, advances it
 * through InstallationClock and writes it back into the context before the envelope is built
 * around it. Encoding the envelope and inserting its outbox row is a separate step that takes the
 * finished envelope. Nothing here saves, so the advanced clock and the inserted row stay pending
 * in the same context until its owner saves or rolls back.
 */
#include "Sync/Outbox/StoredLearningOutbox.h"

#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Sync/Protocol/SyncJSON.h"

namespace tavrel {

using namespace persistence;

StoredLearningOutbox::StoredLearningOutbox(store::ModelContext context, const SelectedScope &scope,
                                           const InstallationIdentity &identity, Clock now, QTimeZone calendar)
    : m_context(std::move(context))
    , m_scope(scope)
    , m_identity(identity)
    , m_now(std::move(now))
    , m_calendar(std::move(calendar))
{
}

// Each call uses up one sequence number, even when the caller drops the result. A scope without a
// clock row gets a new nonce and an installation id derived from it; for an existing row the id is
// derived again from the stored nonce.
LearningEnvelopeStamp StoredLearningOutbox::stamp()
{
    const QString scope = m_scope.selectedScopeId();
    auto row = scopeRow<PersistedInstallationClock>(m_context, scope);
    InstallationClockRow values;
    QUuid installationId;
    if (!row) {
        const QUuid nonce = QUuid::createUuid();
        installationId = m_identity.installationID(nonce);
        values = InstallationClockRow::fresh(scope, nonce, installationId);
    } else {
        values = clockRowValues(row);
        installationId = m_identity.installationID(values.storeInstanceNonce);
    }
    const std::int64_t nowMillis = m_now().toMSecsSinceEpoch();
    // Runs before the row is created or written, so a throw here leaves no half-made clock row in
    // the context.
    const IssuedLearningClock issued = InstallationClock::issueNext(values, installationId, nowMillis);
    if (!row) {
        row = PersistedInstallationClock::create(m_context.schema());
        row.setScopeId(scope);
        writeClockRow(row, values);
        m_context.insert(row.record());
    } else {
        writeClockRow(row, values);
    }
    return {QUuid::createUuid(), values.installationId, issued};
}

IssuedLearningClock StoredLearningOutbox::nextClock()
{
    return stamp().clock;
}

LearningEventEnvelope StoredLearningOutbox::makeReviewEventEnvelope(const ReviewEvent &event,
                                                                    const std::optional<QString> &timezoneID)
{
    return LearningOutboxEnvelopes::review(event, stamp(), timezoneID, m_calendar);
}

LearningEventEnvelope StoredLearningOutbox::makePracticeAttemptEnvelope(const PracticeAttempt &attempt)
{
    return LearningOutboxEnvelopes::practice(attempt, stamp(), m_calendar);
}

LearningEventEnvelope StoredLearningOutbox::makeSchedulerPolicyEnvelope(const SchedulerPolicyEvent &event)
{
    return LearningOutboxEnvelopes::policy(event, stamp(), m_calendar);
}

void StoredLearningOutbox::enqueue(const LearningEventEnvelope &envelope)
{
    (void)enqueueEnvelope(envelope);
}

QByteArray StoredLearningOutbox::enqueueEnvelope(const LearningEventEnvelope &envelope)
{
    const QString scope = m_scope.selectedScopeId();
    // The bytes returned are the very ones staged, so a caller can keep an identical copy
    // elsewhere.
    const QByteArray bytes = QByteArray::fromStdString(SyncJSON::encoder().encode(envelope));
    auto row = initLearningOutboxEntry(m_context.schema(), scope, envelope.eventID, envelope.clientMutationID, bytes,
                                       m_now());
    m_context.insert(row.record());
    return bytes;
}

} // namespace tavrel
