// A week offline on a synced library, then one sync cycle: 10,000 local changes waiting (2,000 decks
// with two cards each, every card on a note of its own, staged by the deck repository) are pushed
// while 10,000 changes of another device (the same mix) wait on the backend and arrive by pull, with
// the echo of every change pushed. One cycle of the engine over the stored persistence on a store
// file and the real client to the tests' backend on 127.0.0.1. Reports the longest main-thread gap
// (the aim: under 20 s, no gap over 100 ms) and the sync requests the cycle made. Below it, a
// device's first sync of a 10,000-card library.

#include "LiveSyncBench.h"
#include "MainLoopGaps.h"

#include "Persistence/Models/PersistedRecords.h"
#include "TaskWaiting.h"
#include "BenchScale.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace {

using namespace tavrel;
using namespace tavrel::bench;
using namespace tavrel::persistence;

const int cycleBenchDecks = tavrel::bench::benchSize(2'000);
constexpr int cycleBenchCardsPerDeck = 2;

void BM_LiveSyncCycle_Push10kApply10k(benchmark::State &state)
{
    CycleLongest longest;
    std::int64_t pulled = 0;
    std::int64_t requests = 0;
    // Where the time of the last cycle went: its push, its pull (pages into the journal) and the
    // apply after it, in seconds.
    double pushSeconds = 0, pullSeconds = 0, applySeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        LiveSyncBenchRoad road;
        QTemporaryDir folder;
        LiveSyncBenchDevice device(folder.filePath(QStringLiteral("cycle.store")), road);
        device.markBootstrapped();
        const LiveSyncBenchLibrary local = LiveSyncBenchLibrary::make(cycleBenchDecks, cycleBenchCardsPerDeck, QStringLiteral("Local"));
        const LiveSyncBenchLibrary remote = LiveSyncBenchLibrary::make(cycleBenchDecks, cycleBenchCardsPerDeck, QStringLiteral("Remote"));
        local.stageOn(device);
        remote.putOn(road.served);
        if (device.count(PersistedContentOutboxEntry::entityName) != local.changes()) {
            state.SkipWithError("the repository staged other than one change per deck, note and card");
            break;
        }
        const std::int64_t requestsBefore = road.syncRequests();
        MainLoopGaps gaps;
        CycleReportTimes reports;
        state.ResumeTiming();

        reports.listen(*device.engine, &gaps);
        device.timed->onCall = [&gaps](const char *call, double milliseconds) { gaps.noteStep(call, milliseconds); };
        gaps.start();
        const SyncOutcome outcome = tavrel::testing::waitForTask(device.engine->sync());
        gaps.stop();

        state.PauseTiming();
        device.timed->onCall = nullptr;
        gaps.printGaps("BM_LiveSyncCycle_Push10kApply10k");
        longest.take(gaps, device);
        using Report = SyncProgressEvent::Case;
        requests = road.syncRequests() - requestsBefore;
        pushSeconds = reports.last(Report::pushBatchCompleted) / 1e3;
        pullSeconds = (reports.first(Report::incomingBatchApplied) - reports.first(Report::pullStarted)) / 1e3;
        applySeconds = (reports.last(Report::cycleFinished) - reports.first(Report::incomingBatchApplied)) / 1e3;
        const std::int64_t feed = road.served.onServer(
            [](tavrel::testing::FakeBackend &, tavrel::testing::FakeSyncBackend &sync) { return sync.lastSeq(); });
        pulled = feed;
        if (!(outcome == SyncOutcome::synced())) {
            state.SkipWithError(("the cycle ended " + outcome.description()).toStdString().c_str());
            break;
        }
        if (device.count(PersistedContentOutboxEntry::entityName) != 0 || feed != local.changes() + remote.changes() ||
            device.count(PersistedDeck::entityName) != local.decks.size() + remote.decks.size() ||
            device.count(PersistedFlashcard::entityName) != local.cards.size() + remote.cards.size() ||
            device.count(PersistedNote::entityName) != local.cards.size() + remote.cards.size()) {
            state.SkipWithError("the cycle left changes unsent or the other device's changes unapplied");
            break;
        }
        state.ResumeTiming();
    }
    longest.report(state);
    state.counters["feed_changes_pulled"] = double(pulled);
    state.counters["requests"] = double(requests);
    state.counters["push_s"] = pushSeconds;
    state.counters["pull_s"] = pullSeconds;
    state.counters["apply_s"] = applySeconds;
}
BENCHMARK(BM_LiveSyncCycle_Push10kApply10k)->Iterations(tavrel::bench::benchIterations(3))->Unit(benchmark::kMillisecond);

// A device's first sync: a library of 10,000 cards (ten decks of 1,000, every card on a note of its
// own: 20,010 changes staged by the deck repository) on a device never synced, and an empty account.
// One cycle pushes the library, then downloads the account's snapshot, which is that same library at
// the revisions the push was answered with (the aim: under 15 s, no gap over 100 ms).
void BM_LiveFirstSync_10kCards_PushThenBootstrap(benchmark::State &state)
{
    const int decks = 10;
    const int cardsPerDeck = tavrel::bench::benchSize(1'000);
    CycleLongest longest;
    std::int64_t requests = 0;
    std::int64_t consumed = 0;
    double pushSeconds = 0, bootstrapSeconds = 0, applySeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        LiveSyncBenchRoad road;
        QTemporaryDir folder;
        LiveSyncBenchDevice device(folder.filePath(QStringLiteral("first.store")), road);
        const LiveSyncBenchLibrary local = LiveSyncBenchLibrary::make(decks, cardsPerDeck, QStringLiteral("Local"));
        local.stageOn(device);
        if (device.count(PersistedContentOutboxEntry::entityName) != local.changes()) {
            state.SkipWithError("the repository staged other than one change per deck, note and card");
            break;
        }
        const std::int64_t requestsBefore = road.syncRequests();
        MainLoopGaps gaps;
        CycleReportTimes reports;
        state.ResumeTiming();

        reports.listen(*device.engine, &gaps);
        device.timed->onCall = [&gaps](const char *call, double milliseconds) { gaps.noteStep(call, milliseconds); };
        gaps.start();
        const SyncOutcome outcome = tavrel::testing::waitForTask(device.engine->sync());
        gaps.stop();

        state.PauseTiming();
        device.timed->onCall = nullptr;
        gaps.printGaps("BM_LiveFirstSync_10kCards_PushThenBootstrap");
        longest.take(gaps, device);
        using Report = SyncProgressEvent::Case;
        requests = road.syncRequests() - requestsBefore;
        consumed = reports.counted(Report::incomingBatchApplied);
        pushSeconds = reports.last(Report::pushBatchCompleted) / 1e3;
        bootstrapSeconds = (reports.last(Report::bootstrapPageCommitted) - reports.last(Report::pushBatchCompleted)) / 1e3;
        applySeconds = (reports.last(Report::cycleFinished) - reports.last(Report::bootstrapPageCommitted)) / 1e3;
        const std::size_t held = road.served.onServer(
            [](tavrel::testing::FakeBackend &, tavrel::testing::FakeSyncBackend &sync) { return sync.entities().size(); });
        if (!(outcome == SyncOutcome::synced())) {
            state.SkipWithError(("the cycle ended " + outcome.description()).toStdString().c_str());
            break;
        }
        if (!device.persistence->incoming().isBootstrapped() || device.count(PersistedContentOutboxEntry::entityName) != 0 ||
            std::int64_t(held) != local.changes() || device.count(PersistedDeck::entityName) != local.decks.size() ||
            device.count(PersistedFlashcard::entityName) != local.cards.size() ||
            device.count(PersistedNote::entityName) != local.cards.size()) {
            state.SkipWithError("the first sync left changes unsent, the snapshot unfinished or the library changed");
            break;
        }
        state.ResumeTiming();
    }
    longest.report(state);
    state.counters["requests"] = double(requests);
    state.counters["rows_applied"] = double(consumed);
    state.counters["push_s"] = pushSeconds;
    state.counters["bootstrap_s"] = bootstrapSeconds;
    state.counters["apply_s"] = applySeconds;
}
BENCHMARK(BM_LiveFirstSync_10kCards_PushThenBootstrap)->Iterations(tavrel::bench::benchIterations(3))->Unit(benchmark::kMillisecond);

} // namespace
