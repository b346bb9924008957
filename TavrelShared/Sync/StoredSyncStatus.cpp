/*
 * Counts the selected scope's stored sync rows into one SyncPersistenceStatus and keeps two dates
 * in its sync state row. status() reads outboxes, issues, journal and conflicts first and combines
 * them afterwards, because the counter of a content row depends on the issue and conflict stored
 * under the same key. Dates are written through writeSyncDate, which swallows failures, while
 * status() lets them reach the caller.
 */
#include "Sync/StoredSyncStatus.h"

#include "ObjectStore/ObjectStoreError.h"
#include "ObjectStore/WholeUnitRollback.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Sync/Journal/IncomingJournalVocabulary.h"
#include "Sync/Protocol/CloudSyncStatus.h"
#include "Sync/Protocol/IncomingJournalRecords.h"

#include <QHash>
#include <QSet>

namespace tavrel {

using namespace persistence;

StoredSyncStatus::StoredSyncStatus(StoredSyncScope scope) : StoredSyncScope(std::move(scope)) {}

PersonalSyncScopeEpoch StoredSyncStatus::scopeEpoch() const
{
    return m_scopeProvider.syncSnapshot().epoch;
}

bool StoredSyncStatus::awaitsOwnershipDecision() const
{
    // The flag is carried by the scope's text itself: a scope such as legacyAmbiguous:x answers
    // yes, and no row is read here.
    return selectedScope().startsWith(QLatin1String("legacyAmbiguous:"));
}

std::optional<QDateTime> StoredSyncStatus::lastSyncedAt() const
{
    const auto state = storedSyncState();
    // An invalid view tests false, so a scope without a state row reads as having no date rather
    // than as an error.
    return state ? state.lastSyncedAt() : std::nullopt;
}

std::optional<QDateTime> StoredSyncStatus::nextAllowedAt() const
{
    const auto state = storedSyncState();
    return state ? state.nextAllowedAt() : std::nullopt;
}

// Takes the change as a callback so that both setters share one fetch, save and rollback. Callers
// get no sign of a failure and must not rely on the date being stored.
void StoredSyncStatus::writeSyncDate(const std::function<void(PersistedSyncState &)> &write)
{
    // A failed fetch writes nothing (a second row would replace the stored one); a failed save is
    // rolled back, so the date is simply not kept.
    try {
        auto state = syncStateRowCreating();
        write(state);
        store::saveOrRollBack(m_context);
    } catch (const std::exception &) {
    }
}

void StoredSyncStatus::setLastSyncedAt(const QDateTime &date)
{
    writeSyncDate([&](PersistedSyncState &state) { state.setLastSyncedAt(date); });
}

void StoredSyncStatus::setNextAllowedAt(const std::optional<QDateTime> &date)
{
    writeSyncDate([&](PersistedSyncState &state) { state.setNextAllowedAt(date); });
}

SyncPersistenceStatus StoredSyncStatus::status() const
{
    // Every read passes its failure on: counters made of failed reads would report "Up to date" over
    // a store that cannot be read.
    auto context = m_context;
    const QString scope = selectedScope();
    SyncPersistenceStatus status;
    const auto inScope = [&] { return store::Predicate::equals(QStringLiteral("scopeId"), scope); };

    // Only two columns are read, and the loop below picks them by position: values[0] is the
    // entity key, values[1] the terminal code.
    const auto content = context.fetchValues({QString(PersistedContentOutboxEntry::entityName.toString()), inScope(), {}, {}},
                                             {QStringLiteral("scopedEntityKey"), QStringLiteral("terminalCode")});
    // Entities with one of these two issue codes count as rejected, even while their outbox row
    // has no terminal code.
    QSet<QString> mediaIssues;
    for (const auto &issue : context.fetchValues(
             {QString(PersistedSyncIssue::entityName.toString()),
              inScope() && store::Predicate::in(QStringLiteral("code"), {QStringLiteral("media_unusable"),
                                                                         QStringLiteral("media_refused")}),
              {},
              {}},
             {QStringLiteral("scopedEntityKey")}))
        if (const auto *key = issue.values[0].getIf<QString>())
            mediaIssues.insert(*key);

    const QString learning = PersistedLearningOutboxEntry::entityName.toString();
    const std::int64_t learningPending =
        context.count(learning, inScope() && store::Predicate::isNull(QStringLiteral("terminalCode")));

    const QString journal = PersistedIncomingSyncEnvelope::entityName.toString();
    const auto journalCount = [&](std::vector<IncomingApplyStatus> statuses) {
        std::vector<store::Value> texts;
        for (const auto status : statuses)
            texts.emplace_back(rawValue(status));
        return context.count(journal, inScope() && store::Predicate::in(QStringLiteral("statusRaw"), std::move(texts)));
    };
    // Waiting for media still counts as pending; blocked and parked rows get counters of their
    // own, so an envelope is counted under one status.
    status.incomingPending = journalCount({IncomingApplyStatus::pending, IncomingApplyStatus::waitingForMedia});
    const std::int64_t blocked = journalCount({IncomingApplyStatus::blockedUnsupported});
    const std::int64_t parked = journalCount({IncomingApplyStatus::parked});

    const QString syncJournal = QString::fromLatin1(IncomingJournalTexts::syncJournalKind);
    const auto fixedIssueExists = [&](const QUuid &entity) {
        return bool(fetchFirst<PersistedSyncIssue>(
            context, where<PersistedSyncIssue>(PersistedSyncIssue::Property::scopedEntityKey,
                                               ScopedKeys::scopedEntityKey(scope, syncJournal, entity))));
    };
    const bool applySaveIssue = fixedIssueExists(IncomingJournalIDs::journalSaveIssueID());
    const bool budgetIssue = fixedIssueExists(IncomingJournalIDs::journalBudgetIssueID());

    const auto conflicts = fetchAll<PersistedSyncConflict>(context, inScope());
    QHash<QString, std::size_t> conflictAt;
    for (std::size_t i = 0; i < conflicts.size(); ++i)
        conflictAt.insert(conflicts[i].scopedEntityKey(), i);

    std::int64_t contentPending = 0;
    QSet<QString> rejected = mediaIssues;
    for (const auto &row : content) {
        const auto *key = row.values[0].getIf<QString>();
        if (!key)
            continue;
        // A null terminal code marks a row still pending. Example: A and B are open, B has a
        // media_refused issue, C and D are terminal, and C has a conflict. Then contentPending is
        // 1, rejected holds B and D, and C shows up only among the conflicts.
        if (row.values[1].isNull()) {
            if (!mediaIssues.contains(*key))
                ++contentPending;
        } else if (!conflictAt.contains(*key)) {
            rejected.insert(*key);
        }
    }
    const std::int64_t learningRejected =
        context.count(learning, inScope() && store::Predicate::isNotNull(QStringLiteral("terminalCode")));

    const auto state = scopeRow<PersistedSyncState>(context, scope);

    status.outgoingPending = contentPending + learningPending;
    // Each fixed issue adds at most one to its counter: 2 blocked envelopes plus a budget issue
    // give 3.
    status.blockedIncoming = blocked + (budgetIssue ? 1 : 0);
    status.incomingApplyFailures = parked + (applySaveIssue ? 1 : 0);
    status.rejectedItems = std::int64_t(rejected.size()) + learningRejected;
    // A card conflict that only mirrors its note's deletion is decided with the note: counted once.
    for (const auto &conflict : conflicts) {
        if (conflict.kind() == u"card" && isRemoteTombstone(conflict)) {
            if (const auto note = conflictNoteID(conflict)) {
                const auto at = conflictAt.constFind(ScopedKeys::scopedEntityKey(scope, u"note", *note));
                // Both cloud sides must read as deletions. If the note has no conflict, or its
                // cloud side is no readable deletion, the card conflict needs its own decision and
                // is counted.
                if (at != conflictAt.cend() && isRemoteTombstone(conflicts[*at]))
                    continue;
            }
        }
        ++status.conflicts;
    }
    if (state) {
        const auto stored = state.cursor();
        // The flag alone is not enough: without a non-empty cursor the scope counts as not
        // bootstrapped, and SyncController::initialStage then answers with bootstrapping.
        status.isBootstrapped = state.bootstrapComplete() && stored && !stored->isEmpty();
        status.lastSyncedAt = state.lastSyncedAt();
        status.nextAllowedAt = state.nextAllowedAt();
    }
    return status;
}

} // namespace tavrel
