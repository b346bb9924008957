#pragma once

// The learning side of the stored sync persistence: it hands the pending learning events to the push
// in the order they were recorded, repairs at fixed points of a cycle the events the server parked
// (an unknown subject that is known now, a device clock that ran backwards or far ahead), and applies
// the server's per-event answers, re-stamping an installation whose sequence numbers collide with
// another device's. Every operation runs on the main thread in the shared context of the persistence;
// each that writes saves once or rolls the context back before it fails.

#include "LearningHistory/LearningEventEnvelope.h"
#include "ObjectStore/ModelContext.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/SelectedScope.h"
#include "Sync/Outbox/LearningOutbox.h"
#include "Sync/Scope/SyncPersistenceFaultPoint.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace tavrel {

struct SyncResultV2DTO;

class StoredOutgoingLearning {
public:
    using Clock = std::function<QDateTime()>;

    // A stored clock further ahead of the wall clock than this is taken for a clock that ran wild, and
    // the installation starts again under a new identity.
    static constexpr std::int64_t clockAheadLimitMillis = 43'200'000; // 12 hours

    // `identity` is the one the learning outbox stamps with; `faultHook` is asked before the save of
    // the push results (none in the application).
    StoredOutgoingLearning(store::ModelContext context, const persistence::SelectedScope &scope,
                           const InstallationIdentity &identity, Clock now, S3PersistenceFaultHook faultHook = {});

    // The selected scope's pending events, oldest enqueued first, at most `limit` rows read. A row
    // whose envelope does not read is left out (and left as it is), so a batch may hold fewer. Never
    // fails: a failed read answers none.
    [[nodiscard]] std::vector<LearningEventEnvelope> nextLearningBatch(std::int64_t limit);

    // Events parked because the server did not know their subject: sent again under a new mutation id
    // once the subject is known to the server; a memory unit's event whose card is gone is deleted
    // once the scope's snapshot is complete. Answers how many rows changed. Throws the store's error
    // (a failed read changes nothing, a failed save is rolled back) or EncodingError.
    std::int64_t reconcileLearningOutbox();

    // Events parked for a device clock order violation get new mutation ids, the installation's next
    // sequence numbers and clock values after its stored clock, in the order of their old stamps,
    // under a new installation identity first when the stored clock is more than 12 hours ahead of
    // the wall clock. Answers how many parked rows were read (0 touches nothing). Throws the store's,
    // the identity's or the encoder's error after rolling back.
    std::int64_t checkLearningClocks();

    // The server's answers to one learning push: accepted and duplicate events leave the outbox,
    // refused ones are parked under the answer's code, and a sequence collision re-stamps the pending
    // events of that installation once per call. One save; throws the identity's, the hook's or the
    // save's error after rolling back.
    void applyLearningResults(const std::vector<SyncResultV2DTO> &results);

private:
    struct Parked;

    [[nodiscard]] std::vector<persistence::PersistedLearningOutboxEntry> rows(const QString &scope,
                                                                            const std::optional<QString> &terminalCode,
                                                                            bool inEnqueueOrder,
                                                                            std::optional<int> limit);
    // Stores the bytes as the transport envelope of the event's history record, whichever kind it is.
    void updateTransportEnvelope(const QString &scope, const QUuid &eventID, const QByteArray &data);
    // The local entity an event is about ("deck" or "card" with its id), when it exists. Throws the
    // store's error.
    [[nodiscard]] std::optional<std::pair<QString, QUuid>> learningSubjectEntity(const QString &scope,
                                                                                 const LearningEventSubject &subject);
    [[nodiscard]] bool isKnownToServer(const QString &scope, const std::pair<QString, QUuid> &entity);
    void resequenceInstallation(const QString &scope, const QUuid &installationID);
    // A fresh identity for the clock row: new nonce, the identity's id for it, sequence from 0.
    void renewIdentity(persistence::PersistedInstallationClock &clock);
    [[nodiscard]] std::int64_t nowMillis() const;

    store::ModelContext m_context;
    const persistence::SelectedScope &m_scope;
    const InstallationIdentity &m_identity;
    Clock m_now;
    S3PersistenceFaultHook m_faultHook;
};

} // namespace tavrel
