#include <QObject>
#include "QuickTestFolder.h"
#include <QQmlEngine>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

namespace {

// Lets the widgets' Quick tests import the application's QML module from its resources.
class WidgetsQuickSetup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine *engine) { engine->addImportPath(QStringLiteral("qrc:/")); }
};

} // namespace

TEST(WidgetsQuick, ThemeBindingsAndSharedWidgets)
{
    WidgetsQuickSetup setup;
    // Paths are relative to the build folder, where the tests run.
    EXPECT_EQ(tavrel::testing::runQuickTestFolder("Widgets", QByteArray(TAVREL_TEST_DATA_DIR "/../quick"), &setup), 0);
}

#include "WidgetsQuickTest.moc"
