#include "Sync/Journal/IncomingJournalQueries.h"

#include "Persistence/Models/RecordLookup.h"
#include "Sync/Protocol/IncomingJournalRecords.h"

#include <limits>

namespace tavrel {

using namespace persistence;

namespace {

using QueriedJournalRow = PersistedIncomingSyncEnvelope;

store::Predicate queriesStatusIn(std::initializer_list<IncomingApplyStatus> statuses)
{
    std::vector<store::Value> values;
    for (const IncomingApplyStatus status : statuses)
        values.emplace_back(rawValue(status));
    return store::Predicate::in(QueriedJournalRow::propertyName(QueriedJournalRow::Property::statusRaw), std::move(values));
}

store::Predicate queriesInScope(const QString &scope)
{
    return where<QueriedJournalRow>(QueriedJournalRow::Property::scopeId, scope);
}

} // namespace

store::Predicate nextIncomingPredicate(const QString &scope)
{
    using S = IncomingApplyStatus;
    return queriesInScope(scope) && queriesStatusIn({S::pending, S::blockedUnsupported, S::waitingForMedia});
}

store::Predicate journalPredicate(const QString &scope, IncomingApplyStatus status)
{
    return queriesInScope(scope) && where<QueriedJournalRow>(QueriedJournalRow::Property::statusRaw, rawValue(status));
}

store::Predicate blockedUnsupportedPredicate(const QString &scope)
{
    return journalPredicate(scope, IncomingApplyStatus::blockedUnsupported);
}

store::Predicate journalStatusPairPredicate(const QString &scope,
                                                                          IncomingApplyStatus first,
                                                                          IncomingApplyStatus second)
{
    return queriesInScope(scope) && queriesStatusIn({first, second});
}

store::Predicate journalKindPredicate(const QString &scope, const QString &kind)
{
    return queriesInScope(scope) && where<QueriedJournalRow>(QueriedJournalRow::Property::kind, kind);
}

store::Predicate supersededCandidatePredicate(const QString &scope, const QString &kind,
                                                                            std::int64_t orderIndex)
{
    using S = IncomingApplyStatus;
    const QString order = QueriedJournalRow::propertyName(QueriedJournalRow::Property::orderIndex);
    // Strictly below: nothing lies below the lowest index.
    const auto below = orderIndex == std::numeric_limits<std::int64_t>::min()
                           ? store::Predicate::in(order, {})
                           : store::Predicate::atMost(order, orderIndex - 1);
    return journalKindPredicate(scope, kind) && below && queriesStatusIn({S::parked, S::awaitingParent});
}

store::Predicate laterRowsPredicate(const QString &scope, const QString &kind,
                                                                  std::int64_t orderIndex)
{
    const QString order = QueriedJournalRow::propertyName(QueriedJournalRow::Property::orderIndex);
    const auto above = orderIndex == std::numeric_limits<std::int64_t>::max()
                           ? store::Predicate::in(order, {})
                           : store::Predicate::atLeast(order, orderIndex + 1);
    return journalKindPredicate(scope, kind) && above;
}

store::Predicate learningJournalPredicate(const QString &scope)
{
    return queriesInScope(scope)
        && store::Predicate::in(QueriedJournalRow::propertyName(QueriedJournalRow::Property::kind),
                                {QStringLiteral("reviewEvent"), QStringLiteral("practiceAttempt"),
                                 QStringLiteral("schedulerPolicyEvent")});
}

store::Predicate learningOutboxScopePredicate(const QString &scope)
{
    return where<PersistedLearningOutboxEntry>(PersistedLearningOutboxEntry::Property::scopeId, scope);
}

store::Predicate policyEventScopePredicate(const QString &scope)
{
    return where<PersistedSchedulerPolicyEventRecord>(PersistedSchedulerPolicyEventRecord::Property::scopeId, scope);
}

store::Predicate reviewEventScopePredicate(const QString &scope)
{
    return where<PersistedReviewEventRecord>(PersistedReviewEventRecord::Property::scopeId, scope);
}

store::Predicate practiceAttemptScopePredicate(const QString &scope)
{
    return where<PersistedPracticeAttemptRecord>(PersistedPracticeAttemptRecord::Property::scopeId, scope);
}

store::Predicate issueScopePredicate(const QString &scope)
{
    return where<PersistedSyncIssue>(PersistedSyncIssue::Property::scopeId, scope);
}

store::Predicate knownRevisionKeyPredicate(const QString &entityKey)
{
    return where<PersistedKnownRevision>(PersistedKnownRevision::Property::scopedEntityKey, entityKey);
}

store::Predicate awaitingSnapshotConflictPredicate(const QString &entityKey)
{
    return where<PersistedSyncConflict>(PersistedSyncConflict::Property::scopedEntityKey, entityKey)
        && store::Predicate::isNull(PersistedSyncConflict::propertyName(PersistedSyncConflict::Property::serverSnapshotData));
}

} // namespace tavrel
