#include <QObject>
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
    // The Quick tests sit beside this module's test data folder; paths are relative to the build
    // folder, where the tests run.
    QByteArray directory(TAVREL_TEST_DATA_DIR "/../quick");
    QByteArray program("tavrel_desktop_tests");
    QByteArray inputFlag("-input");
    char *argv[] = {program.data(), inputFlag.data(), directory.data(), nullptr};
    int argc = 3;
    EXPECT_EQ(quick_test_main_with_setup(argc, argv, "Widgets", directory.constData(), &setup), 0);
}

#include "WidgetsQuickTest.moc"
