// The authorised request's cost over the network: GET /v1/me through the account repository
// (AuthenticatedHTTPClient::perform, the backend auth API and its transport) against the same GET sent
// by a bare QNetworkAccessManager, both to one tests' backend on 127.0.0.1. The aim: within 1.2x of the
// bare request, so authorising a request adds no felt delay.

#include "Accounts/AuthenticatedHTTPClient.h"
#include "Accounts/BackendAccountRepository.h"
#include "Accounts/BackendAuthAPI.h"
#include "Accounts/NetworkHTTPClient.h"
#include "Accounts/TokenStore.h"
#include "FakeBackend.h"
#include "BenchScale.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTask>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

const int accountBenchReads = tavrel::bench::benchSize(1000);

void BM_AccountReadThroughPerform(benchmark::State &state)
{
    tavrel::testing::FakeBackend backend;
    auto api = std::make_shared<tavrel::BackendAuthAPI>(
        backend.configuration(),
        std::make_shared<tavrel::NetworkHTTPClient>(std::make_shared<QNetworkAccessManager>()));
    auto store = std::make_shared<tavrel::InMemoryTokenStore>(backend.issueTokens(tavrel::testing::FakeBackend::firstUserID));
    auto client = std::make_shared<tavrel::AuthenticatedHTTPClient>(store, api, QStringLiteral("bench-device"),
                                                                    std::make_shared<tavrel::SystemClock>());
    tavrel::BackendAccountRepository repository(client, api);
    for (auto _ : state) {
        for (int i = 0; i < accountBenchReads; ++i)
            benchmark::DoNotOptimize(QCoro::waitFor(repository.currentAccount()));
    }
    state.SetItemsProcessed(state.iterations() * accountBenchReads);
}

void BM_AccountReadBareNetworkAccessManager(benchmark::State &state)
{
    tavrel::testing::FakeBackend backend;
    const tavrel::AuthTokens tokens = backend.issueTokens(tavrel::testing::FakeBackend::firstUserID);
    QNetworkAccessManager manager;
    QUrl url = backend.baseURL();
    url.setPath(QStringLiteral("/v1/me"));
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Authorization", "Bearer " + tokens.accessToken.toUtf8());
    for (auto _ : state) {
        for (int i = 0; i < accountBenchReads; ++i) {
            std::unique_ptr<QNetworkReply> reply(manager.get(request));
            QCoro::waitFor(qCoro(reply.get()).waitForFinished());
            benchmark::DoNotOptimize(reply->readAll());
        }
    }
    state.SetItemsProcessed(state.iterations() * accountBenchReads);
}

} // namespace

// Compare the medians of one run; --benchmark_enable_random_interleaving=true alternates the two so
// that the machine's load falls on both alike.
BENCHMARK(BM_AccountReadBareNetworkAccessManager)->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(1))->Repetitions(tavrel::bench::benchRepetitions(5));
BENCHMARK(BM_AccountReadThroughPerform)->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(1))->Repetitions(tavrel::bench::benchRepetitions(5));
