// The conflicts sheet over a store file holding 5,000 conflicts (cards, notes and decks, each with
// both sides of about 300 bytes, a tenth of the cards deleted in the cloud with their deleted note)
// and 1,000 issues (800 stored issues, 200 refused learning events among 1,000 learning rows). The
// sheet reads the summaries, then the detail of every summary, then the issues, as its list view model
// does; the aim is under 100 ms, within 3x of a plain fetch of the same rows, so the sheet opens
// without a pause. The store keeps the sides it decoded while their stored bytes stay the same, so
// the first read of a store (counter firstReadMs) also pays for decoding every side once. Beside it one resolution (this device's version kept) in that store: under 16 ms.

#include "BenchStore.h"
#include "Foundation/Uuid.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Sync/Conflicts/StoredSyncConflictStore.h"
#include "Sync/StoredPersonalSync.h"
#include "TaskWaiting.h"
#include "BenchScale.h"

#include <benchmark/benchmark.h>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {

using namespace tavrel;
using namespace tavrel::persistence;

const int conflictBenchConflicts = tavrel::bench::benchSize(5'000);
const int conflictBenchStoredIssues = tavrel::bench::benchSize(800);
const int conflictBenchLearningRows = tavrel::bench::benchSize(1'000);
constexpr int conflictBenchRefusedEvery = 5; // 200 refused learning events

JSONValue conflictBenchPayload(const QString &kind, int item, const QUuid &note)
{
    JSONValue::Object members{{"title", JSONValue::string(QStringLiteral("%1 %2").arg(kind).arg(item))},
                              {"text", JSONValue::string(QString(220, QLatin1Char('t')))}};
    if (kind == u"card")
        members[QStringLiteral("noteID")] = JSONValue::string(uuidUpperText(note));
    return JSONValue::object(std::move(members));
}

struct ConflictBenchLibrary {
    QTemporaryDir folder;
    std::shared_ptr<store::ModelContainer> container =
        bench::openBenchStore(folder.filePath(QStringLiteral("library.store")));
    store::ModelContext context = container->mainContext();
    LocalDataScopeProvider provider{
        *LocalDataScope::fromRawValue(QStringLiteral("anonymous:5d0b7c55-1a3e-4c8e-9f11-2b7e8d9c4a60"))};
    QDateTime now = bench::benchStoreNow();
    std::unique_ptr<StoredPersonalSync> persistence;
    std::unique_ptr<StoredSyncConflictStore> conflicts;

    ConflictBenchLibrary()
    {
        const QString scope = provider.selectedScopeId();
        const auto schema = context.schema();
        StoredPersonalSync::Collaborators given;
        given.now = [this] { return now; };
        persistence = std::make_unique<StoredPersonalSync>(context, provider, std::move(given));
        conflicts = std::make_unique<StoredSyncConflictStore>(context, provider, persistence->incoming(), nullptr, nullptr,
                                                              [this] { return now; },
                                                              SyncConflictRollout::enabledResolutions());
        context.expectManyChanges();
        QUuid note = QUuid::createUuid();
        for (int item = 0; item < conflictBenchConflicts; ++item) {
            now = now.addMSecs(1);
            const QString kind = item % 5 == 0 ? QStringLiteral("note")
                                 : item % 5 == 4 ? QStringLiteral("deck")
                                                 : QStringLiteral("card");
            const QUuid entity = QUuid::createUuid();
            if (kind == u"note")
                note = entity;
            // Every tenth group: the note and its cards deleted in the cloud.
            const bool deleted = (item / 5) % 10 == 0 && kind != u"deck";
            SyncLocalMutationSnapshot local;
            local.op = QStringLiteral("upsert");
            local.kind = kind;
            local.entityID = entity;
            local.payload = conflictBenchPayload(kind, item, note);
            local.clientMutationID = QUuid::createUuid();
            local.updatedAt = now;
            SyncRemoteSnapshot cloud;
            cloud.kind = kind;
            cloud.entityID = entity;
            cloud.serverRevision = 3;
            cloud.updatedAt = now;
            if (deleted)
                cloud.deletedAt = now;
            else
                cloud.payload = conflictBenchPayload(kind, item + 1, note);
            persistence->scope().recordConflict(kind, entity, 3, QStringLiteral("This item also changed in the cloud."),
                                        SyncConflictOrigin::pushConflict, local, cloud);
        }
        for (int item = 0; item < conflictBenchStoredIssues; ++item) {
            now = now.addMSecs(1);
            persistence->scope().recordIssue(QStringLiteral("card"), QUuid::createUuid(), QStringLiteral("validation_failed"),
                                     QStringLiteral("The server refused this card."));
        }
        for (int event = 0; event < conflictBenchLearningRows; ++event) {
            auto entry = initLearningOutboxEntry(schema, scope, QUuid::createUuid(), QUuid::createUuid(),
                                                 QByteArray(400, 'e'), now.addMSecs(event));
            if (event % conflictBenchRefusedEvery == 0)
                entry.setTerminalCode(QStringLiteral("payload_too_large"));
            context.insertValues(entry.record());
        }
        context.save();
    }

    // What the sheet reads: the summaries, the detail of each, the issues.
    std::size_t readSheet() const
    {
        std::size_t read = 0;
        for (const SyncConflictSummary &summary : conflicts->conflictSummaries())
            if (const auto detail = conflicts->conflictDetail(summary.id))
                read += detail->remote ? 2 : 1;
        read += std::size_t(conflicts->issueSummaries().size());
        return read;
    }

    // The same rows fetched plainly: every conflict, stored issue and refused learning row of the scope.
    std::size_t plainFetch()
    {
        const QString scope = provider.selectedScopeId();
        std::size_t read = 0;
        for (const auto &row : fetchAll<PersistedSyncConflict>(
                 context, where<PersistedSyncConflict>(PersistedSyncConflict::Property::scopeId, scope)))
            read += std::size_t(row.localMutationData().value_or(QByteArray()).size() > 0);
        read += fetchAll<PersistedSyncIssue>(context, where<PersistedSyncIssue>(PersistedSyncIssue::Property::scopeId, scope))
                    .size();
        using Learning = PersistedLearningOutboxEntry;
        read += fetchAll<Learning>(context, where<Learning>(Learning::Property::scopeId, scope)
                                                && store::Predicate::isNotNull(
                                                    Learning::propertyName(Learning::Property::terminalCode)))
                    .size();
        return read;
    }
};

ConflictBenchLibrary &conflictBenchLibrary()
{
    static ConflictBenchLibrary library;
    return library;
}

void BM_ConflictSheetReadAtFiveThousandConflicts(benchmark::State &state)
{
    ConflictBenchLibrary &library = conflictBenchLibrary();
    // The plain fetch timed in the same run, for the ratio.
    QElapsedTimer timer;
    constexpr int plainRounds = 5;
    timer.start();
    for (int round = 0; round < plainRounds; ++round)
        benchmark::DoNotOptimize(library.plainFetch());
    const double plainMs = double(timer.nsecsElapsed()) / 1e6 / plainRounds;

    // The first read of a store that has decoded no side yet: what the sheet's first opening costs.
    StoredSyncConflictStore fresh{library.context, library.provider, library.persistence->incoming(), nullptr, nullptr,
                                  [&library] { return library.now; }, SyncConflictRollout::enabledResolutions()};
    timer.start();
    for (const SyncConflictSummary &summary : fresh.conflictSummaries())
        benchmark::DoNotOptimize(fresh.conflictDetail(summary.id));
    benchmark::DoNotOptimize(fresh.issueSummaries());
    const double firstReadMs = double(timer.nsecsElapsed()) / 1e6;

    double sheetMs = 0;
    std::int64_t rounds = 0;
    for (auto _ : state) {
        timer.restart();
        benchmark::DoNotOptimize(library.readSheet());
        sheetMs += double(timer.nsecsElapsed()) / 1e6;
        ++rounds;
    }
    state.counters["plainFetchMs"] = plainMs;
    state.counters["firstReadMs"] = firstReadMs;
    state.counters["ratioToPlainFetch"] = sheetMs / double(rounds) / plainMs;
    state.counters["conflictsListed"] = double(library.conflicts->conflictSummaries().size());
}

void BM_ConflictRowsPlainFetchAtFiveThousandConflicts(benchmark::State &state)
{
    ConflictBenchLibrary &library = conflictBenchLibrary();
    for (auto _ : state)
        benchmark::DoNotOptimize(library.plainFetch());
}

void BM_ConflictResolutionKeepingLocalAtFiveThousandConflicts(benchmark::State &state)
{
    ConflictBenchLibrary &library = conflictBenchLibrary();
    for (auto _ : state) {
        state.PauseTiming();
        const QUuid deck = QUuid::createUuid();
        SyncLocalMutationSnapshot local;
        local.op = QStringLiteral("upsert");
        local.kind = QStringLiteral("deck");
        local.entityID = deck;
        local.payload = conflictBenchPayload(QStringLiteral("deck"), 0, deck);
        local.clientMutationID = QUuid::createUuid();
        local.updatedAt = library.now;
        SyncRemoteSnapshot cloud;
        cloud.kind = QStringLiteral("deck");
        cloud.entityID = deck;
        cloud.serverRevision = 9;
        cloud.payload = conflictBenchPayload(QStringLiteral("deck"), 1, deck);
        cloud.updatedAt = library.now;
        library.persistence->scope().recordConflict(QStringLiteral("deck"), deck, 9, QStringLiteral("m"),
                                            SyncConflictOrigin::pushConflict, local, cloud);
        library.context.save();
        const QUuid id = library.persistence->scope().conflictRow(QStringLiteral("deck"), deck).conflictId();
        state.ResumeTiming();
        tavrel::testing::waitForTask(library.conflicts->resolve(id, ConflictResolution::keepLocal));
    }
}

} // namespace

BENCHMARK(BM_ConflictSheetReadAtFiveThousandConflicts)->Unit(benchmark::kMillisecond)->Repetitions(tavrel::bench::benchRepetitions(5));
BENCHMARK(BM_ConflictRowsPlainFetchAtFiveThousandConflicts)->Unit(benchmark::kMillisecond)->Repetitions(tavrel::bench::benchRepetitions(5));
BENCHMARK(BM_ConflictResolutionKeepingLocalAtFiveThousandConflicts)->Unit(benchmark::kMillisecond)->Repetitions(tavrel::bench::benchRepetitions(5));

