#pragma once

// The application's settings, libraries, caches and device identity live under the XDG folders. A run
// of the tests or of the benchmarks points them at a folder of its own, so that none reads or writes the
// user's own files. Made only when `marker` is not set yet: a child process that a run starts (or kills
// on purpose) keeps the folders it was given, and folders a test sets itself stay its own.

#include <QByteArray>
#include <QTemporaryDir>
#include <QtGlobal>

#include <memory>

namespace tavrel::testing {

// Held for the run; the folder is removed when it goes. None when `marker` was already set.
[[nodiscard]] inline std::unique_ptr<QTemporaryDir> isolateUserFolders(const char *marker)
{
    if (qEnvironmentVariableIsSet(marker))
        return nullptr;
    auto folders = std::make_unique<QTemporaryDir>();
    if (!folders->isValid())
        qFatal("no folder for this run's user files: %s", qPrintable(folders->errorString()));
    const QByteArray root = folders->path().toLocal8Bit();
    qputenv(marker, root);
    for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(variable, root + '/' + variable);
    return folders;
}

} // namespace tavrel::testing
