#pragma once

// The stored sync bookkeeping of one opened library, made whole: the status store, the outgoing side
// and the incoming journal over the same context and scope, wired to each other (the journal restages
// local state through the content outbox; the outgoing side brings a parked card back through the
// journal's applier). The engine is built over its three stages; the conflict store over its journal.

#include "Sync/Engine/PersonalSyncPersistence.h"
#include "Sync/Journal/StoredIncomingJournal.h"
#include "Sync/Outbox/StoredContentRestaging.h"
#include "Sync/Outbox/StoredOutgoingSync.h"
#include "Sync/StoredSyncStatus.h"

#include <functional>
#include <memory>

namespace tavrel {

class StoredPersonalSync {
public:
    using Clock = StoredSyncScope::Clock;

    // What the container hands over besides the context and the scope provider. The identity and
    // the media store are owned by the container and outlive this object.
    struct Collaborators {
        std::shared_ptr<LearningEngine> learningEngine{};
        const InstallationIdentity *identityProvider = nullptr;
        std::shared_ptr<MediaSyncClient> mediaClient{};
        MediaStore *mediaStore = nullptr;
        S3PersistenceFaultHook faultInjector{};
        IncomingSyncJournalBudget journalBudget{};
        Clock now{};
    };

    StoredPersonalSync(store::ModelContext context, persistence::SyncScopeSelection &scopeProvider,
                       Collaborators collaborators);
    StoredPersonalSync(const StoredPersonalSync &) = delete;
    StoredPersonalSync &operator=(const StoredPersonalSync &) = delete;

    // The rows every stage shares (conflicts, issues, single-row lookups).
    [[nodiscard]] StoredSyncScope &scope() { return m_status; }
    [[nodiscard]] StoredSyncStatus &statusStore() { return m_status; }
    [[nodiscard]] StoredOutgoingSync &outgoing() { return m_outgoing; }
    [[nodiscard]] StoredIncomingJournal &incoming() { return m_incoming; }

    // The engine's three views of `sync`, each keeping it alive.
    [[nodiscard]] static PersonalSyncStages stagesOf(const std::shared_ptr<StoredPersonalSync> &sync);

private:
    StoredSyncStatus m_status;
    StoredContentRestaging m_restaging;
    StoredIncomingJournal m_incoming;
    StoredOutgoingSync m_outgoing;
};

} // namespace tavrel
