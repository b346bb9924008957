/*
 * Keeps image files in one folder and writes them so that a reader finds a complete file or none.
 * A store goes through writeImageTemporary, which flushes the bytes to a temporary file in the
 * same folder, and then gives that file its final name. A fetch first tries to take over a missing
 * file from the earlier folder with adoptLegacyFile, then reads through readRegularFile;
 * adoptLegacyImages does the same takeover for the whole earlier folder. The helpers report
 * failures through errno, which is copied before another system call can overwrite it.
 */
#include "Media/LocalImageStorage.h"

#include "Foundation/Uuid.h"
#include "Media/ImageNormalizer.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrel {

namespace {

// filePath appends this ending and adoptLegacyImages strips it; with another value the files
// already stored would no longer be found.
const QString imageFileExtension = QStringLiteral(".img");

// A failed read with error 13 gives "image files: cannot read", the path, then "(errno 13)".
std::string imageFileErrorLogText(ImageFileError::Kind kind, const QString &path, int systemError)
{
    const char *operation = "write";
    switch (kind) {
    case ImageFileError::Kind::createFolder: operation = "create folder"; break;
    case ImageFileError::Kind::write: operation = "write"; break;
    case ImageFileError::Kind::read: operation = "read"; break;
    case ImageFileError::Kind::remove: operation = "remove"; break;
    }
    return std::string("image files: cannot ") + operation + ' ' + path.toStdString() + " (errno "
        + std::to_string(systemError) + ')';
}

// Closes a descriptor on every path out.
struct ImageFileDescriptor {
    // -1 means there is nothing to close. The struct is used only as a local and must not be
    // copied, or the same descriptor would be closed twice.
    int fd = -1;
    ~ImageFileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// On false, errno tells the reason. An empty file skips the loop and is only flushed.
bool writeWholeFile(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, std::size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // write may take fewer bytes than asked: of 100 bytes it may take 60, and the next round
        // offers the remaining 40.
        data += written;
        size -= written;
    }
    // The flush comes before the file gets its final name, so that name does not appear ahead of
    // its content.
    return ::fsync(fd) == 0;
}

// A new temporary file in `directory`, written whole and synced; its path, or the errno.
struct ImageTemporaryFile {
    QByteArray path;
    int error = 0;
};

// The temporary file lies in the target folder because rename and link work only within one file
// system.
ImageTemporaryFile writeImageTemporary(const QString &directory, const QByteArray &data)
{
    ImageTemporaryFile result;
    QByteArray pattern = QFile::encodeName(directory + QStringLiteral("/.incoming-XXXXXX"));
    // mkostemp replaces the X characters inside `pattern`, which afterwards holds the real name.
    ImageFileDescriptor file{::mkostemp(pattern.data(), O_CLOEXEC)};
    if (file.fd < 0) {
        result.error = errno;
        return result;
    }
    if (!writeWholeFile(file.fd, data.constData(), data.size())) {
        // errno is saved before unlink, which may change it. `path` stays empty, and that is how
        // callers recognise a failure.
        result.error = errno;
        ::unlink(pattern.constData());
        return result;
    }
    result.path = pattern;
    return result;
}

// The whole content of a regular file, never through a symlink; nothing when there is no such
// file; ImageFileError for a read that fails.
std::optional<QByteArray> readRegularFile(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    ImageFileDescriptor file{::open(encoded.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    if (file.fd < 0) {
        // ELOOP is what O_NOFOLLOW reports for a symlink, so a symlink counts as no file.
        if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR)
            return std::nullopt;
        throw ImageFileError(ImageFileError::Kind::read, path, errno);
    }
    // The open descriptor is examined, not the path, so the file checked is the one read even if
    // the name is replaced meanwhile. A directory can be opened for reading as well and is turned
    // away here.
    struct stat info {};
    if (::fstat(file.fd, &info) != 0)
        throw ImageFileError(ImageFileError::Kind::read, path, errno);
    if (!S_ISREG(info.st_mode))
        return std::nullopt;
    // The reported size only reserves memory; the loop reads until read returns 0.
    QByteArray bytes;
    bytes.reserve(qsizetype(info.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(file.fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw ImageFileError(ImageFileError::Kind::read, path, errno);
        }
        if (got == 0)
            break;
        bytes.append(chunk, qsizetype(got));
    }
    return bytes;
}

bool isRegularFileNoFollow(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// A symlink counts as existing even when its target is gone, because lstat looks at the link
// itself.
bool pathExistsNoFollow(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

} // namespace

// The base class is initialised first, so the message is built from `path` before it is moved into
// the member.
ImageFileError::ImageFileError(Kind kind, QString path, int systemError)
    : Error(imageFileErrorLogText(kind, path, systemError))
    , m_kind(kind)
    , m_path(std::move(path))
    , m_systemError(systemError)
{
}

LocalImageStorage::LocalImageStorage(QString directoryPath, std::optional<QString> legacyDirectoryPath)
    : m_directory(std::move(directoryPath))
    , m_legacyDirectory(std::move(legacyDirectoryPath))
{
    if (!QDir().mkpath(m_directory))
        throw ImageFileError(ImageFileError::Kind::createFolder, m_directory, errno);
}

// Does not check `identifier`; it relies on the base class having parsed it.
QString LocalImageStorage::filePath(const QString &identifier) const
{
    return m_directory + u'/' + identifier + imageFileExtension;
}

void LocalImageStorage::storeImage(const QByteArray &data, const QString &identifier)
{
    const QString target = filePath(identifier);
    const ImageTemporaryFile temporary = writeImageTemporary(m_directory, data);
    if (temporary.path.isEmpty())
        throw ImageFileError(ImageFileError::Kind::write, target, temporary.error);
    // rename replaces the name itself: a symlink standing there is replaced, never written through.
    if (::rename(temporary.path.constData(), QFile::encodeName(target).constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.path.constData());
        throw ImageFileError(ImageFileError::Kind::write, target, error);
    }
}

void LocalImageStorage::storeNewImage(const QByteArray &data, const QString &identifier)
{
    storeImage(normalizedImageData(data), identifier);
}

// Only the upper-case name is tried in the earlier folder; files spelled otherwise are found by
// adoptLegacyImages. The result of the takeover is ignored because the read below gives the answer
// either way.
std::optional<QByteArray> LocalImageStorage::fetchImage(const QString &identifier)
{
    const QString path = filePath(identifier);
    if (!pathExistsNoFollow(path) && m_legacyDirectory)
        (void)adoptLegacyFile(*m_legacyDirectory + u'/' + identifier + imageFileExtension, identifier);
    return readRegularFile(path);
}

void LocalImageStorage::removeImage(const QString &identifier)
{
    const QString path = filePath(identifier);
    // A file that is already gone counts as removed.
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        throw ImageFileError(ImageFileError::Kind::remove, path, errno);
}

// Looks only in the media folder, so false does not rule out that fetchImage can still take the
// file over.
bool LocalImageStorage::containsImage(const QString &identifier)
{
    return isRegularFileNoFollow(filePath(identifier));
}

bool LocalImageStorage::adoptLegacyFile(const QString &sourcePath, const QString &identifier)
{
    const QString target = filePath(identifier);
    // An existing file is never replaced, and only a regular file is taken over.
    if (pathExistsNoFollow(target) || !isRegularFileNoFollow(sourcePath))
        return false;
    const QByteArray encodedTarget = QFile::encodeName(target);
    // A hard link leaves the earlier folder untouched and copies no bytes. Later stores put a new
    // file under the name by rename, so they do not write into the content both folders share.
    if (::link(QFile::encodeName(sourcePath).constData(), encodedTarget.constData()) == 0)
        return true;
    // Another volume: copy through a temporary file, linked into place so that a file another
    // caller put there meanwhile stays.
    try {
        const auto bytes = readRegularFile(sourcePath);
        if (!bytes)
            return false;
        const ImageTemporaryFile temporary = writeImageTemporary(m_directory, *bytes);
        if (temporary.path.isEmpty())
            return false;
        // link fails when the target exists, where rename would overwrite it. Removing the
        // temporary name afterwards leaves the content under the target name.
        const bool linked = ::link(temporary.path.constData(), encodedTarget.constData()) == 0;
        ::unlink(temporary.path.constData());
        return linked;
    } catch (const ImageFileError &) {
        // One unreadable file counts as not taken over, so adoptLegacyImages goes on with the
        // next.
        return false;
    }
}

int LocalImageStorage::adoptLegacyImages()
{
    if (!m_legacyDirectory)
        return 0;
    const QDir legacy(*m_legacyDirectory);
    if (!legacy.exists())
        return 0;
    int adopted = 0;
    const QStringList names = legacy.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Unsorted);
    for (const QString &name : names) {
        if (!name.endsWith(imageFileExtension))
            continue;
        // Only "<UUID>.img": the new name comes from the parsed identifier, never from the listing.
        const auto id = parseUuidText(QStringView(name).chopped(imageFileExtension.size()));
        if (!id)
            continue;
        // If two names spell the same UUID in different letter case, the first one handled is
        // taken and the second is not counted, since its target then exists.
        if (adoptLegacyFile(*m_legacyDirectory + u'/' + name, uuidUpperText(*id)))
            ++adopted;
    }
    return adopted;
}

} // namespace tavrel
