/*
 * Takes and tests whole-file flock locks without waiting, each held through a descriptor that its
 * owning object keeps until destruction. A marker's lock shows that its process is running, and a
 * probe that manages to lock a marker deletes it as stale. Taking the library lock gives either an
 * owning object or whatever record could be read from the file, and only the winner writes that
 * record.
 */
#include "LibraryLocation/LibraryLock.h"

#include "LibraryLocation/LibraryLocation.h"
#include "LibraryLocation/LibraryOpenFailure.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tavrel {

namespace {

QByteArray libraryLockNativePath(const QString &path)
{
    return QFile::encodeName(path);
}

QString instanceMarkerPath(const QString &directory, std::int32_t processIdentifier)
{
    return directory + QLatin1Char('/') + QString::number(processIdentifier) + QStringLiteral(".lock");
}

int openLibraryLockFile(const QString &path, bool create)
{
    // Close-on-exec keeps a started program from inheriting the open file, which would hold the
    // lock on after a crash here.
    const int flags = O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0);
    int fd;
    do {
        fd = ::open(libraryLockNativePath(path).constData(), flags, 0644);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The whole file from offset 0; empty when it cannot be read.
QByteArray readWholeLockFile(int fd)
{
    QByteArray content;
    char buffer[4096];
    off_t offset = 0;
    for (;;) {
        // A read may return less than the file holds, so reading goes on until 0: 5000 bytes can
        // come as 4096, 904, then 0.
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {};
        if (n == 0)
            return content;
        content.append(buffer, n);
        offset += n;
    }
}

} // namespace

LibraryInstanceMarker::LibraryInstanceMarker(const QString &directory, std::int32_t processIdentifier)
    : m_directory(directory)
{
    createLibraryFolder(directory);
    const QString path = instanceMarkerPath(directory, processIdentifier);
    const int fd = openLibraryLockFile(path, true);
    if (fd < 0)
        throw LibraryFileError(errno, QStringLiteral("open"), path);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, since close may change errno. The file is closed by hand because a
        // constructor that throws runs no destructor.
        const int code = errno;
        ::close(fd);
        throw LibraryFileError(code, QStringLiteral("flock"), path);
    }
    m_descriptor = fd;
}

LibraryInstanceMarker::~LibraryInstanceMarker()
{
    ::flock(m_descriptor, LOCK_UN);
    ::close(m_descriptor);
}

bool LibraryInstanceMarker::isProcessRunning(std::int32_t processIdentifier, const QString &directory)
{
    const QString path = instanceMarkerPath(directory, processIdentifier);
    const int fd = openLibraryLockFile(path, false);
    if (fd < 0)
        return false;
    // The probe tries to take the lock itself, and any failure to get it counts as running.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return true;
    }
    ::flock(fd, LOCK_UN);
    ::unlink(libraryLockNativePath(path).constData());
    ::close(fd);
    return false;
}

LibraryLock::Outcome LibraryLock::acquire(const QString &url, const Holder &holder)
{
    const int fd = openLibraryLockFile(url, true);
    if (fd < 0)
        throw LibraryFileError(errno, QStringLiteral("open"), url);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        // Only EWOULDBLOCK means that another open file holds the lock; other codes are real
        // errors.
        if (code != EWOULDBLOCK) {
            ::close(fd);
            throw LibraryFileError(code, QStringLiteral("flock"), url);
        }
        const QByteArray content = readWholeLockFile(fd);
        ::close(fd);
        HeldElsewhere held;
        try {
            held.holder = decodeLibraryLockHolder(std::string_view(content.constData(), std::size_t(content.size())));
        } catch (const Error &) {
            // Empty, torn or foreign content: the other copy is there, but unnamed.
        }
        return held;
    }
    // Encoded before the file is touched, so a failure here cannot leave it truncated.
    std::optional<QByteArray> encoded;
    try {
        encoded = encodeLibraryLockHolder(holder);
    } catch (const Error &) {
        // The lock stands; the file keeps its previous record.
    }
    if (encoded) {
        // Truncated first, so a shorter record leaves no tail of a longer one behind.
        (void)::ftruncate(fd, 0);
        (void)::pwrite(fd, encoded->constData(), std::size_t(encoded->size()), 0);
    }
    // The object takes over the descriptor, which stays open, and so locked, until its destructor.
    return std::unique_ptr<LibraryLock>(new LibraryLock(url, fd));
}

LibraryLock::~LibraryLock()
{
    ::flock(m_descriptor, LOCK_UN);
    ::close(m_descriptor);
}

} // namespace tavrel
