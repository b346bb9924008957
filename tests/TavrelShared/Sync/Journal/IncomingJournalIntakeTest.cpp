// The journal's intake: pull pages become rows under their delivery keys with the cursor in one
// save, already journalled keys are ignored, the budget refuses a page with its issue, the readers
// of the bootstrap state, the merge of received learning clocks, and the pruning of incoming issues.

#include "Sync/Journal/IncomingIntakeFixture.h"

#include "CardContent/JSONValueCoding.h"
#include "Foundation/Uuid.h"
#include "Persistence/Models/IncomingJournalTallyTable.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Sync/Journal/IncomingJournalVocabulary.h"
#include "Sync/Protocol/SyncJSON.h"
#include "SqliteStatementLog.h"
#include "TaskWaiting.h"

#include <QSemaphore>
#include <QThreadPool>

#include <exception>
#include <limits>

using namespace tavrel;
using namespace tavrel::persistence;
using tavrel::testing::IncomingIntakeTest;
using tavrel::testing::IntakeFault;
using tavrel::testing::SqliteStatementLog;
using IntakeJournalRow = PersistedIncomingSyncEnvelope;

namespace {

// Compares envelopes by value after a round trip through the sync decoder. The local copy of the
// bytes has to live until the decode is done, as the view only points into it.
RawSyncEnvelope intakeDecodedRow(const IntakeJournalRow &row)
{
    const QByteArray data = row.rawEnvelopeData();
    return SyncJSON::decoder().decode<RawSyncEnvelope>(std::string_view(data.constData(), std::size_t(data.size())));
}

// Takes JSON values and not integers, so that tests can also send a clock with text or a fraction
// in it.
JSONValue intakeClockPayload(JSONValue physical, JSONValue counter)
{
    return JSONValue::object({{"eventClock", JSONValue::object({{"physicalMillis", std::move(physical)},
                                                                {"logicalCounter", std::move(counter)}})}});
}

} // namespace

// A page and its rows.

TEST_F(IncomingIntakeTest, APageBecomesPendingRowsInSeqOrderAndItsCursorInOneSave)
{
    // The sequence numbers leave a gap on purpose: keys and order come from the seq itself and not
    // from the position in the page.
    const RawSyncEnvelope folder =
        change(7, QStringLiteral("folder"), JSONValue::object({{"name", JSONValue::string("F")}}));
    RawSyncEnvelope deck = change(9, QStringLiteral("deck"));
    deck.compatibility = SyncCompatibilityClass::optional;
    persistence->incoming().commitDeltaPage({folder, deck}, QStringLiteral("c1"));
    // No change is left over, so the rows and the cursor went out with the call's own save.
    EXPECT_FALSE(context.hasChanges());

    auto rows = journal();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].deliveryKey(), "delta:7");
    EXPECT_EQ(rows[0].scopedDeliveryKey(), scope() + "|delta:7");
    // The order index is 1'000'000'000'000'000 plus the seq, so seq 7 gives the value ending in
    // 007 and seq 9 sorts after it.
    EXPECT_EQ(rows[0].orderIndex(), 1'000'000'000'000'007);
    EXPECT_EQ(rows[0].kind(), "folder");
    EXPECT_EQ(rows[0].compatibilityRaw(), "required");
    EXPECT_EQ(rows[1].deliveryKey(), "delta:9");
    EXPECT_EQ(rows[1].orderIndex(), 1'000'000'000'000'009);
    EXPECT_EQ(rows[1].compatibilityRaw(), "optional");
    for (const auto &row : rows) {
        EXPECT_EQ(row.scopeId(), scope());
        EXPECT_EQ(row.statusRaw(), "pending");
        EXPECT_EQ(row.receivedAt(), now);
        EXPECT_FALSE(row.appliedAt());
    }
    EXPECT_EQ(intakeDecodedRow(rows[0]), folder) << "the row keeps the envelope as the sync encoder writes it";
    EXPECT_EQ(rows[0].entityId(), folder.entityID);
    EXPECT_EQ(rows[1].entityId(), deck.entityID);
    EXPECT_EQ(persistence->incoming().cursor(), "c1");

    // Delivered again: nothing new and nothing rewritten, also for a row applied meanwhile; the
    // cursor moves on.
    rows[0].setStatusRaw(QStringLiteral("applied"));
    // Saved before the page comes again, so the row is found as applied and a second delivery
    // could set it back to pending.
    context.save();
    // Moves the clock so that a rewritten row would show a later receivedAt than the first
    // delivery's.
    now = now.addSecs(60);
    // The same seq with another payload. The key decides and not the content, so the stored
    // envelope must stay the first one.
    RawSyncEnvelope changedCopy = folder;
    changedCopy.payload = JSONValue::object({{"name", JSONValue::string("other")}});
    persistence->incoming().commitDeltaPage({changedCopy, deck}, QStringLiteral("c2"));
    const auto again = journal();
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].statusRaw(), "applied");
    EXPECT_EQ(intakeDecodedRow(again[0]), folder);
    EXPECT_EQ(again[1].receivedAt(), now.addSecs(-60));
    EXPECT_EQ(persistence->incoming().cursor(), "c2");

    // An empty page still stores its cursor; an empty cursor text is stored as given.
    persistence->incoming().commitDeltaPage({}, QString());
    // The stored text and the reader's answer differ here: the row keeps what it was given, while
    // the reader reports no cursor.
    EXPECT_EQ(syncState().cursor(), QString());
    EXPECT_EQ(persistence->incoming().cursor(), std::nullopt);

    // Every settings envelope names the one settings entity, whatever id it carries.
    persistence->incoming().commitDeltaPage({change(11, QStringLiteral("settings"))}, QStringLiteral("c3"));
    EXPECT_EQ(journalRow(QStringLiteral("delta:11")).entityId(), settingsEntityId());
}

TEST_F(IncomingIntakeTest, ASeqRepeatedInOnePageIsOneRowWithTheFirstChangeAndCountsOnce)
{
    // The limit is what makes the count visible: one stored row and one new row make 2, while
    // counting the repeated seq twice would make 3 and refuse the page.
    setBudget(2);
    storeRow(QStringLiteral("delta:1"), 1'000'000'000'000'001, IncomingApplyStatus::pending);
    const RawSyncEnvelope first = change(5, QStringLiteral("deck"));
    // Another kind and another entity under the same seq, so the comparison below shows which of
    // the two was kept.
    const RawSyncEnvelope second = change(5, QStringLiteral("folder"));
    persistence->incoming().commitDeltaPage({first, second}, QStringLiteral("c5"));
    ASSERT_EQ(journal().size(), 2u);
    EXPECT_EQ(intakeDecodedRow(journalRow(QStringLiteral("delta:5"))), first);
}

// The feed brings this device's own pushes back: what the apply loop would skip as stale is settled
// at intake, the rows the loop must see itself stay pending.
TEST_F(IncomingIntakeTest, AFeedRowAtARevisionThisDeviceHoldsIsSettledAtIntakeUnlessTheApplyLoopMustSeeIt)
{
    // What else the store holds about the entity. Each value but the first stands for unfinished
    // business that keeps the row pending even though its revision is already held.
    enum class Also { nothing, conflictAwaitingCloudSide, parkedEarlierRow, waitingEarlierRow, incomingIssue };
    // The known revision is left empty where the device never held the entity. Settled defaults to
    // false, so just the cases that spell it out expect the row to be skipped.
    struct Case {
        const char *what;
        std::optional<std::int64_t> known;
        std::optional<std::int64_t> revision;
        Also also = Also::nothing;
        QString kind = QStringLiteral("deck");
        std::int64_t schemaVersion = 1;
        bool settled = false;
    };
    // A row is settled when the held revision is at least the row's own, as with 2 against 2 or 3
    // against 2. Known 1 against 2 is news and must be applied. The remaining cases hold the
    // revision too, or lack one to compare, and each differs from the first in the one thing that
    // keeps it pending.
    const std::vector<Case> cases{
        {"held at the same revision", 2, 2, Also::nothing, QStringLiteral("deck"), 1, true},
        {"held at a later revision", 3, 2, Also::nothing, QStringLiteral("card"), 1, true},
        {"a newer revision", 1, 2},
        {"never held", std::nullopt, 2},
        {"no revision", 2, std::nullopt},
        {"a schema this version does not apply", 2, 2, Also::nothing, QStringLiteral("deck"), 2},
        {"a kind applied without the stale test", 2, 2, Also::nothing, QStringLiteral("reviewEvent"), 2},
        {"a conflict waiting for its cloud side", 2, 2, Also::conflictAwaitingCloudSide},
        {"an earlier parked row of the entity", 2, 2, Also::parkedEarlierRow},
        {"an earlier row of the entity waiting for its parent", 2, 2, Also::waitingEarlierRow},
        {"an incoming issue of the entity", 2, 2, Also::incomingIssue},
    };
    std::vector<RawSyncEnvelope> changes;
    // Earlier rows take seqs from 0 and the page's rows from 100, so the eleven cases share one
    // journal without a clash of keys.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case &each = cases[i];
        const QUuid entity = QUuid::createUuid();
        if (each.known)
            context.insert(initKnownRevision(schema, scope(), each.kind, entity, *each.known, true).record());
        // This is the row staged for the parked and waiting cases. It names the same entity as the
        // later echo, as the entity is what ties the two together.
        RawSyncEnvelope earlier = change(std::int64_t(i), each.kind, std::nullopt, entity);
        switch (each.also) {
        case Also::nothing:
            break;
        case Also::conflictAwaitingCloudSide:
            context.insert(initSyncConflict(schema, scope(), each.kind, entity, 2, QStringLiteral("waiting"), now).record());
            break;
        case Also::parkedEarlierRow:
        case Also::waitingEarlierRow:
            // Stored with the properly encoded envelope and the entity id, as a row left by an
            // earlier intake would be, and under an order index before the page's rows.
            context.insert(initIncomingSyncEnvelope(
                               schema, scope(), QStringLiteral("delta:%1").arg(i), 1'000'000'000'000'000 + std::int64_t(i),
                               QByteArray::fromStdString(SyncJSON::encoder().encode(earlier)), each.kind,
                               QStringLiteral("required"),
                               rawValue(each.also == Also::parkedEarlierRow ? IncomingApplyStatus::parked
                                                                            : IncomingApplyStatus::awaitingParent),
                               now, entity)
                               .record());
            break;
        case Also::incomingIssue:
            // The kind carries the "incoming." prefix, which sets issues of the intake apart from
            // other issues of the same entity.
            context.insert(initSyncIssue(schema, scope(), QUuid::createUuid(), QStringLiteral("incoming.") + each.kind,
                                         entity, QStringLiteral("incoming_apply_failed"), QStringLiteral("failed"), now)
                               .record());
            break;
        }
        // Everything staged is saved before the page comes, so a clean context after the commit
        // speaks for the commit alone.
        context.save();
        RawSyncEnvelope echo = change(100 + std::int64_t(i), each.kind, std::nullopt, entity);
        echo.revision = each.revision;
        echo.schemaVersion = each.schemaVersion;
        changes.push_back(echo);
    }

    // All cases go in as one page, so a pending row next to a settled one also shows that the
    // decision is made for each entity and not for the page.
    persistence->incoming().commitDeltaPage(changes, QStringLiteral("c1"));
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(persistence->incoming().cursor(), "c1");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto row = journalRow(QStringLiteral("delta:%1").arg(100 + i));
        ASSERT_TRUE(row) << cases[i].what;
        EXPECT_EQ(row.statusRaw(), rawValue(cases[i].settled ? IncomingApplyStatus::skipped : IncomingApplyStatus::pending))
            << cases[i].what;
        // A settled row gets its applied time at intake, as no apply run will visit it later.
        EXPECT_EQ(row.appliedAt(), cases[i].settled ? std::optional<QDateTime>(now) : std::nullopt) << cases[i].what;
    }

    // A page that fails after its rows were settled leaves none of them behind.
    const QUuid held = QUuid::createUuid();
    context.insert(initKnownRevision(schema, scope(), QStringLiteral("deck"), held, 4, true).record());
    context.save();
    RawSyncEnvelope echo = change(200, QStringLiteral("deck"), std::nullopt, held);
    echo.revision = 4;
    // The hook fires after the rows were put in place but before they are saved, so the skipped
    // row must vanish together with the new cursor.
    failAt = S3PersistenceFaultPoint::beforeDeltaCommit();
    EXPECT_THROW(persistence->incoming().commitDeltaPage({echo}, QStringLiteral("c2")), IntakeFault);
    EXPECT_FALSE(journalRow(QStringLiteral("delta:200")));
    EXPECT_EQ(persistence->incoming().cursor(), "c1");
    failAt.reset();
    // The same persistence takes the same page once the fault is gone: the failed attempt left
    // nothing behind that makes the key look known or the echo look new.
    persistence->incoming().commitDeltaPage({echo}, QStringLiteral("c2"));
    EXPECT_EQ(journalRow(QStringLiteral("delta:200")).statusRaw(), rawValue(IncomingApplyStatus::skipped));
}

TEST_F(IncomingIntakeTest, AFailedPageLeavesNoRowTheOldCursorAndACleanContext)
{
    storeSyncState(true, QStringLiteral("c0"));
    // An empty error means that the call fails with something other than a SyncError, as the
    // injected fault and the failed save do.
    const struct {
        const char *name;
        std::vector<RawSyncEnvelope> page;
        std::optional<S3PersistenceFaultPoint> fault;
        bool failSave;
        std::optional<SyncError::Kind> error;
    } cases[] = {
        {"a change without seq", {change(3), change(std::nullopt)}, std::nullopt, false, SyncError::Kind::decoding},
        {"a negative seq", {change(-4)}, std::nullopt, false, SyncError::Kind::decoding},
        {"a seq beyond the apply order",
         {change(std::numeric_limits<std::int64_t>::max())},
         std::nullopt,
         false,
         SyncError::Kind::decoding},
        {"the hook before the commit", {change(3)}, S3PersistenceFaultPoint::beforeDeltaCommit(), false, std::nullopt},
        {"the save", {change(3)}, std::nullopt, true, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Assigned for each case, so a case without a fault also clears the one set before it.
        failAt = c.fault;
        if (c.failSave)
            container->failNextSave();
        bool failed = false;
        // Every case must throw. The handlers sort the failure into a SyncError, whose kind is
        // compared, and anything else, for which the case must not name a kind.
        try {
            persistence->incoming().commitDeltaPage(c.page, QStringLiteral("c9"));
        } catch (const SyncError &error) {
            failed = true;
            EXPECT_EQ(error.kind(), c.error);
        } catch (const std::exception &) {
            failed = true;
            EXPECT_FALSE(c.error);
        }
        EXPECT_TRUE(failed);
        // The cases share one store, and each leaves it as it found it, so the journal is empty
        // for the next one too.
        EXPECT_TRUE(journal().empty());
        EXPECT_EQ(persistence->incoming().cursor(), "c0");
        EXPECT_FALSE(context.hasChanges());
    }

    // After the commit the page is saved although the call fails.
    failAt = S3PersistenceFaultPoint::afterDeltaCommit();
    // A caller that sees this exception cannot conclude that the page was lost. Sending it again
    // does no harm to the journal, as its key is known by then.
    EXPECT_THROW(persistence->incoming().commitDeltaPage({change(3)}, QStringLiteral("c3")), IntakeFault);
    EXPECT_EQ(journal().size(), 1u);
    EXPECT_EQ(persistence->incoming().cursor(), "c3");
    EXPECT_FALSE(context.hasChanges());
}

// The budget.

TEST_F(IncomingIntakeTest, APageOverTheBudgetRecordsTheIssueAndTheNextAdmittedPageClearsIt)
{
    // Two rows count against this limit, the pending and the parked one with 10 and 20 bytes. The
    // applied row's 500 bytes do not, which the figures in the message below prove.
    setBudget(2);
    storeSyncState(true, QStringLiteral("c2"));
    storeRow(QStringLiteral("delta:1"), 1'000'000'000'000'001, IncomingApplyStatus::pending, QByteArray(10, 'a'));
    storeRow(QStringLiteral("delta:2"), 1'000'000'000'000'002, IncomingApplyStatus::parked, QByteArray(20, 'b'));
    storeRow(QStringLiteral("delta:0"), 1'000'000'000'000'000, IncomingApplyStatus::applied, QByteArray(500, 'c'));

    // At the limit exactly: a page of known keys only is admitted.
    persistence->incoming().commitDeltaPage({change(1), change(2)}, QStringLiteral("c2b"));
    EXPECT_EQ(persistence->incoming().cursor(), "c2b");

    const RawSyncEnvelope next = change(3);
    const auto bytes = SyncJSON::encoder().encode(next).size();
    // Two waiting rows and a new one make 3 against a limit of 2. The refusal is more than an
    // exception: it also stores an issue and raises needsUpgrade.
    EXPECT_EQ(syncErrorOf([&] { persistence->incoming().commitDeltaPage({next}, QStringLiteral("c3")); }),
              SyncError::Kind::incomingJournalFull);
    EXPECT_FALSE(context.hasChanges()) << "the refusal is saved";
    EXPECT_FALSE(journalRow(QStringLiteral("delta:3")));
    // The cursor stays at the last page that was taken, so the refused change is not passed over.
    EXPECT_EQ(persistence->incoming().cursor(), "c2b");
    EXPECT_TRUE(syncState().needsUpgrade());
    // The budget has one fixed issue id, so a refusal that comes again concerns the same issue and
    // does not pile up new ones.
    const auto budgetIssue = issue(QStringLiteral("syncJournal"), IncomingJournalIDs::journalBudgetIssueID());
    ASSERT_TRUE(budgetIssue);
    EXPECT_EQ(budgetIssue.code(), "incoming_journal_budget_exceeded");
    // The figures are what the journal would need with the page in it: 2 + 1 rows and 10 + 20
    // bytes plus the encoded change.
    EXPECT_EQ(budgetIssue.message(), QStringLiteral("Incoming sync journal requires 3 rows / %1 bytes; configured "
                                                    "limits are 2 rows / 67108864 bytes.")
                                         .arg(30 + bytes));
    // The one counted here is the budget issue. The parked row does not count, as the figure
    // returns to 0 below while that row is still parked.
    EXPECT_EQ(persistence->statusStore().status().blockedIncoming, 1);

    // Once a row is applied the page fits: the issue goes and needsUpgrade follows the blocked rows.
    journalRow(QStringLiteral("delta:1")).setStatusRaw(QStringLiteral("applied"));
    context.save();
    persistence->incoming().commitDeltaPage({next}, QStringLiteral("c3"));
    EXPECT_FALSE(issue(QStringLiteral("syncJournal"), IncomingJournalIDs::journalBudgetIssueID()));
    EXPECT_FALSE(syncState().needsUpgrade());
    EXPECT_EQ(persistence->statusStore().status().blockedIncoming, 0);
    EXPECT_EQ(persistence->incoming().cursor(), "c3");

    storeRow(QStringLiteral("delta:4"), 1'000'000'000'000'004, IncomingApplyStatus::blockedUnsupported);
    // Settles the row of the last page, so that the parked and the blocked row are the 2 that
    // count and the journal stays within its limit.
    journalRow(QStringLiteral("delta:3")).setStatusRaw(QStringLiteral("skipped"));
    context.save();
    // Even a page without changes works out the flag anew. The budget issue is gone, so here the
    // flag comes from the blocked row alone.
    persistence->incoming().commitDeltaPage({}, QStringLiteral("c4"));
    EXPECT_TRUE(syncState().needsUpgrade()) << "a blocked row keeps the flag after an admitted page";
}

TEST_F(IncomingIntakeTest, TheByteBudgetAllowsItsLimitExactlyAndCountsEveryStatusButAppliedAndSkipped)
{
    // The limits are worked out from the encoded size of this very change, so the test does not
    // depend on how long the encoding is.
    const RawSyncEnvelope next = change(8);
    const auto bytes = std::int64_t(SyncJSON::encoder().encode(next).size());
    const struct {
        const char *name;
        const char *status;
        // With 0 the limit is 100 + the change, just what is needed. With -1 the change is one
        // byte too many, unless the stored row does not count, as in the last case.
        std::int64_t limitOver; // the byte limit less the rows' 100 bytes and the new change
        bool admitted;
    } cases[] = {
        {"exactly at the limit", "pending", 0, true},
        {"one byte over", "pending", -1, false},
        {"an unknown status counts", "somethingNew", -1, false},
        {"skipped rows do not count", "skipped", -1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // An admitted page leaves its row behind, and the next case would then find the key known
        // and be admitted without any counting.
        for (const auto &row : journal())
            context.remove(row.record());
        context.save();
        // Built by hand because the status is free text here: "somethingNew" has no enum value
        // that storeRow could take. Counting it errs on the side of a full journal.
        auto row = initIncomingSyncEnvelope(schema, scope(), QStringLiteral("delta:1"), 1, QByteArray(100, 'x'),
                                            QStringLiteral("deck"), QStringLiteral("required"),
                                            QString::fromLatin1(c.status), now);
        context.insert(row.record());
        context.save();
        // The byte limit is the one under test, so the row limit is set far out of reach.
        setBudget(100, 100 + bytes + c.limitOver);
        const auto error = syncErrorOf([&] { persistence->incoming().commitDeltaPage({next}, QStringLiteral("c8")); });
        EXPECT_EQ(error, c.admitted ? std::nullopt : std::optional(SyncError::Kind::incomingJournalFull));
        EXPECT_EQ(bool(journalRow(QStringLiteral("delta:8"))), c.admitted);
    }
}

// Uses the default budget on purpose, since its figures are what is being pinned: 20000 rows and
// 67108864 bytes.
TEST_F(IncomingIntakeTest, TheApplicationsBudgetTakesTwentyThousandUnappliedRowsAndRefusesOneMore)
{
    // Announces the bulk insert to the context before the loop that makes 20000 rows.
    context.expectManyChanges();
    for (int seq = 1; seq <= 20'000; ++seq) {
        auto row = initIncomingSyncEnvelope(schema, scope(), QStringLiteral("delta:%1").arg(seq),
                                            1'000'000'000'000'000 + seq, QByteArray("{}"), QStringLiteral("deck"),
                                            QStringLiteral("required"), QStringLiteral("pending"), now);
        context.insertValues(row.record());
    }
    context.save();

    // A full journal still takes a page whose keys it already has, here the last and the first
    // seq, and moves the cursor.
    persistence->incoming().commitDeltaPage({change(20'000), change(1)}, QStringLiteral("c20000"));
    EXPECT_EQ(persistence->incoming().cursor(), "c20000");
    const RawSyncEnvelope next = change(20'001);
    EXPECT_EQ(syncErrorOf([&] { persistence->incoming().commitDeltaPage({next}, QStringLiteral("c20001")); }),
              SyncError::Kind::incomingJournalFull);
    // Each stored row holds the two bytes "{}", so 20000 rows come to 40000 bytes, and the refused
    // change adds its own.
    const auto bytes = 40'000 + SyncJSON::encoder().encode(next).size();
    EXPECT_EQ(issue(QStringLiteral("syncJournal"), IncomingJournalIDs::journalBudgetIssueID()).message(),
              QStringLiteral("Incoming sync journal requires 20001 rows / %1 bytes; configured limits are 20000 rows / "
                             "67108864 bytes.")
                  .arg(bytes));
    EXPECT_EQ(persistence->incoming().cursor(), "c20000");
}

TEST_F(IncomingIntakeTest, ANewSnapshotLeavesTheUnappliedRowsOfOtherSnapshotsUncounted)
{
    setBudget(3);
    // Snapshot rows have no seq; their key is made from the snapshot's id and the ordinal. The
    // candidate is journalled directly, past the budget check, so that the journal can be filled
    // beyond its limit.
    const auto snapshotRow = [&](const QString &id, std::int64_t ordinal) {
        const auto candidate = JournalCandidate::of(change(std::nullopt), Deliveries::snapshot(id, 0, ordinal));
        ASSERT_TRUE(persistence->incoming().journalCandidate(candidate));
        context.save();
    };
    snapshotRow(QStringLiteral("old"), 0);
    snapshotRow(QStringLiteral("newer"), 0); // shares the new id's first letters, not its key prefix
    snapshotRow(QStringLiteral("new"), 0);
    storeRow(QStringLiteral("delta:1"), 1'000'000'000'000'001, IncomingApplyStatus::pending);

    const std::vector<JournalCandidate> page{
        JournalCandidate::of(change(std::nullopt), Deliveries::snapshot(QStringLiteral("new"), 0, 1))};
    // Without a snapshot id everything waiting counts: three snapshot rows, the delta row and the
    // candidate make 5 against 3.
    EXPECT_EQ(syncErrorOf([&] { persistence->incoming().admitToJournal(page, std::nullopt); }),
              SyncError::Kind::incomingJournalFull);
    // With the new snapshot's id: its own row, the delta row and the candidate, 3 rows.
    persistence->incoming().admitToJournal(page, QStringLiteral("new"));
    // The refusal just before had recorded the issue, so its absence shows that the admitted call
    // removed it.
    EXPECT_FALSE(issue(QStringLiteral("syncJournal"), IncomingJournalIDs::journalBudgetIssueID()));
    // Drops what the admission changed without saving.
    context.rollback();
}

// Looks at the SQL as well as at the result, since a count that walks the journal's rows would
// give the right answer too and only grow slower with it.
TEST_F(IncomingIntakeTest, TheBudgetCountsAndSumsFromItsIndexAloneWithAndWithoutANewSnapshot)
{
    // The log is made first and the store opened again after it, with a context and a persistence
    // of its own, so that the statements of the store under test are recorded.
    SqliteStatementLog log;
    container = openStore();
    context = container->mainContext();
    persistence = make();
    storeRow(QStringLiteral("delta:1"), 1'000'000'000'000'001, IncomingApplyStatus::pending, QByteArray(40, 'x'));
    // An applied row with a length of its own: if it were counted by mistake, the expected sum
    // would be off by 50.
    storeRow(QStringLiteral("delta:2"), 1'000'000'000'000'002, IncomingApplyStatus::applied, QByteArray(50, 'x'));
    ASSERT_TRUE(persistence->incoming().journalCandidate(
        JournalCandidate::of(change(std::nullopt), Deliveries::snapshot(QStringLiteral("old"), 0, 0))));
    context.save();
    // Read back from the row, as the length of the snapshot's envelope is not known beforehand.
    const auto oldSnapshotBytes = journalRow(QStringLiteral("snapshot:old:0")).rawEnvelopeData().size();

    // The page's figures, from the rows' kept lengths: 40 + the old snapshot's row + the page's row.
    const RawSyncEnvelope next = change(3);
    const auto nextBytes = std::int64_t(SyncJSON::encoder().encode(next).size());
    // The row limit of 3 is met exactly and the byte limit is one short, so the refusal can come
    // from the bytes alone and the sum has to be right to the byte.
    setBudget(3, 40 + oldSnapshotBytes + nextBytes - 1);
    // Picks the statements that count or sum journal rows by status. The condition leaves out rows
    // whose status is one of two bound values, and IS NOT 1 also keeps a row for which the test
    // gives null. The match is on exact SQL text, so a change in how the query is written needs a
    // change here.
    const auto waitingFigures = [&log] {
        std::vector<std::string> figures;
        for (const std::string &sql : log.containing("FROM \"PersistedIncomingSyncEnvelope\""))
            if (sql.find("count(*)") != std::string::npos || sql.find("sum(\"rawEnvelopeLength\")") != std::string::npos)
                if (sql.find("(\"statusRaw\" IN (?, ?)) IS NOT 1") != std::string::npos)
                    figures.push_back(sql);
        return figures;
    };
    // Drops the statements of the setup, which would otherwise be taken for the page's.
    log.clear();
    EXPECT_EQ(syncErrorOf([&] { persistence->incoming().commitDeltaPage({next}, QStringLiteral("c3")); }),
              SyncError::Kind::incomingJournalFull);
    EXPECT_EQ(issue(QStringLiteral("syncJournal"), IncomingJournalIDs::journalBudgetIssueID()).message(),
              QStringLiteral("Incoming sync journal requires 3 rows / %1 bytes; configured limits are 3 rows / %2 bytes.")
                  .arg(40 + oldSnapshotBytes + nextBytes)
                  .arg(40 + oldSnapshotBytes + nextBytes - 1));
    // Without a snapshot the rows waiting come from the journal's tally alone: nothing walks them.
    EXPECT_EQ(waitingFigures(), std::vector<std::string>{});
    // Makes sure that the empty list above means that the tally was asked, and not that nothing
    // was counted.
    EXPECT_GE(log.countContaining(IncomingJournalTallyTable::name), 1u);
    // A new snapshot leaves the old one's row out: only the key ranges of the other snapshots are read.
    log.clear();
    const std::vector<JournalCandidate> page{
        JournalCandidate::of(change(std::nullopt), Deliveries::snapshot(QStringLiteral("new"), 0, 0))};
    persistence->incoming().admitToJournal(page, QStringLiteral("new"));
    // The admission is undone before the plans are asked for; the log keeps the statements all the
    // same.
    context.rollback();

    const std::vector<std::string> figures = waitingFigures();
    // Asserted before the loop, because an empty list would let the plan checks pass without
    // checking anything.
    ASSERT_EQ(figures.size(), 4u) << ::testing::PrintToString(figures);
    for (const std::string &sql : figures) {
        QString plan;
        // SQLite describes a plan in rows of four columns, the last of which is the readable text.
        // The parameters can stay unbound, as the statement is explained and not run.
        for (const auto &row : context.select("EXPLAIN QUERY PLAN " + sql, {},
                                              {store::PropertyType::int64, store::PropertyType::int64,
                                               store::PropertyType::int64, store::PropertyType::text}))
            plan += *row[3].getIf<QString>() + QLatin1Char('\n');
        // Any index serves a count over scope and status alone; the sum and the snapshot rule need
        // the lengths' and the keys'.
        const bool needsLengthsOrKeys = sql.find("sum(") != std::string::npos || sql.find("deliveryKey") != std::string::npos;
        // SQLite writes COVERING INDEX when a query is answered from the index without reading the
        // table's rows, which here means without touching the stored envelopes.
        EXPECT_TRUE(plan.contains(QStringLiteral("COVERING INDEX")) &&
                    (!needsLengthsOrKeys || plan.contains(QStringLiteral("keyStatusLength"))))
            << sql << "\n" << plan.toStdString();
    }
}

// A page's intake reads the journal and the known revisions a few times whatever the page and the
// journal hold (the page's keys in one read, the revisions its echoes are held at in another, the rows
// waiting from the tally), and writes each row once, already settled where it is an echo, several
// rows to a statement.
TEST_F(IncomingIntakeTest, APagesIntakeReadsAFewTimesWhateverThePageAndTheJournalHold)
{
    // As above, the log has to exist before the store whose statements it records.
    SqliteStatementLog log;
    container = openStore();
    context = container->mainContext();
    persistence = make();
    std::vector<RawSyncEnvelope> earlier;
    // Fills the journal well beyond the page, so that a read for each journalled row would break
    // the limits below.
    for (std::int64_t seq = 1; seq <= 2'000; ++seq)
        earlier.push_back(change(seq));
    persistence->incoming().commitDeltaPage(earlier, QStringLiteral("c1"));
    // Every second change of the next page is the echo of a deck this device holds at its revision.
    std::vector<RawSyncEnvelope> page;
    for (std::int64_t i = 0; i < 200; ++i) {
        const QUuid entity = QUuid::createUuid();
        // Even positions are echoes: the known revision 1 equals the one that change() gives. Odd
        // positions have no known revision and stay pending.
        if (i % 2 == 0)
            context.insert(initKnownRevision(schema, scope(), QStringLiteral("deck"), entity, 1, true).record());
        page.push_back(change(3'000 + i, QStringLiteral("deck"), std::nullopt, entity));
    }
    context.save();

    // Only what the page itself causes is counted; the first page and the inserted revisions are
    // dropped.
    log.clear();
    persistence->incoming().commitDeltaPage(page, QStringLiteral("c2"));
    // Upper bounds where the exact number does not matter. A read for each key would show as 200
    // statements.
    EXPECT_LE(log.countContaining("FROM \"PersistedIncomingSyncEnvelope\""), 3u);
    // Exactly one read for 100 echoes and 100 other entities, so the revisions are asked for
    // together.
    EXPECT_EQ(log.countContaining("FROM \"PersistedKnownRevision\""), 1u);
    // No update, so an echo is not inserted as pending and settled afterwards: its status is
    // decided before the row is written.
    EXPECT_EQ(log.count("UPDATE \"PersistedIncomingSyncEnvelope\""), 0u);
    // Its 200 rows in a few statements of several rows each.
    EXPECT_LE(log.count("INSERT INTO \"PersistedIncomingSyncEnvelope\""), 8u);
    EXPECT_EQ(persistence->incoming().cursor(), "c2");
    for (std::int64_t i = 0; i < 200; ++i) {
        const auto row = journalRow(QStringLiteral("delta:%1").arg(3'000 + i));
        ASSERT_TRUE(row) << i;
        EXPECT_EQ(row.statusRaw(), rawValue(i % 2 == 0 ? IncomingApplyStatus::skipped : IncomingApplyStatus::pending)) << i;
        EXPECT_EQ(row.appliedAt(), i % 2 == 0 ? std::optional<QDateTime>(now) : std::nullopt) << i;
        // The kept length must match the encoded envelope byte for byte, since the byte budget is
        // summed from these lengths. Rows written in bulk have to carry it as well.
        EXPECT_EQ(row.rawEnvelopeLength(), std::int64_t(SyncJSON::encoder().encode(page[std::size_t(i)]).size())) << i;
    }
}

// A page journalled in steps is encoded on the pool while the event loop runs, and then journalled
// as a page journalled at once is: its rows and its cursor in one save. A cancel or a change of the
// selected scope while it is encoded writes nothing of it, and a page that does not key fails as it
// fails at once.
TEST_F(IncomingIntakeTest, APageJournalledInStepsIsWrittenWholeOrNotAtAll)
{
    // What happens between the start of the step and the moment the page gets encoded.
    enum class Meanwhile { nothing, cancel, scopeChange };
    const struct {
        const char *what;
        Meanwhile meanwhile;
        bool keyed = true;
    } cases[] = {
        {"undisturbed", Meanwhile::nothing},
        {"cancelled while encoded", Meanwhile::cancel},
        {"the scope's epoch renewed while encoded", Meanwhile::scopeChange},
        {"a change without seq", Meanwhile::nothing, false},
    };
    storeSyncState(true, QStringLiteral("c0"));
    // Runs on through all cases, so that each page has keys the journal has not seen and a page
    // that is written adds exactly 50 rows.
    std::int64_t seq = 0;
    for (const auto &each : cases) {
        std::vector<RawSyncEnvelope> page;
        for (int i = 0; i < 50; ++i)
            page.push_back(change(++seq));
        // Spoils a change in the middle, so that valid ones stand before and after it and must not
        // be written either.
        if (!each.keyed)
            page[7].seq = std::nullopt;
        const std::int64_t rowsBefore = std::int64_t(journal().size());
        // There is always a cursor to read here: "c0" at the start and "c50" once the first case
        // has gone through.
        const QString cursorBefore = *persistence->incoming().cursor();
        // The pool's one thread held, so that the page waits to be encoded while the test acts.
        QThreadPool &pool = *QThreadPool::globalInstance();
        // Remembered because the pool is shared by the whole process and has to get its size back.
        const int threads = pool.maxThreadCount();
        pool.setMaxThreadCount(1);
        // Three signals for the blocking task: holding says that it has the thread, held lets it
        // end, and letGo says that it is through.
        QSemaphore holding;
        QSemaphore held;
        QSemaphore letGo;
        pool.start([&] {
            holding.release();
            held.acquire();
            letGo.release();
        });
        // Goes on only when the blocking task is running. If it were merely queued, the page could
        // be encoded before the test has cancelled or changed the scope.
        holding.acquire();
        CancellationToken cancellation;
        auto step = persistence->incoming().commitDeltaPageInSteps(page, QStringLiteral("c%1").arg(seq), cancellation);
        // Starting the step writes nothing. The encoding cannot have run yet, as the one thread is
        // taken.
        EXPECT_EQ(std::int64_t(journal().size()), rowsBefore) << each.what;
        if (each.meanwhile == Meanwhile::cancel)
            cancellation.cancel();
        // The selected scope stays the same and only its epoch changes, which is enough to make
        // the running step out of date.
        if (each.meanwhile == Meanwhile::scopeChange)
            provider.renewEpoch();
        // Frees the thread, so the page is encoded after the cancel or the new epoch has taken
        // place.
        held.release();
        // The failure is kept and judged later. Asserting here could leave the test with the pool
        // still cut down to one thread.
        std::exception_ptr failure;
        try {
            tavrel::testing::waitForTask(std::move(step));
        } catch (...) {
            failure = std::current_exception();
        }
        // The semaphores are locals of this round, so the blocking task has to be through with
        // them before the round ends.
        letGo.acquire();
        pool.setMaxThreadCount(threads);
        EXPECT_FALSE(context.hasChanges()) << each.what;
        if (each.meanwhile == Meanwhile::nothing && each.keyed) {
            EXPECT_FALSE(failure) << each.what;
            EXPECT_EQ(std::int64_t(journal().size()), rowsBefore + 50) << each.what;
            EXPECT_EQ(persistence->incoming().cursor(), QStringLiteral("c%1").arg(seq)) << each.what;
            // The row holds the same bytes that encoding the change directly gives, so the detour
            // over the pool does not alter what is stored.
            EXPECT_EQ(journalRow(QStringLiteral("delta:%1").arg(seq)).rawEnvelopeData(),
                      QByteArray::fromStdString(SyncJSON::encoder().encode(page.back())))
                << each.what;
            continue;
        }
        ASSERT_TRUE(failure) << each.what;
        // A cancel and a renewed epoch end alike, as OperationCancelled. The missing seq is a
        // decoding error, the same kind that a page journalled at once reports.
        if (each.keyed)
            EXPECT_THROW(std::rethrow_exception(failure), OperationCancelled) << each.what;
        else
            EXPECT_EQ(syncErrorOf([&] { std::rethrow_exception(failure); }), SyncError::Kind::decoding) << each.what;
        EXPECT_EQ(std::int64_t(journal().size()), rowsBefore) << each.what;
        EXPECT_EQ(persistence->incoming().cursor(), cursorBefore) << each.what;
    }
}

// The readers.

TEST_F(IncomingIntakeTest, TheReadersAnswerFromTheSyncStateAndNeverInsertIt)
{
    // No sync state row exists yet. Asking must work all the same and must not create one, which
    // the last two checks confirm.
    EXPECT_FALSE(persistence->incoming().isBootstrapped());
    EXPECT_EQ(persistence->incoming().cursor(), std::nullopt);
    EXPECT_EQ(persistence->incoming().bootstrapResumePoint(), std::nullopt);
    EXPECT_FALSE(context.hasChanges());
    EXPECT_FALSE(syncState());

    // The first four values are stored and the rest are the answers. Being bootstrapped takes both
    // the complete flag and a usable cursor. A resume point takes an incomplete bootstrap with
    // both snapshot and page token, so the first case has none although both are stored.
    const struct {
        const char *name;
        bool complete;
        std::optional<QString> cursor, snapshot, token;
        bool bootstrapped;
        std::optional<QString> answeredCursor;
        std::optional<SyncBootstrapResumePoint> resume;
    } cases[] = {
        {"complete with a cursor", true, "c1", "s", "t", true, "c1", std::nullopt},
        {"an empty cursor is none", true, "", std::nullopt, std::nullopt, false, std::nullopt, std::nullopt},
        {"complete without cursor", true, std::nullopt, std::nullopt, std::nullopt, false, std::nullopt, std::nullopt},
        {"downloading", false, "c1", "s", "t", false, "c1", SyncBootstrapResumePoint{"s", "t"}},
        {"empty texts resume as they are", false, std::nullopt, "", "", false, std::nullopt,
         SyncBootstrapResumePoint{"", ""}},
        {"no page token", false, std::nullopt, "s", std::nullopt, false, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Overwrites the same row with all four values, so nothing of the case before shines
        // through.
        storeSyncState(c.complete, c.cursor, c.snapshot, c.token);
        EXPECT_EQ(persistence->incoming().isBootstrapped(), c.bootstrapped);
        // The status reports the same fact by a way of its own, and the two must not disagree.
        EXPECT_EQ(persistence->statusStore().status().isBootstrapped, c.bootstrapped);
        EXPECT_EQ(persistence->incoming().cursor(), c.answeredCursor);
        EXPECT_EQ(persistence->incoming().bootstrapResumePoint(), c.resume);
    }
}

// The installation clock.

TEST_F(IncomingIntakeTest, AReceivedLearningClockMovesTheInstallationClockByTheReceiveRule)
{
    // Each row gives the local clock, the remote clock, the wall time and the result. With
    // physical parts equal at 1000 the larger counter goes up by one, max(5, 9) + 1 = 10. A remote
    // part ahead at 2000 lends its counter, 3 + 1 = 4. Wall time ahead of both starts again at 0.
    // A local counter already at 4'294'967'295 cannot go up, so the physical part moves to 1001
    // and the counter to 0.
    const struct {
        std::int64_t localPhysical, localCounter, remotePhysical, remoteCounter, wall, physical, counter;
    } cases[] = {
        {1000, 5, 1000, 9, 900, 1000, 10}, {1000, 5, 2000, 3, 1500, 2000, 4},
        {1000, 5, 900, 7, 3000, 3000, 0},  {1000, 4'294'967'295, 800, 0, 900, 1001, 0},
        {1000, -3, 500, 0, 900, 1000, 1}, // a stored counter below 0 takes part as 0
    };
    std::int64_t seq = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.localPhysical << "," << c.localCounter << " + " << c.remotePhysical
                                          << "," << c.remoteCounter << " at " << c.wall);
        auto clock = installationClockRow(context, scope());
        // An arbitrary device sequence, there to show that receiving an event moves the clock and
        // does not use up a sequence number.
        clock.setDeviceSeq(41);
        clock.setHlcPhysicalMillis(c.localPhysical);
        clock.setHlcLogicalCounter(c.localCounter);
        const QUuid installation = clock.installationId();
        context.save();
        now = QDateTime::fromMSecsSinceEpoch(c.wall, Qt::UTC);
        // A fresh seq for each case, as a key that is already journalled would leave the clock
        // alone.
        persistence->incoming().commitDeltaPage(
            {change(++seq, QStringLiteral("reviewEvent"),
                    intakeClockPayload(JSONValue::integer(c.remotePhysical), JSONValue::integer(c.remoteCounter)))},
            QStringLiteral("c"));
        const auto stored = scopeRow<PersistedInstallationClock>(context, scope());
        EXPECT_EQ(stored.hlcPhysicalMillis(), c.physical);
        EXPECT_EQ(stored.hlcLogicalCounter(), c.counter);
        EXPECT_EQ(stored.deviceSeq(), 41);
        // The identity must survive: only the two clock parts belong to the receive rule.
        EXPECT_EQ(stored.installationId(), installation);
    }
}

TEST_F(IncomingIntakeTest, OnlyANewlyJournalledEventWithAUsableClockMovesTheClockAndTheFirstMakesItsRow)
{
    // The wall time lies far below the clocks sent here, so each expected value comes from the
    // remote side and not from the wall.
    now = QDateTime::fromMSecsSinceEpoch(100, Qt::UTC);
    // No clock row yet: the first remote event makes one with random identities and sequence 0.
    persistence->incoming().commitDeltaPage({change(1, QStringLiteral("practiceAttempt"),
                                         intakeClockPayload(JSONValue::number(5000.9), JSONValue::integer(2)))},
                                 QStringLiteral("c1"));
    const auto made = scopeRow<PersistedInstallationClock>(context, scope());
    ASSERT_TRUE(made);
    EXPECT_EQ(made.deviceSeq(), 0);
    EXPECT_FALSE(made.installationId().isNull());
    EXPECT_EQ(made.hlcPhysicalMillis(), 5000) << "a finite number reads truncated";
    // The remote physical part is ahead of the wall time, so its counter goes up by one: 2 + 1 =
    // 3.
    EXPECT_EQ(made.hlcLogicalCounter(), 3);

    // The usable-looking parts say 9000, well above the stored 5000, so a clock taken by mistake
    // would show at once. The first counter is one more than the largest one allowed.
    const struct {
        const char *name;
        QString kind;
        std::optional<JSONValue> payload;
    } unusable[] = {
        {"counter above its range", QStringLiteral("reviewEvent"),
         intakeClockPayload(JSONValue::integer(9000), JSONValue::integer(4'294'967'296))},
        {"negative physical", QStringLiteral("reviewEvent"),
         intakeClockPayload(JSONValue::integer(-1), JSONValue::integer(0))},
        {"counter as text", QStringLiteral("schedulerPolicyEvent"),
         intakeClockPayload(JSONValue::integer(9000), JSONValue::string("1"))},
        {"no clock", QStringLiteral("reviewEvent"), JSONValue::object({{"rating", JSONValue::integer(3)}})},
        {"no payload", QStringLiteral("reviewEvent"), std::nullopt},
        {"not a learning event", QStringLiteral("deck"),
         intakeClockPayload(JSONValue::integer(9000), JSONValue::integer(0))},
    };
    std::int64_t seq = 1;
    for (const auto &c : unusable) {
        SCOPED_TRACE(c.name);
        persistence->incoming().commitDeltaPage({change(++seq, c.kind, c.payload)}, QStringLiteral("c"));
        // A bad clock does not refuse the event. The page goes in as usual and only the merge is
        // left out.
        EXPECT_TRUE(journalRow(QStringLiteral("delta:%1").arg(seq))) << "journalled all the same";
        const auto stored = scopeRow<PersistedInstallationClock>(context, scope());
        EXPECT_EQ(stored.hlcPhysicalMillis(), 5000);
        EXPECT_EQ(stored.hlcLogicalCounter(), 3);
    }
    // Delivered again with a later clock: the journalled copy wins, the clock stays.
    persistence->incoming().commitDeltaPage({change(1, QStringLiteral("practiceAttempt"),
                                         intakeClockPayload(JSONValue::integer(9000), JSONValue::integer(0)))},
                                 QStringLiteral("c"));
    // The copy has the seq of the very first event, so its key is known and its later clock of
    // 9000 is not looked at.
    EXPECT_EQ(scopeRow<PersistedInstallationClock>(context, scope()).hlcPhysicalMillis(), 5000);
    // All these pages worked on the one row that the first event made.
    EXPECT_EQ(fetchAll<PersistedInstallationClock>(context).size(), 1u);
}

// With both parts at their largest value there is nowhere to carry to: the counter cannot go up
// and neither can the physical part. The clock must stay and not wrap around to a smaller value,
// which would put later events before earlier ones.
TEST_F(IncomingIntakeTest, TheClockAtTheTopOfItsRangeStaysThere)
{
    const std::int64_t top = std::numeric_limits<std::int64_t>::max();
    persistence->incoming().commitDeltaPage(
        {change(1, QStringLiteral("reviewEvent"),
                intakeClockPayload(JSONValue::integer(top), JSONValue::integer(4'294'967'295)))},
        QStringLiteral("c1"));
    const auto stored = scopeRow<PersistedInstallationClock>(context, scope());
    EXPECT_EQ(stored.hlcPhysicalMillis(), top);
    EXPECT_EQ(stored.hlcLogicalCounter(), 4'294'967'295);
}

// Issues of parked rows.

TEST_F(IncomingIntakeTest, PruningKeepsOnlyTheIncomingIssuesThatAParkedRowExplains)
{
    // One entity for each state: parked, applied, without any journal row, and pending again after
    // it had failed.
    const QUuid parkedCard = QUuid::createUuid(), appliedDeck = QUuid::createUuid(), gone = QUuid::createUuid(),
                requeued = QUuid::createUuid();
    const auto encoded = [](const RawSyncEnvelope &envelope) {
        return QByteArray::fromStdString(SyncJSON::encoder().encode(envelope));
    };
    storeRow(QStringLiteral("delta:1"), 1, IncomingApplyStatus::parked,
             encoded(change(1, QStringLiteral("card"), std::nullopt, parkedCard)), QStringLiteral("card"));
    storeRow(QStringLiteral("delta:2"), 2, IncomingApplyStatus::applied,
             encoded(change(2, QStringLiteral("deck"), std::nullopt, appliedDeck)));
    // Does not decode, so the entity cannot be read from it. The kind is still known, as it stands
    // in a column of its own.
    storeRow(QStringLiteral("delta:3"), 3, IncomingApplyStatus::parked, QByteArray("not json"), QStringLiteral("note"));
    storeRow(QStringLiteral("delta:4"), 4, IncomingApplyStatus::pending,
             encoded(change(4, QStringLiteral("folder"), std::nullopt, requeued)), QStringLiteral("folder"));

    const QString failed = QString::fromLatin1(IncomingJournalTexts::applyFailedCode);
    persistence->scope().recordIssue(QStringLiteral("incoming.card"), parkedCard, failed, QStringLiteral("m"));
    persistence->scope().recordIssue(QStringLiteral("incoming.deck"), appliedDeck, failed, QStringLiteral("m"));
    persistence->scope().recordIssue(QStringLiteral("incoming.card"), gone, failed, QStringLiteral("m"));
    persistence->scope().recordIssue(QStringLiteral("incoming.folder"), requeued, failed, QStringLiteral("m"));
    persistence->scope().recordIssue(QStringLiteral("incoming.note"), IncomingJournalIDs::undecodableEnvelopeID(), failed,
                             QStringLiteral("m"));
    // This issue and the next do not have the "incoming." prefix. No parked row explains them
    // either, so they show that pruning leaves other kinds alone.
    persistence->scope().recordIssue(QStringLiteral("syncJournal"), IncomingJournalIDs::journalBudgetIssueID(),
                             QStringLiteral("incoming_journal_budget_exceeded"), QStringLiteral("m"));
    persistence->scope().recordIssue(QStringLiteral("deck"), appliedDeck, QStringLiteral("rejected"), QStringLiteral("m"));
    context.save();

    persistence->incoming().pruneIncomingIssues();
    // The pruning is followed by a save of the test's own before the issues are looked up again.
    context.save();
    EXPECT_TRUE(issue(QStringLiteral("incoming.card"), parkedCard));
    EXPECT_TRUE(issue(QStringLiteral("incoming.note"), IncomingJournalIDs::undecodableEnvelopeID()));
    // An applied row no longer explains its issue, and neither does a missing one or one that is
    // pending again. Should the pending row fail once more, that is a matter for a new issue.
    EXPECT_FALSE(issue(QStringLiteral("incoming.deck"), appliedDeck));
    EXPECT_FALSE(issue(QStringLiteral("incoming.card"), gone));
    EXPECT_FALSE(issue(QStringLiteral("incoming.folder"), requeued));
    EXPECT_TRUE(issue(QStringLiteral("syncJournal"), IncomingJournalIDs::journalBudgetIssueID()));
    // The same deck has lost its "incoming.deck" issue above and keeps this one, so pruning goes
    // by kind and entity together.
    EXPECT_TRUE(issue(QStringLiteral("deck"), appliedDeck));

    // The key that ties a row to its issue: the prefixed kind, a bar and the entity id in upper
    // case. Pruning can only match the two if both sides write the id in the same letter case.
    EXPECT_EQ(StoredIncomingJournal::incomingIssueKey(journalRow(QStringLiteral("delta:1"))),
              "incoming.card|" + uuidUpperText(parkedCard));
    // For a row that does not decode, the fixed id takes the place of the entity, so all such rows
    // of one kind share one key and one issue.
    EXPECT_EQ(StoredIncomingJournal::incomingIssueKey(journalRow(QStringLiteral("delta:3"))),
              "incoming.note|00000000-0000-0000-0000-00000000B003");
}
