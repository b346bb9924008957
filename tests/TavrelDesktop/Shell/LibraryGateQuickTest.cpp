#include <QObject>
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
    QByteArray program("tavrel_desktop_tests");
    QByteArray inputFlag("-input");
    QByteArray input(TAVREL_GATE_QUICK_TEST_DIR);
    char *argv[] = {program.data(), inputFlag.data(), input.data(), nullptr};
    int argc = 3;
    EXPECT_EQ(quick_test_main_with_setup(argc, argv, "LibraryGate", TAVREL_GATE_QUICK_TEST_DIR, &setup), 0);
}

#include "LibraryGateQuickTest.moc"
