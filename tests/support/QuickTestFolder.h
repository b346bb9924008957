#pragma once

// Runs the Qt Quick tests of one folder from inside a GoogleTest case, as the desktop test binary
// does for each screen: `setup` gets its qmlEngineAvailable call as under quick_test_main.

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QString>
#include <QtQuickTest/quicktest.h>

namespace tavrel::testing {

inline int runQuickTestFolder(const char *name, const QByteArray &folder, QObject *setup)
{
    QByteArray program("tavrel_desktop_tests");
    QByteArray inputFlag("-input");
    QByteArray input(folder);
    char *argv[] = {program.data(), inputFlag.data(), input.data(), nullptr};
    int argc = 3;
    return quick_test_main_with_setup(argc, argv, name, input.constData(), setup);
}

// A folder of Quick tests beside a test source file ("quick" unless a screen keeps a second set apart:
// every test file in the folder runs with the one setup object given).
inline QByteArray quickFolderBeside(const char *sourceFile, const QString &folderName = QStringLiteral("quick"))
{
    return QFileInfo(QString::fromUtf8(sourceFile)).dir().filePath(folderName).toUtf8();
}

} // namespace tavrel::testing
