// The start-up gate over the real bootstrap of a library folder that cannot be written, drawn in a
// real window, light and dark: saved as PNG test artefacts (test-artefacts/gate/, or under
// $TAVREL_TEST_ARTEFACTS) and checked through its objects, never by comparing images.

#include "App/LibraryBootstrap.h"
#include "LibraryLocation/PersistenceController.h"
#include "ObjectStore/Migration.h"
#include "ObjectStore/ModelContainer.h"
#include "ObjectStore/UpgradeProgress.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Schema/SchemaVersions.h"

#include "QmlTestWindow.h"
#include "QuickItemLookup.h"
#include "ReadOnlyFolder.h"
#include "ScreenshotArtefacts.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

// Outside the anonymous namespace: the parameterised tests derive from it.
class LibraryGateScreenshots : public ::testing::TestWithParam<const char *> {
protected:
    QQuickItem *item(const char *name) const
    {
        return tavrel::testing_support::findQuickItemNamed(window->contentItem(), QString::fromLatin1(name));
    }

    // The gate over the bootstrap in the default window, saved as "<shot>-<appearance>.png".
    void showGate(tavrel::LibraryBootstrap *bootstrap, const QString &appearance, const QString &shot)
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.rootContext()->setContextProperty(QStringLiteral("gateBootstrap"), bootstrap);
        window = tavrel::testing_support::makeQmlTestWindow(engine,
            "import QtQuick\nimport QtQuick.Controls\nimport Tavrel.Desktop\n"
            "ApplicationWindow { width: 1180; height: 760; visible: true\n"
            "  Component.onCompleted: Theme.appearance = \"" + appearance.toUtf8() + "\"\n"
            "  background: AppBackground {}\n"
            "  LibraryGate { anchors.fill: parent; bootstrap: gateBootstrap }\n}",
            QUrl(QStringLiteral("qrc:/gate-%1-screenshot.qml").arg(shot)));
        ASSERT_TRUE(window);
        QTest::qWait(200);
        const QImage image = window->grabWindow();
        ASSERT_FALSE(image.isNull());
        const QString path = QDir(tavrel::testing_support::screenshotArtefactDirectory(QStringLiteral("gate")))
                                 .filePath(QStringLiteral("%1-%2.png").arg(shot, appearance));
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }

    QTemporaryDir dir;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

// The folder's permissions are the cause, so the screen asks for a writable folder instead of
// blaming other copies, keeps the system's words below, and offers the folder and Try Again.
TEST_P(LibraryGateScreenshots, ReadOnlyLibraryFolderShowsTheRefusedWrite)
{
    const QString appearance = QString::fromLatin1(GetParam());
    const QString root = dir.filePath(QStringLiteral("Tavrel"));
    ASSERT_TRUE(QDir().mkpath(root));
    // The unprivileged file access of the guard must reach the folder.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::Permissions(0x7755)));
    tavrel::LibraryBootstrap::Environment environment;
    environment.libraryRoot = root;
    environment.quitApplication = [] {};
    QStringList revealed;
    environment.revealFolder = [&revealed](const QString &folder) { revealed << folder; };
    std::optional<tavrel::LibraryBootstrap> bootstrap;
    {
        // Only the opening runs read-only: threads made later (the window's) must not inherit it.
        tavrel::testing_support::ReadOnlyFolder readOnly(root);
        ASSERT_TRUE(readOnly.isInForce());
        bootstrap.emplace(std::move(environment));
    }
    ASSERT_EQ(bootstrap->phase(), QStringLiteral("failed"));

    showGate(&*bootstrap, appearance, QStringLiteral("read-only-folder"));
    if (::testing::Test::HasFatalFailure())
        return;

    EXPECT_EQ(item("statusTitle")->property("text").toString(), QStringLiteral("Your library could not be opened"));
    const QString message = item("statusMessage")->property("text").toString();
    EXPECT_TRUE(message.startsWith(QStringLiteral("Your cards are still on disk; nothing has been deleted or replaced. "
                                                  "The library folder cannot be written to: make it writable and try "
                                                  "again.\n\n")))
        << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("Quit other copies")));
    EXPECT_TRUE(message.contains(QString::fromLocal8Bit(std::strerror(EACCES)))) << message.toStdString();
    for (const char *shown : {"showLibraryFolderButton", "tryAgainButton"})
        EXPECT_TRUE(item(shown)->isVisible()) << shown;
    for (const char *hidden : {"quitButton", "switchToItButton", "continueWithoutItButton", "waitingSpinner"})
        EXPECT_FALSE(item(hidden)->isVisible()) << hidden;

    QMetaObject::invokeMethod(item("showLibraryFolderButton"), "clicked");
    EXPECT_EQ(revealed, QStringList{root});
    // Once the folder can be written, Try Again opens the library.
    QMetaObject::invokeMethod(item("tryAgainButton"), "clicked");
    EXPECT_EQ(bootstrap->phase(), QStringLiteral("ready"));
    EXPECT_FALSE(item("statusView")->isVisible());
    window.reset(); // before the bootstrap it shows
}

// A store stamped with a version whose shape this build does not know (as a library generated with
// another build's stamp is met): the screen says the file is not recognised and was left untouched,
// and does not send the user to quit other copies.
TEST_P(LibraryGateScreenshots, UnrecognisedStoreSaysSoInsteadOfBlamingOtherCopies)
{
    const QString appearance = QString::fromLatin1(GetParam());
    const QString root = dir.filePath(QStringLiteral("Tavrel"));
    ASSERT_TRUE(QDir().mkpath(root));
    const QString storeFile = QDir(root).filePath(QStringLiteral("Tavrel.store"));
    (void)tavrel::store::ModelContainer::open(tavrel::store::StoreLocation::file(storeFile),
                                              tavrel::store::Schema::make({11, 0, 0}, tavrel::persistence::currentRecordTypes()));
    tavrel::LibraryBootstrap::Environment environment;
    environment.libraryRoot = root;
    environment.quitApplication = [] {};
    environment.revealFolder = [](const QString &) {};
    tavrel::LibraryBootstrap bootstrap(std::move(environment));
    // The upgrade that finds the shape wrong runs off the main thread.
    QTRY_VERIFY_WITH_TIMEOUT(bootstrap.phase() != QStringLiteral("upgrading"), 30'000);
    ASSERT_EQ(bootstrap.phase(), QStringLiteral("failed"));

    showGate(&bootstrap, appearance, QStringLiteral("unrecognised-store"));
    if (::testing::Test::HasFatalFailure())
        return;

    EXPECT_EQ(item("statusSymbol")->property("name").toString(), QStringLiteral("questionmark.folder"));
    EXPECT_TRUE(item("statusSymbol")->property("isKnown").toBool());
    EXPECT_EQ(item("statusTitle")->property("text").toString(), QStringLiteral("This app does not recognise your library's file"));
    const QString message = item("statusMessage")->property("text").toString();
    EXPECT_TRUE(message.startsWith(QStringLiteral(
        "Your cards are still on disk; nothing has been deleted or replaced. The library's store file is marked as "
        "format 11.0.0, a format this version of the app does not recognise, so it was left untouched.")))
        << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("Quit other copies")));
    for (const char *shown : {"showLibraryFolderButton", "tryAgainButton"})
        EXPECT_TRUE(item(shown)->isVisible()) << shown;
    for (const char *hidden : {"quitButton", "switchToItButton", "continueWithoutItButton", "waitingSpinner"})
        EXPECT_FALSE(item(hidden)->isVisible()) << hidden;
    window.reset(); // before the bootstrap it shows
}

// A store of an earlier version is upgraded behind the gate: the screen says what is happening, the
// step under way with its figures, and a bar with its percentage; once the upgrade is done the
// library opens. The upgrade is held in its fourth step, so the screen is always the same.
TEST_P(LibraryGateScreenshots, AnUpgradeShowsItsStepAndHowFarItHasCome)
{
    const QString appearance = QString::fromLatin1(GetParam());
    const QString root = dir.filePath(QStringLiteral("Tavrel"));
    ASSERT_TRUE(QDir().mkpath(root));
    const QString storeFile = QDir(root).filePath(QStringLiteral("Tavrel.store"));
    tavrel::store::createStoreAtVersion(storeFile, tavrel::persistence::schemaOf(tavrel::persistence::SchemaVersionName::v12),
                                        [](tavrel::store::ModelContext &) {});
    std::atomic<bool> release{false};
    tavrel::LibraryBootstrap::Environment environment;
    environment.libraryRoot = root;
    environment.quitApplication = [] {};
    environment.revealFolder = [](const QString &) {};
    environment.upgradeStore = [&release](const tavrel::LibraryLocation &location, tavrel::store::UpgradeProgress &progress) {
        progress.setRowCounts(100'000, 1'000'000);
        for (const auto step : {tavrel::store::UpgradeProgress::Step::counting, tavrel::store::UpgradeProgress::Step::copying,
                                tavrel::store::UpgradeProgress::Step::migrating, tavrel::store::UpgradeProgress::Step::passing})
            progress.begin(step);
        progress.advanceWithinStep(0.4);
        while (!release && !progress.stopRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        tavrel::store::UpgradeProgress actual;
        tavrel::PersistenceController::upgradeEarlierStore(location.storeFile(), location.legacySyncStateFile(), actual);
    };
    tavrel::LibraryBootstrap bootstrap(std::move(environment));
    ASSERT_EQ(bootstrap.phase(), QStringLiteral("upgrading"));
    QTRY_COMPARE_WITH_TIMEOUT(bootstrap.upgradeDetail(), QStringLiteral("Step 4 of 6 · about 100,000 cards and 1,000,000 reviews"), 5000);

    showGate(&bootstrap, appearance, QStringLiteral("upgrading"));
    if (::testing::Test::HasFatalFailure()) {
        release = true;
        return;
    }
    EXPECT_TRUE(item("upgradeView")->isVisible());
    EXPECT_FALSE(item("openingSpinner")->isVisible());
    EXPECT_FALSE(item("statusView")->isVisible());
    EXPECT_EQ(item("upgradeTitle")->property("text").toString(), QStringLiteral("Upgrading your library"));
    EXPECT_EQ(item("upgradeStep")->property("text").toString(), QStringLiteral("Sorting your decks and review history"));
    EXPECT_EQ(item("upgradeDetail")->property("text").toString(), QStringLiteral("Step 4 of 6 · about 100,000 cards and 1,000,000 reviews"));
    EXPECT_TRUE(item("upgradeProgressBar")->isVisible());
    EXPECT_FALSE(item("upgradeSpinner")->isVisible());
    const double fraction = bootstrap.upgradeFraction();
    EXPECT_GT(fraction, 0.2);
    EXPECT_LT(fraction, 0.9);
    EXPECT_DOUBLE_EQ(item("upgradeProgressBar")->property("fraction").toDouble(), fraction);
    EXPECT_EQ(item("upgradePercent")->property("text").toString(), QStringLiteral("%1%").arg(int(fraction * 100)));

    release = true;
    QTRY_VERIFY_WITH_TIMEOUT(bootstrap.phase() != QStringLiteral("upgrading"), 30'000);
    EXPECT_EQ(bootstrap.phase(), QStringLiteral("ready")) << bootstrap.statusMessage().toStdString();
    EXPECT_FALSE(item("upgradeView")->isVisible());
    window.reset(); // before the bootstrap it shows
}

INSTANTIATE_TEST_SUITE_P(Appearances, LibraryGateScreenshots, ::testing::Values("light", "dark"));
