#include "ObjectStore/StoreFiles.h"

#include "ObjectStore/StoreInternals.h"

#include <QFileInfo>
#include <QUrl>

namespace tavrel::store {

using Code = ObjectStoreError::Code;

namespace detail {

MetadataRead readMetadata(const QString &path)
{
    Connection c;
    // Without committed data in a -wal file the file alone holds everything: open it as
    // immutable, so that looking creates no -wal or -shm companions next to it.
    const QFileInfo wal(path + QStringLiteral("-wal"));
    int rc;
    if (wal.exists() && wal.size() > 0) {
        rc = sqlite3_open_v2(path.toStdString().c_str(), &c.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    } else {
        const QByteArray uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded() + "?immutable=1";
        rc = sqlite3_open_v2(uri.constData(), &c.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI, nullptr);
    }
    if (rc != SQLITE_OK)
        return {MetadataRead::Kind::notSqlite, {}};
    sqlite3_extended_result_codes(c.db, 1);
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

void copyStore(const QString &sourcePath, const QString &destinationPath)
{
    if (!QFileInfo(sourcePath).isFile())
        throw ObjectStoreError(Code::copyFailed, QStringLiteral("no store at %1").arg(sourcePath));
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        if (QFileInfo::exists(destinationPath + QLatin1String(suffix)))
            throw ObjectStoreError(Code::copyFailed, QStringLiteral("%1%2 exists").arg(destinationPath, QLatin1String(suffix)));

    detail::Connection source;
    detail::Connection destination;
    // Reading through a normal connection sees every committed transaction, also those that
    // still sit in the source's -wal file.
    int rc = sqlite3_open_v2(sourcePath.toStdString().c_str(), &source.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK)
        throw ObjectStoreError(Code::copyFailed, QStringLiteral("opening %1").arg(sourcePath), rc);
    sqlite3_busy_timeout(source.db, 5000);
    rc = sqlite3_open_v2(destinationPath.toStdString().c_str(), &destination.db,
                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK)
        throw ObjectStoreError(Code::copyFailed, QStringLiteral("creating %1").arg(destinationPath), rc);
    sqlite3_backup *backup = sqlite3_backup_init(destination.db, "main", source.db, "main");
    if (!backup)
        throw ObjectStoreError(Code::copyFailed, QString::fromUtf8(sqlite3_errmsg(destination.db)), sqlite3_errcode(destination.db));
    // One step copies every page under one read transaction: a consistent snapshot.
    rc = sqlite3_backup_step(backup, -1);
    const int finish = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE || finish != SQLITE_OK)
        throw ObjectStoreError(Code::copyFailed, QString::fromUtf8(sqlite3_errmsg(destination.db)), rc != SQLITE_DONE ? rc : finish);
    rc = sqlite3_exec(destination.db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw ObjectStoreError(Code::copyFailed, QString::fromUtf8(sqlite3_errmsg(destination.db)), rc);
}

} // namespace tavrel::store
