// The sync client's cost over the network: 50 pull pages of 200 envelopes and 20 pushes of 500
// mutations (10,000 changes each way) through HTTPPersonalSyncClient (the authorised request, the
// sync coder and its records) to the tests' backend on 127.0.0.1, against a bare QNetworkAccessManager
// exchanging the same bytes and parsing them with nlohmann. The aim: within 1.5x of the bare exchange
// and under 2 s, so the protocol layer adds no felt delay to a large sync.

#include "Accounts/AuthenticatedHTTPClient.h"
#include "Accounts/BackendAuthAPI.h"
#include "Accounts/NetworkHTTPClient.h"
#include "Accounts/TokenStore.h"
#include "FakeBackend.h"
#include "Foundation/Uuid.h"
#include "Sync/Http/HTTPPersonalSyncClient.h"
#include "Sync/Protocol/SyncIncomingPages.h"
#include "Sync/Protocol/SyncOutgoingMessages.h"
#include "BenchScale.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimeZone>
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <memory>

namespace {

// The numbers of requests scale with the bench size while the page and batch sizes stay fixed, so
// every body keeps its size at any scale. At the nominal size 50 pulls of 200 and 20 pushes of 500
// each make 10,000 changes.
const int syncBenchPulls = tavrel::bench::benchSize(50);
constexpr int syncBenchPageSize = 200;
const int syncBenchPushes = tavrel::bench::benchSize(20);
constexpr int syncBenchBatch = 500;

const QString syncBenchPullPath = QStringLiteral("/v1/sync/pull");
const QString syncBenchPushPath = QStringLiteral("/v1/sync/push");

// Writes n as 12 zero-padded hex digits in the last group, so 200 ends in 0000000000c8. The same
// number gives the same identifier on every call, which lets the scripted answers, the typed
// mutations and the bare body agree without sharing data.
QUuid syncBenchUuid(int n)
{
    return QUuid(QStringLiteral("6f9619ff-8b86-4011-b42d-%1").arg(n, 12, 16, QLatin1Char('0')));
}

// A card's payload of a realistic size: a few texts and numbers.
QJsonObject syncBenchPayload(int n)
{
    return QJsonObject{{"deckID", tavrel::uuidUpperText(syncBenchUuid(1))},
                       {"noteID", tavrel::uuidUpperText(syncBenchUuid(100'000 + n))},
                       {"front", QStringLiteral("What is the meaning of word %1?").arg(n)},
                       {"back", QStringLiteral("The answer to card %1, with a little more text.").arg(n)},
                       {"templateOrdinal", 0},
                       {"tags", QJsonArray{"vocabulary", "chapter-3"}}};
}

// Each pull gets this one page, with seq running from 1 to 200, whatever cursor it sends.
QByteArray syncBenchPullPage()
{
    QJsonArray changes;
    for (int i = 0; i < syncBenchPageSize; ++i) {
        changes.append(QJsonObject{{"envelopeVersion", 2},
                                   {"seq", i + 1},
                                   {"kind", "card"},
                                   {"schemaVersion", 1},
                                   {"compatibility", "required"},
                                   {"entityId", tavrel::uuidUpperText(syncBenchUuid(i))},
                                   {"revision", 3},
                                   {"parentId", tavrel::uuidUpperText(syncBenchUuid(1))},
                                   {"position", "a0"},
                                   {"payload", syncBenchPayload(i)}});
    }
    // The cursor and hasMore never change, so a caller that pulled until hasMore was false would
    // not stop on this page. The benchmarks count their pulls instead.
    return QJsonDocument(QJsonObject{{"changes", changes}, {"nextCursor", "c200"}, {"hasMore", true}})
        .toJson(QJsonDocument::Compact);
}

QByteArray syncBenchPushAnswer()
{
    QJsonArray results;
    for (int i = 0; i < syncBenchBatch; ++i) {
        // The mutation ids start at 50,000 in the same order as in syncBenchMutations, so result i
        // answers change i. The revision 4 is one above the base revision 3 sent there.
        results.append(QJsonObject{{"clientMutationId", tavrel::uuidUpperText(syncBenchUuid(50'000 + i))},
                                   {"status", "accepted"},
                                   {"revision", 4},
                                   {"seq", 1000 + i}});
    }
    return QJsonDocument(QJsonObject{{"results", results}}).toJson(QJsonDocument::Compact);
}

std::vector<tavrel::SyncContentMutationV2> syncBenchMutations()
{
    // The bare benchmark writes this instant by hand as 2024-03-01T09:05:07.250Z, so a change here
    // must be made there too or the two bodies differ.
    const QDateTime at(QDate(2024, 3, 1), QTime(9, 5, 7, 250), Qt::UTC);
    std::vector<tavrel::SyncContentMutationV2> mutations;
    for (int i = 0; i < syncBenchBatch; ++i) {
        tavrel::SyncContentMutationV2 change;
        change.clientMutationID = syncBenchUuid(50'000 + i);
        change.op = QStringLiteral("upsert");
        change.kind = QStringLiteral("card");
        change.entityID = syncBenchUuid(i);
        change.baseRevision = 3;
        change.parentID = syncBenchUuid(1);
        change.position = QStringLiteral("a0");
        change.updatedAt = at;
        // Goes through compact JSON text so that the typed payload comes from the same builder as
        // the page and the bare body.
        change.payload = tavrel::JSONValue::fromJSONText(
            QJsonDocument(syncBenchPayload(i)).toJson(QJsonDocument::Compact).toStdString());
        mutations.push_back(std::move(change));
    }
    return mutations;
}

// Both benchmarks script their backend here, so they receive identical bytes. The bodies are built
// once, before the timed loop, and stay out of the measurement.
void syncBenchScript(tavrel::testing::FakeBackend &backend)
{
    backend.respondAlways("GET", syncBenchPullPath, tavrel::testing::FakeReply::json(200, syncBenchPullPage()));
    backend.respondAlways("POST", syncBenchPushPath, tavrel::testing::FakeReply::json(200, syncBenchPushAnswer()));
}

void BM_SyncExchangeThroughClient(benchmark::State &state)
{
    tavrel::testing::FakeBackend backend;
    syncBenchScript(backend);
    // One transport serves both the account calls and the sync client, so all of this benchmark's
    // traffic goes through a single network manager.
    auto transport = std::make_shared<tavrel::NetworkHTTPClient>(std::make_shared<QNetworkAccessManager>());
    auto api = std::make_shared<tavrel::BackendAuthAPI>(backend.configuration(), transport);
    // The store starts out holding tokens issued by the backend, so no sign-in has to be part of
    // the timed loop.
    auto store = std::make_shared<tavrel::InMemoryTokenStore>(backend.issueTokens(tavrel::testing::FakeBackend::firstUserID));
    auto authed = std::make_shared<tavrel::AuthenticatedHTTPClient>(store, api, QStringLiteral("bench-device"),
                                                                    std::make_shared<tavrel::SystemClock>());
    tavrel::HTTPPersonalSyncClient client(backend.configuration(), transport, authed,
                                          [] { return QDateTime::currentDateTimeUtc(); });
    // The typed mutations are built once outside the loop. What is timed is the client's work on
    // them, not their making.
    const std::vector<tavrel::SyncContentMutationV2> mutations = syncBenchMutations();
    for (auto _ : state) {
        std::size_t pulled = 0;
        std::size_t answered = 0;
        // waitFor returns only when the task has finished, so requests go out strictly one after
        // another, as they do in the bare loop.
        for (int i = 0; i < syncBenchPulls; ++i)
            pulled += QCoro::waitFor(client.pull(QStringLiteral("c0"), syncBenchPageSize)).changes.size();
        for (int i = 0; i < syncBenchPushes; ++i)
            answered += QCoro::waitFor(client.push(mutations)).results.size();
        // Compares totals over the whole exchange, so one short page or answer is enough to mark
        // the run as failed rather than report a time for less work.
        if (pulled != std::size_t(syncBenchPulls * syncBenchPageSize) || answered != std::size_t(syncBenchPushes * syncBenchBatch))
            state.SkipWithError("a page or an answer came back short");
    }
    // Counts both directions: 10,000 pulled and 10,000 pushed make 20,000 items per iteration at
    // the nominal size.
    state.SetItemsProcessed(state.iterations() * (syncBenchPulls * syncBenchPageSize + syncBenchPushes * syncBenchBatch));
}

void BM_SyncExchangeBareNetworkAccessManager(benchmark::State &state)
{
    tavrel::testing::FakeBackend backend;
    syncBenchScript(backend);
    const tavrel::AuthTokens tokens = backend.issueTokens(tavrel::testing::FakeBackend::firstUserID);
    QNetworkAccessManager manager;
    // Builds a request with its headers set once. Both requests are made before the loop and
    // reused, so the baseline does not pay for headers per exchange.
    const auto request = [&](const QString &path, const QByteArray &query) {
        QUrl url = backend.configuration().url(path);
        if (!query.isEmpty())
            url.setQuery(QString::fromLatin1(query));
        QNetworkRequest made(url);
        made.setRawHeader("Authorization", "Bearer " + tokens.accessToken.toUtf8());
        made.setRawHeader("X-Sync-Envelope-Version", "2");
        made.setRawHeader("X-Client-Build", "unknown");
        return made;
    };
    // The limit is written out by hand and has to stay equal to syncBenchPageSize for the two
    // sides to ask for the same page.
    const QNetworkRequest pull = request(syncBenchPullPath, "cursor=c0&limit=200");
    QNetworkRequest push = request(syncBenchPushPath, {});
    push.setRawHeader("Content-Type", "application/json");
    // The same body the client sends, kept as a tree and written out for every push.
    nlohmann::json body = nlohmann::json::object();
    body["mutations"] = nlohmann::json::array();
    int index = 0;
    // The index advances with the mutations, so item i carries payload i, as in
    // syncBenchMutations.
    for (const tavrel::SyncContentMutationV2 &mutation : syncBenchMutations()) {
        nlohmann::json item;
        item["clientMutationId"] = tavrel::uuidUpperText(mutation.clientMutationID).toStdString();
        item["op"] = "upsert";
        item["kind"] = "card";
        item["entityId"] = tavrel::uuidUpperText(mutation.entityID).toStdString();
        item["baseRevision"] = 3;
        // Dereferencing parentID relies on syncBenchMutations setting it on every change.
        item["parentId"] = tavrel::uuidUpperText(*mutation.parentID).toStdString();
        item["position"] = "a0";
        item["updatedAt"] = "2024-03-01T09:05:07.250Z";
        // Parsed into a tree so that the payload is written as a nested object, not as an escaped
        // string.
        item["payload"] =
            nlohmann::json::parse(QJsonDocument(syncBenchPayload(index++)).toJson(QJsonDocument::Compact).toStdString());
        body["mutations"].push_back(std::move(item));
    }
    for (auto _ : state) {
        std::size_t pulled = 0;
        std::size_t answered = 0;
        for (int i = 0; i < syncBenchPulls; ++i) {
            // The caller owns the reply, so the pointer deletes it at the end of each round
            // instead of leaving it to pile up until the manager goes.
            std::unique_ptr<QNetworkReply> reply(manager.get(pull));
            QCoro::waitFor(qCoro(reply.get()).waitForFinished());
            const QByteArray bytes = reply->readAll();
            // An object without changes yields null, whose size is 0, so the total check below
            // catches it. A body that is not JSON makes parse throw.
            pulled += nlohmann::json::parse(bytes.begin(), bytes.end())["changes"].size();
        }
        for (int i = 0; i < syncBenchPushes; ++i) {
            // Written out inside the loop on purpose: turning the tree into text is part of the
            // baseline's cost for each push.
            const std::string text = body.dump();
            std::unique_ptr<QNetworkReply> reply(manager.post(push, QByteArray(text.data(), static_cast<qsizetype>(text.size()))));
            QCoro::waitFor(qCoro(reply.get()).waitForFinished());
            const QByteArray bytes = reply->readAll();
            answered += nlohmann::json::parse(bytes.begin(), bytes.end())["results"].size();
        }
        if (pulled != std::size_t(syncBenchPulls * syncBenchPageSize) || answered != std::size_t(syncBenchPushes * syncBenchBatch))
            state.SkipWithError("a page or an answer came back short");
    }
    state.SetItemsProcessed(state.iterations() * (syncBenchPulls * syncBenchPageSize + syncBenchPushes * syncBenchBatch));
}

} // namespace

// Compare the medians of one run; --benchmark_enable_random_interleaving=true alternates the two so
// that the machine's load falls on both alike.
BENCHMARK(BM_SyncExchangeBareNetworkAccessManager)->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(1))->Repetitions(tavrel::bench::benchRepetitions(5));
// One iteration already covers 70 requests at the nominal size, so the spread comes from the
// repetitions rather than from more iterations.
BENCHMARK(BM_SyncExchangeThroughClient)->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(1))->Repetitions(tavrel::bench::benchRepetitions(5));
