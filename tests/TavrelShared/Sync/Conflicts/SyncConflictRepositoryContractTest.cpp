// What every SyncConflictRepository promises the conflicts sheet, run on the in-memory twin and on
// the stored store. Each harness records conflicts and issues its own way (the twin takes them as
// given, the store as sync records its rows) and hands out the repository.

#include "IncomingJournalFixture.h"

#include "Foundation/TextEnum.h"
#include "Sync/Conflicts/InMemorySyncConflictRepository.h"
#include "Sync/Conflicts/StoredSyncConflictStore.h"
#include "TaskWaiting.h"

#include <gtest/gtest.h>

#include <memory>

namespace tavrel::testing {
namespace {

// Either side may be absent. As an aggregate it lets a test write {local, remote} in place, with
// std::nullopt for a missing side.
struct ConflictContractSides {
    std::optional<SyncLocalMutationSnapshot> local;
    std::optional<SyncRemoteSnapshot> remote;
};

// A fixed instant from which both harnesses start their clocks, so no result depends on when the
// tests run.
QDateTime conflictContractStart() { return QDateTime::fromMSecsSinceEpoch(1'772'352'930'000, Qt::UTC); }

// Fills in the summary by hand, because the twin keeps what it is given. The flags and the state
// therefore have to be derived here from the two sides.
class TwinConflictHarness {
public:
    // Replaces the whole twin, and conflicts and issues added before are lost with it. Call it
    // first, and fetch repository() again afterwards.
    void useEnabled(QSet<ConflictResolution> enabled)
    {
        m_twin = std::make_unique<InMemorySyncConflictRepository>(std::move(enabled));
    }

    QUuid addConflict(const QString &kind, const QUuid &entityID, std::int64_t revision, ConflictContractSides sides)
    {
        // One second for each record gives strictly rising times, so "oldest first" has a single
        // right answer.
        m_now = m_now.addSecs(1);
        SyncConflictDetail detail;
        detail.summary.id = QUuid::createUuid();
        detail.summary.kind = kind;
        detail.summary.entityID = entityID;
        detail.summary.serverRevision = revision;
        // A missing cloud side decides the state: with std::nullopt the conflict waits for a
        // remote snapshot, otherwise it is unresolved.
        detail.summary.resolutionState = sides.remote ? SyncConflictResolutionState::unresolved
                                                      : SyncConflictResolutionState::needsRemoteSnapshot;
        // Stays false when there is no cloud side. An absent snapshot is not a deletion.
        detail.summary.isRemoteTombstone = sides.remote && sides.remote->isTombstone();
        detail.summary.isLocalDeletion = sides.local && sides.local->isDeletion();
        detail.summary.updatedAt = m_now;
        detail.summary.message = QStringLiteral("conflict");
        // The sides are moved out only now, after the state and the flags above have read them.
        detail.local = std::move(sides.local);
        detail.remote = std::move(sides.remote);
        // Read before the detail is moved into the twin on the next line.
        const QUuid id = detail.id();
        m_twin->addConflict(std::move(detail));
        return id;
    }

    void addIssue(const QString &kind, const QUuid &entityID, const QString &code)
    {
        m_now = m_now.addSecs(1);
        m_twin->addIssue({QUuid::createUuid(), kind, entityID, code, QStringLiteral("issue"), m_now});
    }

    // The time of the latest record, or the start when nothing has been added. The suite uses it
    // to date the cloud sides it builds.
    [[nodiscard]] QDateTime now() const { return m_now; }
    SyncConflictRepository &repository() { return *m_twin; }

private:
    QDateTime m_now = conflictContractStart();
    std::unique_ptr<InMemorySyncConflictRepository> m_twin =
        std::make_unique<InMemorySyncConflictRepository>(SyncConflictRollout::enabledResolutions());
};

// Records through the sync persistence's own scope, so the summaries under test are worked out by
// the store from its rows and not by this harness.
class StoredConflictHarness {
public:
    // Unlike the twin's version this keeps what was recorded, since the rows live in the context
    // and not in the store object. A reference taken earlier from repository() is still invalid
    // afterwards.
    void useEnabled(QSet<ConflictResolution> enabled)
    {
        m_store = makeStore(std::move(enabled));
    }

    QUuid addConflict(const QString &kind, const QUuid &entityID, std::int64_t revision, ConflictContractSides sides)
    {
        // Moved on before recording, because the persistence reads its time from this clock.
        m_now = m_now.addSecs(1);
        m_persistence.scope().recordConflict(kind, entityID, revision, QStringLiteral("conflict"),
                                     SyncConflictOrigin::pushConflict, sides.local, sides.remote);
        // Saved at once, so that the record is not left as a pending change when a test begins to
        // resolve.
        m_context.save();
        // The id is read back from the row, looked up by kind and entity. Recording the same pair
        // again can therefore give another id.
        return m_persistence.scope().conflictRow(kind, entityID).conflictId();
    }

    void addIssue(const QString &kind, const QUuid &entityID, const QString &code)
    {
        m_now = m_now.addSecs(1);
        m_persistence.scope().recordIssue(kind, entityID, code, QStringLiteral("issue"));
        m_context.save();
    }

    [[nodiscard]] QDateTime now() const { return m_now; }
    SyncConflictRepository &repository() { return *m_store; }

private:
    std::unique_ptr<StoredSyncConflictStore> makeStore(QSet<ConflictResolution> enabled)
    {
        // The lambda keeps a pointer to this harness and reads the clock at each call, so the
        // store sees later steps of m_now. The harness must not be moved while the store exists.
        return std::make_unique<StoredSyncConflictStore>(m_context, m_provider, m_persistence.incoming(), nullptr, nullptr,
                                                         [this] { return m_now; }, std::move(enabled));
    }
    // Only a clock is supplied and no media client, so the payloads used in this suite must not
    // name images.
    StoredPersonalSync::Collaborators collaborators()
    {
        StoredPersonalSync::Collaborators given;
        given.now = [this] { return m_now; };
        return given;
    }

    // Members are built in this order and each rests on those before it: the clock, the container,
    // its context, the scope provider, the persistence over both, and last the store. Destruction
    // runs the other way, so the store goes first.
    QDateTime m_now = conflictContractStart();
    std::shared_ptr<store::ModelContainer> m_container =
        store::ModelContainer::open(store::StoreLocation::inMemory(), persistence::testing::currentSchema());
    store::ModelContext m_context = m_container->mainContext();
    LocalDataScopeProvider m_provider{LocalDataScope::anonymous(QUuid::createUuid())};
    StoredPersonalSync m_persistence{m_context, m_provider, collaborators()};
    std::unique_ptr<StoredSyncConflictStore> m_store = makeStore(SyncConflictRollout::enabledResolutions());
};

// The fixture is a template over the harness. Its members are dependent names, which is why the
// tests reach them through this-> and call resolveFailure with the template keyword.
template <typename Harness>
class SyncConflictRepositoryContract : public ::testing::Test {
protected:
    Harness harness;

    SyncConflictRepository &repository() { return harness.repository(); }

    // For example, local("deck", id) is an upsert with an empty object as payload, while
    // local("deck", id, "delete") has no payload at all.
    static SyncLocalMutationSnapshot local(const QString &kind, const QUuid &id, const QString &op = QStringLiteral("upsert"))
    {
        SyncLocalMutationSnapshot side;
        side.op = op;
        side.kind = kind;
        side.entityID = id;
        if (op != u"delete")
            side.payload = JSONValue::object({});
        side.clientMutationID = QUuid::createUuid();
        side.updatedAt = conflictContractStart();
        return side;
    }
    // Not static, unlike local(), because it takes its times from the harness. A deleted side gets
    // deletedAt and no payload, a living one an empty object and no deletedAt.
    SyncRemoteSnapshot remote(const QString &kind, const QUuid &id, std::int64_t revision, bool deleted = false) const
    {
        SyncRemoteSnapshot side;
        side.kind = kind;
        side.entityID = id;
        side.serverRevision = revision;
        if (deleted)
            side.deletedAt = harness.now();
        else
            side.payload = JSONValue::object({});
        side.updatedAt = harness.now();
        return side;
    }

    // The revision is fixed at 7, so a cloud side passed in should carry 7 as well. Pass the deck
    // id the sides were built with, as the default is a fresh one that matches neither.
    QUuid addDeckConflict(ConflictContractSides sides, QUuid deck = QUuid::createUuid())
    {
        return harness.addConflict(QStringLiteral("deck"), deck, 7, std::move(sides));
    }

    template <typename E>
    std::optional<E> resolveFailure(const QUuid &id, ConflictResolution resolution)
    {
        return taskFailure<E>(repository().resolve(id, resolution));
    }

    // Keeps the order of the listing, so comparing with a list checks order as well as content.
    QList<QUuid> listedIDs()
    {
        QList<QUuid> ids;
        for (const SyncConflictSummary &summary : repository().conflictSummaries())
            ids.append(summary.id);
        return ids;
    }
};

using ConflictRepositoryHarnesses = ::testing::Types<TwinConflictHarness, StoredConflictHarness>;
// Runs each test below once per harness, so a difference between the twin and the store shows up
// as a failure for one type only.
TYPED_TEST_SUITE(SyncConflictRepositoryContract, ConflictRepositoryHarnesses);

TYPED_TEST(SyncConflictRepositoryContract, AnEmptyStoreListsNothingAndFindsNothing)
{
    EXPECT_TRUE(this->repository().conflictSummaries().isEmpty());
    EXPECT_TRUE(this->repository().issueSummaries().isEmpty());
    // For the detail an unknown id is an empty result, not an error. Only resolving one fails.
    EXPECT_FALSE(this->repository().conflictDetail(QUuid::createUuid()));
}

TYPED_TEST(SyncConflictRepositoryContract, ConflictsAreListedOldestFirstAndEachHasItsDetail)
{
    const QUuid deck = QUuid::createUuid();
    // Recorded one second after the start, and the folder below two seconds after it, so the deck
    // must be listed first.
    const QUuid first = this->addDeckConflict({this->local(QStringLiteral("deck"), deck, QStringLiteral("delete")),
                                               this->remote(QStringLiteral("deck"), deck, 7)},
                                              deck);
    const QUuid folder = QUuid::createUuid();
    // The opposite mix to the deck: here the cloud side is the deletion and this device's side is
    // alive, so each flag is seen both set and clear across the two conflicts.
    const QUuid second = this->harness.addConflict(
        QStringLiteral("folder"), folder, 2,
        {this->local(QStringLiteral("folder"), folder), this->remote(QStringLiteral("folder"), folder, 2, true)});

    const QList<SyncConflictSummary> summaries = this->repository().conflictSummaries();
    ASSERT_EQ(summaries.size(), 2);
    EXPECT_EQ(summaries[0].id, first);
    EXPECT_EQ(summaries[1].id, second);
    EXPECT_TRUE(summaries[0].isLocalDeletion);
    EXPECT_FALSE(summaries[0].isRemoteTombstone);
    EXPECT_TRUE(summaries[1].isRemoteTombstone);
    EXPECT_EQ(summaries[1].kind, u"folder");
    EXPECT_EQ(summaries[1].entityID, folder);
    EXPECT_EQ(summaries[1].serverRevision, 2);
    for (const SyncConflictSummary &summary : summaries) {
        EXPECT_EQ(summary.enabledResolutions, SyncConflictRollout::enabledResolutions());
        // Compared as a list, so the order counts: keepLocal, takeServer, saveCopy. A deletion on
        // one side takes none of the three away.
        EXPECT_EQ(summary.availableResolutions(),
                  (QList<ConflictResolution>{ConflictResolution::keepLocal, ConflictResolution::takeServer,
                                             ConflictResolution::saveCopy}));
        const auto detail = this->repository().conflictDetail(summary.id);
        ASSERT_TRUE(detail);
        // The detail must carry the same summary as the listing, field for field, so the two views
        // cannot drift apart.
        EXPECT_EQ(detail->summary, summary);
        ASSERT_TRUE(detail->local);
        ASSERT_TRUE(detail->remote);
        EXPECT_EQ(detail->local->entityID, summary.entityID);
        EXPECT_EQ(detail->remote->serverRevision, summary.serverRevision);
    }
}

TYPED_TEST(SyncConflictRepositoryContract, AConflictWithoutItsCloudSideOffersKeepingThisDevicesVersionOnly)
{
    const QUuid deck = QUuid::createUuid();
    const QUuid id = this->addDeckConflict({this->local(QStringLiteral("deck"), deck), std::nullopt}, deck);

    const auto detail = this->repository().conflictDetail(id);
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->summary.resolutionState, SyncConflictResolutionState::needsRemoteSnapshot);
    // The enabled set still holds all three resolutions; the missing cloud side is what narrows
    // the offer to one.
    EXPECT_EQ(detail->summary.availableResolutions(), QList<ConflictResolution>{ConflictResolution::keepLocal});
    EXPECT_FALSE(detail->remote);
    EXPECT_FALSE(detail->summary.isRemoteTombstone);
    for (ConflictResolution resolution : {ConflictResolution::takeServer, ConflictResolution::saveCopy}) {
        const auto failure = this->template resolveFailure<SyncConflictError>(id, resolution);
        ASSERT_TRUE(failure);
        // The error names the missing side and not an unavailable resolution, because both choices
        // are enabled here.
        EXPECT_EQ(*failure, SyncConflictError::remoteSnapshotUnavailable());
    }
    // Two refused calls later the conflict is still listed under the same id.
    EXPECT_EQ(this->listedIDs(), QList<QUuid>{id});
}

TYPED_TEST(SyncConflictRepositoryContract, KeepingBothWithoutThisDevicesSideIsRefused)
{
    const QUuid deck = QUuid::createUuid();
    const QUuid id = this->addDeckConflict({std::nullopt, this->remote(QStringLiteral("deck"), deck, 7)}, deck);

    EXPECT_FALSE(this->repository().conflictDetail(id)->local);
    // saveCopy is enabled and the cloud side is present, so only the missing local side can stand
    // in the way.
    const auto failure = this->template resolveFailure<SyncConflictError>(id, ConflictResolution::saveCopy);
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, SyncConflictError::localSnapshotUnavailable());
    EXPECT_EQ(this->listedIDs(), QList<QUuid>{id});
}

TYPED_TEST(SyncConflictRepositoryContract, AnUnknownConflictIsNotFound)
{
    // The store is empty here, so even keepLocal, which needs no cloud side, has nothing to act
    // on.
    for (ConflictResolution resolution : allCases<ConflictResolution>()) {
        const auto failure = this->template resolveFailure<SyncConflictError>(QUuid::createUuid(), resolution);
        ASSERT_TRUE(failure);
        EXPECT_EQ(*failure, SyncConflictError::notFound());
    }
}

TYPED_TEST(SyncConflictRepositoryContract, AResolutionOutsideTheEnabledSetIsRefusedAndTheConflictStays)
{
    // Comes before the conflict is added, because the twin starts afresh with the new set.
    this->harness.useEnabled({ConflictResolution::takeServer, ConflictResolution::keepLocal});
    const QUuid deck = QUuid::createUuid();
    const QUuid id = this->addDeckConflict(
        {this->local(QStringLiteral("deck"), deck), this->remote(QStringLiteral("deck"), deck, 7)}, deck);

    // value(0) gives a default summary when the list is empty, so a missing conflict fails the
    // comparison below instead of reading past the end.
    const auto summary = this->repository().conflictSummaries().value(0);
    // The set was written with takeServer first, but the offer keeps its fixed order with
    // keepLocal in front.
    EXPECT_EQ(summary.availableResolutions(),
              (QList<ConflictResolution>{ConflictResolution::keepLocal, ConflictResolution::takeServer}));
    const auto failure = this->template resolveFailure<SyncConflictError>(id, ConflictResolution::saveCopy);
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, SyncConflictError::resolutionUnavailable(ConflictResolution::saveCopy));
    EXPECT_EQ(this->listedIDs(), QList<QUuid>{id});
}

TYPED_TEST(SyncConflictRepositoryContract, AResolvedConflictIsGoneAndCannotBeResolvedAgain)
{
    // Both sides deletions: taking the cloud's version removes nothing that is still here.
    const QUuid deck = QUuid::createUuid();
    // With both sides deleted, takeServer can be run on the stored store without a real deck
    // behind the conflict.
    const QUuid taken = this->addDeckConflict(
        {this->local(QStringLiteral("deck"), deck, QStringLiteral("delete")),
         this->remote(QStringLiteral("deck"), deck, 7, true)},
        deck);
    // A second deck whose conflict must survive the first resolution, which shows that resolving
    // affects just the id it was given.
    const QUuid other = QUuid::createUuid();
    const QUuid kept = this->addDeckConflict(
        {this->local(QStringLiteral("deck"), other), this->remote(QStringLiteral("deck"), other, 7)}, other);

    // Waits for the task to finish, so the listing below is read after the resolution has taken
    // effect.
    waitForTask(this->repository().resolve(taken, ConflictResolution::takeServer));
    EXPECT_EQ(this->listedIDs(), QList<QUuid>{kept});
    EXPECT_FALSE(this->repository().conflictDetail(taken));
    waitForTask(this->repository().resolve(kept, ConflictResolution::keepLocal));
    EXPECT_TRUE(this->listedIDs().isEmpty());
    EXPECT_FALSE(this->repository().conflictDetail(kept));

    // A resolved id behaves like an unknown one. Repeating the call is an error and not a silent
    // success.
    const auto again = this->template resolveFailure<SyncConflictError>(kept, ConflictResolution::keepLocal);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, SyncConflictError::notFound());
}

TYPED_TEST(SyncConflictRepositoryContract, IssuesAreListedOldestFirst)
{
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    // Two issues of different kinds, recorded one second apart, so the order cannot come from a
    // grouping by kind: "card" is recorded last and listed last.
    this->harness.addIssue(QStringLiteral("deck"), first, QStringLiteral("payload_unreadable"));
    this->harness.addIssue(QStringLiteral("card"), second, QStringLiteral("validation_failed"));

    const QList<SyncIssueSummary> issues = this->repository().issueSummaries();
    ASSERT_EQ(issues.size(), 2);
    EXPECT_EQ(issues[0].entityID, first);
    EXPECT_EQ(issues[0].kind, u"deck");
    EXPECT_EQ(issues[0].code, u"payload_unreadable");
    EXPECT_EQ(issues[1].entityID, second);
    // Strictly earlier, which holds because the harness clock moves on before each issue.
    EXPECT_LT(issues[0].createdAt, issues[1].createdAt);
    // Issues are kept apart from conflicts: recording two of them adds nothing to the conflict
    // list.
    EXPECT_TRUE(this->repository().conflictSummaries().isEmpty());
}

} // namespace
} // namespace tavrel::testing
