// An offline week's edits leaving: 10,000 staged changes pushed in 20 batches of 500, each batch
// handed out by the stored sync persistence and its accepted answers applied, against raw SQLite
// doing the same outbox reads, hand-out writes, deletes and known-revision writes with the same
// commits. Reports the ratio's two sides and the longest single persistence call. A third case runs
// the same push end to end: the engine's push stage over the stored persistence and the real client
// to the tests' backend on 127.0.0.1 (the aim: within 3x of raw SQLite, under 5 s, no persistence call
// over 100 ms), and once more with the backend on a thread of its own for the longest main-thread step
// (the aim: none over 50 ms).

#include "BenchStore.h"
#include "LiveSyncBench.h"
#include "MainLoopGaps.h"
#include "PushBenchRoad.h"
#include "TimedSyncPersistence.h"

#include "Foundation/Uuid.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "ObjectStore/StoreInternals.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Sync/Engine/PersonalSyncEngine.h"
#include "Sync/Protocol/IncomingJournalRecords.h"
#include "Sync/Protocol/SyncOutgoingMessages.h"
#include "Sync/StoredPersonalSync.h"

#include "TaskWaiting.h"
#include "BenchScale.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace tavrel;
using namespace tavrel::bench;

// Must be a whole multiple of contentPushBatch, since the cases divide one by the other to get the
// number of rounds or requests: 10,000 / 500 = 20. A remainder would leave rows that no round
// covers.
const int contentPushRows = tavrel::bench::benchSize(10'000);
// The engine's batch (its default at the nominal size): 20 requests at any size.
const int contentPushBatch = tavrel::bench::benchSize(500);

PersonalSyncBatchLimits contentPushLimits()
{
    PersonalSyncBatchLimits limits = PersonalSyncBatchLimits::defaultValue();
    limits.maxItems = contentPushBatch;
    return limits;
}

// A store file with 10,000 pending deck upserts staged through the content outbox.
QString stageContentPushStore(const QTemporaryDir &folder, const QString &name)
{
    // The container opened here is local, and callers get just the path and open the store again
    // from the file. The folder must outlive that use, because QTemporaryDir removes its contents
    // when destroyed.
    const QString path = folder.filePath(name);
    auto container = openBenchStore(path);
    persistence::FixedSelectedScope scope{benchStoreScope};
    StoredContentOutbox outbox{container->mainContext(), scope, benchStoreNow};
    // The keys come first because the prefetch is given the whole list up front; entry i here is
    // the entity that stage call i then uses.
    std::vector<StoredContentOutbox::EntityKey> keys;
    for (int i = 0; i < contentPushRows; ++i)
        keys.emplace_back(SyncKind::deck, QUuid::createUuid());
    outbox.withPrefetchedBatch(keys, [&] {
        for (int i = 0; i < contentPushRows; ++i)
            outbox.stage(
                {.kind = SyncKind::deck,
                 .entityId = keys[std::size_t(i)].second,
                 .position = QString::number(i),
                 .payload = JSONValue::object({{"title", JSONValue::string(QStringLiteral("Deck %1").arg(i))},
                                               {"subtitle", JSONValue::string(QStringLiteral("Edited offline"))},
                                               {"domainContractVersion", JSONValue::integer(1)}})});
    });
    auto context = container->mainContext();
    context.save();
    return path;
}

void BM_ContentPush_10kChanges_StoredPersistence(benchmark::State &state)
{
    double longest = 0;
    for (auto _ : state) {
        // Staging the rows and opening the store stay out of the measured time, and each iteration
        // needs its own store because a push empties the outbox.
        state.PauseTiming();
        QTemporaryDir folder;
        const QString path = stageContentPushStore(folder, QStringLiteral("push.store"));
        auto container = openBenchStore(path);
        LocalDataScopeProvider provider(*LocalDataScope::fromRawValue(benchStoreScope));
        StoredPersonalSync persistence(container->mainContext(), provider, {});
        state.ResumeTiming();

        // Raised before use, so the first accepted change gets revision 2 and the last of 10,000
        // gets 10,001; no two changes share a number.
        std::int64_t revision = 1;
        std::size_t pushed = 0;
        QElapsedTimer call;
        for (int round = 0; round < contentPushRows / contentPushBatch; ++round) {
            // The timer wraps the hand-out and, further down, the applying of the results,
            // separately. Building the answers between them counts towards the benchmark's total
            // time but not towards the longest call.
            call.start();
            const auto batch = persistence.outgoing().nextContentBatch(contentPushBatch);
            longest = std::max(longest, double(call.nsecsElapsed()) / 1e6);
            std::vector<SyncResultV2DTO> results;
            results.reserve(batch.size());
            for (const auto &mutation : batch) {
                SyncResultV2DTO result;
                result.clientMutationID = mutation.clientMutationID;
                result.status = QString::fromLatin1(SyncResultText::accepted);
                result.revision = ++revision;
                results.push_back(std::move(result));
            }
            // Answers go in before the next round asks for a batch. The rounds pass no offset, so
            // each relies on the previous changes having left the outbox.
            call.start();
            persistence.outgoing().applyContentResults(results);
            longest = std::max(longest, double(call.nsecsElapsed()) / 1e6);
            pushed += batch.size();
        }
        // Adds up what was handed out, so a single short batch is enough to fail the case: 499 in
        // place of 500 once gives 9,999. Skipping with an error keeps a fast but incomplete push
        // from passing as a result.
        if (pushed != std::size_t(contentPushRows))
            state.SkipWithError("not every change was pushed");
    }
    state.counters["longest_call_ms"] = longest;
}
BENCHMARK(BM_ContentPush_10kChanges_StoredPersistence)->Iterations(tavrel::bench::benchIterations(3))->Unit(benchmark::kMillisecond);

void BM_ContentPush_10kChanges_EngineToBackend(benchmark::State &state)
{
    PushBenchRoad road;
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        const QString path = stageContentPushStore(folder, QStringLiteral("engine.store"));
        auto container = openBenchStore(path);
        LocalDataScopeProvider provider(*LocalDataScope::fromRawValue(benchStoreScope));
        auto stored = std::make_shared<StoredPersonalSync>(container->mainContext(), provider,
                                                           StoredPersonalSync::Collaborators{});
        // The engine gets this wrapper in place of the stored persistence, so its calls pass
        // through the timing; stored itself is still used below for the scope epoch.
        auto persistence = std::make_shared<TimedSyncPersistence>(StoredPersonalSync::stagesOf(stored));
        PersonalSyncEngine engine(
            persistence, road.client, [] { return SyncAccountState::signedIn; },
            [] { return QDateTime::currentDateTimeUtc(); }, PersonalSyncEngine::defaultSleep(),
            PersonalSyncEngine::defaultRandomDelay(), contentPushLimits());
        const PersonalSyncScopeEpoch epoch = stored->statusStore().scopeEpoch();
        const std::shared_ptr<PersonalSyncClient> pinned = road.client->pinnedToSession(epoch);
        // The backend remembers requests across iterations; without this the second pass would
        // count 40 instead of 20.
        road.backend.clearRequests();
        state.ResumeTiming();

        tavrel::testing::waitForTask(engine.pushOutgoing(epoch, pinned));

        state.PauseTiming();
        longest = std::max(longest, persistence->longestMilliseconds);
        // The request count shows the batching, the empty outbox that the answers were applied;
        // either alone could hold while the push was incomplete or split differently.
        const auto requests = road.backend.requests("POST", tavrel::testing::FakeSyncBackend::pushPath).size();
        if (requests != std::size_t(contentPushRows / contentPushBatch) ||
            container->mainContext().count(persistence::PersistedContentOutboxEntry::entityName.toString()) != 0)
            state.SkipWithError("the stage left changes unsent or sent other than 20 requests");
        // Timing must be running when the loop body ends, because the library stops the timer
        // itself after the last iteration.
        state.ResumeTiming();
    }
    state.counters["longest_call_ms"] = longest;
}
BENCHMARK(BM_ContentPush_10kChanges_EngineToBackend)->Iterations(tavrel::bench::benchIterations(3))->Unit(benchmark::kMillisecond);

// The same push with the backend answering on a thread of its own, as a remote server does, so that
// the longest the main thread's event loop went without a turn is the push's own: its longest step.
void BM_ContentPush_10kChanges_EngineMainThreadSteps(benchmark::State &state)
{
    LiveSyncBenchRoad road;
    double longestGap = 0;
    double longestCall = 0;
    // Empty at first so that the label stays valid if no call is recorded. The pointer is read
    // after the loop, when the persistence that supplied it is gone, so it must refer to text that
    // lives longer, as a string literal does.
    const char *longestCallName = "";
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        const QString path = stageContentPushStore(folder, QStringLiteral("steps.store"));
        auto container = openBenchStore(path);
        LocalDataScopeProvider provider(*LocalDataScope::fromRawValue(benchStoreScope));
        auto stored = std::make_shared<StoredPersonalSync>(container->mainContext(), provider,
                                                           StoredPersonalSync::Collaborators{});
        auto persistence = std::make_shared<TimedSyncPersistence>(StoredPersonalSync::stagesOf(stored));
        PersonalSyncEngine engine(
            persistence, road.client, [] { return SyncAccountState::signedIn; },
            [] { return QDateTime::currentDateTimeUtc(); }, PersonalSyncEngine::defaultSleep(),
            PersonalSyncEngine::defaultRandomDelay(), contentPushLimits());
        const PersonalSyncScopeEpoch epoch = stored->statusStore().scopeEpoch();
        const std::shared_ptr<PersonalSyncClient> pinned = road.client->pinnedToSession(epoch);
        // The backend belongs to another thread, so its request list is read there through
        // onServer. The count is taken before and after and subtracted: 20 before and 40 after
        // means 20 for this push.
        const auto requestsBefore = road.served.onServer([](tavrel::testing::FakeBackend &backend, auto &) {
            return backend.requests("POST", tavrel::testing::FakeSyncBackend::pushPath).size();
        });
        MainLoopGaps gaps;
        state.ResumeTiming();

        gaps.start();
        tavrel::testing::waitForTask(engine.pushOutgoing(epoch, pinned));
        gaps.stop();

        state.PauseTiming();
        longestGap = std::max(longestGap, gaps.longestMilliseconds());
        if (persistence->longestMilliseconds > longestCall) {
            longestCall = persistence->longestMilliseconds;
            longestCallName = persistence->longestCall;
        }
        const auto requests = road.served.onServer([](tavrel::testing::FakeBackend &backend, auto &) {
            return backend.requests("POST", tavrel::testing::FakeSyncBackend::pushPath).size();
        }) - requestsBefore;
        if (requests != std::size_t(contentPushRows / contentPushBatch) ||
            container->mainContext().count(persistence::PersistedContentOutboxEntry::entityName.toString()) != 0)
            state.SkipWithError("the stage left changes unsent or sent other than 20 requests");
        state.ResumeTiming();
    }
    // A gap can be longer than the longest persistence call, since one turn of the event loop may
    // hold a call together with other work of the push.
    state.counters["longest_main_thread_gap_ms"] = longestGap;
    state.counters["longest_call_ms"] = longestCall;
    state.SetLabel(std::string("longest call: ") + longestCallName);
}
BENCHMARK(BM_ContentPush_10kChanges_EngineMainThreadSteps)->Iterations(tavrel::bench::benchIterations(3))->Unit(benchmark::kMillisecond);

void rawExec(sqlite3 *db, const char *sql)
{
    benchExec(db, sql);
}

// The 20 requests of deck changes shaped as the staged ones, for the raw side that also sends.
std::vector<std::vector<SyncContentMutationV2>> rawPushRequests()
{
    // One list per request is made up front and the row number picks the list: with 500 per batch,
    // row 499 goes to list 0, row 500 to list 1 and row 9,999 to list 19.
    std::vector<std::vector<SyncContentMutationV2>> requests(contentPushRows / contentPushBatch);
    for (int i = 0; i < contentPushRows; ++i) {
        SyncContentMutationV2 change;
        // These ids are new ones and match no row in the staged store, which is enough because the
        // raw side checks the number of answers and not their ids.
        change.clientMutationID = QUuid::createUuid();
        change.op = QStringLiteral("upsert");
        change.kind = QStringLiteral("deck");
        change.entityID = QUuid::createUuid();
        change.position = QString::number(i);
        change.updatedAt = benchStoreNow();
        change.payload = JSONValue::object({{"title", JSONValue::string(QStringLiteral("Deck %1").arg(i))},
                                            {"subtitle", JSONValue::string(QStringLiteral("Edited offline"))},
                                            {"domainContractVersion", JSONValue::integer(1)}});
        requests[std::size_t(i / contentPushBatch)].push_back(std::move(change));
    }
    return requests;
}

// Without a road only the store's side; with one, each batch's request is also sent through the bare
// client between the hand-out commit and the answer's commit, as the push stage does.
void runRawContentPush(benchmark::State &state, PushBenchRoad *road)
{
    // Built once, outside the timed loop, and sent again in every iteration; without a road the
    // list stays empty and is never indexed.
    const auto requests = road ? rawPushRequests() : std::vector<std::vector<SyncContentMutationV2>>();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        const QString path = stageContentPushStore(folder, QStringLiteral("raw.store"));
        BenchRawDatabase raw(path);
        // The synchronous setting belongs to the connection, so this one has to set it itself. In
        // WAL mode NORMAL leaves out the sync at each commit, which matters with two commits per
        // round.
        rawExec(raw.db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL");
        // Has to come before the select is prepared, because its ORDER BY calls
        // tavrel_localized_key and SQLite rejects a statement that names an unknown function.
        store::detail::registerFunctions(raw.db);
        // Has a limit but no offset: each round deletes the rows it read, so the next one starts
        // with the first of those that remain.
        sqlite3_stmt *select = benchPrepare(raw.db, "SELECT \"_pk\", \"scopedEntityKey\", \"clientMutationId\", \"kind\", \"entityId\", \"op\", "
                           "\"parentId\", \"position\", \"updatedAt\", \"payloadData\", \"baseRevision\", "
                           "\"pushedMutationId\" FROM \"PersistedContentOutboxEntry\" WHERE \"scopeId\" = ?1 AND "
                           "\"terminalCode\" IS NULL AND \"deferredForMedia\" = 0 ORDER BY \"dirtyGeneration\", "
                           "tavrel_localized_key(\"scopedEntityKey\") LIMIT ?2");
        sqlite3_stmt *handOut = benchPrepare(raw.db, "UPDATE \"PersistedContentOutboxEntry\" SET \"pushedMutationId\" = ?1, "
                           "\"pushedMutationData\" = ?2, \"_version\" = \"_version\" + 1 WHERE \"_pk\" = ?3");
        sqlite3_stmt *remove = benchPrepare(raw.db, "DELETE FROM \"PersistedContentOutboxEntry\" WHERE \"_pk\" = ?1");
        sqlite3_stmt *known = benchPrepare(raw.db, "INSERT INTO \"PersistedKnownRevision\" (\"scopedEntityKey\", \"scopeId\", \"kind\", "
                           "\"entityId\", \"revision\", \"seenInBootstrap\", \"ownLineageFloor\") VALUES (?1, ?2, ?3, "
                           "?4, ?5, 1, 0)");
        const QByteArray scope = benchStoreScope.toUtf8();
        state.ResumeTiming();

        std::int64_t revision = 1;
        std::size_t pushed = 0;
        // Holds copies of what the answer step needs later. SQLite's column pointers stop being
        // valid at the next step or reset, so nothing here may point into the statement.
        struct Handed {
            std::int64_t pk;
            QByteArray key;
            QByteArray kind;
            QByteArray entity;
        };
        for (int round = 0; round < contentPushRows / contentPushBatch; ++round) {
            std::vector<Handed> batch;
            // SQLITE_STATIC makes SQLite keep the pointer without copying, so the bytes must stay
            // unchanged while bound; scope lives for the whole iteration.
            sqlite3_bind_text(select, 1, scope.constData(), int(scope.size()), SQLITE_STATIC);
            sqlite3_bind_int(select, 2, contentPushBatch);
            std::vector<std::pair<std::int64_t, QByteArray>> records;
            while (benchStepRow(select)) {
                Handed row;
                row.pk = sqlite3_column_int64(select, 0);
                row.key = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(select, 1)));
                row.kind = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(select, 3)));
                row.entity = QByteArray(static_cast<const char *>(sqlite3_column_blob(select, 4)), 16);
                // The mutation's wire form, as the hand-out records it.
                QByteArray mutation = "{\"clientMutationId\":\"";
                mutation += QByteArray(static_cast<const char *>(sqlite3_column_blob(select, 2)), 16).toHex();
                mutation += "\",\"op\":\"";
                mutation += reinterpret_cast<const char *>(sqlite3_column_text(select, 5));
                mutation += "\",\"kind\":\"" + row.kind + "\",\"position\":\"";
                mutation += reinterpret_cast<const char *>(sqlite3_column_text(select, 7));
                mutation += "\",\"baseRevision\":" + QByteArray::number(sqlite3_column_int64(select, 10));
                mutation += ",\"payload\":";
                mutation += QByteArray(static_cast<const char *>(sqlite3_column_blob(select, 9)),
                                       sqlite3_column_bytes(select, 9));
                mutation += "}";
                records.emplace_back(row.pk, std::move(mutation));
                batch.push_back(std::move(row));
            }
            // Needed before the next round's binds, which SQLite refuses on a statement that has
            // been stepped but not reset.
            sqlite3_reset(select);
            // Without the explicit transaction each update would commit by itself, 500 commits in
            // place of one. With the second transaction below, a round costs two commits and the
            // whole push 40.
            rawExec(raw.db, "BEGIN");
            for (const auto &[pk, mutation] : records) {
                const QUuid id = QUuid::createUuid();
                const QByteArray idBytes = id.toRfc4122();
                // Copied by SQLite because idBytes ends with this turn of the loop, while the
                // mutation's bytes stay in records until the round is over and can be bound
                // without a copy.
                sqlite3_bind_blob(handOut, 1, idBytes.constData(), 16, SQLITE_TRANSIENT);
                sqlite3_bind_blob(handOut, 2, mutation.constData(), int(mutation.size()), SQLITE_STATIC);
                sqlite3_bind_int64(handOut, 3, pk);
                benchStepDone(handOut);
            }
            rawExec(raw.db, "COMMIT");
            // The hand-out is already committed when the request leaves, and no transaction stays
            // open while the answer is awaited. A null road skips the sending.
            if (road && tavrel::testing::waitForTask(road->client->push(requests[std::size_t(round)])).results.size() !=
                            std::size_t(contentPushBatch))
                state.SkipWithError("an answer came back short");
            // Delete and known revision share one commit, so a change never leaves the outbox
            // without its revision being recorded.
            rawExec(raw.db, "BEGIN");
            for (const Handed &row : batch) {
                sqlite3_bind_int64(remove, 1, row.pk);
                benchStepDone(remove);
                sqlite3_bind_text(known, 1, row.key.constData(), int(row.key.size()), SQLITE_STATIC);
                sqlite3_bind_text(known, 2, scope.constData(), int(scope.size()), SQLITE_STATIC);
                sqlite3_bind_text(known, 3, row.kind.constData(), int(row.kind.size()), SQLITE_STATIC);
                sqlite3_bind_blob(known, 4, row.entity.constData(), 16, SQLITE_STATIC);
                sqlite3_bind_int64(known, 5, ++revision);
                benchStepDone(known);
            }
            rawExec(raw.db, "COMMIT");
            pushed += batch.size();
        }
        // SQLite's plain close refuses a connection that still has prepared statements, so they go
        // before raw is destroyed.
        sqlite3_finalize(select);
        sqlite3_finalize(handOut);
        sqlite3_finalize(remove);
        sqlite3_finalize(known);
        if (pushed != std::size_t(contentPushRows))
            state.SkipWithError("not every change was pushed");
        // Checks outside the measured time that the writes did their work: an empty outbox and one
        // known revision for each change.
        state.PauseTiming();
        benchExpectTableRows(raw.db, "PersistedContentOutboxEntry", 0);
        benchExpectTableRows(raw.db, "PersistedKnownRevision", contentPushRows);
        state.ResumeTiming();
    }
}
void BM_ContentPush_10kChanges_RawSqliteBaseline(benchmark::State &state)
{
    runRawContentPush(state, nullptr);
}
BENCHMARK(BM_ContentPush_10kChanges_RawSqliteBaseline)->Iterations(tavrel::bench::benchIterations(3))->Unit(benchmark::kMillisecond);

// The raw side of the end-to-end case: the same SQL and commits, and the same 20 requests to the
// tests' backend through the bare client.
void BM_ContentPush_10kChanges_RawSqliteAndBareClient(benchmark::State &state)
{
    PushBenchRoad road;
    runRawContentPush(state, &road);
}
BENCHMARK(BM_ContentPush_10kChanges_RawSqliteAndBareClient)->Iterations(tavrel::bench::benchIterations(3))->Unit(benchmark::kMillisecond);

} // namespace
