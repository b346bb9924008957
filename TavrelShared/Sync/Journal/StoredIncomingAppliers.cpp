#include "Sync/Journal/StoredIncomingAppliers.h"

#include "Persistence/Models/RecordLookup.h"
#include "Sync/Protocol/IncomingJournalRecords.h"
#include "Sync/Protocol/SyncErrors.h"

namespace tavrel {

using namespace persistence;

StoredIncomingAppliers::StoredIncomingAppliers(store::ModelContext context, const SelectedScope &scopeProvider,
                                               Collaborators collaborators)
    : m_context(std::move(context)),
      m_scopeProvider(scopeProvider),
      m_learningEngine(std::move(collaborators.learningEngine)),
      m_mediaStore(collaborators.mediaStore),
      m_now(collaborators.now ? std::move(collaborators.now) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{
}

void StoredIncomingAppliers::releaseAwaitingParentRows()
{
    using Row = PersistedIncomingSyncEnvelope;
    for (auto &row : fetchAll<Row>(m_context, where<Row>(Row::Property::scopeId, scope())
                                                  && where<Row>(Row::Property::statusRaw,
                                                                rawValue(IncomingApplyStatus::awaitingParent))))
        row.setStatusRaw(rawValue(IncomingApplyStatus::pending));
}

void StoredIncomingAppliers::applyEnvelope(const RawSyncEnvelope &)
{
    throw SyncError::decoding("not built");
}

void StoredIncomingAppliers::attachEnvelopeMedia(const RawSyncEnvelope &) {}

PersistedFolder StoredIncomingAppliers::folderRow(const QUuid &) const
{
    return {};
}

PersistedDeck StoredIncomingAppliers::deckRow(const QUuid &) const
{
    return {};
}

PersistedNote StoredIncomingAppliers::noteRow(const QUuid &) const
{
    return {};
}

PersistedFlashcard StoredIncomingAppliers::flashcardRow(const QUuid &) const
{
    return {};
}

PersistedFlashcard StoredIncomingAppliers::memoryUnitCardRow(const QUuid &) const
{
    return {};
}

std::int64_t StoredIncomingAppliers::orderFromPosition(const std::optional<QString> &)
{
    return 0;
}

} // namespace tavrel
