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

// The "quick" folder beside a test source file.
inline QByteArray quickFolderBeside(const char *sourceFile)
{
    return QFileInfo(QString::fromUtf8(sourceFile)).dir().filePath(QStringLiteral("quick")).toUtf8();
}

} // namespace tavrel::testing
