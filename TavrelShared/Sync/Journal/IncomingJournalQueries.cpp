/*
 * Builds the conditions for fetching journal rows and their neighbouring records, and sums a
 * scope's journal from its tally table. The journal conditions are layered: small scope and status
 * helpers carry the status and kind conditions, and narrower ones build on those, so a change to a
 * helper reaches everything above it. Building a condition touches no store and sets no sort
 * order. Only talliedJournal runs SQL, through the context it is given.
 */
#include "Sync/Journal/IncomingJournalQueries.h"

#include "ObjectStore/ModelContext.h"
#include "Persistence/Models/IncomingJournalTallyTable.h"
#include "Persistence/Models/RecordLookup.h"
#include "Sync/Protocol/IncomingJournalRecords.h"

#include <limits>
#include <string>

namespace tavrel {

using namespace persistence;

namespace {

using QueriedJournalRow = PersistedIncomingSyncEnvelope;

// Statuses are compared by their stored raw value. An empty list would match no row.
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

// Parked and parent-waiting rows are left out along with the finished ones, so they are not taken
// again until their status changes.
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

// Passing the same status twice is harmless: the set then matches just that one.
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

// The condition covers the whole kind, not one entity, so a caller after the older changes of a
// single item must still compare the entity.
store::Predicate supersededCandidatePredicate(const QString &scope, const QString &kind,
                                                                            std::int64_t orderIndex)
{
    using S = IncomingApplyStatus;
    // The bound is inclusive, so strictly below 10 is written as at most 9. At the smallest 64-bit
    // value the subtraction would overflow, which is undefined for signed integers; the empty set
    // matches nothing instead.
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
    // The mirror case: strictly above 10 is at least 11, and at the largest value, where adding
    // one would overflow, the empty set matches nothing.
    const auto above = orderIndex == std::numeric_limits<std::int64_t>::max()
                           ? store::Predicate::in(order, {})
                           : store::Predicate::atLeast(order, orderIndex + 1);
    // No status is tested, so applied and skipped rows count as later rows too.
    return journalKindPredicate(scope, kind) && above;
}

store::Predicate learningJournalPredicate(const QString &scope)
{
    // Narrower than isNonContentKind, which also takes in "reviewState".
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

// No scope is added here: the column holds scoped keys, so the caller must pass the key in that
// form.
store::Predicate knownRevisionKeyPredicate(const QString &entityKey)
{
    return where<PersistedKnownRevision>(PersistedKnownRevision::Property::scopedEntityKey, entityKey);
}

store::Predicate awaitingSnapshotConflictPredicate(const QString &entityKey)
{
    // Tests for a null column, so a conflict stops matching once any snapshot data is stored.
    return where<PersistedSyncConflict>(PersistedSyncConflict::Property::scopedEntityKey, entityKey)
        && store::Predicate::isNull(PersistedSyncConflict::propertyName(PersistedSyncConflict::Property::serverSnapshotData));
}

std::optional<JournalTallyFigures> talliedJournal(store::ModelContext &context, const QString &scope,
                                                 JournalTallyShare share)
{
    // Looked up first because summing a table that does not exist would be an SQL error. The
    // caller can thus tell "no tally kept" (none) from "nothing in the journal" (zeros).
    static const std::string kept = "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1";
    const auto found = context.select(kept, {store::Value(QString::fromLatin1(IncomingJournalTallyTable::name))},
                                      {store::PropertyType::int64});
    const auto *tables = found.empty() ? nullptr : found[0][0].getIf<std::int64_t>();
    if (!tables || *tables == 0)
        return std::nullopt;
    // In SQLite a sum over no rows is null, so coalesce turns a scope without tally rows into
    // zeros. The table name is joined into the text because an identifier cannot be bound as a
    // parameter.
    static const std::string head = std::string("SELECT coalesce(sum(rowCount), 0), coalesce(sum(byteCount), 0) FROM \"") +
                                    IncomingJournalTallyTable::name + "\" WHERE scopeId = ?1 AND statusRaw ";
    static const std::string settled = head + "IN (?2, ?3)";
    // The exact complement over the same two values, so a status text this client does not know
    // counts as unsettled. With 3 applied, 1 skipped and 2 pending rows, settled gives 4 and
    // unsettled 2.
    static const std::string unsettled = head + "NOT IN (?2, ?3)";
    // Both statements take the same arguments in this order: the scope as ?1, then the two settled
    // statuses as ?2 and ?3.
    const auto figures = context.select(share == JournalTallyShare::settled ? settled : unsettled,
                                        {store::Value(scope), store::Value(rawValue(IncomingApplyStatus::applied)),
                                         store::Value(rawValue(IncomingApplyStatus::skipped))},
                                        {store::PropertyType::int64, store::PropertyType::int64});
    // Starts at zero, so a missing or differently typed value leaves its figure at zero.
    JournalTallyFigures tally;
    if (!figures.empty()) {
        if (const auto *rows = figures[0][0].getIf<std::int64_t>())
            tally.rows = *rows;
        if (const auto *bytes = figures[0][1].getIf<std::int64_t>())
            tally.bytes = *bytes;
    }
    return tally;
}

} // namespace tavrel
