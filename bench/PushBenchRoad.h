#pragma once

// The sync road of the push benchmarks to the tests' backend on 127.0.0.1, as the application builds
// it: the real transport, the backend's auth API, tokens the backend issued, the sync client.

#include "Accounts/AuthenticatedHTTPClient.h"
#include "Accounts/BackendAuthAPI.h"
#include "Accounts/NetworkHTTPClient.h"
#include "Accounts/TokenStore.h"
#include "FakeBackend.h"
#include "FakeSyncBackend.h"
#include "Foundation/Clock.h"
#include "Sync/Http/HTTPPersonalSyncClient.h"

#include <QNetworkAccessManager>

#include <memory>

namespace tavrel::bench {

struct PushBenchRoad {
    tavrel::testing::FakeBackend backend;
    tavrel::testing::FakeSyncBackend sync{backend};
    std::shared_ptr<tavrel::NetworkHTTPClient> transport =
        std::make_shared<tavrel::NetworkHTTPClient>(std::make_shared<QNetworkAccessManager>());
    std::shared_ptr<tavrel::BackendAuthAPI> api = std::make_shared<tavrel::BackendAuthAPI>(backend.configuration(), transport);
    std::shared_ptr<tavrel::InMemoryTokenStore> store =
        std::make_shared<tavrel::InMemoryTokenStore>(backend.issueTokens(tavrel::testing::FakeBackend::firstUserID));
    std::shared_ptr<tavrel::AuthenticatedHTTPClient> authed = std::make_shared<tavrel::AuthenticatedHTTPClient>(
        store, api, QStringLiteral("bench-device"), std::make_shared<tavrel::SystemClock>());
    std::shared_ptr<tavrel::HTTPPersonalSyncClient> client = std::make_shared<tavrel::HTTPPersonalSyncClient>(
        backend.configuration(), transport, authed, [] { return QDateTime::currentDateTimeUtc(); });
};

} // namespace tavrel::bench
