/*
 * Pins down the rules of the incoming journal's apply loop while the code that would write library
 * rows is replaced by a script. ScriptedApplyJournal overrides the one applier hook,
 * ScriptedApplyStages joins it to a status store and a restaging object over one context, and the
 * fixture's make() gives it a lambda that records the envelope before running the test's onApply.
 * Tests write journal rows, call applyNextIncoming() for one row or applyIncomingStep() for a
 * batch, and read statuses, issues, conflicts and known revisions back. The row helpers save what
 * they insert, so a rollback inside the loop undoes the loop's work and not the setup. The last
 * test checks the query plans behind the loop.
 */
#include "Foundation/Uuid.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Persistence/Models/StoreIndexes.h"
#include "Persistence/PersistenceTestStore.h"
#include "SqliteStatementLog.h"
#include "Sync/Journal/IncomingJournalVocabulary.h"
#include "Sync/Journal/StoredIncomingJournal.h"
#include "Sync/Outbox/StoredContentOutbox.h"
#include "Sync/Outbox/StoredContentRestaging.h"
#include "Sync/Protocol/CloudSyncStatus.h"
#include "Sync/Protocol/SyncConflictSnapshots.h"
#include "Sync/Protocol/SyncJSON.h"
#include "Sync/StoredSyncStatus.h"

#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstring>
#include <stdexcept>

using namespace tavrel;
using namespace tavrel::persistence;
using namespace tavrel::persistence::testing;
using JournalRow = PersistedIncomingSyncEnvelope;
using Outbox = PersistedContentOutboxEntry;
using S = IncomingApplyStatus;

namespace {

// A type of its own lets EXPECT_THROW tell an injected fault from a store error. Thrown from
// inside an applier it is still an ordinary runtime_error, and the loop parks the row for it as
// for other applier failures.
struct ApplyLoopFault : std::runtime_error {
    ApplyLoopFault() : std::runtime_error("injected") {}
};

// The journal with the per-kind appliers replaced by a stand-in that each test scripts.
class ScriptedApplyJournal final : public StoredIncomingJournal {
public:
    using Apply = std::function<void(const RawSyncEnvelope &)>;

    ScriptedApplyJournal(StoredSyncScope scope, Collaborators collaborators, Apply apply)
        : StoredIncomingJournal(std::move(scope), std::move(collaborators)), m_apply(std::move(apply))
    {
    }

    // Whatever the script throws passes straight to the loop, which sorts it out: AwaitingParent
    // leaves the row waiting, another exception parks it with an issue.
    void applyIncomingChange(const RawSyncEnvelope &envelope) override { m_apply(envelope); }

private:
    Apply m_apply;
};

// That journal with the status store and the content outbox it restages through, over one scope.
class ScriptedApplyStages {
public:
    // The fault hook goes into the scope inside m_status, and the journal is built from that. The
    // budget is copied in, so changing the fixture's budget later has no effect on stages that
    // already exist.
    ScriptedApplyStages(store::ModelContext context, LocalDataScopeProvider &provider, StoredSyncScope::Clock now,
                        S3PersistenceFaultHook faults, IncomingSyncJournalBudget budget, ScriptedApplyJournal::Apply apply)
        : m_status(StoredSyncScope(context, provider, now, std::move(faults))),
          m_restaging(context, provider, now),
          m_journal(m_status, {.journalBudget = budget, .restaging = &m_restaging}, std::move(apply))
    {
    }

    // The journal serves as the scope here, so issues and conflicts that a test records go through
    // the same object whose loop it then runs.
    [[nodiscard]] StoredSyncScope &scope() { return m_journal; }
    [[nodiscard]] StoredSyncStatus &statusStore() { return m_status; }
    [[nodiscard]] ScriptedApplyJournal &incoming() { return m_journal; }

private:
    // Keep this order: m_journal is built from m_status and holds a pointer to m_restaging, so
    // both have to be constructed before it and destroyed after it.
    StoredSyncStatus m_status;
    StoredContentRestaging m_restaging;
    ScriptedApplyJournal m_journal;
};

// The persistence over a store in a temporary folder, with journal rows written as the intake writes
// them and the per-kind appliers replaced by a recording stand-in whose behaviour each test scripts.
class IncomingApplyLoopTest : public ::testing::Test {
protected:
    // First member, hence last to be destroyed: the store file outlives the container, the context
    // and the sync objects that use it.
    QTemporaryDir folder;
    std::shared_ptr<const store::Schema> schema = currentSchema();
    std::shared_ptr<store::ModelContainer> container =
        store::ModelContainer::open(store::StoreLocation::file(folder.filePath(QStringLiteral("library.store"))), schema);
    store::ModelContext context = container->mainContext();
    LocalDataScopeProvider provider{
        LocalDataScope::anonymous(QUuid::fromString(QStringLiteral("3d0c1b52-6f8e-4b9a-8c41-5e2f7a9d0b13")))};
    // Lies 250 ms past a whole second, so the equality checks on appliedAt and updatedAt also
    // notice if a stored time loses its milliseconds.
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1'772'352'930'250, Qt::UTC);
    // Compared each time the loop reaches a fault point; while it is empty it matches none. The
    // hook reads it through the fixture, so a test can set or reset it between calls without
    // building new stages.
    std::optional<S3PersistenceFaultPoint> failAt;
    // Envelopes handed to the applier, in order. An envelope is added before onApply runs, so
    // attempts that then throw are counted too. Rows that are skipped, blocked or turned into
    // conflicts do not appear, which is how the tests tell that the applier was left out.
    std::vector<RawSyncEnvelope> applied;
    // What the stand-in applier does besides recording the envelope.
    std::function<void(const RawSyncEnvelope &)> onApply;
    // The steps here end by their rows and rules alone: a time limit would make how many rows one
    // step takes depend on the machine's speed (an instrumented build under load spends it on one row).
    IncomingSyncJournalBudget budget{.applyStepTime = std::chrono::hours(1)};
    // make() reads context, provider and budget, so this member has to follow them. onApply and
    // failAt are looked up at call time and may change freely; a new budget takes effect when
    // make() is called again.
    std::unique_ptr<ScriptedApplyStages> persistence = make();
    StoredContentOutbox outbox{context, provider, [this] { return now; }};

    std::unique_ptr<ScriptedApplyStages> make()
    {
        const auto faults = [this](const S3PersistenceFaultPoint &point) {
            if (failAt == point)
                throw ApplyLoopFault();
        };
        const auto apply = [this](const RawSyncEnvelope &envelope) {
            applied.push_back(envelope);
            if (onApply)
                onApply(envelope);
        };
        return std::make_unique<ScriptedApplyStages>(context, provider, [this] { return now; }, faults, budget, apply);
    }

    // Replaces the stages and with them what they hold in memory, such as an armed release, so
    // call it before the loop has run.
    void useBudget(std::int64_t retention)
    {
        budget.appliedRetentionRows = retention;
        persistence = make();
    }

    QString scope() const { return provider.selectedScopeId(); }
    QString key(const QString &kind, const QUuid &id) const { return ScopedKeys::scopedEntityKey(scope(), kind, id); }

    // The payload is a bare title, enough for a scripted applier. Passing nullopt as the revision
    // makes a row without one, which follows a different supersession rule.
    static RawSyncEnvelope change(const char *kind, const QUuid &id, std::optional<std::int64_t> revision = 1)
    {
        RawSyncEnvelope envelope;
        envelope.kind = QString::fromLatin1(kind);
        envelope.entityID = id;
        envelope.revision = revision;
        envelope.payload = JSONValue::object({{"title", JSONValue::string(QStringLiteral("t"))}});
        return envelope;
    }

    // Turns a change into a tombstone. The default revision 9 is above the revisions that the
    // tests using it have recorded for the entity, so the deletion is not skipped as known.
    static RawSyncEnvelope deletion(const char *kind, const QUuid &id, std::int64_t revision = 9)
    {
        auto envelope = change(kind, id, revision);
        envelope.payload.reset();
        envelope.deletedAt = QDateTime::fromMSecsSinceEpoch(1'772'000'000'000, Qt::UTC);
        return envelope;
    }

    // The order number makes up the whole delivery key, so two rows of this scope must not share
    // one; row() and status() look rows up by it.
    static QString deliveryKey(std::int64_t order) { return QStringLiteral("delta:%1").arg(order); }

    // Takes raw bytes so that unreadable rows can be stored. The compatibility column is written
    // as required whatever the envelope says, so a test in which an optional envelope is skipped
    // shows that the loop judges the decoded envelope and not the column. No entity ID is passed
    // either; what ties such a row to its entity is in the bytes.
    JournalRow journalBytes(std::int64_t order, const QString &kind, const QByteArray &bytes, S status = S::pending,
                            std::optional<QDateTime> receivedAt = std::nullopt)
    {
        auto row = initIncomingSyncEnvelope(schema, scope(), deliveryKey(order), order, bytes, kind,
                                            QStringLiteral("required"), rawValue(status), receivedAt.value_or(now));
        context.insert(row.record());
        context.save();
        return row;
    }

    // A status other than pending sets up a row's past without running the loop for it. receivedAt
    // matters to pruning, which goes by age.
    JournalRow journal(std::int64_t order, const RawSyncEnvelope &envelope, S status = S::pending,
                       std::optional<QDateTime> receivedAt = std::nullopt)
    {
        return journalBytes(order, envelope.kind, QByteArray::fromStdString(SyncJSON::encoder().encode(envelope)),
                            status, receivedAt);
    }

    // Converts to false once the row is gone, which the pruning tests use. status() reads a field
    // of the result and so needs a row that exists.
    JournalRow row(std::int64_t order)
    {
        return fetchFirst<JournalRow>(context, where<JournalRow>(JournalRow::Property::scopedDeliveryKey,
                                                                 ScopedKeys::scopedDeliveryKey(scope(), deliveryKey(order))));
    }

    QString status(std::int64_t order) { return row(order).statusRaw(); }

    // Failures of one entity are filed under the kind with an incoming. prefix, failures of the
    // journal itself under syncJournal and a fixed ID. Give the full kind, prefix included.
    PersistedSyncIssue issue(const QString &kind, const QUuid &id)
    {
        return fetchFirst<PersistedSyncIssue>(context, where<PersistedSyncIssue>(PersistedSyncIssue::Property::scopedEntityKey,
                                                                                 key(kind, id)));
    }

    PersistedSyncConflict conflict(const QString &kind, const QUuid &id)
    {
        return fetchFirst<PersistedSyncConflict>(
            context, where<PersistedSyncConflict>(PersistedSyncConflict::Property::scopedEntityKey, key(kind, id)));
    }

    PersistedKnownRevision known(const QString &kind, const QUuid &id)
    {
        return fetchFirst<PersistedKnownRevision>(
            context, where<PersistedKnownRevision>(PersistedKnownRevision::Property::scopedEntityKey, key(kind, id)));
    }

    void insertKnown(const QString &kind, const QUuid &id, std::int64_t revision,
                     std::optional<std::int64_t> floor = std::nullopt)
    {
        auto row = initKnownRevision(schema, scope(), kind, id, revision, false);
        row.setOwnLineageFloor(floor);
        context.insert(row.record());
        context.save();
    }

    Outbox outboxRow(const QString &kind, const QUuid &id)
    {
        return fetchFirst<Outbox>(context, where<Outbox>(Outbox::Property::scopedEntityKey, key(kind, id)));
    }

    // The staged title is local while incoming envelopes carry t, so a conflict's two sides can be
    // told apart by content.
    void stage(SyncKind kind, const QUuid &id, std::optional<QUuid> parent = std::nullopt)
    {
        outbox.stage({.kind = kind,
                      .entityId = id,
                      .parentId = parent,
                      .position = QStringLiteral("0"),
                      .payload = JSONValue::object({{"title", JSONValue::string(QStringLiteral("local"))}})});
        context.save();
    }

    // Records a conflict as if an earlier push had met one. Its origin and message differ from
    // those the loop writes, and an empty cloud gives a conflict that still lacks its cloud side.
    void insertConflict(const QString &kind, const QUuid &id, std::optional<SyncRemoteSnapshot> cloud, std::int64_t revision)
    {
        persistence->scope().recordConflict(kind, id, revision, QStringLiteral("earlier"), SyncConflictOrigin::pushConflict,
                                    std::nullopt, std::move(cloud));
        context.save();
    }

    // Written straight to the library and not through the outbox, so the card has no unpushed edit
    // until a test stages one. The 4 comes back as position "4" when the loop builds a local
    // snapshot from this row.
    void insertCard(const QUuid &card, const QUuid &deck, const QUuid &note)
    {
        const Flashcard flashcard = Flashcard::make(card, deck, note, 4, CardDirection::forward, {}, std::nullopt,
                                                    CardType::basic, CardContentDocument());
        context.insert(initFlashcard(schema, flashcard, 4, scope()).record());
        context.save();
    }

    // The study note's counterpart of insertCard: a child row without an outbox entry, tied to its
    // parent by the note ID.
    void insertBlock(const QUuid &block, const QUuid &note)
    {
        auto row = PersistedStudyNoteBlock::create(schema);
        row.setScopedKey(ScopedKeys::scopedKey(scope(), block));
        row.setScopeId(scope());
        row.setId(block);
        row.setNoteId(note);
        row.setOrderKey(QStringLiteral("a0"));
        row.setBlockType(QStringLiteral("text"));
        row.setPayloadData(QByteArray("{}"));
        row.setUpdatedAt(now);
        context.insert(row.record());
        context.save();
    }

    // Counts over the whole store without a scope filter, so journalCount() also includes rows
    // that belong to another scope.
    std::int64_t count(const QString &entity) { return context.count(entity, {}); }
    std::int64_t journalCount() { return count(JournalRow::entityName.toString()); }

    // Converts to false until something writes the row; an idle loop must not create it.
    PersistedSyncState syncState() { return scopeRow<PersistedSyncState>(context, scope()); }

    // A row the stand-in applier writes, to show what is kept or rolled back.
    void insertMarkerDeck(const QUuid &id)
    {
        // Despite the name it writes a known revision of kind folder, a small row with no
        // relations. It is left unsaved on purpose: whether it survives is decided by the loop's
        // save or rollback.
        context.insert(initKnownRevision(schema, scope(), QStringLiteral("folder"), id, 1, false).record());
    }
    bool hasDeck(const QUuid &id) { return bool(known(QStringLiteral("folder"), id)); }
};

// The head of the journal

TEST_F(IncomingApplyLoopTest, AJournalWithoutApplicableRowsAnswersFalseAndSavesNothing)
{
    // An empty journal is the simplest false. The rows added next have statuses the loop does not
    // take from the journal on its own; the waiting one would need an armed release.
    EXPECT_FALSE(persistence->incoming().applyNextIncoming());
    std::int64_t order = 1;
    for (const S status : {S::parked, S::awaitingParent, S::applied, S::skipped})
        journal(order++, change("deck", QUuid::createUuid()), status);
    // Another scope's pending row is not this scope's.
    auto foreign = initIncomingSyncEnvelope(schema, QStringLiteral("anonymous:00000000-0000-0000-0000-000000000009"),
                                            QStringLiteral("delta:1"), 0, QByteArray("{}"), QStringLiteral("deck"),
                                            QStringLiteral("required"), QStringLiteral("pending"), now);
    // With order index 0 and status pending this row would be the head if the query left out the
    // scope.
    context.insert(foreign.record());
    context.save();

    EXPECT_FALSE(persistence->incoming().applyNextIncoming());
    EXPECT_FALSE(context.hasChanges());
    EXPECT_TRUE(applied.empty());
    EXPECT_FALSE(syncState());
}

TEST_F(IncomingApplyLoopTest, RowsAreTakenOneACallInOrderIndexAndAWaitingForMediaHeadHoldsThemAll)
{
    const QUuid first = QUuid::createUuid(), second = QUuid::createUuid();
    // Inserted before the row with order 10, so insertion order and order index disagree and a
    // loop that followed insertion would apply the wrong deck first.
    journal(20, change("deck", second));
    journal(10, change("deck", first));

    EXPECT_TRUE(persistence->incoming().applyNextIncoming());
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].entityID, first);
    EXPECT_EQ(status(10), "applied");
    EXPECT_EQ(row(10).appliedAt(), now);
    EXPECT_EQ(status(20), "pending");

    // Order 15 lies between the applied row 10 and the pending row 20, so this becomes the head.
    // The second call shows that asking again does not get past it, even though row 20 could
    // apply.
    journal(15, change("deck", QUuid::createUuid()), S::waitingForMedia);
    EXPECT_FALSE(persistence->incoming().applyNextIncoming());
    EXPECT_FALSE(persistence->incoming().applyNextIncoming());
    EXPECT_EQ(applied.size(), 1u);
    EXPECT_EQ(status(20), "pending");
    EXPECT_FALSE(context.hasChanges());
}

TEST_F(IncomingApplyLoopTest, AnEnvelopeThatIsNotJsonIsParkedUnderTheUndecodableIssue)
{
    journalBytes(1, QStringLiteral("card"), QByteArray("not json {"));
    const QUuid next = QUuid::createUuid();
    journal(2, change("deck", next));

    EXPECT_TRUE(persistence->incoming().applyNextIncoming());
    EXPECT_EQ(status(1), "parked");
    // The bytes give neither kind nor ID, so the kind comes from the row's own column and the ID
    // is the fixed one for undecodable envelopes.
    const auto recorded = issue(QStringLiteral("incoming.card"), IncomingJournalIDs::undecodableEnvelopeID());
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded.code(), "incoming_apply_failed");
    EXPECT_EQ(recorded.message(), IncomingJournalTexts::applyFailedMessage());
    EXPECT_TRUE(applied.empty());

    // It does not hold the journal back.
    EXPECT_TRUE(persistence->incoming().applyNextIncoming());
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].entityID, next);
}

// Versions

TEST_F(IncomingApplyLoopTest, ARequiredUnsupportedEnvelopeBlocksTheJournalAndRaisesNeedsUpgradeUntilItReads)
{
    auto future = change("deck", QUuid::createUuid());
    // Version 3 is beyond what this client reads, while the 2 used further down is readable. Since
    // the class is required, the row may not be passed over and holds the journal.
    future.envelopeVersion = 3;
    journal(1, future);
    journal(2, change("deck", QUuid::createUuid()));

    EXPECT_FALSE(persistence->incoming().applyNextIncoming());
    EXPECT_EQ(status(1), "blockedUnsupported");
    EXPECT_TRUE(syncState().needsUpgrade());
    // A second call leaves the blocked head and the row behind it as they were, and has nothing to
    // save.
    EXPECT_FALSE(persistence->incoming().applyNextIncoming());
    EXPECT_EQ(status(2), "pending");
    EXPECT_TRUE(applied.empty());
    EXPECT_FALSE(context.hasChanges());

    // A newer client reads the same row: it goes on like any other, and the flag falls.
    future.envelopeVersion = 2;
    // Only the bytes change; the status still says blockedUnsupported. The row can apply because
    // the loop decodes a blocked head again on a new call instead of trusting the stored status.
    row(1).setRawEnvelopeData(QByteArray::fromStdString(SyncJSON::encoder().encode(future)));
    context.save();
    EXPECT_TRUE(persistence->incoming().applyNextIncoming());
    EXPECT_EQ(status(1), "applied");
    EXPECT_FALSE(syncState().needsUpgrade());
}

TEST_F(IncomingApplyLoopTest, LearningKindsAreVersionCheckedButSkipTheRevisionAndCollisionChecks)
{
    struct Case {
        std::int64_t schemaVersion;
        SyncCompatibilityClass compatibility;
        const char *status;
        bool answer;
    };
    // For this kind schema version 1 is refused and 2 is read. When the version is refused, the
    // compatibility class decides: required blocks the journal and answers false, optional is
    // skipped and answers true.
    const Case cases[] = {{1, SyncCompatibilityClass::required, "blockedUnsupported", false},
                          {1, SyncCompatibilityClass::optional, "skipped", true},
                          {2, SyncCompatibilityClass::required, "applied", true}};
    std::int64_t order = 0;
    for (const Case &one : cases) {
        SCOPED_TRACE(one.schemaVersion);
        // Any earlier blocked row is gone, so each case is the head.
        for (auto &earlier : fetchAll<JournalRow>(context))
            context.remove(earlier.record());
        context.save();
        const QUuid id = QUuid::createUuid();
        auto review = change("reviewEvent", id, 3);
        review.schemaVersion = one.schemaVersion;
        review.compatibility = one.compatibility;
        // A known revision at or above and an unpushed change would stop a content row.
        insertKnown(QStringLiteral("reviewEvent"), id, 7);
        // The incoming revision is 3. Against a known 7 a content row would be skipped, and
        // against an open conflict it would collide; the third case must reach the applier in
        // spite of both.
        context.insert(initSyncConflict(schema, scope(), QStringLiteral("reviewEvent"), id, 7, QStringLiteral("x"), now).record());
        context.save();
        journal(++order, review);
        const auto before = applied.size();
        EXPECT_EQ(persistence->incoming().applyNextIncoming(), one.answer);
        EXPECT_EQ(status(order), one.status);
        EXPECT_EQ(applied.size() - before, std::strcmp(one.status, "applied") == 0 ? 1u : 0u);
    }
}

TEST_F(IncomingApplyLoopTest, AnOptionalEnvelopeOfAnUnknownKindIsSkippedAndTheNextRowFollows)
{
    auto unknown = change("widget", QUuid::createUuid());
    // journal() writes required into the column all the same, so the skip has to come from the
    // class inside the envelope.
    unknown.compatibility = SyncCompatibilityClass::optional;
    journal(1, unknown);
    journal(2, change("deck", QUuid::createUuid()));

    EXPECT_TRUE(persistence->incoming().applyNextIncoming());
    EXPECT_EQ(status(1), "skipped");
    // A skipped row gets a settling time just as an applied one does.
    EXPECT_EQ(row(1).appliedAt(), now);
    EXPECT_TRUE(applied.empty());
    EXPECT_TRUE(persistence->incoming().applyNextIncoming());
    EXPECT_EQ(status(2), "applied");
}

// Revisions and conflicts

TEST_F(IncomingApplyLoopTest, ARowAtOrBelowTheKnownRevisionIsSkippedUnlessAConflictWaitsForItsCloudSide)
{
    const QUuid deck = QUuid::createUuid();
    insertKnown(QStringLiteral("deck"), deck, 4);
    // Equal to the known revision 4, which counts as already seen: the limit is at or below, not
    // below.
    journal(1, change("deck", deck, 4));
    EXPECT_TRUE(persistence->incoming().applyNextIncoming());
    EXPECT_EQ(status(1), "skipped");
    EXPECT_TRUE(applied.empty());

    // The same row with a conflict that has no cloud side completes it instead.
    insertConflict(QStringLiteral("deck"), deck, std::nullopt, 2);
    stage(SyncKind::deck, deck);
    // Cleared so that the base revision 4 checked at the end must have been written when the
    // conflict was completed.
    outboxRow(QStringLiteral("deck"), deck).setBaseRevision(std::nullopt);
    context.save();
    journal(2, change("deck", deck, 4));
    EXPECT_TRUE(persistence->incoming().applyNextIncoming());
    EXPECT_EQ(status(2), "applied");
    // The row's status is applied although the applier did not run; its content went into the
    // conflict's cloud side.
    EXPECT_TRUE(applied.empty());
    const auto completed = conflict(QStringLiteral("deck"), deck);
    ASSERT_TRUE(completed.serverSnapshotData());
    const auto cloud = decodeRemoteSnapshot(*completed.serverSnapshotData());
    EXPECT_EQ(cloud.serverRevision, 4);
    EXPECT_EQ(cloud.entityID, deck);
    EXPECT_EQ(cloud.payload, change("deck", deck).payload);
    // Raised from the 2 the conflict was recorded with to the revision of the row that completed
    // it.
    EXPECT_EQ(completed.serverRevision(), 4);
    EXPECT_EQ(completed.resolutionStateRaw(), "unresolved");
    EXPECT_EQ(completed.updatedAt(), now);
    EXPECT_EQ(outboxRow(QStringLiteral("deck"), deck).baseRevision(), 4);
}

TEST_F(IncomingApplyLoopTest, ACardWithAnUnpushedChangeCollidesAndKeepsItsLocalContent)
{
    const QUuid card = QUuid::createUuid(), deck = QUuid::createUuid();
    insertKnown(QStringLiteral("card"), card, 4);
    stage(SyncKind::card, card, deck);
    // With no base on the entry, the 4 found later in both the snapshot and the outbox row has to
    // come from the known revision.
    outboxRow(QStringLiteral("card"), card).setBaseRevision(std::nullopt);
    context.save();
    journal(1, change("card", card, 5));

    EXPECT_TRUE(persistence->incoming().applyNextIncoming());
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(status(1), "applied");
    const auto recorded = conflict(QStringLiteral("card"), card);
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded.message(), "This item also changed on another device.");
    EXPECT_EQ(recorded.originRaw(), "incomingCollision");
    EXPECT_EQ(recorded.serverRevision(), 5);
    ASSERT_TRUE(recorded.localMutationData());
    const auto local = decodeLocalMutationSnapshot(*recorded.localMutationData());
    EXPECT_EQ(local.payload, JSONValue::object({{"title", JSONValue::string(QStringLiteral("local"))}}));
    EXPECT_EQ(local.baseRevision, 4);
    EXPECT_EQ(decodeRemoteSnapshot(*recorded.serverSnapshotData()).serverRevision, 5);
    const auto pending = outboxRow(QStringLiteral("card"), card);
    EXPECT_EQ(pending.terminalCode(), "conflict");
    EXPECT_EQ(pending.baseRevision(), 4);
    // Moves to 5 even though the content was not applied, because the cloud side is now held by
    // the conflict. The base stays at 4, which records what the local change was built on.
    EXPECT_EQ(known(QStringLiteral("card"), card).revision(), 5);
    const auto counted = persistence->statusStore().status();
    EXPECT_EQ(counted.conflicts, 1);
    EXPECT_EQ(counted.outgoingPending, 0);

    // A newer revision while only the conflict remains collides again with the new cloud side.
    journal(2, change("card", card, 6));
    // By now the outbox entry is terminal, so nothing is pending for the card; the open conflict
    // alone has to stop revision 6 from overwriting the local content.
    EXPECT_TRUE(persistence->incoming().applyNextIncoming());
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(decodeRemoteSnapshot(*conflict(QStringLiteral("card"), card).serverSnapshotData()).serverRevision, 6);
    EXPECT_EQ(known(QStringLiteral("card"), card).revision(), 6);
}

TEST_F(IncomingApplyLoopTest, ADeletedNoteOrStudyNoteWhoseChildrenHaveUnpushedChangesIsAConflictAndDeletesNothing)
{
    struct Case {
        const char *kind;
        bool childPending;
        bool childTerminal;
        bool collides;
    };
    // Three situations for each parent kind: a child with an unpushed change collides, a child
    // without one does not, and a child whose outbox entry has already ended with a terminal code
    // does not either.
    const Case cases[] = {{"note", true, false, true},       {"studyNote", true, false, true},
                          {"note", false, false, false},     {"studyNote", false, false, false},
                          {"note", true, true, false},       {"studyNote", true, true, false}};
    std::int64_t order = 0;
    for (const Case &one : cases) {
        SCOPED_TRACE(::testing::Message() << one.kind << " pending " << one.childPending << " terminal " << one.childTerminal);
        const QUuid note = QUuid::createUuid(), child = QUuid::createUuid(), deck = QUuid::createUuid();
        const bool cardNote = std::strcmp(one.kind, "note") == 0;
        if (cardNote)
            insertCard(child, deck, note);
        else
            insertBlock(child, note);
        if (one.childPending) {
            // A card's change names the deck as its parent and a block's change names the study
            // note, so finding a note's unpushed cards cannot rest on the parent ID of the outbox
            // entry.
            stage(cardNote ? SyncKind::card : SyncKind::studyNoteBlock, child, cardNote ? deck : note);
            if (one.childTerminal) {
                outboxRow(cardNote ? QStringLiteral("card") : QStringLiteral("studyNoteBlock"), child)
                    .setTerminalCode(QStringLiteral("rejected"));
                context.save();
            }
        }
        journal(++order, deletion(one.kind, note));
        const auto before = applied.size();

        EXPECT_TRUE(persistence->incoming().applyNextIncoming());
        EXPECT_EQ(status(order), "applied");
        const auto recorded = conflict(QString::fromLatin1(one.kind), note);
        EXPECT_EQ(bool(recorded), one.collides);
        EXPECT_EQ(applied.size() - before, one.collides ? 0u : 1u);
        if (one.collides) {
            EXPECT_EQ(recorded.message(), "This item also changed on another device.");
            EXPECT_TRUE(isRemoteTombstone(recorded));
            // The deletion's revision is recorded as seen although nothing was deleted.
            EXPECT_EQ(known(QString::fromLatin1(one.kind), note).revision(), 9);
        }
    }
}

TEST_F(IncomingApplyLoopTest, ACardDeletedElsewhereWhileItsNoteHoldsADeletionConflictWaitsWithIt)
{
    const QUuid card = QUuid::createUuid(), deck = QUuid::createUuid(), note = QUuid::createUuid();
    insertCard(card, deck, note);
    insertKnown(QStringLiteral("card"), card, 3);
    // A snapshot with a deletion time and no payload: the note's conflict is about a deletion on
    // the cloud side.
    SyncRemoteSnapshot noteGone;
    noteGone.kind = QStringLiteral("note");
    noteGone.entityID = note;
    noteGone.serverRevision = 8;
    noteGone.deletedAt = now;
    insertConflict(QStringLiteral("note"), note, noteGone, 8);
    journal(1, deletion("card", card, 4));

    EXPECT_TRUE(persistence->incoming().applyNextIncoming());
    EXPECT_TRUE(applied.empty());
    const auto recorded = conflict(QStringLiteral("card"), card);
    ASSERT_TRUE(recorded);
    // No edit of the card was ever staged, so the local side is built from the library row: an
    // upsert under the deck, position 4 from the stored card, base 3 from the known revision and
    // the current clock as its time. Keeping the local side can then bring the card back.
    const auto local = decodeLocalMutationSnapshot(*recorded.localMutationData());
    EXPECT_EQ(local.op, "upsert");
    EXPECT_EQ(local.parentID, deck);
    EXPECT_EQ(local.position, "4");
    EXPECT_EQ(local.baseRevision, 3);
    EXPECT_EQ(local.updatedAt, now);
    EXPECT_TRUE(local.payload);
    EXPECT_TRUE(isRemoteTombstone(recorded));

    // With the note's conflict on a cloud side that is no deletion, the card's deletion applies.
    const QUuid other = QUuid::createUuid(), otherNote = QUuid::createUuid();
    insertCard(other, deck, otherNote);
    noteGone.entityID = otherNote;
    noteGone.deletedAt.reset();
    insertConflict(QStringLiteral("note"), otherNote, noteGone, 8);
    journal(2, deletion("card", other, 4));
    EXPECT_TRUE(persistence->incoming().applyNextIncoming());
    EXPECT_EQ(applied.size(), 1u);
}

// Applier failures and supersession

TEST_F(IncomingApplyLoopTest, AnApplierFailureRollsItsWorkBackAndParksOrHoldsTheRow)
{
    const QUuid marker = QUuid::createUuid(), card = QUuid::createUuid();
    struct Case {
        bool awaitingParent;
        const char *status;
        bool issue;
    };
    std::int64_t order = 0;
    // Both rounds use the same card, with the order number doubling as revision 1 and then 2. A
    // failure records no known revision, so the second row is not taken for old news.
    for (const Case &one : {Case{true, "awaitingParent", false}, Case{false, "parked", true}}) {
        SCOPED_TRACE(one.status);
        onApply = [&](const RawSyncEnvelope &) {
            // Written before the throw, so there is something to roll back; a marker that survived
            // would mean half an applier's work had been saved.
            insertMarkerDeck(marker);
            if (one.awaitingParent)
                throw AwaitingParent();
            throw std::runtime_error("applier failed");
        };
        journal(++order, change("card", card, order));
        EXPECT_TRUE(persistence->incoming().applyNextIncoming());
        EXPECT_EQ(status(order), one.status);
        EXPECT_FALSE(hasDeck(marker));
        EXPECT_FALSE(context.hasChanges());
        EXPECT_FALSE(known(QStringLiteral("card"), card));
        const auto recorded = issue(QStringLiteral("incoming.card"), card);
        EXPECT_EQ(bool(recorded), one.issue);
        if (one.issue) {
            EXPECT_EQ(recorded.code(), "incoming_apply_failed");
            EXPECT_EQ(recorded.message(), IncomingJournalTexts::applyFailedMessage());
        }
    }
    // A later success of the entity settles the parked row and clears its issue.
    onApply = nullptr;
    // Revision 9 is above the 1 and 2 of the stuck rows, so this success settles the waiting row
    // as well as the parked one.
    journal(++order, change("card", card, 9));
    EXPECT_TRUE(persistence->incoming().applyNextIncoming());
    EXPECT_EQ(status(1), "skipped");
    EXPECT_EQ(status(2), "skipped");
    EXPECT_EQ(status(3), "applied");
    EXPECT_FALSE(issue(QStringLiteral("incoming.card"), card));
    EXPECT_EQ(known(QStringLiteral("card"), card).revision(), 9);
}

TEST_F(IncomingApplyLoopTest, ALaterRowSupersedesTheStuckRowsOfItsEntityUpToItsRevision)
{
    struct Case {
        std::int64_t revision;
        const char *atTen;
        const char *atTwenty;
    };
    // The stuck rows hold revisions 3 at order 10 and 5 at order 20. A later row at 5 replaces
    // both, since an equal revision counts; one at 4 replaces the 3 and leaves the 5 parked,
    // because that row still holds newer content.
    for (const Case &one : {Case{5, "skipped", "skipped"}, Case{4, "skipped", "parked"}}) {
        SCOPED_TRACE(one.revision);
        // Both rounds use the same order numbers and so the same delivery keys; without this the
        // lookups could find rows of the first round.
        for (auto &earlier : fetchAll<JournalRow>(context))
            context.remove(earlier.record());
        context.save();
        const QUuid note = QUuid::createUuid();
        journal(10, change("note", note, 3), S::parked);
        journal(20, change("note", note, 5), S::parked);
        // Other entities, kinds and undecodable rows are never superseded.
        journal(11, change("note", QUuid::createUuid(), 1), S::parked);
        journal(12, change("card", note, 1), S::awaitingParent);
        // Valid JSON but no envelope, so there is no entity to compare with and the row has to
        // stay as it is.
        journalBytes(13, QStringLiteral("note"), QByteArray("[]"), S::parked);
        journal(30, change("note", note, one.revision));

        EXPECT_TRUE(persistence->incoming().applyNextIncoming());
        EXPECT_EQ(status(30), "applied");
        EXPECT_EQ(status(10), one.atTen);
        EXPECT_EQ(status(20), one.atTwenty);
        EXPECT_EQ(status(11), "parked");
        EXPECT_EQ(status(12), "awaitingParent");
        EXPECT_EQ(status(13), "parked");
    }
    // A failing later row still settles what it replaces; a row without revision replaces any.
    onApply = [](const RawSyncEnvelope &) { throw std::runtime_error("no"); };
    const QUuid deck = QUuid::createUuid();
    journal(40, change("deck", deck, 8), S::awaitingParent);
    journal(41, change("deck", deck, std::nullopt));
    EXPECT_TRUE(persistence->incoming().applyNextIncoming());
    EXPECT_EQ(status(41), "parked");
    EXPECT_EQ(status(40), "skipped");
    // Superseded rows get a settling time too, which makes them count as settled for pruning.
    EXPECT_EQ(row(40).appliedAt(), now);
}

// However the stored envelope spells its id (either letter case, a JSON escape), a later row of the
// entity still finds it; the settings document is one entity whatever its envelopes' ids.
TEST_F(IncomingApplyLoopTest, ALaterRowFindsItsEntitysStuckRowsHoweverTheirIdIsSpelled)
{
    const QUuid note = QUuid::createUuid();
    const QByteArray lower = uuidLowerText(note).toLatin1();
    const QByteArray bytes = QByteArray::fromStdString(SyncJSON::encoder().encode(change("note", note, 3)));
    // Takes whichever letter case the encoder wrote, so the replacement below finds the ID in the
    // bytes either way.
    const QByteArray stored = bytes.contains(lower) ? lower : lower.toUpper();
    ASSERT_TRUE(bytes.contains(stored));
    const QByteArray escaped = "\\u00" + QByteArray::number(int(stored.at(0)), 16) + stored.mid(1);
    struct Spelling {
        std::int64_t order;
        QByteArray id;
    };
    // The third spelling keeps the first nine characters in lower case and raises the rest, so
    // comparing with one lower-case and one upper-case text is not enough to find it.
    const std::vector<Spelling> spellings{{10, lower},
                                          {11, lower.toUpper()},
                                          {12, lower.left(9) + lower.mid(9).toUpper()},
                                          {13, escaped}};
    for (const Spelling &one : spellings)
        journalBytes(one.order, QStringLiteral("note"), QByteArray(bytes).replace(stored, one.id), S::parked);
    // The control row: same kind, also parked, but another entity, so it must not be swept up with
    // the four spellings.
    journal(14, change("note", QUuid::createUuid(), 1), S::parked);
    journal(20, change("note", note, 5));

    EXPECT_TRUE(persistence->incoming().applyNextIncoming());
    EXPECT_EQ(status(20), "applied");
    for (const Spelling &one : spellings)
        EXPECT_EQ(status(one.order), "skipped") << one.order;
    EXPECT_EQ(status(14), "parked");

    journal(30, change("settings", QUuid::createUuid(), 2), S::parked);
    journal(31, change("settings", QUuid::createUuid(), 3));
    EXPECT_TRUE(persistence->incoming().applyNextIncoming());
    EXPECT_EQ(status(31), "applied");
    EXPECT_EQ(status(30), "skipped");
}

// Saves and fault points

TEST_F(IncomingApplyLoopTest, AFailedSaveKeepsTheRowPendingRecordsTheSaveIssueAndTheNextFinishedRowClearsIt)
{
    const QUuid deck = QUuid::createUuid(), marker = QUuid::createUuid();
    journal(1, change("deck", deck, 2));
    onApply = [&](const RawSyncEnvelope &) { insertMarkerDeck(marker); };
    // Fails one save only. The loop's next save, the one that records the issue, goes through, and
    // so does the retry further down.
    container->failNextSave();

    EXPECT_THROW((void)persistence->incoming().applyNextIncoming(), store::ObjectStoreError);
    EXPECT_EQ(status(1), "pending");
    EXPECT_FALSE(hasDeck(marker));
    EXPECT_FALSE(known(QStringLiteral("deck"), deck));
    EXPECT_FALSE(context.hasChanges());
    const auto saveIssue = issue(QStringLiteral("syncJournal"), IncomingJournalIDs::journalSaveIssueID());
    // The issue is written after the failed work has been rolled back, so it is saved without
    // dragging the marker or the row's new status along.
    ASSERT_TRUE(saveIssue);
    EXPECT_EQ(saveIssue.message(), IncomingJournalTexts::applySaveFailedMessage());

    EXPECT_TRUE(persistence->incoming().applyNextIncoming());
    EXPECT_EQ(status(1), "applied");
    EXPECT_TRUE(hasDeck(marker));
    EXPECT_FALSE(issue(QStringLiteral("syncJournal"), IncomingJournalIDs::journalSaveIssueID()));
}

TEST_F(IncomingApplyLoopTest, TheFaultPointBeforeTheCommitRollsBackAndTheOneAfterFailsASavedRow)
{
    const QUuid marker = QUuid::createUuid();
    onApply = [&](const RawSyncEnvelope &) { insertMarkerDeck(marker); };
    journal(1, change("deck", QUuid::createUuid()));

    // The point carries the kind, so it fires for deck rows. It lies after the applier and before
    // the save: the marker exists in the context by then and has to be rolled back.
    failAt = S3PersistenceFaultPoint::beforeApplyCommit(QStringLiteral("deck"));
    EXPECT_THROW((void)persistence->incoming().applyNextIncoming(), ApplyLoopFault);
    EXPECT_EQ(status(1), "pending");
    EXPECT_FALSE(hasDeck(marker));
    EXPECT_FALSE(context.hasChanges());

    failAt = S3PersistenceFaultPoint::afterApplyCommit(QStringLiteral("deck"));
    // The exception arrives although the row is already saved as applied. A caller must not
    // conclude from an exception that the row is still pending.
    EXPECT_THROW((void)persistence->incoming().applyNextIncoming(), ApplyLoopFault);
    EXPECT_EQ(status(1), "applied");
    EXPECT_TRUE(hasDeck(marker));
    EXPECT_FALSE(context.hasChanges());
}

// A step of the apply stage: many rows, each by its own rule, in one save

TEST_F(IncomingApplyLoopTest, AStepSettlesEachRowByItsOwnRuleAndAFailingApplierTakesBackOnlyItsOwnChanges)
{
    const QUuid stale = QUuid::createUuid(), failing = QUuid::createUuid(), waiting = QUuid::createUuid();
    // Row 4 carries the revision already known for this deck, so it is skipped before the applier
    // sees it. That is why five rows leave four markers.
    insertKnown(QStringLiteral("deck"), stale, 5);
    journal(1, change("deck", QUuid::createUuid()));
    journal(2, change("deck", failing));
    journal(3, change("card", waiting));
    journal(4, change("deck", stale, 5));
    journal(5, change("deck", QUuid::createUuid()));
    std::vector<QUuid> markers;
    onApply = [&](const RawSyncEnvelope &envelope) {
        markers.push_back(QUuid::createUuid());
        insertMarkerDeck(markers.back());
        if (envelope.entityID == failing)
            throw ApplyLoopFault();
        if (envelope.entityID == waiting)
            throw AwaitingParent();
    };

    // The count covers rows that were settled in whatever way: applied, parked, set waiting or
    // skipped. A return of 0 means there was nothing to take.
    EXPECT_EQ(persistence->incoming().applyIncomingStep(), 5);
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(status(1), "applied");
    EXPECT_EQ(status(2), "parked");
    EXPECT_EQ(status(3), "awaitingParent");
    EXPECT_EQ(status(4), "skipped");
    EXPECT_EQ(status(5), "applied");
    // What the failing appliers wrote is gone; what the rows around them wrote stays.
    ASSERT_EQ(markers.size(), 4u);
    // Markers 0 and 3 belong to rows 1 and 5, markers 1 and 2 to the failing rows 2 and 3. One
    // save covers the whole step, so each failure has to be undone by itself first.
    EXPECT_TRUE(hasDeck(markers[0]));
    EXPECT_FALSE(hasDeck(markers[1]));
    EXPECT_FALSE(hasDeck(markers[2]));
    EXPECT_TRUE(hasDeck(markers[3]));
    EXPECT_TRUE(issue(QStringLiteral("incoming.deck"), failing));
    EXPECT_FALSE(issue(QStringLiteral("incoming.card"), waiting));
    EXPECT_EQ(persistence->incoming().applyIncomingStep(), 0);
}

TEST_F(IncomingApplyLoopTest, ARowThatFailsOutsideItsApplierEndsTheStepBeforeItAndFailsOnItsOwnInTheNext)
{
    const QUuid first = QUuid::createUuid(), second = QUuid::createUuid(), third = QUuid::createUuid();
    journal(1, change("deck", first));
    journal(2, change("folder", second));
    journal(3, change("deck", third));
    // Keyed by entity, and a retry overwrites the entry. The last checks therefore look for the
    // marker of the attempt that succeeded and not for one that was rolled back.
    QHash<QUuid, QUuid> markers;
    onApply = [&](const RawSyncEnvelope &envelope) {
        markers[envelope.entityID] = QUuid::createUuid();
        insertMarkerDeck(markers[envelope.entityID]);
    };
    // This fault lies outside the applier, so the loop may not park the row for it as if the
    // content were at fault.
    failAt = S3PersistenceFaultPoint::beforeApplyCommit(QStringLiteral("folder"));

    // The step gives up row 2, undoes its work, saves row 1 and returns normally. Throwing here
    // would hide that a row was settled.
    EXPECT_EQ(persistence->incoming().applyIncomingStep(), 1);
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(status(1), "applied");
    EXPECT_TRUE(hasDeck(markers[first]));
    EXPECT_EQ(status(2), "pending");
    EXPECT_FALSE(hasDeck(markers[second]));
    EXPECT_EQ(status(3), "pending");

    // Now the failing row is the head and nothing before it is worth saving, so the exception
    // reaches the caller. Row 3 is not tried ahead of it.
    EXPECT_THROW((void)persistence->incoming().applyIncomingStep(), ApplyLoopFault);
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(status(2), "pending");
    EXPECT_EQ(status(3), "pending");

    failAt.reset();
    EXPECT_EQ(persistence->incoming().applyIncomingStep(), 2);
    EXPECT_EQ(status(2), "applied");
    EXPECT_EQ(status(3), "applied");
    EXPECT_TRUE(hasDeck(markers[second]));
    EXPECT_TRUE(hasDeck(markers[third]));
}

// A step that has used its time saves what it settled and leaves the rest for the next step; its
// first row is always taken, so a journal moves however slow its rows are.
TEST_F(IncomingApplyLoopTest, AStepThatHasUsedItsTimeSavesItsRowsAndLeavesTheRestToTheNext)
{
    // No time at all: the limit is used up once the first row is done, so each step settles one
    // row and three steps are needed for three rows.
    budget.applyStepTime = std::chrono::nanoseconds::zero();
    // The stages hold a copy of the budget, so they have to be built again for the new limit to
    // count.
    persistence = make();
    for (std::int64_t order = 1; order <= 3; ++order)
        journal(order, change("deck", QUuid::createUuid()));

    for (std::int64_t order = 1; order <= 3; ++order) {
        EXPECT_EQ(persistence->incoming().applyIncomingStep(), 1);
        EXPECT_FALSE(context.hasChanges());
        for (std::int64_t row = 1; row <= 3; ++row)
            EXPECT_EQ(status(row), row <= order ? "applied" : "pending") << "after step " << order << ", row " << row;
    }
    EXPECT_EQ(persistence->incoming().applyIncomingStep(), 0);
}

// The engine lets the media preparation bring a row's images before the row is applied: a row that
// names one waits for the next step, at whose head it comes after that preparation.
TEST_F(IncomingApplyLoopTest, AStepEndsBeforeARowThatNamesAnImage)
{
    journal(1, change("deck", QUuid::createUuid()));
    auto pictured = change("card", QUuid::createUuid());
    // An attachmentID in the payload is what makes the row name an image.
    pictured.payload = JSONValue::object({{"attachmentID", JSONValue::string(uuidUpperText(QUuid::createUuid()))}});
    journal(2, pictured);
    journal(3, change("deck", QUuid::createUuid()));

    // Row 1 is settled and the step stops there, although neither the time nor the journal has run
    // out.
    EXPECT_EQ(persistence->incoming().applyIncomingStep(), 1);
    EXPECT_EQ(status(2), "pending");
    // At the head of a step the same row is taken without further delay, and row 3 goes along in
    // the same step because it names no image.
    EXPECT_EQ(persistence->incoming().applyIncomingStep(), 2);
    EXPECT_EQ(status(2), "applied");
    EXPECT_EQ(status(3), "applied");
}

// The step's one save is where its rows become durable: a save that fails (as a kill before it would)
// leaves every row as it was, to be settled once by the next step.
TEST_F(IncomingApplyLoopTest, AStepWhoseSaveFailsLeavesEveryRowPendingAndTheNextStepSettlesThemOnce)
{
    for (std::int64_t order = 1; order <= 3; ++order)
        journal(order, change("deck", QUuid::createUuid()));
    // The marker uses the entity's own ID but kind folder, while the loop records the known
    // revision under kind deck. The keys differ, so each row that is settled leaves two records.
    onApply = [&](const RawSyncEnvelope &envelope) { insertMarkerDeck(envelope.entityID); };
    container->failNextSave();

    EXPECT_THROW((void)persistence->incoming().applyIncomingStep(), store::ObjectStoreError);
    EXPECT_FALSE(context.hasChanges());
    for (std::int64_t order = 1; order <= 3; ++order)
        EXPECT_EQ(status(order), "pending");
    // Neither markers nor known revisions of the three rows are left, so the next step starts from
    // the same state as the first.
    EXPECT_EQ(count(PersistedKnownRevision::entityName.toString()), 0);
    EXPECT_TRUE(issue(QStringLiteral("syncJournal"), IncomingJournalIDs::journalSaveIssueID()));

    EXPECT_EQ(persistence->incoming().applyIncomingStep(), 3);
    for (std::int64_t order = 1; order <= 3; ++order)
        EXPECT_EQ(status(order), "applied");
    EXPECT_EQ(count(PersistedKnownRevision::entityName.toString()), 3 + 3) << "a marker and a known revision a row";
    EXPECT_FALSE(issue(QStringLiteral("syncJournal"), IncomingJournalIDs::journalSaveIssueID()));
}

// Thousands of cards restored before their notes wait; once the notes are in, they are let go a share
// at a time (a statement over all of them held the window), and a row that goes back to waiting is
// not tried again before a parent is inserted once more.
TEST_F(IncomingApplyLoopTest, AReleaseLetsTheWaitingRowsGoAShareAtATimeAndTriesEachOnceARound)
{
    // One full share and 88 more, so a single release cannot cover them and a second, partial one
    // is needed.
    const int waitingRows = StoredIncomingJournal::releaseShareRows + 88;
    for (int order = 1; order <= waitingRows; ++order) {
        const auto envelope = change("card", QUuid::createUuid());
        // Inserted without a save per row, and with the entity ID passed as the last argument,
        // which the journal() helper does not do.
        context.insert(initIncomingSyncEnvelope(schema, scope(), deliveryKey(order), order,
                                                QByteArray::fromStdString(SyncJSON::encoder().encode(envelope)),
                                                envelope.kind, QStringLiteral("required"), rawValue(S::awaitingParent),
                                                now, envelope.entityID)
                           .record());
    }
    context.save();
    const auto withStatus = [this](S status) {
        return context.count(JournalRow::entityName.toString(), where<JournalRow>(JournalRow::Property::statusRaw, rawValue(status)));
    };
    // Every other card still lacks its note.
    onApply = [&](const RawSyncEnvelope &) {
        // The envelope has already been added to applied, so the second, fourth and later even
        // attempts fail. The equal halves checked below need an even number of rows.
        if (applied.size() % 2 == 0)
            throw AwaitingParent();
    };
    // Arms the release by hand, as an applier does when it has inserted a deck or a note that
    // others may be waiting for.
    persistence->incoming().appliers().noteParentInserted();

    EXPECT_TRUE(persistence->incoming().applyNextIncoming());
    // One share became pending and its first row was applied in the same call, which leaves the
    // share less one. The 88 rows beyond it are still waiting.
    EXPECT_EQ(withStatus(S::pending), StoredIncomingJournal::releaseShareRows - 1);
    EXPECT_EQ(withStatus(S::awaitingParent), waitingRows - StoredIncomingJournal::releaseShareRows);
    while (persistence->incoming().applyIncomingStep() > 0) {
    }
    // As many attempts as rows: those that went back to waiting were not taken up by the later
    // share, or this loop would go on retrying them.
    EXPECT_EQ(applied.size(), std::size_t(waitingRows));
    EXPECT_EQ(withStatus(S::applied), waitingRows / 2);
    EXPECT_EQ(withStatus(S::awaitingParent), waitingRows / 2);

    // A parent inserted again lets the rest go again.
    persistence->incoming().appliers().noteParentInserted();
    onApply = {};
    while (persistence->incoming().applyIncomingStep() > 0) {
    }
    EXPECT_EQ(withStatus(S::applied), waitingRows);
}

// Known revisions and the upgrade flag

TEST_F(IncomingApplyLoopTest, AnIncomingKnownRevisionOnlyRisesAndARaiseDropsTheOwnLineageFloor)
{
    const QUuid raised = QUuid::createUuid(), kept = QUuid::createUuid(), fresh = QUuid::createUuid();
    insertKnown(QStringLiteral("deck"), raised, 3, 3);
    insertKnown(QStringLiteral("deck"), kept, 7, 7);
    // Rises from 3 to 5, and the floor set at 3 goes with it.
    persistence->incoming().recordIncomingKnownRevision(QStringLiteral("deck"), raised, 5);
    // Below the recorded 7, so neither the revision nor the floor may change.
    persistence->incoming().recordIncomingKnownRevision(QStringLiteral("deck"), kept, 6);
    // Recorded under a random ID on purpose. The lookup below finds it under the fixed settings
    // ID, since the settings document is one entity whatever its envelope says.
    persistence->incoming().recordIncomingKnownRevision(QStringLiteral("settings"), fresh, 2);
    context.save();

    EXPECT_EQ(known(QStringLiteral("deck"), raised).revision(), 5);
    EXPECT_FALSE(known(QStringLiteral("deck"), raised).ownLineageFloor());
    EXPECT_EQ(known(QStringLiteral("deck"), kept).revision(), 7);
    EXPECT_EQ(known(QStringLiteral("deck"), kept).ownLineageFloor(), 7);
    const auto settings = known(QStringLiteral("settings"), settingsEntityId());
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings.entityId(), settingsEntityId());
    EXPECT_TRUE(settings.seenInBootstrap());
    EXPECT_FALSE(settings.ownLineageFloor());
}

TEST_F(IncomingApplyLoopTest, NeedsUpgradeFollowsTheBlockedRowsAndTheJournalBudgetIssue)
{
    auto required = change("deck", QUuid::createUuid());
    required.envelopeVersion = 3;
    // Stored as blocked from the start, so the flag has to come from the refresh looking at the
    // rows and not from the loop meeting the row.
    journal(1, required, S::blockedUnsupported);
    persistence->incoming().refreshNeedsUpgrade();
    EXPECT_TRUE(syncState().needsUpgrade());

    // A blocked row that no longer reads keeps the flag up; once gone, the budget issue does.
    row(1).setRawEnvelopeData(QByteArray("garbage"));
    context.save();
    persistence->incoming().refreshNeedsUpgrade();
    EXPECT_TRUE(syncState().needsUpgrade());
    // The blocked row goes and the budget issue comes before the next refresh, so the flag that
    // stays up has the issue as its single reason.
    context.remove(row(1).record());
    persistence->scope().recordIssue(QStringLiteral("syncJournal"), IncomingJournalIDs::journalBudgetIssueID(), QStringLiteral("x"),
                             QStringLiteral("y"));
    context.save();
    persistence->incoming().refreshNeedsUpgrade();
    EXPECT_TRUE(syncState().needsUpgrade());

    persistence->scope().clearIssue(QStringLiteral("syncJournal"), IncomingJournalIDs::journalBudgetIssueID());
    context.save();
    persistence->incoming().refreshNeedsUpgrade();
    EXPECT_FALSE(syncState().needsUpgrade());
    // The refresh saves its own change to the flag and leaves nothing for the caller to commit.
    EXPECT_FALSE(context.hasChanges());
}

// Parked rows and upkeep

TEST_F(IncomingApplyLoopTest, RequeueSetsEveryParkedRowPendingInOneSaveAndLeavesTheRestAlone)
{
    // With nothing parked it returns 0 and leaves the context clean.
    EXPECT_EQ(persistence->incoming().requeueParkedIncoming(), 0);
    EXPECT_FALSE(context.hasChanges());

    const QUuid withIssue = QUuid::createUuid(), late = QUuid::createUuid(), early = QUuid::createUuid();
    // The pending row with the highest order is inserted first, so the check at the end rests on
    // the order index and not on when rows were inserted.
    journal(9, change("deck", late));
    journal(5, change("deck", early), S::parked);
    journal(6, change("card", withIssue), S::parked);
    journalBytes(7, QStringLiteral("note"), QByteArray("x"), S::parked);
    journal(8, change("card", QUuid::createUuid()), S::awaitingParent);
    persistence->scope().recordIssue(QStringLiteral("incoming.card"), withIssue, QStringLiteral("incoming_apply_failed"),
                             QStringLiteral("m"));
    context.save();

    // Counts the rows at 5, 6 and 7. The unreadable one is among them, since requeuing looks at
    // the status and does not decode the bytes.
    EXPECT_EQ(persistence->incoming().requeueParkedIncoming(), 3);
    EXPECT_FALSE(context.hasChanges());
    for (const std::int64_t order : {5, 6, 7, 9})
        EXPECT_EQ(status(order), "pending") << order;
    EXPECT_EQ(status(8), "awaitingParent");
    // Requeuing is a new attempt and not a success, so the issue stays visible until the row has
    // really been settled.
    EXPECT_TRUE(issue(QStringLiteral("incoming.card"), withIssue));
    EXPECT_FALSE(row(5).appliedAt());

    // The requeued row keeps its place ahead of the later pending one.
    EXPECT_TRUE(persistence->incoming().applyNextIncoming());
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].entityID, early);
}

TEST_F(IncomingApplyLoopTest, AFailedRequeueSaveLeavesEveryRowParked)
{
    journal(1, change("deck", QUuid::createUuid()), S::parked);
    journal(2, change("deck", QUuid::createUuid()), S::parked);
    // Both rows change in one save, so its failure must leave both parked. A half requeued journal
    // would report a count that is not true.
    container->failNextSave();
    EXPECT_THROW((void)persistence->incoming().requeueParkedIncoming(), store::ObjectStoreError);
    EXPECT_EQ(status(1), "parked");
    EXPECT_EQ(status(2), "parked");
    EXPECT_FALSE(context.hasChanges());
}

TEST_F(IncomingApplyLoopTest, AnInsertedParentReleasesEveryWaitingRowOnceNothingElseIsLeftToApply)
{
    const QUuid waitingA = QUuid::createUuid(), waitingB = QUuid::createUuid();
    journal(1, change("card", waitingA), S::awaitingParent);
    journal(2, change("card", waitingB), S::awaitingParent);
    journal(3, change("deck", QUuid::createUuid()));
    journal(4, change("note", QUuid::createUuid()));
    // Plays an applier that has just inserted a deck. The call arms the release and moves no row
    // itself, as the unchanged status of row 1 shows after it.
    onApply = [this](const RawSyncEnvelope &envelope) {
        if (envelope.kind == u"deck")
            persistence->incoming().appliers().noteParentInserted();
    };

    // The rows behind the insert come first; the waiting ones stay until the journal runs dry.
    EXPECT_TRUE(persistence->incoming().applyNextIncoming());
    EXPECT_EQ(status(3), "applied");
    EXPECT_EQ(status(1), "awaitingParent");
    EXPECT_TRUE(persistence->incoming().applyNextIncoming());
    EXPECT_EQ(status(4), "applied");
    EXPECT_EQ(status(2), "awaitingParent");

    // Then both are released in one save and the first is taken at once; the card whose parent is
    // still missing goes back to waiting.
    onApply = [waitingA](const RawSyncEnvelope &envelope) {
        // Row 1 still lacks its parent and row 2 does not. As this script no longer reports an
        // inserted parent, the release is not armed again.
        if (envelope.entityID == waitingA)
            throw AwaitingParent();
    };
    EXPECT_TRUE(persistence->incoming().applyNextIncoming());
    EXPECT_EQ(status(1), "awaitingParent");
    EXPECT_EQ(status(2), "pending");
    EXPECT_FALSE(context.hasChanges());
    EXPECT_TRUE(persistence->incoming().applyNextIncoming());
    EXPECT_EQ(status(2), "applied");
    // No parent came since: the last waiting row is not tried again.
    EXPECT_FALSE(persistence->incoming().applyNextIncoming());
    EXPECT_EQ(status(1), "awaitingParent");
    // Four attempts: the deck, the note, and each of the two cards once. A fifth would mean that a
    // waiting row was retried without a new parent.
    EXPECT_EQ(applied.size(), 4u);
}

// A head that waits for an upgrade or for its images is no reason to keep the rows ahead of it waiting.
TEST_F(IncomingApplyLoopTest, WaitingRowsAheadOfAHeldHeadAreReleasedAndApplied)
{
    for (const S head : {S::blockedUnsupported, S::waitingForMedia}) {
        SCOPED_TRACE(rawValue(head).toStdString());
        for (auto &earlier : fetchAll<JournalRow>(context))
            context.remove(earlier.record());
        context.save();
        // Emptied for each round, so the size check below counts the attempts of one head status.
        applied.clear();
        const QUuid card = QUuid::createUuid();
        // Order 1 lies ahead of the held row. Releasing it breaks no order, because what the held
        // head may keep back are the rows behind it.
        journal(1, change("card", card), S::awaitingParent);
        journal(2, change("deck", QUuid::createUuid()), head);
        persistence->incoming().appliers().noteParentInserted();

        EXPECT_TRUE(persistence->incoming().applyNextIncoming());
        EXPECT_EQ(status(1), "applied");
        ASSERT_EQ(applied.size(), 1u);
        EXPECT_EQ(applied[0].entityID, card);
        EXPECT_EQ(status(2), rawValue(head));
    }
}

TEST_F(IncomingApplyLoopTest, AFailedReleaseSaveKeepsTheRowsWaitingAndTheReleaseArmed)
{
    journal(1, change("card", QUuid::createUuid()), S::awaitingParent);
    persistence->incoming().appliers().noteParentInserted();
    container->failNextSave();
    EXPECT_THROW((void)persistence->incoming().applyNextIncoming(), store::ObjectStoreError);
    EXPECT_EQ(status(1), "awaitingParent");
    EXPECT_FALSE(context.hasChanges());

    // No new parent was reported in between, so this works only if the armed release outlived the
    // failed save. Disarming it before the save was through would leave the card waiting until the
    // next insert.
    EXPECT_TRUE(persistence->incoming().applyNextIncoming());
    EXPECT_EQ(status(1), "applied");
}

TEST_F(IncomingApplyLoopTest, PruningDeletesTheOldestSettledRowsBeyondTheRetention)
{
    // Five settled rows against a retention of 3, so two have to go. By age and then order they
    // stand 4, 8, 1, 2, 3.
    useBudget(3);
    const QDateTime early = now.addSecs(-60);
    // Received: two early (orders 8 and 4), then three at now; an open row is never pruned.
    journal(8, change("deck", QUuid::createUuid()), S::applied, early);
    journal(4, change("deck", QUuid::createUuid()), S::skipped, early);
    journal(3, change("deck", QUuid::createUuid()), S::applied);
    journal(2, change("deck", QUuid::createUuid()), S::skipped);
    journal(1, change("deck", QUuid::createUuid()), S::applied);
    // The oldest row of the six, yet it is parked and therefore still open work; it neither counts
    // toward the retention nor gets deleted.
    journal(0, change("deck", QUuid::createUuid()), S::parked, early.addSecs(-60));

    persistence->incoming().pruneAppliedJournal();
    EXPECT_FALSE(row(4));
    EXPECT_FALSE(row(8));
    EXPECT_EQ(journalCount(), 4);
    EXPECT_TRUE(row(0));

    // At the retention nothing goes; the next applied row takes the oldest with it.
    persistence->incoming().pruneAppliedJournal();
    EXPECT_EQ(journalCount(), 4);
    // Settling this row makes four, one too many. The remaining settled rows share a received
    // time, so the lowest order decides and row 1 goes.
    journal(10, change("deck", QUuid::createUuid()));
    EXPECT_TRUE(persistence->incoming().applyNextIncoming());
    EXPECT_EQ(journalCount(), 4);
    EXPECT_FALSE(row(1));
    EXPECT_TRUE(row(10));
}

TEST_F(IncomingApplyLoopTest, PastTheRetentionEachAppliedRowTakesTheOldestWithoutCountingTheJournalAgain)
{
    // A long restore settles row after row beyond the retention: the loop knows how many rows are
    // settled from its own tally, so it prunes without walking them all again for every row.
    for (std::int64_t order = 1; order <= 3; ++order)
        journal(order, change("deck", QUuid::createUuid()), S::applied);
    for (std::int64_t order = 11; order <= 16; ++order)
        journal(order, change("deck", QUuid::createUuid()));
    // Started before the store is opened again and cleared once the stages exist, so what it holds
    // at the end are the statements the loop itself ran.
    tavrel::testing::SqliteStatementLog log;
    auto reopened =
        store::ModelContainer::open(store::StoreLocation::file(folder.filePath(QStringLiteral("library.store"))), schema);
    budget.appliedRetentionRows = 3;
    ScriptedApplyStages loop(reopened->mainContext(), provider, [this] { return now; }, {}, budget,
                             [](const RawSyncEnvelope &) {});
    log.clear();

    for (std::int64_t order = 11; order <= 16; ++order) {
        SCOPED_TRACE(order);
        ASSERT_TRUE(loop.incoming().applyNextIncoming());
        // The three newest settled rows stay, the open ones too.
        context.rollback();
        // After row 11 three settled and five open rows make 8; after row 16 only the three
        // settled are left.
        EXPECT_EQ(journalCount(), 3 + (16 - order));
        EXPECT_TRUE(row(order));
    }
    EXPECT_FALSE(row(1));
    // The last three applied rows, 14 to 16, are what remains. The check below compares the full
    // text of the count statement, so a change in how that query is written has to be repeated
    // there.
    EXPECT_FALSE(row(13));
    // One exact count when the loop starts without a tally.
    EXPECT_EQ(log.count(R"(SELECT count(*) FROM "PersistedIncomingSyncEnvelope" WHERE ("scopeId" = ? AND "statusRaw" IN (?, ?)))"),
              1U);
}

TEST_F(IncomingApplyLoopTest, AFailedPruneKeepsTheJournalAndReportsNothing)
{
    useBudget(1);
    journal(1, change("deck", QUuid::createUuid()), S::applied);
    journal(2, change("deck", QUuid::createUuid()), S::applied);
    container->failNextSave();
    // Returns normally although the save failed, unlike apply and requeue, which throw. Pruning is
    // upkeep: the rows stay and can be deleted by a later attempt.
    persistence->incoming().pruneAppliedJournal();
    EXPECT_EQ(journalCount(), 2);
    EXPECT_FALSE(context.hasChanges());
}

TEST_F(IncomingApplyLoopTest, AnIncomingIssueStaysWhileAParkedRowOfItsEntityRemains)
{
    const QUuid note = QUuid::createUuid();
    const auto envelope = change("note", note, 2);
    journal(1, change("note", note, 1), S::parked);
    // Parked as well, but of another note. It must not keep the first note's issue alive once row
    // 1 is settled.
    journal(2, change("note", QUuid::createUuid(), 1), S::parked);
    persistence->scope().recordIssue(QStringLiteral("incoming.note"), note, QStringLiteral("incoming_apply_failed"),
                             QStringLiteral("m"));
    context.save();

    // Row 1 is still parked, so the issue has to stay: clearing it would hide a row that has not
    // been applied.
    persistence->incoming().clearIncomingIssueIfResolved(envelope);
    EXPECT_FALSE(context.hasChanges());
    EXPECT_TRUE(issue(QStringLiteral("incoming.note"), note));

    // Not saved before the next call, so the check has to see the context's own pending value and
    // not just what is in the file.
    row(1).setStatusRaw(QStringLiteral("skipped"));
    persistence->incoming().clearIncomingIssueIfResolved(envelope);
    context.save();
    EXPECT_FALSE(issue(QStringLiteral("incoming.note"), note));
}

// Query plans

// The plan SQLite gives a statement on the fixture's store file, one line per step.
QString applyLoopQueryPlan(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    // A separate read-only connection to the file. It does not create a store, so the path must
    // already hold one with the tables and indexes in place.
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, (std::string("EXPLAIN QUERY PLAN ") + sql).c_str(), -1, &statement, nullptr);
    QString plan;
    // In the result of EXPLAIN QUERY PLAN column 3 is the readable detail, which names the table,
    // the index and the columns used to search it.
    while (sqlite3_step(statement) == SQLITE_ROW)
        plan += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 3))) + QLatin1Char('\n');
    sqlite3_finalize(statement);
    sqlite3_close_v2(db);
    return plan;
}

TEST_F(IncomingApplyLoopTest, TheLoopsQueriesWalkTheirIndexesInsteadOfSortingOrScanning)
{
    // index is a piece of the index name that the plan's text has to contain, so each query is
    // tied to one particular index.
    struct Case {
        const char *sql;
        const char *index;
    };
    const Case cases[] = {
        // The head of one status, already in order.
        {"SELECT * FROM \"PersistedIncomingSyncEnvelope\" WHERE \"scopeId\" = 'a' AND \"statusRaw\" = 'pending' ORDER BY "
         "\"orderIndex\" ASC, \"_pk\" LIMIT 1",
         "statusOrder"},
        // One kind's stuck rows below a row.
        {"SELECT * FROM \"PersistedIncomingSyncEnvelope\" WHERE \"scopeId\" = 'a' AND \"kind\" = 'card' AND "
         "\"orderIndex\" <= 5 AND \"statusRaw\" IN ('parked', 'awaitingParent')",
         "kindStatusOrder"},
        // One entity's stuck rows below a row.
        {"SELECT * FROM \"PersistedIncomingSyncEnvelope\" WHERE \"scopeId\" = 'a' AND \"kind\" = 'card' AND "
         "\"entityId\" = x'00' AND \"orderIndex\" <= 5 AND \"statusRaw\" IN ('parked', 'awaitingParent')",
         "kindEntityStatusOrder"},
        {"SELECT * FROM \"PersistedDeck\" WHERE \"scopeId\" = 'a' AND \"id\" = x'00' LIMIT 1", "scopeDeckId"},
        {"SELECT * FROM \"PersistedFlashcard\" WHERE \"scopeId\" = 'a' AND \"memoryUnitId\" = x'00' LIMIT 1",
         "scopeMemoryUnit"},
    };
    // A store opened as the application opens it, with the declared indexes.
    const QString path = folder.filePath(QStringLiteral("indexed.store"));
    // The fixture opens its store without these options, so a second file is made with the
    // declared indexes. The container can be dropped at once: the plans need the schema in the
    // file and no rows.
    store::ContainerOptions options;
    options.indexes = currentIndexDeclarations();
    (void)store::ModelContainer::open(store::StoreLocation::file(path), schema, nullptr, options);
    for (const Case &one : cases) {
        const QString plan = applyLoopQueryPlan(path, one.sql);
        EXPECT_TRUE(plan.contains(QString::fromLatin1(one.index))) << one.sql << "\n" << plan.toStdString();
        // SQLite prints this when it has to sort rows itself. Its absence shows that the order
        // comes out of the index, so finding the head does not get slower as the journal grows.
        EXPECT_FALSE(plan.contains(QStringLiteral("TEMP B-TREE"))) << one.sql << "\n" << plan.toStdString();
    }
    // The prune's oldest settled row: each status's rows come from the index in age order, so the
    // sort stops at the first row of each; through an index of another order it sorts them all.
    const QString prunePlan = applyLoopQueryPlan(
        path, "SELECT \"_pk\", \"_version\", \"orderIndex\" FROM \"PersistedIncomingSyncEnvelope\" WHERE (\"scopeId\" = 'a' "
              "AND \"statusRaw\" IN ('applied', 'skipped')) ORDER BY \"receivedAt\" ASC, \"orderIndex\" ASC, \"_pk\" LIMIT 1");
    // The columns in brackets matter: both scope and status must be equality searches. The absence
    // of a sort is not demanded here, because rows from two statuses still have to be merged by
    // age.
    EXPECT_TRUE(prunePlan.contains(QStringLiteral("statusReceived (scopeId=? AND statusRaw=?)"))) << prunePlan.toStdString();
}

} // namespace
