// A library restored on a new device: one sync cycle into an empty store file downloads the
// backend's snapshot of 10,000 items (2,000 decks with two cards each, every card on a note of its
// own, put there by another device) page by page into the journal and applies it, through the engine
// over the stored persistence and the real client to the tests' backend on 127.0.0.1. Reports the
// longest main-thread gap (the aim: under 12 s, no gap over 100 ms), the sync requests and the journal
// rows the apply stage consumed; the same for a library of 10,000 cards (20,010 items). Against raw
// SQLite inserting the rows one such restore wrote with as many commits: the journal rows in one
// commit per snapshot page, then one commit per applied row with that row's own records, and as many
// commits again as the restore made besides, each of those commits also settling one journal row
// (the aim: within 3x).

#include "LiveSyncBench.h"
#include "MainLoopGaps.h"

#include "Persistence/Models/PersistedRecords.h"
#include "SqliteStatementLog.h"
#include "TaskWaiting.h"
#include "BenchScale.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace {

using namespace tavrel;
using namespace tavrel::bench;
using namespace tavrel::persistence;

const int bootstrapBenchDecks = tavrel::bench::benchSize(2'000);
constexpr int bootstrapBenchCardsPerDeck = 2;

// The stored side's mean restore of this run, for the raw side's ratio (0: not measured).
double storedRestoreMilliseconds = 0;

struct BootstrapRun {
    SyncOutcome outcome = SyncOutcome::offline();
    double longestGapMs = 0;
    std::string longestGapSteps = "-";
    bool complete = false; // every item of the snapshot in the library
};

// One cycle of `device` restoring what `remote` put on the road's backend.
BootstrapRun restore(LiveSyncBenchDevice &device, const LiveSyncBenchLibrary &remote)
{
    MainLoopGaps gaps;
    device.timed->onCall = [&gaps](const char *call, double milliseconds) { gaps.noteStep(call, milliseconds); };
    gaps.start();
    BootstrapRun run;
    run.outcome = tavrel::testing::waitForTask(device.engine->sync());
    gaps.stop();
    device.timed->onCall = nullptr;
    gaps.printGaps("restore");
    run.longestGapMs = gaps.longestMilliseconds();
    run.longestGapSteps = gaps.longestGapSteps();
    run.complete = device.persistence->incoming().isBootstrapped() && device.count(PersistedDeck::entityName) == remote.decks.size() &&
                   device.count(PersistedNote::entityName) == remote.cards.size() &&
                   device.count(PersistedFlashcard::entityName) == remote.cards.size();
    return run;
}

// Restores of a library of `decks` decks with `cardsPerDeck` cards each, put on the backend by another
// device, into an empty store; answers the mean restore in milliseconds.
double runRestores(benchmark::State &state, int decks, int cardsPerDeck)
{
    CycleLongest longest;
    double restoredMilliseconds = 0;
    std::int64_t requests = 0;
    std::int64_t consumed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        LiveSyncBenchRoad road;
        QTemporaryDir folder;
        LiveSyncBenchDevice device(folder.filePath(QStringLiteral("restore.store")), road);
        const LiveSyncBenchLibrary remote = LiveSyncBenchLibrary::make(decks, cardsPerDeck, QStringLiteral("Remote"));
        remote.putOn(road.served);
        const std::int64_t requestsBefore = road.syncRequests();
        CycleReportTimes reports;
        reports.listen(*device.engine);
        QElapsedTimer timer;
        state.ResumeTiming();
        timer.start();

        const BootstrapRun run = restore(device, remote);
        restoredMilliseconds += double(timer.nsecsElapsed()) / 1e6;

        state.PauseTiming();
        if (run.longestGapMs > longest.gapMs)
            longest.gapSteps = run.longestGapSteps;
        longest.take(run.longestGapMs, device);
        requests = road.syncRequests() - requestsBefore;
        consumed = reports.counted(SyncProgressEvent::Case::incomingBatchApplied);
        if (!(run.outcome == SyncOutcome::synced()) || !run.complete) {
            state.SkipWithError(("the restore ended " + run.outcome.description() + " with items missing").toStdString().c_str());
            break;
        }
        state.ResumeTiming();
    }
    longest.report(state);
    state.counters["requests"] = double(requests);
    state.counters["rows_applied"] = double(consumed);
    return state.iterations() > 0 ? restoredMilliseconds / double(state.iterations()) : 0;
}

void BM_LiveBootstrap_10kItems_EngineToBackend(benchmark::State &state)
{
    storedRestoreMilliseconds = runRestores(state, bootstrapBenchDecks, bootstrapBenchCardsPerDeck);
}
BENCHMARK(BM_LiveBootstrap_10kItems_EngineToBackend)->Iterations(tavrel::bench::benchIterations(3))->Unit(benchmark::kMillisecond);

// A library of 10,000 cards (ten decks of 1,000, every card on a note of its own: 20,010 items)
// restored on an empty device (the aim: under 12 s, no gap over 100 ms).
void BM_LiveBootstrap_10kCards_EngineToBackend(benchmark::State &state)
{
    (void)runRestores(state, 10, tavrel::bench::benchSize(1'000));
}
BENCHMARK(BM_LiveBootstrap_10kCards_EngineToBackend)->Iterations(tavrel::bench::benchIterations(3))->Unit(benchmark::kMillisecond);

void BM_LiveBootstrap_10kItems_RawSqliteBaseline(benchmark::State &state)
{
    // One restore, its commits counted, read back once: what the raw side writes and how often it
    // commits.
    QTemporaryDir scratch;
    const QString restored = scratch.filePath(QStringLiteral("restored.store"));
    std::size_t commits = 0;
    {
        LiveSyncBenchRoad road;
        const LiveSyncBenchLibrary remote =
            LiveSyncBenchLibrary::make(bootstrapBenchDecks, bootstrapBenchCardsPerDeck, QStringLiteral("Remote"));
        remote.putOn(road.served);
        tavrel::testing::SqliteStatementLog log;
        LiveSyncBenchDevice device(restored, road);
        log.clear();
        const BootstrapRun run = restore(device, remote);
        commits = log.count("COMMIT");
        if (!(run.outcome == SyncOutcome::synced()) || !run.complete) {
            state.SkipWithError("the stored side did not restore every item");
            return;
        }
    }
    const QString fresh = scratch.filePath(QStringLiteral("fresh.store"));
    (void)BenchRawDatabase::freshStore(fresh);
    const QString journalTable = PersistedIncomingSyncEnvelope::entityName.toString();
    QStringList otherTables = BenchStoredRows::contentTables(BenchRawDatabase(fresh));
    otherTables.removeAll(journalTable);
    const BenchStoredRows journal = BenchStoredRows::readBeyond(restored, fresh, otherTables);
    const BenchStoredRows library = BenchStoredRows::readBeyond(restored, fresh, {journalTable});
    if (journal.tables().size() != 1) {
        state.SkipWithError("the restore journalled nothing");
        return;
    }
    const std::size_t journalled = journal.tables().front().rows.size();
    const std::size_t pages = (journalled + 199) / 200;
    if (commits <= pages) {
        state.SkipWithError("the restore committed no row of its own");
        return;
    }
    const std::size_t applyCommits = commits - pages;
    // The restore applies the decks, then the notes, then the cards (those that came before their
    // parents wait and come again once the journal has nothing else to apply).
    const BenchApplyOrder order{std::size_t(bootstrapBenchDecks), std::size_t(bootstrapBenchDecks) * bootstrapBenchCardsPerDeck,
                                std::size_t(bootstrapBenchDecks) * bootstrapBenchCardsPerDeck};
    // The apply settles a step of rows in each commit: the rows are spread evenly over its commits.
    const std::size_t statusOnlyCommits = applyCommits > order.rows() ? applyCommits - order.rows() : 0;
    const std::size_t rowCommits = applyCommits - statusOnlyCommits;
    const int pkColumn = int(journal.tables().front().columns.indexOf(QStringLiteral("_pk")));
    std::vector<std::int64_t> journalKeys;
    for (const auto &row : journal.tables().front().rows)
        journalKeys.push_back(std::get<std::int64_t>(row[std::size_t(pkColumn)]));

    double rawMilliseconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("raw.store"));
        auto raw = BenchRawDatabase::freshStore(path);
        BenchTableInserts journalInserts(*raw, journal);
        BenchTableInserts libraryInserts(*raw, library);
        sqlite3_stmt *settle = benchPrepare(raw->db, "UPDATE \"PersistedIncomingSyncEnvelope\" SET \"statusRaw\" = 'applied', \"appliedAt\" = ?1, "
                           "\"_version\" = \"_version\" + 1 WHERE \"_pk\" = ?2");
        const std::int64_t appliedAt = benchStoreNow().toMSecsSinceEpoch() * 1000;
        const BenchDerivedRefresh refresh(raw->db);
        QElapsedTimer timer;
        state.ResumeTiming();
        timer.start();

        QString failure;
        for (std::size_t page = 0; page < pages && failure.isEmpty(); ++page) {
            benchExec(raw->db, "BEGIN IMMEDIATE");
            if (!journalInserts.insertUpTo(0, journalled * (page + 1) / pages))
                failure = journalInserts.failure();
            if (sqlite3_exec(raw->db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK && failure.isEmpty())
                failure = QString::fromUtf8(sqlite3_errmsg(raw->db));
        }
        for (std::size_t commit = 0; commit < applyCommits && failure.isEmpty(); ++commit) {
            benchExec(raw->db, "BEGIN IMMEDIATE");
            // The commits that settled no row come first (a card waiting for its note, the feed's
            // cursor), then the rows in the order the store applied them.
            if (commit >= statusOnlyCommits) {
                const std::size_t row = order.rows() * (commit - statusOnlyCommits + 1) / rowCommits - 1;
                for (std::size_t t = 0; t < libraryInserts.tableCount() && failure.isEmpty(); ++t)
                    if (!libraryInserts.insertUpTo(t, order.rowsThrough(libraryInserts.table(t), row, libraryInserts.inserted(t))))
                        failure = libraryInserts.failure();
            }
            // Its journal rows settled with it, at least one a commit.
            const std::size_t firstKey = journalKeys.size() * commit / applyCommits;
            const std::size_t endKey = std::max(firstKey + 1, journalKeys.size() * (commit + 1) / applyCommits);
            for (std::size_t key = firstKey; key < endKey; ++key) {
                sqlite3_bind_int64(settle, 1, appliedAt);
                sqlite3_bind_int64(settle, 2, journalKeys[key % journalKeys.size()]);
                benchStepDone(settle);
            }
            refresh.run();
            if (sqlite3_exec(raw->db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK && failure.isEmpty())
                failure = QString::fromUtf8(sqlite3_errmsg(raw->db));
        }

        rawMilliseconds += double(timer.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        sqlite3_finalize(settle);
        if (!failure.isEmpty()) {
            state.SkipWithError(failure.toStdString().c_str());
            break;
        }
        journalInserts.expectEveryRowInserted();
        libraryInserts.expectEveryRowInserted();
        state.ResumeTiming();
    }
    state.counters["commits"] = double(commits);
    // Against the stored side's restores of this run, when they ran before.
    if (state.iterations() > 0 && storedRestoreMilliseconds > 0)
        state.counters["stored_over_raw"] = storedRestoreMilliseconds / (rawMilliseconds / double(state.iterations()));
}
BENCHMARK(BM_LiveBootstrap_10kItems_RawSqliteBaseline)->Iterations(tavrel::bench::benchIterations(3))->Unit(benchmark::kMillisecond);

} // namespace
