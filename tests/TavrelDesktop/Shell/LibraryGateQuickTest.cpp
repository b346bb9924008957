#include <QObject>
#include "QuickTestFolder.h"
#include <QQmlEngine>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

namespace {

// Lets the Quick tests import the application's QML module from its resources.
class LibraryGateQuickSetup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine *engine) { engine->addImportPath(QStringLiteral("qrc:/")); }
};

} // namespace

TEST(LibraryGateQuick, ScreensButtonsAndReturnKey)
{
    LibraryGateQuickSetup setup;
    // Paths are relative to the build folder, where the tests run.
    EXPECT_EQ(tavrel::testing::runQuickTestFolder("LibraryGate", QByteArray(TAVREL_GATE_QUICK_TEST_DIR), &setup), 0);
}

#include "LibraryGateQuickTest.moc"
