#include "ObjectStore/StoreFiles.h"

#include "ObjectStore/SqliteProcess.h"
#include "ObjectStore/StoreInternals.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace tavrel::store {

using Code = ObjectStoreError::Code;

namespace detail {

MetadataRead readMetadata(const QString &path)
{
    Connection c;
    // Looking leaves the file and its companions as found. Without committed data in a -wal
    // file the file alone holds everything: open it as immutable, so that looking creates no
    // -wal or -shm companions next to it. With a -wal, its commits are read; where it has no
    // -shm beside it, exclusive locking keeps the wal-index in memory instead of creating one.
    // (Exclusive locking needs a connection that may write; it is kept from writing.)
    const QFileInfo wal(path + QStringLiteral("-wal"));
    int rc;
    const bool readWal = wal.exists() && wal.size() > 0;
    const bool walIndexInMemory = readWal && !QFileInfo::exists(path + QStringLiteral("-shm"));
    store::prepareSqliteProcess();
    if (readWal) {
        rc = sqlite3_open_v2(path.toStdString().c_str(), &c.db,
                             (walIndexInMemory ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX, nullptr);
    } else {
        const QByteArray uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded() + "?immutable=1";
        rc = sqlite3_open_v2(uri.constData(), &c.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI, nullptr);
    }
    if (rc != SQLITE_OK)
        return {MetadataRead::Kind::notSqlite, {}};
    sqlite3_extended_result_codes(c.db, 1);
    if (readWal) {
        sqlite3_db_config(c.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        if (walIndexInMemory
            && sqlite3_exec(c.db, "PRAGMA query_only=1; PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return {MetadataRead::Kind::notSqlite, {}};
    }
    sqlite3_stmt *s = nullptr;
    rc = sqlite3_prepare_v2(c.db, "SELECT name FROM sqlite_schema WHERE type = 'table'", -1, &s, nullptr);
    if (rc != SQLITE_OK)
        return {MetadataRead::Kind::notSqlite, {}};
    bool hasMeta = false;
    int tables = 0;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        ++tables;
        hasMeta = hasMeta || std::string(reinterpret_cast<const char *>(sqlite3_column_text(s, 0))) == metaTable;
    }
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE)
        return {MetadataRead::Kind::notSqlite, {}};
    if (!hasMeta)
        return {tables == 0 ? MetadataRead::Kind::empty : MetadataRead::Kind::noMetadata, {}};

    rc = sqlite3_prepare_v2(c.db, "SELECT key, value FROM _tavrel_meta", -1, &s, nullptr);
    if (rc != SQLITE_OK)
        return {MetadataRead::Kind::noMetadata, {}};
    StoreMetadata meta;
    bool hasVersion = false;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        const QString key = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        const QString value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 1)));
        if (key == QLatin1String("version")) {
            if (auto v = SchemaVersion::fromText(value)) {
                meta.version = *v;
                hasVersion = true;
            }
        } else if (key == QLatin1String("fingerprint")) {
            meta.fingerprint = value;
        } else if (key == QLatin1String("entities")) {
            meta.entities = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
        }
    }
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE || !hasVersion)
        return {MetadataRead::Kind::noMetadata, {}};
    return {MetadataRead::Kind::metadata, meta};
}

int syncToDisk(const QString &path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = 0;
    while (::fsync(fd) != 0) {
        if (errno != EINTR) {
            error = errno;
            break;
        }
    }
    ::close(fd);
    return error;
}

namespace {

ObjectStoreError replaceError(const QString &what, int error)
{
    return ObjectStoreError(Code::copyFailed, what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)));
}

// The -wal or -journal beside a store file, or none: a file with one is not the store on its own.
std::optional<QString> logBeside(const QString &path)
{
    for (const char *suffix : {"-wal", "-journal"})
        if (QFileInfo::exists(path + QLatin1String(suffix)))
            return path + QLatin1String(suffix);
    return std::nullopt;
}

// Copies what the store's -wal holds into the file and removes the log, or rolls a hot rollback
// journal back: afterwards the file alone holds every committed change.
void settleIntoOneFile(const QString &path)
{
    Connection c;
    store::prepareSqliteProcess();
    int rc = sqlite3_open_v2(path.toStdString().c_str(), &c.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(c.db, 5000);
        rc = sqlite3_exec(c.db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK)
        throw ObjectStoreError(Code::copyFailed, QStringLiteral("settling %1: %2").arg(path, QString::fromUtf8(sqlite3_errmsg(c.db))), rc);
    rc = sqlite3_close(c.db);
    c.db = nullptr;
    if (rc != SQLITE_OK)
        throw ObjectStoreError(Code::copyFailed, QStringLiteral("closing %1").arg(path), rc);
    if (const auto log = logBeside(path))
        throw ObjectStoreError(Code::copyFailed, QStringLiteral("%1 is still there").arg(*log));
}

// A file name as SQLite hands it to its file layer: followed by the empty list of URI parameters.
std::string fileLayerName(const QString &path)
{
    return QFile::encodeName(path).toStdString() + std::string(4, '\0');
}

// Copies the bytes of one file into a new one, both through SQLite's default file layer (its locks
// on the source stay as they are, and a full disk fails its writes as it fails SQLite's), in pieces
// of many pages; SQLite's result code.
int copyFileBytes(const QString &sourcePath, const QString &destinationPath)
{
    sqlite3_vfs *vfs = sqlite3_vfs_find(nullptr);
    if (!vfs)
        return SQLITE_ERROR;
    const std::string sourceName = fileLayerName(sourcePath);
    const std::string destinationName = fileLayerName(destinationPath);
    // Storage for sqlite3_file objects, aligned as malloc aligns.
    std::vector<std::max_align_t> sourceStorage(std::size_t(vfs->szOsFile) / sizeof(std::max_align_t) + 1);
    std::vector<std::max_align_t> destinationStorage(sourceStorage.size());
    auto *source = reinterpret_cast<sqlite3_file *>(sourceStorage.data());
    auto *destination = reinterpret_cast<sqlite3_file *>(destinationStorage.data());
    int flags = 0;
    int rc = vfs->xOpen(vfs, sourceName.c_str(), source, SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB, &flags);
    if (rc == SQLITE_OK)
        rc = vfs->xOpen(vfs, destinationName.c_str(), destination,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MAIN_DB, &flags);
    sqlite3_int64 size = 0;
    if (rc == SQLITE_OK)
        rc = source->pMethods->xFileSize(source, &size);
    // SQLite's file layer reads and writes less than 128 KiB at a time.
    constexpr sqlite3_int64 piece = 64 * 1024;
    std::vector<char> buffer(static_cast<std::size_t>(piece));
    for (sqlite3_int64 offset = 0; rc == SQLITE_OK && offset < size; offset += piece) {
        const int amount = int(std::min(piece, size - offset));
        rc = source->pMethods->xRead(source, buffer.data(), amount, offset);
        if (rc == SQLITE_OK)
            rc = destination->pMethods->xWrite(destination, buffer.data(), amount, offset);
    }
    // SQLite's files are closed once opened, also after a failed open.
    for (sqlite3_file *file : {destination, source}) {
        if (file->pMethods) {
            const int closed = file->pMethods->xClose(file);
            rc = rc == SQLITE_OK ? closed : rc;
        }
    }
    return rc;
}

// Writes what `source` holds (its -wal's commits too) anew into a new file in pages of `pageBytes`, in
// one statement under a read transaction of its own: a consistent snapshot. The source is not changed:
// its page size only tells the vacuum what to write. SQLite's result code; its message is the source's.
int vacuumInto(sqlite3 *source, const QString &destinationPath, int pageBytes)
{
    int rc = sqlite3_exec(source, ("PRAGMA page_size=" + std::to_string(pageBytes)).c_str(), nullptr, nullptr, nullptr);
    sqlite3_stmt *vacuum = nullptr;
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(source, "VACUUM INTO ?1", -1, &vacuum, nullptr);
    const QByteArray destinationName = QFile::encodeName(destinationPath);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_text(vacuum, 1, destinationName.constData(), int(destinationName.size()), SQLITE_STATIC);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(vacuum) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(source);
    sqlite3_finalize(vacuum);
    return rc;
}

} // namespace

} // namespace detail

StoreProbe probeStore(const QString &path, const QStringList &requiredEntities)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {StoreProbe::Kind::noFile, {}};
    if (!info.isFile() || info.size() == 0)
        return {StoreProbe::Kind::unreadable, {}};
    auto read = detail::readMetadata(path);
    if (read.kind != detail::MetadataRead::Kind::metadata)
        return {StoreProbe::Kind::unreadable, {}};
    for (const auto &name : requiredEntities)
        if (!read.metadata->entities.contains(name))
            return {StoreProbe::Kind::foreign, read.metadata};
    return {StoreProbe::Kind::ours, read.metadata};
}

void copyStore(const QString &sourcePath, const QString &destinationPath, std::optional<int> pageBytes)
{
    if (!QFileInfo(sourcePath).isFile())
        throw ObjectStoreError(Code::copyFailed, QStringLiteral("no store at %1").arg(sourcePath));
    if (pageBytes && (*pageBytes < 512 || *pageBytes > 65536 || (*pageBytes & (*pageBytes - 1)) != 0))
        throw ObjectStoreError(Code::copyFailed, QStringLiteral("%1 bytes is no page size").arg(*pageBytes));
    static constexpr const char *companions[] = {"", "-wal", "-shm", "-journal"};
    for (const char *suffix : companions)
        if (QFileInfo::exists(destinationPath + QLatin1String(suffix)))
            throw ObjectStoreError(Code::copyFailed, QStringLiteral("%1%2 exists").arg(destinationPath, QLatin1String(suffix)));

    // A -wal found with commits in it belongs to whoever wrote it (a live container, or one that
    // stopped): it is left as found, its wal-index kept in memory where it came without a -shm.
    // Otherwise the source is closed as any connection is: where it is the store's last, SQLite
    // removes the -wal and -shm that reading it made, so that none outlives the copy.
    const bool walFound = QFileInfo(sourcePath + QStringLiteral("-wal")).size() > 0;
    const bool shmFound = QFileInfo::exists(sourcePath + QStringLiteral("-shm"));
    detail::Connection source;
    // Reading through a normal connection sees every committed transaction, also those that
    // still sit in the source's -wal file.
    store::prepareSqliteProcess();
    int rc = sqlite3_open_v2(sourcePath.toStdString().c_str(), &source.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK)
        throw ObjectStoreError(Code::copyFailed, QStringLiteral("opening %1").arg(sourcePath), rc);
    sqlite3_busy_timeout(source.db, 5000);
    if (walFound) {
        sqlite3_db_config(source.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        if (!shmFound && sqlite3_exec(source.db, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
            throw ObjectStoreError(Code::copyFailed, QStringLiteral("reading %1: %2").arg(sourcePath, QString::fromUtf8(sqlite3_errmsg(source.db))));
    }

    // A copy that fails (a full disk) leaves nothing behind: none of these files existed.
    auto destination = std::make_unique<detail::Connection>();
    const auto failed = [&](const QString &detail, int result) {
        destination.reset();
        for (const char *suffix : companions)
            QFile::remove(destinationPath + QLatin1String(suffix));
        return ObjectStoreError(Code::copyFailed, detail, result);
    };
    // Under a read transaction of the source, where its -wal holds nothing (or it has none), the file
    // alone is the snapshot and stays as it is while the transaction lasts: no writer changes it (a
    // checkpoint waits for the readers of the file alone). Its bytes are then the copy, copied in
    // pieces of many pages; else the backup copies it page by page with the -wal's pages. A copy in
    // pages of another size is written anew by a vacuum, whatever the -wal holds.
    rc = sqlite3_exec(source.db, "BEGIN; SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw ObjectStoreError(Code::copyFailed, QStringLiteral("reading %1: %2").arg(sourcePath, QString::fromUtf8(sqlite3_errmsg(source.db))), rc);
    const QFileInfo wal(sourcePath + QStringLiteral("-wal"));
    const bool rewritten = pageBytes && detail::pageBytesOf(source.db) != *pageBytes;
    if (rewritten || !wal.exists() || wal.size() == 0) {
        if (rewritten) {
            sqlite3_exec(source.db, "COMMIT", nullptr, nullptr, nullptr);
            rc = detail::vacuumInto(source.db, destinationPath, *pageBytes);
        } else {
            rc = detail::copyFileBytes(sourcePath, destinationPath);
            sqlite3_exec(source.db, "COMMIT", nullptr, nullptr, nullptr);
        }
        if (rc != SQLITE_OK)
            throw failed(QStringLiteral("copying %1: %2")
                             .arg(sourcePath, QString::fromUtf8(rewritten ? sqlite3_errmsg(source.db) : sqlite3_errstr(rc))),
                         rc);
        rc = sqlite3_open_v2(destinationPath.toStdString().c_str(), &destination->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK)
            throw failed(QStringLiteral("opening %1").arg(destinationPath), rc);
    } else {
        sqlite3_exec(source.db, "COMMIT", nullptr, nullptr, nullptr);
        rc = sqlite3_open_v2(destinationPath.toStdString().c_str(), &destination->db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK)
            throw failed(QStringLiteral("creating %1").arg(destinationPath), rc);
        sqlite3_backup *backup = sqlite3_backup_init(destination->db, "main", source.db, "main");
        if (!backup)
            throw failed(QString::fromUtf8(sqlite3_errmsg(destination->db)), sqlite3_errcode(destination->db));
        // One step copies every page under one read transaction: a consistent snapshot.
        rc = sqlite3_backup_step(backup, -1);
        const int finish = sqlite3_backup_finish(backup);
        if (rc != SQLITE_DONE || finish != SQLITE_OK)
            throw failed(QString::fromUtf8(sqlite3_errmsg(destination->db)), rc != SQLITE_DONE ? rc : finish);
    }
    rc = sqlite3_exec(destination->db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw failed(QString::fromUtf8(sqlite3_errmsg(destination->db)), rc);
    // Closing writes nothing more; a failure to close is a failed copy too.
    rc = sqlite3_close(destination->db);
    destination->db = nullptr;
    if (rc != SQLITE_OK)
        throw failed(QStringLiteral("closing %1").arg(destinationPath), rc);
}

void removeStoreFiles(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
    // A pass killed while it filled or migrated a table beside the store leaves the scratch file.
    for (const char *scratch : {tableFillSuffix, migratedBesideSuffix, migratedDerivedSuffix})
        detail::removeScratchFiles(path + QLatin1String(scratch));
}

void replaceStoreFile(const QString &replacementPath, const QString &path)
{
    if (!QFileInfo(replacementPath).isFile())
        throw ObjectStoreError(Code::copyFailed, QStringLiteral("no store at %1").arg(replacementPath));
    if (detail::logBeside(replacementPath))
        throw ObjectStoreError(Code::copyFailed, QStringLiteral("%1 is not one file").arg(replacementPath));
    if (const int error = detail::syncToDisk(replacementPath, O_RDONLY))
        throw detail::replaceError(QStringLiteral("syncing ") + replacementPath, error);
    if (QFileInfo::exists(path))
        detail::settleIntoOneFile(path);
    if (std::rename(QFile::encodeName(replacementPath).constData(), QFile::encodeName(path).constData()) != 0)
        throw detail::replaceError(QStringLiteral("renaming %1").arg(replacementPath), errno);
    // The rename itself lasts once the folder's names are on disk.
    if (const int error = detail::syncToDisk(QFileInfo(path).absolutePath(), O_RDONLY | O_DIRECTORY))
        throw detail::replaceError(QStringLiteral("syncing the folder of ") + path, error);
}

} // namespace tavrel::store
