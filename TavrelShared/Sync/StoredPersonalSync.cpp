/*
 * Builds the status store, the restaging helper, the journal and the outgoing side, then hands out
 * shared views of three of them.
 */
#include "Sync/StoredPersonalSync.h"

namespace tavrel {

// Members are built in the header's declaration order and lean on earlier ones: restaging takes
// the clock of m_status, the journal a pointer to m_restaging, the outgoing side a pointer to
// m_incoming.
StoredPersonalSync::StoredPersonalSync(store::ModelContext context, persistence::SyncScopeSelection &scopeProvider,
                                       Collaborators collaborators)
    : m_status(StoredSyncScope(context, scopeProvider, std::move(collaborators.now),
                               std::move(collaborators.faultInjector))),
      m_restaging(context, scopeProvider, m_status.clock()),
      m_incoming(m_status, StoredIncomingJournal::Collaborators{collaborators.learningEngine, collaborators.mediaClient,
                                                                collaborators.mediaStore, collaborators.journalBudget,
                                                                &m_restaging}),
      m_outgoing(m_status, StoredOutgoingSync::Collaborators{collaborators.identityProvider, collaborators.mediaClient,
                                                             collaborators.mediaStore, &m_incoming})
{
}

PersonalSyncStages StoredPersonalSync::stagesOf(const std::shared_ptr<StoredPersonalSync> &sync)
{
    // Each pointer shares ownership of sync while pointing at one member, so the stages need no
    // separate lifetime.
    return PersonalSyncStages(std::shared_ptr<SyncStatusPersistence>(sync, &sync->m_status),
                              std::shared_ptr<OutgoingSyncPersistence>(sync, &sync->m_outgoing),
                              std::shared_ptr<IncomingSyncPersistence>(sync, &sync->m_incoming));
}

} // namespace tavrel
