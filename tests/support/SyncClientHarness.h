#pragma once

// The sync road of the application over the tests' backend: the real transport, the backend's auth
// API, an authenticated client holding tokens the backend issued, and the sync service beside it.

#include "Accounts/AuthenticatedHTTPClient.h"
#include "Accounts/BackendAuthAPI.h"
#include "Accounts/NetworkHTTPClient.h"
#include "Accounts/TokenStore.h"
#include "FakeBackend.h"
#include "FakeSyncBackend.h"
#include "Foundation/Clock.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QTimeZone>

#include <memory>

namespace tavrel::testing {

struct SyncClientHarness {
    FakeBackend backend;
    FakeSyncBackend sync{backend};
    std::shared_ptr<NetworkHTTPClient> transport =
        std::make_shared<NetworkHTTPClient>(std::make_shared<QNetworkAccessManager>());
    std::shared_ptr<BackendAuthAPI> api = std::make_shared<BackendAuthAPI>(backend.configuration(), transport);
    std::shared_ptr<InMemoryTokenStore> store =
        std::make_shared<InMemoryTokenStore>(backend.issueTokens(FakeBackend::firstUserID));
    std::shared_ptr<AuthenticatedHTTPClient> authed = std::make_shared<AuthenticatedHTTPClient>(
        store, api, QStringLiteral("5b0f7c1e-8d4a-4c37-9a43-2f1e6b7d9c10"), std::make_shared<SystemClock>());
    // The client's reading of now, for Retry-After.
    QDateTime now = QDateTime(QDate(2024, 3, 1), QTime(9, 5, 7, 250), Qt::UTC);
    std::function<QDateTime()> clock = [this] { return now; };

    [[nodiscard]] std::vector<FakeRequest> requests(const QByteArray &method, const QString &path) const
    {
        return backend.requests(method, path);
    }
};

} // namespace tavrel::testing
