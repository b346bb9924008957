#include "LibraryLocation/LibraryLocation.h"

#include "LibraryLocation/LibraryOpenFailure.h"

#include <QDir>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>

namespace tavrel {

namespace {

// mkdir -p with the errno of the first failing level.
void makeLibraryFolders(const QString &path)
{
    if (QFileInfo(path).isDir())
        return;
    const QString parent = QFileInfo(path).absolutePath();
    if (parent != path)
        makeLibraryFolders(parent);
    if (::mkdir(QFile::encodeName(path).constData(), 0755) != 0 && errno != EEXIST)
        throw LibraryFileError(errno, QStringLiteral("mkdir"), path);
    if (!QFileInfo(path).isDir())
        throw LibraryFileError(ENOTDIR, QStringLiteral("mkdir"), path);
}

} // namespace

LibraryLocation LibraryLocation::resolve(const std::optional<QString> &rootOverride)
{
    if (rootOverride)
        return {QDir::cleanPath(QDir(*rootOverride).absolutePath())};
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        throw LibraryFileError(ENOENT, QStringLiteral("locate"), QStringLiteral("the shared data folder"));
    makeLibraryFolders(QDir::cleanPath(data));
    return {QDir::cleanPath(data + QStringLiteral("/Tavrel"))};
}

void LibraryLocation::createDirectory() const
{
    makeLibraryFolders(root);
}

} // namespace tavrel
