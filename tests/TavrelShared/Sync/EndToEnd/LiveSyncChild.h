#pragma once

// A device run in a child process of the test binary, so that a test can kill it with SIGKILL at
// a chosen request: the parent hands over the library folder, the backend's address and the stored
// tokens, and serves the backend while the child syncs.

#include "Accounts/KeychainTokenStore.h"

#include "FakeBackend.h"
#include "LiveSyncDevice.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

namespace tavrel::testing {

inline constexpr const char *liveSyncChildFolderVariable = "TAVREL_SYNC_CHILD_FOLDER";
inline constexpr const char *liveSyncChildBackendVariable = "TAVREL_SYNC_CHILD_BACKEND";
inline constexpr const char *liveSyncChildTokensVariable = "TAVREL_SYNC_CHILD_TOKENS";

// What a child was handed; an empty folder when this process is no child.
struct LiveSyncChildHandover {
    QString folder;
    QUrl backend;
    std::optional<AuthTokens> tokens;
};

inline LiveSyncChildHandover liveSyncChildHandover()
{
    return {qEnvironmentVariable(liveSyncChildFolderVariable), QUrl(qEnvironmentVariable(liveSyncChildBackendVariable)),
            KeychainTokenStore::decodeRecord(qgetenv(liveSyncChildTokensVariable))};
}

// Runs the test `childTest` of this binary on the device's library with the extra variables,
// serving the backend here, until the backend has received `arrivals` more requests of the route,
// then kills the child with SIGKILL. The device's own container must be closed.
inline void runLiveSyncChildUntil(FakeBackend &backend, const LiveSyncDevice &device, const QString &childTest,
                                  const std::vector<std::pair<QString, QString>> &extraVariables,
                                  const QByteArray &method, const QString &path, std::size_t arrivals)
{
    ASSERT_FALSE(device.container) << "one process at a time on a library";
    const std::size_t target = backend.requests(method, path).size() + arrivals;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child runs its one test whatever shard or output the parent was given.
    for (const char *variable : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE", "GTEST_OUTPUT"})
        environment.remove(QString::fromLatin1(variable));
    environment.insert(QString::fromLatin1(liveSyncChildFolderVariable), device.folder());
    environment.insert(QString::fromLatin1(liveSyncChildBackendVariable), backend.baseURL().toString());
    environment.insert(QString::fromLatin1(liveSyncChildTokensVariable),
                       QString::fromUtf8(KeychainTokenStore::encodeRecord(*device.tokens()->storedTokens())));
    for (const auto &[name, value] : extraVariables)
        environment.insert(name, value);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + childTest});
    ASSERT_TRUE(child.waitForStarted(10'000));

    // An instrumented build starts the child several times slower.
    const QDeadlineTimer deadline(std::chrono::seconds(120));
    while (backend.requests(method, path).size() < target && child.state() == QProcess::Running && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const bool reached = backend.requests(method, path).size() >= target;
    const bool running = child.state() == QProcess::Running;
    child.kill();
    child.waitForFinished(10'000);
    ASSERT_TRUE(reached && running) << "the child did not reach " << method.constData() << ' ' << path.toStdString()
                                    << " alive:\n" << child.readAll().constData();
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
}

} // namespace tavrel::testing
