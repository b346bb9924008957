// Test entry for modules that need a Qt application object (event loop, coroutines, QML).
#include <QByteArray>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

#ifdef TAVREL_TEST_PREPARES_DESKTOP_PROCESS
#include "DesktopApplication.h"
#endif

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application's settings, libraries and caches live under the XDG folders: point them at a
    // folder of this run so no test reads or writes the user's own files. Tests that need their own
    // folders still set them, and a child process a test starts keeps the folders it was given.
    // Made only when no folders were given: a child process that a test kills on purpose would leave
    // its own behind.
    std::optional<QTemporaryDir> userFolders;
    if (!qEnvironmentVariableIsSet("TAVREL_TEST_USER_FOLDERS"))
        userFolders.emplace();
    if (userFolders && userFolders->isValid()) {
        qputenv("TAVREL_TEST_USER_FOLDERS", userFolders->path().toLocal8Bit());
        for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            qputenv(variable, QByteArray(userFolders->path().toLocal8Bit() + '/' + variable));
    }
#ifdef TAVREL_TEST_PREPARES_DESKTOP_PROCESS
    // The web engine and the rich editor's schemes must be set up before the application object.
    tavrel::prepareDesktopProcess();
#endif
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
