/*
 * Works out where the library lives and creates folders level by level. Resolving a location
 * creates at most the shared data folder; the library folder appears only when createDirectory is
 * called.
 */
#include "LibraryLocation/LibraryLocation.h"

#include "LibraryLocation/LibraryOpenFailure.h"

#include <QDir>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>

namespace tavrel {

void createLibraryFolder(const QString &path)
{
    if (QFileInfo(path).isDir())
        return;
    const QString parent = QFileInfo(path).absolutePath();
    // The recursion makes missing parents first and stops at an existing folder or at a path that
    // is its own parent, such as "/".
    if (parent != path)
        createLibraryFolder(parent);
    // EEXIST is accepted because another process may create the folder after the test above. The
    // test below then tells a folder from a file of that name.
    if (::mkdir(QFile::encodeName(path).constData(), 0755) != 0 && errno != EEXIST)
        throw LibraryFileError(errno, QStringLiteral("mkdir"), path);
    if (!QFileInfo(path).isDir())
        throw LibraryFileError(ENOTDIR, QStringLiteral("mkdir"), path);
}

LibraryLocation LibraryLocation::resolve(const std::optional<QString> &rootOverride)
{
    if (rootOverride)
        return {QDir::cleanPath(QDir(*rootOverride).absolutePath())};
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        throw LibraryFileError(ENOENT, QStringLiteral("locate"), QStringLiteral("the shared data folder"));
    createLibraryFolder(QDir::cleanPath(data));
    return {QDir::cleanPath(data + QStringLiteral("/Tavrel"))};
}

void LibraryLocation::createDirectory() const
{
    createLibraryFolder(root);
}

} // namespace tavrel
