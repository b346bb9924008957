// Test entry for modules that need a Qt application object (event loop, coroutines, QML).
#include <QByteArray>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include "UserFolders.h"

#ifdef TAVREL_TEST_PREPARES_DESKTOP_PROCESS
#include "DesktopApplication.h"
#endif

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // No test reads or writes the user's own files (see UserFolders.h).
    const auto userFolders = tavrel::testing::isolateUserFolders("TAVREL_TEST_USER_FOLDERS");
#ifdef TAVREL_TEST_PREPARES_DESKTOP_PROCESS
    // The web engine and the rich editor's schemes must be set up before the application object.
    tavrel::prepareDesktopProcess();
#endif
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
