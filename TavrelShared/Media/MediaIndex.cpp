/*
 * Loads and saves the media index in two ways: as one JSON document rewritten whole, or as
 * object-store rows updated only for the changed keys. Either load answers nullopt when the index
 * cannot be read, which makes the media store read-only, and an empty index when nothing is stored
 * yet. Either save reports failure by throwing.
 */
#include "Media/MediaIndex.h"

#include "Foundation/DecodingError.h"
#include "Foundation/Uuid.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"

#include <QFile>
#include <QSaveFile>

namespace tavrel {

namespace {

using persistence::PersistedMediaRecord;

std::optional<QUuid> mediaRecordKeyID(const QString &key)
{
    return parseUuidText(QStringView(key));
}

} // namespace

MediaIndexWriteError::MediaIndexWriteError(QString path)
    : Error("media index: cannot write " + path.toStdString())
{
}

std::optional<MediaIndexFile> JSONFileIndex::load()
{
    QFile file(m_path);
    // A missing file is a first run, not a failure, so it must not answer nullopt, which would
    // block every later change.
    if (!file.exists())
        return MediaIndexFile{};
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    try {
        return decodeMediaIndexDocument(bytes);
    } catch (const DecodingError &) {
        return std::nullopt;
    }
}

void JSONFileIndex::save(const MediaIndexFile &current, const QSet<QString> &)
{
    const QByteArray document = encodeMediaIndexDocument(current);
    // QSaveFile writes to a temporary file and replaces the old index only in commit, so a failed
    // or short write leaves the previous index whole.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(document) != document.size() || !file.commit())
        throw MediaIndexWriteError(m_path);
}

std::optional<MediaIndexFile> StoredIndex::load()
{
    std::vector<PersistedMediaRecord> rows;
    try {
        // The fixed order by identifier decides which record wins a shared checksum below, so each
        // load gives the same answer.
        rows = persistence::fetchAll<PersistedMediaRecord>(
            m_context, {}, {{PersistedMediaRecord::propertyName(PersistedMediaRecord::Property::attachmentId)}});
    } catch (const store::ObjectStoreError &) {
        return std::nullopt;
    }
    MediaIndexFile index;
    index.records.reserve(qsizetype(rows.size()));
    for (const PersistedMediaRecord &row : rows) {
        const QString key = uuidUpperText(row.attachmentId());
        MediaIndexRecord record{persistence::toDomain(row), persistence::ownerKeys(row.ownerKeysData()), row.orphanedAt()};
        // The checksum map is rebuilt from the rows. If rows A and B share a checksum, A comes
        // first and keeps the entry, while both stay in the records.
        if (!index.checksumIndex.contains(record.attachment.checksum))
            index.checksumIndex.insert(record.attachment.checksum, key);
        index.records.insert(key, std::move(record));
    }
    return index;
}

void StoredIndex::save(const MediaIndexFile &current, const QSet<QString> &changedKeys)
{
    if (changedKeys.isEmpty())
        return;
    try {
        for (const QString &key : changedKeys) {
            // A key that is not identifier text never reaches the store.
            const auto id = mediaRecordKeyID(key);
            if (!id)
                continue;
            PersistedMediaRecord row = persistence::fetchFirst<PersistedMediaRecord>(
                m_context, persistence::where<PersistedMediaRecord>(PersistedMediaRecord::Property::attachmentId, *id));
            const auto record = current.records.constFind(key);
            // A changed key that is absent from the index means its record was deleted, so its row
            // goes too.
            if (record == current.records.cend()) {
                if (row)
                    m_context.remove(row.record());
            } else if (row) {
                persistence::updateMediaRecord(row, record->attachment, record->owners, record->orphanedAt);
            } else {
                PersistedMediaRecord inserted = persistence::initMediaRecord(m_context.schema(), record->attachment,
                                                                            record->owners, record->orphanedAt);
                // The row takes its identifier from the key, since the next save looks it up by
                // that.
                inserted.setAttachmentId(*id);
                m_context.insert(inserted.record());
            }
        }
        if (m_context.hasChanges())
            m_context.save();
    } catch (...) {
        // Without the rollback, the half-applied changes would stay pending in this long-lived
        // context and go out with the next save.
        m_context.rollback();
        throw;
    }
}

} // namespace tavrel
