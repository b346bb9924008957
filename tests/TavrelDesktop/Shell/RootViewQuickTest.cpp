#include "Shell/RootController.h"
#include "QuickTestFolder.h"

#include "InMemoryAppContainer.h"
// The in-memory container owns its migrator, whose type this completes.
#include "LibraryLocation/LegacyLibraryImport.h"

#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

namespace {

// Gives the Quick tests a root controller over the in-memory container as `rootController`.
class RootViewQuickSetup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        controller = tavrel::RootController::make(fixture.start(), nullptr,
                                                  std::make_shared<tavrel::SignedOutShellStartup>());
        engine->rootContext()->setContextProperty(QStringLiteral("rootController"), controller.get());
    }
    void cleanupTestCase() { controller.reset(); }

private:
    tavrel::testing::InMemoryAppContainerFixture fixture;
    std::unique_ptr<tavrel::RootController> controller;
};

} // namespace

// Off until the root view hosts the search palette the test opens.
TEST(RootViewQuick, DISABLED_SidebarSectionsShortcutsAndHandOver)
{
    RootViewQuickSetup setup;
    // Paths are relative to the build folder, where the tests run.
    EXPECT_EQ(tavrel::testing::runQuickTestFolder("RootView", QByteArray(TAVREL_ROOT_QUICK_TEST_DIR), &setup), 0);
}

#include "RootViewQuickTest.moc"
