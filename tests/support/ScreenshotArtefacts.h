#pragma once

// Where the screens' screenshot tests save their PNG artefacts: test-artefacts/<area>/ below the
// folder the tests run in, or below $TAVREL_TEST_ARTEFACTS when it is set. The folder is made.

#include <QDir>
#include <QString>
#include <QtGlobal>

namespace tavrel::testing_support {

inline QString screenshotArtefactDirectory(const QString &area)
{
    const QString root = qEnvironmentVariableIsSet("TAVREL_TEST_ARTEFACTS")
                             ? qEnvironmentVariable("TAVREL_TEST_ARTEFACTS")
                             : QDir::current().filePath(QStringLiteral("test-artefacts"));
    const QString directory = QDir(root).filePath(area);
    QDir().mkpath(directory);
    return directory;
}

} // namespace tavrel::testing_support
