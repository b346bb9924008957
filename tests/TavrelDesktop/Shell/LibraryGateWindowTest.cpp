/*
 * Opens the real main window over a real bootstrap whose temporary library folder holds a manifest
 * of a newer format. The gate's status view is read back by object name, then the manifest is
 * deleted and the same bootstrap retried, which must swap the gate for the root view. Window and
 * bootstrap are shared by both halves, so the order of the steps matters.
 */
#include "App/LibraryBootstrap.h"
#include "DesktopApplication.h"
#include "Shell/RootInstallation.h"

#include <QDir>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QQuickItem *gateWindowItem(QQuickWindow *window, const char *name)
{
    return window->findChild<QQuickItem *>(QString::fromLatin1(name));
}

} // namespace

// The window shows what the real bootstrap publishes, in its exact words.
TEST(LibraryGateWindow, ShowsTheBootstrapsFailureAndThenItsLibrary)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("Tavrel"));
    ASSERT_TRUE(QDir().mkpath(root));
    QFile manifest(root + QStringLiteral("/library.json"));
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    // Format 14.0.0 is above the 13.0.0 named in the expected message, so the bootstrap refuses
    // this library.
    manifest.write(R"({"schemaVersion":"14.0.0"})");
    manifest.close();

    tavrel::configureDesktopApplication();
    tavrel::LibraryBootstrap::Environment environment;
    environment.libraryRoot = root;
    int quits = 0;
    environment.quitApplication = [&quits] { ++quits; };
    tavrel::LibraryBootstrap bootstrap(std::move(environment));

    QQmlApplicationEngine engine;
    QQuickWindow *window = tavrel::loadMainWindow(engine, &bootstrap);
    ASSERT_NE(window, nullptr);
    // Called once, before the library is ready: the root controller is still null below and
    // appears after the retry without a second call.
    tavrel::installRootController(window, bootstrap);
    EXPECT_EQ(window->property("rootController").value<QObject *>(), nullptr);
    QQuickItem *title = gateWindowItem(window, "statusTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(gateWindowItem(window, "statusView")->isVisible());
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("Update the app to open your library"));
    EXPECT_EQ(gateWindowItem(window, "statusMessage")->property("text").toString(),
              QStringLiteral("Your library was upgraded by a newer version of the app (format 14.0.0). This version "
                             "understands format 13.0.0 and will not open it, so nothing in it can be damaged."));
    EXPECT_TRUE(gateWindowItem(window, "quitButton")->isVisible());
    EXPECT_FALSE(gateWindowItem(window, "tryAgainButton")->isVisible());

    // The library becomes openable: Try Again (called as the button would) shows the root view.
    ASSERT_TRUE(QFile::remove(manifest.fileName()));
    bootstrap.retry();
    ASSERT_EQ(bootstrap.phase(), QStringLiteral("ready"));
    EXPECT_FALSE(gateWindowItem(window, "statusView")->isVisible());
    EXPECT_NE(window->property("rootController").value<QObject *>(), nullptr);
    EXPECT_NE(gateWindowItem(window, "rootView"), nullptr);
    EXPECT_NE(gateWindowItem(window, "sidebar"), nullptr);
}
