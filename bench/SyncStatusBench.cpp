// The sync status of the stored persistence over a store file whose incoming journal holds 20,000
// rows (half applied and kept for the retention, the rest pending, waiting for images, parked or
// blocked, each with a change's envelope of about 700 bytes), beside 300 pending content changes, 40
// conflicts and their issues and 200 learning events. The journal and the learning outbox are only
// counted; the aim is a status under 20 ms, as every screen that shows sync reads it. Beside it, the
// intake of one pull page of 200 changes over that journal: the budget check by counted rows and
// summed lengths, a keyed lookup and an insert per change, up to the commit (the page is rolled
// back at the commit point, so every iteration journals the same page again).

#include "BenchStore.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "Persistence/Models/RecordInit.h"
#include "Sync/Protocol/CloudSyncStatus.h"
#include "Sync/Protocol/IncomingJournalRecords.h"
#include "Sync/StoredPersonalSync.h"
#include "BenchScale.h"

#include <benchmark/benchmark.h>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using namespace tavrel;
using namespace tavrel::persistence;

const int statusBenchJournalRows = tavrel::bench::benchSize(20'000);

QByteArray statusBenchEnvelope(int seq)
{
    QByteArray data = QByteArrayLiteral(R"({"envelopeVersion":2,"kind":"card","schemaVersion":1,"seq":)") +
                      QByteArray::number(seq) + QByteArrayLiteral(R"(,"payload":{"front":")");
    data += QByteArray(600, 'x');
    data += QByteArrayLiteral(R"("}})");
    return data;
}

IncomingApplyStatus statusBenchStatusOf(int row)
{
    if (row < statusBenchJournalRows / 2)
        return IncomingApplyStatus::applied;
    switch (row % 20) {
    case 0:
        return IncomingApplyStatus::parked;
    case 1:
        return IncomingApplyStatus::blockedUnsupported;
    case 2:
        return IncomingApplyStatus::waitingForMedia;
    case 3:
        return IncomingApplyStatus::awaitingParent;
    default:
        return IncomingApplyStatus::pending;
    }
}

struct StatusBenchLibrary {
    QTemporaryDir folder;
    std::shared_ptr<store::ModelContainer> container =
        bench::openBenchStore(folder.filePath(QStringLiteral("library.store")));
    store::ModelContext context = container->mainContext();
    LocalDataScopeProvider provider{
        *LocalDataScope::fromRawValue(QStringLiteral("anonymous:6f1c0f3e-9d7e-4d47-9a38-2b0f9e3f6a11"))};
    std::unique_ptr<StoredPersonalSync> persistence;
    bool failAtCommit = false;

    StatusBenchLibrary()
    {
        const QString scope = provider.selectedScopeId();
        const auto schema = context.schema();
        const QDateTime now = bench::benchStoreNow();
        context.expectManyChanges();
        for (int row = 0; row < statusBenchJournalRows; ++row) {
            const QString key = QStringLiteral("delta:%1").arg(row + 1);
            auto journal = initIncomingSyncEnvelope(
                schema, scope, key, 1'000'000'000'000'001 + row, statusBenchEnvelope(row + 1), QStringLiteral("card"),
                QStringLiteral("required"), rawValue(statusBenchStatusOf(row)), now);
            context.insertValues(journal.record());
        }
        StoredContentOutbox outbox(context, provider, bench::benchStoreNow);
        for (int change = 0; change < 300; ++change)
            outbox.stage(
                {.kind = SyncKind::deck,
                 .entityId = QUuid::createUuid(),
                 .position = QStringLiteral("0"),
                 .payload = JSONValue::object({{"title", JSONValue::string(QStringLiteral("Deck %1").arg(change))}})});
        for (int event = 0; event < 200; ++event) {
            auto entry = initLearningOutboxEntry(schema, scope, QUuid::createUuid(), QUuid::createUuid(),
                                                 QByteArray(400, 'e'), now);
            if (event % 10 == 0)
                entry.setTerminalCode(QStringLiteral("rejected"));
            context.insertValues(entry.record());
        }
        context.save();

        StoredPersonalSync::Collaborators given;
        given.now = bench::benchStoreNow;
        given.faultInjector = [this](const S3PersistenceFaultPoint &point) {
            if (failAtCommit && point.which() == S3PersistenceFaultPoint::Case::beforeDeltaCommit)
                throw std::runtime_error("rolled back at the commit point");
        };
        persistence = std::make_unique<StoredPersonalSync>(context, provider, std::move(given));
        for (int item = 0; item < 40; ++item) {
            const QUuid entity = QUuid::createUuid();
            SyncRemoteSnapshot cloud;
            cloud.kind = item % 2 ? QStringLiteral("card") : QStringLiteral("note");
            cloud.entityID = entity;
            cloud.serverRevision = 3;
            cloud.updatedAt = now;
            if (item % 4 == 0)
                cloud.deletedAt = now;
            persistence->scope().recordConflict(cloud.kind, entity, 3,
                                        QStringLiteral("This item also changed on another device."),
                                        SyncConflictOrigin::incomingCollision, std::nullopt, cloud);
            persistence->scope().recordIssue(QStringLiteral("incoming.") + cloud.kind, entity,
                                     QStringLiteral("incoming_apply_failed"), QStringLiteral("m"));
        }
        context.save();
    }
};

void BM_SyncStatusAtTwentyThousandJournalRows(benchmark::State &state)
{
    StatusBenchLibrary library;
    SyncPersistenceStatus status;
    for (auto _ : state) {
        status = library.persistence->statusStore().status();
        benchmark::DoNotOptimize(status);
    }
    state.counters["incomingPending"] = double(status.incomingPending);
    state.counters["outgoingPending"] = double(status.outgoingPending);
    state.counters["conflicts"] = double(status.conflicts);
}

void BM_PullPageIntakeOverTwentyThousandJournalRows(benchmark::State &state)
{
    StatusBenchLibrary library;
    library.failAtCommit = true;
    std::vector<RawSyncEnvelope> page;
    for (int change = 0; change < 200; ++change) {
        RawSyncEnvelope envelope;
        envelope.seq = statusBenchJournalRows + 1 + change;
        envelope.kind = QStringLiteral("card");
        envelope.entityID = QUuid::createUuid();
        envelope.revision = 1;
        envelope.payload = JSONValue::object({{"front", JSONValue::string(QString(600, QLatin1Char('y')))}});
        page.push_back(std::move(envelope));
    }
    const QString cursor = QStringLiteral("c%1").arg(statusBenchJournalRows + 200);
    for (auto _ : state) {
        try {
            library.persistence->incoming().commitDeltaPage(page, cursor);
        } catch (const std::runtime_error &) {
        }
    }
}

} // namespace

BENCHMARK(BM_SyncStatusAtTwentyThousandJournalRows)->Unit(benchmark::kMillisecond)->Repetitions(tavrel::bench::benchRepetitions(5));
BENCHMARK(BM_PullPageIntakeOverTwentyThousandJournalRows)->Unit(benchmark::kMillisecond)->Repetitions(tavrel::bench::benchRepetitions(5));
