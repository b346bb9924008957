// The intake side of the incoming journal: pull pages become journal rows under their delivery keys,
// checked against the journal's budget first, with the cursor moved in the same save; the readers
// of the bootstrap state; the clock merge of received learning events; and the pruning of issues
// whose parked rows are gone.
#include "Sync/Journal/StoredIncomingJournal.h"

#include "Foundation/Uuid.h"
#include "ObjectStore/ObjectStoreError.h"
#include "ObjectStore/WholeUnitRollback.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Sync/Journal/IncomingJournalIntake.h"
#include "Sync/Journal/IncomingJournalQueries.h"
#include "Sync/Journal/IncomingJournalVocabulary.h"
#include "Sync/Protocol/IncomingJournalRecords.h"
#include "Sync/Protocol/SyncErrors.h"
#include "Sync/Protocol/SyncJSON.h"
#include "Sync/Scope/LocalContentRestaging.h"

#include <QCoro/QCoroFuture>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <string_view>

namespace tavrel {

using namespace persistence;
using IntakeJournalRow = PersistedIncomingSyncEnvelope;

namespace {

// Keys looked up in one statement: well below SQLite's bound-parameter limit whatever a page holds.
constexpr std::size_t intakeKeyLookupChunk = 500;

// Delivery keys beginning with `prefix`, which ends with ':': the keys from the prefix up to, not
// including, the prefix with that last ':' raised to ';' (text compares byte by byte).
store::Predicate intakeDeliveryKeyBeginsWith(const QString &prefix)
{
    const QString property = IntakeJournalRow::propertyName(IntakeJournalRow::Property::deliveryKey);
    QString beyond = prefix;
    beyond.back() = QLatin1Char(';');
    return store::Predicate::atLeast(property, prefix) && !store::Predicate::atLeast(property, beyond);
}

QString intakeBudgetMessage(std::int64_t rows, std::int64_t bytes, const IncomingSyncJournalBudget &budget)
{
    return QStringLiteral(
               "Incoming sync journal requires %1 rows / %2 bytes; configured limits are %3 rows / %4 bytes.")
        .arg(rows)
        .arg(bytes)
        .arg(budget.maxUnappliedRows)
        .arg(budget.maxUnappliedBytes);
}

// A clock part that reads as an integer: an integral number, or a finite one truncated toward zero.
std::optional<std::int64_t> intakeClockPart(const JSONValue &clock, const char *key)
{
    const JSONValue *part = clock.member(QString::fromLatin1(key));
    return part ? part->intValue() : std::nullopt;
}

} // namespace

JournalCandidate JournalCandidate::of(RawSyncEnvelope envelope, Delivery delivery)
{
    JournalCandidate candidate;
    candidate.rawData = QByteArray::fromStdString(SyncJSON::encoder().encode(envelope));
    candidate.envelope = std::move(envelope);
    candidate.deliveryKey = std::move(delivery.deliveryKey);
    candidate.orderIndex = delivery.orderIndex;
    return candidate;
}

std::vector<JournalCandidate> deltaPageCandidates(const std::vector<RawSyncEnvelope> &changes)
{
    std::vector<std::optional<std::int64_t>> seqs;
    seqs.reserve(changes.size());
    for (const auto &change : changes)
        seqs.push_back(change.seq);
    std::vector<Delivery> deliveries;
    try {
        deliveries = Deliveries::deltaPage(seqs);
    } catch (const DeliveryKeyError &error) {
        throw SyncError::decoding(error.what());
    }
    std::vector<JournalCandidate> candidates;
    candidates.reserve(changes.size());
    for (std::size_t i = 0; i < changes.size(); ++i)
        candidates.push_back(JournalCandidate::of(changes[i], std::move(deliveries[i])));
    return candidates;
}

// Readers of the sync state that never insert its row.

StoredIncomingJournal::StoredIncomingJournal(StoredSyncScope scope, Collaborators collaborators)
    : StoredSyncScope(std::move(scope)),
      m_journalBudget(collaborators.journalBudget),
      m_appliers(m_context, m_scopeProvider, {collaborators.learningEngine, collaborators.mediaStore, m_now}),
      m_incomingMedia(*this, m_context, m_scopeProvider, std::move(collaborators.mediaClient), collaborators.mediaStore,
                      m_now, m_faultInjector),
      m_bootstrap(*this, *this, m_appliers, m_incomingMedia, collaborators.restaging),
      m_resolution(*this, *this, m_appliers)
{
}

StoredIncomingJournal::~StoredIncomingJournal() = default;

QCoro::Task<bool> StoredIncomingJournal::prepareIncomingMedia(bool serverAnswered, CancellationToken cancellation)
{
    return m_incomingMedia.prepareIncomingMedia(serverAnswered, std::move(cancellation));
}

bool StoredIncomingJournal::isBootstrapped() const
{
    const auto state = storedSyncState();
    if (!state || !state.bootstrapComplete())
        return false;
    const auto stored = state.cursor();
    return stored && !stored->isEmpty();
}

std::optional<QString> StoredIncomingJournal::cursor() const
{
    const auto state = storedSyncState();
    if (!state)
        return std::nullopt;
    auto stored = state.cursor();
    if (!stored || stored->isEmpty())
        return std::nullopt;
    return stored;
}

std::optional<SyncBootstrapResumePoint> StoredIncomingJournal::bootstrapResumePoint() const
{
    const auto state = storedSyncState();
    if (!state || state.bootstrapComplete())
        return std::nullopt;
    auto snapshot = state.snapshotId();
    auto token = state.nextSnapshotPageToken();
    if (!snapshot || !token)
        return std::nullopt;
    return SyncBootstrapResumePoint{std::move(*snapshot), std::move(*token)};
}

// A pull page.

void StoredIncomingJournal::commitDeltaPage(const std::vector<RawSyncEnvelope> &changes,
                                                    const QString &nextCursor)
{
    commitDeltaCandidates(deltaPageCandidates(changes), nextCursor);
}

StoredIncomingJournal::PreparedDeltaPage StoredIncomingJournal::prepareDeltaPage(const std::vector<RawSyncEnvelope> &changes)
{
    PreparedDeltaPage prepared;
    try {
        prepared.candidates = deltaPageCandidates(changes);
    } catch (...) {
        prepared.failure = std::current_exception();
    }
    return prepared;
}

QCoro::Task<void> StoredIncomingJournal::commitDeltaPageInSteps(std::vector<RawSyncEnvelope> changes, QString nextCursor,
                                                                CancellationToken cancellation)
{
    const SyncScopeSnapshot started = m_scopeProvider.syncSnapshot();
    // Keying and encoding the changes read nothing stored: a few milliseconds a page that the window
    // need not wait for.
    const PreparedDeltaPage prepared = co_await QtConcurrent::run(&StoredIncomingJournal::prepareDeltaPage, std::move(changes));
    cancellation.throwIfCancelled();
    verifyScope(started);
    if (prepared.failure)
        std::rethrow_exception(prepared.failure);
    commitDeltaCandidates(prepared.candidates, nextCursor);
}

void StoredIncomingJournal::commitDeltaCandidates(const std::vector<JournalCandidate> &candidates, const QString &nextCursor)
{
    std::int64_t settledAtIntake = 0;
    try {
        QSet<QString> journalled = admitToJournal(candidates, std::nullopt);
        auto state = syncStateRowCreating();
        // The first change of each key not journalled yet becomes a row.
        std::vector<const JournalCandidate *> fresh;
        fresh.reserve(candidates.size());
        for (const auto &candidate : candidates) {
            if (journalled.contains(candidate.deliveryKey))
                continue;
            journalled.insert(candidate.deliveryKey);
            fresh.push_back(&candidate);
        }
        // The feed brings this device's own pushed changes back at the revisions it holds: settled
        // here as the apply loop's stale test would settle them (as a snapshot page's are), so they
        // are never decoded and skipped one at a time.
        std::vector<char> settled(fresh.size(), 0);
        if (const std::optional<QSet<QString>> applyLoopKeys = m_bootstrap.entitiesTheApplyLoopMustSee()) {
            std::optional<QHash<QString, std::int64_t>> known;
            try {
                known = knownRevisionsOf(fresh);
            } catch (const store::ObjectStoreError &) {
                // None settled here: the apply loop looks again.
            }
            for (std::size_t i = 0; known && i < fresh.size(); ++i) {
                const RawSyncEnvelope &envelope = fresh[i]->envelope;
                const auto held = known->constFind(entityKey(envelope.kind, envelope.entityID));
                settled[i] = m_bootstrap.heldAtRevision(
                    envelope, held == known->cend() ? std::nullopt : std::optional<std::int64_t>(*held), *applyLoopKeys);
            }
        }
        settledAtIntake = journalCandidates(fresh, settled);
        // Stored as given, an empty text too: the readers treat that as no cursor.
        state.setCursor(nextCursor);
        if (m_faultInjector)
            m_faultInjector(S3PersistenceFaultPoint::beforeDeltaCommit());
        m_context.save();
    } catch (...) {
        // Also after a lookup that failed midway: no row of the page stays in the shared context.
        m_context.rollback();
        throw;
    }
    if (m_faultInjector)
        m_faultInjector(S3PersistenceFaultPoint::afterDeltaCommit());
    // Rows settled here never pass the apply loop, whose prune keeps the settled rows within the
    // journal's retention.
    if (settledAtIntake > 0)
        pruneAppliedJournal();
}

QHash<QString, std::int64_t> StoredIncomingJournal::knownRevisionsOf(const std::vector<const JournalCandidate *> &candidates)
{
    using Known = PersistedKnownRevision;
    const QString keyProperty = Known::propertyName(Known::Property::scopedEntityKey);
    const QString revisionProperty = Known::propertyName(Known::Property::revision);
    QHash<QString, std::int64_t> revisions;
    std::vector<store::Value> keys;
    const auto lookUp = [&] {
        for (const auto &row : m_context.fetchValues(
                 {Known::entityName.toString(), store::Predicate::in(keyProperty, keys), {}, {}},
                 {keyProperty, revisionProperty})) {
            const auto *key = row.values[0].getIf<QString>();
            const auto *revision = row.values[1].getIf<std::int64_t>();
            if (key && revision)
                revisions.insert(*key, *revision);
        }
        keys.clear();
    };
    for (const JournalCandidate *candidate : candidates) {
        keys.emplace_back(entityKey(candidate->envelope.kind, candidate->envelope.entityID));
        if (keys.size() == intakeKeyLookupChunk)
            lookUp();
    }
    if (!keys.empty())
        lookUp();
    return revisions;
}

std::int64_t StoredIncomingJournal::journalCandidates(const std::vector<const JournalCandidate *> &candidates,
                                                      const std::vector<char> &settled)
{
    if (candidates.empty())
        return 0;
    const QString scope = selectedScope();
    const QDateTime now = m_now();
    const QString pending = rawValue(IncomingApplyStatus::pending);
    const QString skipped = rawValue(IncomingApplyStatus::skipped);
    const JournalCandidate &first = *candidates.front();
    auto row = initIncomingSyncEnvelope(m_context.schema(), scope, first.deliveryKey, first.orderIndex, first.rawData,
                                        first.envelope.kind, rawValue(first.envelope.compatibility), pending, now,
                                        syncEntityId(first.envelope.kind, first.envelope.entityID));
    std::int64_t settledRows = 0;
    // One prepared statement for every row, and no record kept per row: the page is written as it
    // was decided, each row pending or already settled.
    m_context.insertValueRows(row.record(), candidates.size(), [&](std::size_t i) {
        const JournalCandidate &candidate = *candidates[i];
        row.setScopedDeliveryKey(ScopedKeys::scopedDeliveryKey(scope, candidate.deliveryKey));
        row.setDeliveryKey(candidate.deliveryKey);
        row.setOrderIndex(candidate.orderIndex);
        row.setRawEnvelopeData(candidate.rawData);
        row.setRawEnvelopeLength(std::int64_t{candidate.rawData.size()});
        row.setKind(candidate.envelope.kind);
        row.setCompatibilityRaw(rawValue(candidate.envelope.compatibility));
        row.setEntityId(syncEntityId(candidate.envelope.kind, candidate.envelope.entityID));
        row.setStatusRaw(settled[i] ? skipped : pending);
        row.setAppliedAt(settled[i] ? std::optional<QDateTime>(now) : std::nullopt);
    });
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        settledRows += settled[i] ? 1 : 0;
        if (const auto clock = learningEventClock(candidates[i]->envelope))
            observeRemoteClock(*clock);
    }
    return settledRows;
}

// The admission check.

QSet<QString> StoredIncomingJournal::admitToJournal(const std::vector<JournalCandidate> &candidates,
                                                   const std::optional<QString> &snapshotID)
{
    const QString scope = selectedScope();
    const QString entity = IntakeJournalRow::entityName.toString();

    // Which of the page's keys are journalled already (any status): one keyed read per chunk.
    QSet<QString> journalled;
    {
        std::vector<store::Value> keys;
        const QString keyProperty = IntakeJournalRow::propertyName(IntakeJournalRow::Property::deliveryKey);
        const QString scopedKeyProperty = IntakeJournalRow::propertyName(IntakeJournalRow::Property::scopedDeliveryKey);
        const auto lookUp = [&] {
            const auto rows =
                m_context.fetchValues({entity, store::Predicate::in(scopedKeyProperty, keys), {}, {}}, {keyProperty});
            for (const auto &row : rows)
                if (const auto *key = row.values[0].getIf<QString>())
                    journalled.insert(*key);
            keys.clear();
        };
        for (const auto &candidate : candidates) {
            keys.emplace_back(ScopedKeys::scopedDeliveryKey(scope, candidate.deliveryKey));
            if (keys.size() == intakeKeyLookupChunk)
                lookUp();
        }
        if (!keys.empty())
            lookUp();
    }
    std::int64_t newRows = 0;
    std::int64_t newBytes = 0;
    {
        QSet<QString> counted = journalled;
        for (const auto &candidate : candidates) {
            if (counted.contains(candidate.deliveryKey))
                continue;
            counted.insert(candidate.deliveryKey); // a key repeated within the page counts once
            ++newRows;
            newBytes += candidate.rawData.size();
        }
    }

    // Everything not yet applied or skipped counts, whatever its status text.
    const auto unapplied = where<IntakeJournalRow>(IntakeJournalRow::Property::scopeId, scope) &&
                           !store::Predicate::in(IntakeJournalRow::propertyName(IntakeJournalRow::Property::statusRaw),
                                                 {rawValue(IncomingApplyStatus::applied),
                                                  rawValue(IncomingApplyStatus::skipped)});
    const QString lengthProperty = IntakeJournalRow::propertyName(IntakeJournalRow::Property::rawEnvelopeLength);
    std::int64_t rows = newRows;
    std::int64_t bytes = newBytes;
    if (const auto tally = talliedJournal(m_context, scope, JournalTallyShare::unsettled)) {
        // The tally's few rows, however many rows wait: counting them was most of a long pull's intake.
        rows += tally->rows;
        bytes += tally->bytes;
        if (snapshotID) {
            // A new snapshot replaces the unapplied rows of any other one: the keys below its own and
            // those above, each a range of the budget's index.
            const QString snapshots = QStringLiteral("snapshot:");
            const QString own = snapshots + *snapshotID + QLatin1Char(':');
            const QString property = IntakeJournalRow::propertyName(IntakeJournalRow::Property::deliveryKey);
            QString pastOwn = own;
            pastOwn.back() = QLatin1Char(';');
            QString pastSnapshots = snapshots;
            pastSnapshots.back() = QLatin1Char(';');
            for (const auto &others :
                 {store::Predicate::atLeast(property, snapshots) && !store::Predicate::atLeast(property, own),
                  store::Predicate::atLeast(property, pastOwn) && !store::Predicate::atLeast(property, pastSnapshots)}) {
                rows -= m_context.count(entity, unapplied && others);
                bytes -= m_context.total(entity, lengthProperty, unapplied && others);
            }
        }
    } else {
        auto counted = unapplied;
        if (snapshotID) {
            // A new snapshot replaces the unapplied rows of any other one.
            counted = counted && !(intakeDeliveryKeyBeginsWith(QStringLiteral("snapshot:")) &&
                                   !intakeDeliveryKeyBeginsWith(QStringLiteral("snapshot:") + *snapshotID +
                                                                QLatin1Char(':')));
        }
        // Both read the budget's index alone: each row's envelope length is kept beside its status.
        rows += m_context.count(entity, counted);
        bytes += m_context.total(entity, lengthProperty, counted);
    }

    if (rows <= m_journalBudget.maxUnappliedRows && bytes <= m_journalBudget.maxUnappliedBytes) {
        clearJournalBudgetIssue();
        return journalled;
    }
    // Refused: the flag and the issue are kept on their own, since the page's save never comes.
    auto state = syncStateRowCreating();
    state.setNeedsUpgrade(true);
    recordIssue(QString::fromLatin1(IncomingJournalTexts::syncJournalKind), IncomingJournalIDs::journalBudgetIssueID(),
                QStringLiteral("incoming_journal_budget_exceeded"), intakeBudgetMessage(rows, bytes, m_journalBudget));
    store::saveOrRollBack(m_context);
    throw SyncError::incomingJournalFull();
}

void StoredIncomingJournal::clearJournalBudgetIssue()
{
    clearIssue(QString::fromLatin1(IncomingJournalTexts::syncJournalKind), IncomingJournalIDs::journalBudgetIssueID());
    bool blocked = false;
    try {
        blocked = m_context.count(IntakeJournalRow::entityName.toString(),
                                  blockedUnsupportedPredicate(selectedScope())) > 0;
    } catch (const store::ObjectStoreError &) {
        // A count that fails counts as none.
    }
    auto state = syncStateRowCreating();
    if (state.needsUpgrade() != blocked)
        state.setNeedsUpgrade(blocked);
}

// Journalling one candidate.

IntakeJournalRow StoredIncomingJournal::journalCandidate(const JournalCandidate &candidate)
{
    const QString scope = selectedScope();
    if (fetchFirst<IntakeJournalRow>(
            m_context, where<IntakeJournalRow>(IntakeJournalRow::Property::scopedDeliveryKey,
                                               ScopedKeys::scopedDeliveryKey(scope, candidate.deliveryKey))))
        return {};
    auto row =
        initIncomingSyncEnvelope(m_context.schema(), scope, candidate.deliveryKey, candidate.orderIndex,
                                 candidate.rawData, candidate.envelope.kind, rawValue(candidate.envelope.compatibility),
                                 rawValue(IncomingApplyStatus::pending), m_now(),
                                 syncEntityId(candidate.envelope.kind, candidate.envelope.entityID));
    m_context.insert(row.record());
    if (const auto clock = learningEventClock(candidate.envelope))
        observeRemoteClock(*clock);
    return row;
}

std::optional<LearningEventClock> StoredIncomingJournal::learningEventClock(const RawSyncEnvelope &envelope)
{
    const QString &kind = envelope.kind;
    if (kind != u"reviewEvent" && kind != u"practiceAttempt" && kind != u"schedulerPolicyEvent")
        return std::nullopt;
    if (!envelope.payload)
        return std::nullopt;
    const JSONValue *clock = envelope.payload->member(QStringLiteral("eventClock"));
    if (!clock || !clock->objectValue())
        return std::nullopt;
    const auto physical = intakeClockPart(*clock, "physicalMillis");
    const auto counter = intakeClockPart(*clock, "logicalCounter");
    if (!physical || *physical < 0 || !counter || *counter < 0 ||
        *counter > std::int64_t{LearningEventClock::maxLogicalCounter})
        return std::nullopt;
    return LearningEventClock{*physical, static_cast<std::uint32_t>(*counter)};
}

void StoredIncomingJournal::observeRemoteClock(const LearningEventClock &remote)
{
    // Through the one row lookup the learning outbox uses, so it works without an installation
    // identity too; the first local event later rebinds a row made here.
    try {
        auto row = installationClockRow(m_context, selectedScope());
        const LearningEventClock merged = clockRowValues(row).clock().merge(remote, m_now().toMSecsSinceEpoch());
        row.setHlcPhysicalMillis(merged.physicalMillis);
        row.setHlcLogicalCounter(std::int64_t{merged.logicalCounter});
    } catch (const std::exception &) {
        // The clock stays as it was; the change is journalled all the same.
    }
}

// Issues of parked rows.

QString StoredIncomingJournal::incomingIssueKey(const IntakeJournalRow &row)
{
    const QByteArray data = row.rawEnvelopeData();
    try {
        const auto envelope =
            SyncJSON::decoder().decode<RawSyncEnvelope>(std::string_view(data.constData(), std::size_t(data.size())));
        return QStringLiteral("incoming.") + envelope.kind + QLatin1Char('|') + uuidUpperText(envelope.entityID);
    } catch (const std::exception &) {
        return QStringLiteral("incoming.") + row.kind() + QLatin1Char('|') +
               uuidUpperText(IncomingJournalIDs::undecodableEnvelopeID());
    }
}

void StoredIncomingJournal::pruneIncomingIssues()
{
    const QString scope = selectedScope();
    auto issues = fetchAll<PersistedSyncIssue>(m_context,
                                               where<PersistedSyncIssue>(PersistedSyncIssue::Property::scopeId, scope));
    std::erase_if(issues, [](const PersistedSyncIssue &issue) { return !issue.kind().startsWith(u"incoming."); });
    if (issues.empty())
        return;
    QSet<QString> explained;
    for (const auto &row :
         fetchAll<IntakeJournalRow>(m_context, journalPredicate(scope, IncomingApplyStatus::parked)))
        explained.insert(incomingIssueKey(row));
    for (const auto &issue : issues)
        if (!explained.contains(issue.kind() + QLatin1Char('|') + uuidUpperText(issue.entityId())))
            m_context.remove(issue.record());
}

} // namespace tavrel
