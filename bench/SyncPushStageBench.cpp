// The sync engine's push stage against the client alone: 10,000 pending content changes of the
// in-memory sync persistence pushed by PersonalSyncEngine.pushOutgoing through HTTPPersonalSyncClient
// to the tests' sync backend on 127.0.0.1 (20 requests of 500), against the same 20 requests sent by
// the bare client in one run. The stage adds the batch reads, the payload size check, the request
// cut (each item encoded once on its own), the retry runner, the answer check and the result
// application. The aim: within 1.3x of the bare client.

#include "PushBenchRoad.h"
#include "ScriptedSyncPersistence.h"
#include "Sync/Engine/PersonalSyncEngine.h"
#include "Sync/Http/HTTPPersonalSyncClient.h"
#include "Sync/Protocol/SyncOutgoingMessages.h"
#include "TaskWaiting.h"
#include "BenchScale.h"

#include <QCoro/QCoroTask>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

const int pushBenchItems = tavrel::bench::benchSize(10'000);
// The engine's batch (its default at the nominal size): 20 requests at any size.
const int pushBenchBatch = tavrel::bench::benchSize(500);

// A card change of a realistic size: a few texts and numbers.
std::vector<tavrel::SyncContentMutationV2> pushBenchChanges()
{
    const QDateTime at(QDate(2024, 3, 1), QTime(9, 5, 7, 250), Qt::UTC);
    const QUuid deck = QUuid::createUuid();
    std::vector<tavrel::SyncContentMutationV2> changes;
    changes.reserve(pushBenchItems);
    for (int i = 0; i < pushBenchItems; ++i) {
        tavrel::SyncContentMutationV2 change;
        change.clientMutationID = QUuid::createUuid();
        change.op = QStringLiteral("upsert");
        change.kind = QStringLiteral("card");
        change.entityID = QUuid::createUuid();
        change.parentID = deck;
        change.position = QStringLiteral("a0");
        change.updatedAt = at;
        tavrel::JSONValue::Object payload;
        payload.emplace(QStringLiteral("front"), tavrel::JSONValue::string(QStringLiteral("What is the meaning of word %1?").arg(i)));
        payload.emplace(QStringLiteral("back"),
                       tavrel::JSONValue::string(QStringLiteral("The answer to card %1, with a little more text.").arg(i)));
        payload.emplace(QStringLiteral("templateOrdinal"), tavrel::JSONValue::integer(0));
        payload.emplace(QStringLiteral("tags"), tavrel::JSONValue::array(tavrel::JSONValue::Array{tavrel::JSONValue::string(QStringLiteral("vocabulary")),
                                                                                        tavrel::JSONValue::string(QStringLiteral("chapter-3"))}));
        change.payload = tavrel::JSONValue::object(std::move(payload));
        changes.push_back(std::move(change));
    }
    return changes;
}

void BM_PushStageThroughEngine(benchmark::State &state)
{
    tavrel::bench::PushBenchRoad road;
    const std::vector<tavrel::SyncContentMutationV2> changes = pushBenchChanges();
    auto persistence = std::make_shared<tavrel::testing::ScriptedSyncPersistence>();
    tavrel::PersonalSyncBatchLimits limits = tavrel::PersonalSyncBatchLimits::defaultValue();
    limits.maxItems = pushBenchBatch;
    tavrel::PersonalSyncEngine engine(
        persistence, road.client, [] { return tavrel::SyncAccountState::signedIn; },
        [] { return QDateTime::currentDateTimeUtc(); }, tavrel::PersonalSyncEngine::defaultSleep(),
        tavrel::PersonalSyncEngine::defaultRandomDelay(), limits);
    const std::shared_ptr<tavrel::PersonalSyncClient> pinned = road.client->pinnedToSession(persistence->epoch);
    for (auto _ : state) {
        state.PauseTiming();
        persistence->pendingContent = changes;
        persistence->appliedContentResults.clear();
        persistence->calls.clear();
        road.backend.clearRequests();
        state.ResumeTiming();
        tavrel::testing::waitForTask(engine.pushOutgoing(persistence->epoch, pinned));
        if (!persistence->pendingContent.empty() || persistence->appliedContentResults.size() != 20)
            state.SkipWithError("the stage left items unsent or sent other than 20 requests");
    }
    state.SetItemsProcessed(state.iterations() * pushBenchItems);
}

void BM_PushRequestsThroughBareClient(benchmark::State &state)
{
    tavrel::bench::PushBenchRoad road;
    const std::vector<tavrel::SyncContentMutationV2> changes = pushBenchChanges();
    std::vector<std::vector<tavrel::SyncContentMutationV2>> requests;
    for (std::size_t start = 0; start < changes.size(); start += pushBenchBatch)
        requests.emplace_back(changes.begin() + static_cast<std::ptrdiff_t>(start),
                              changes.begin() + static_cast<std::ptrdiff_t>(start + pushBenchBatch));
    for (auto _ : state) {
        std::size_t answered = 0;
        for (const std::vector<tavrel::SyncContentMutationV2> &request : requests)
            answered += tavrel::testing::waitForTask(road.client->push(request)).results.size();
        if (answered != std::size_t(pushBenchItems))
            state.SkipWithError("an answer came back short");
    }
    state.SetItemsProcessed(state.iterations() * pushBenchItems);
}

} // namespace

// Compare the medians of one run; --benchmark_enable_random_interleaving=true alternates the two so
// that the machine's load falls on both alike.
BENCHMARK(BM_PushRequestsThroughBareClient)->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(1))->Repetitions(tavrel::bench::benchRepetitions(7));
BENCHMARK(BM_PushStageThroughEngine)->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(1))->Repetitions(tavrel::bench::benchRepetitions(7));
