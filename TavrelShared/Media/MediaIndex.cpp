#include "Media/MediaIndex.h"

#include "Foundation/JSONCoding.h"
#include "Foundation/JsonRead.h"
#include "Foundation/JsonText.h"
#include "Foundation/Uuid.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"

#include <QFile>
#include <QSaveFile>

namespace tavrel {

namespace {

using persistence::PersistedMediaRecord;

nlohmann::json mediaIndexRecordJSON(const MediaIndexRecord &record)
{
    nlohmann::json object = nlohmann::json::object();
    object["attachment"] = record.attachment;
    nlohmann::json owners = nlohmann::json::array();
    for (const QString &owner : record.owners)
        owners.push_back(json::fromQString(owner));
    object["owners"] = std::move(owners);
    if (record.orphanedAt)
        object["orphanedAt"] = encodeInstant(*record.orphanedAt, JSONInstantForm::referenceDateSeconds);
    return object;
}

MediaIndexRecord mediaIndexRecordFromJSON(const nlohmann::json &value)
{
    json::expectObject(value, "records");
    MediaIndexRecord record;
    record.attachment = json::member(value, "attachment").get<MediaAttachment>();
    for (const auto &owner : json::expectArray(json::member(value, "owners"), "owners"))
        record.owners.insert(json::stringValue(owner, "owners"));
    if (const auto *orphanedAt = json::optionalMember(value, "orphanedAt"))
        record.orphanedAt = decodeInstant(*orphanedAt, JSONInstantForm::referenceDateSeconds, "orphanedAt");
    return record;
}

std::optional<QUuid> mediaRecordKeyID(const QString &key)
{
    return parseUuidText(QStringView(key));
}

} // namespace

MediaIndexWriteError::MediaIndexWriteError(QString path)
    : Error("media index: cannot write " + path.toStdString())
{
}

QByteArray encodeMediaIndexDocument(const MediaIndexFile &index)
{
    nlohmann::json records = nlohmann::json::object();
    for (auto it = index.records.cbegin(); it != index.records.cend(); ++it)
        records[it.key().toStdString()] = mediaIndexRecordJSON(it.value());
    nlohmann::json checksums = nlohmann::json::object();
    for (auto it = index.checksumIndex.cbegin(); it != index.checksumIndex.cend(); ++it)
        checksums[it.key().toStdString()] = json::fromQString(it.value());
    nlohmann::json document = nlohmann::json::object();
    document["records"] = std::move(records);
    document["checksumIndex"] = std::move(checksums);
    return QByteArray::fromStdString(writeCheckedJSON(document));
}

MediaIndexFile decodeMediaIndexDocument(QByteArrayView document)
{
    const nlohmann::json tree = parseJSONText(std::string_view(document.data(), std::size_t(document.size())));
    json::expectObject(tree, "document");
    MediaIndexFile index;
    const auto &records = json::expectObject(json::member(tree, "records"), "records");
    const auto &checksums = json::expectObject(json::member(tree, "checksumIndex"), "checksumIndex");
    for (auto it = records.begin(); it != records.end(); ++it)
        index.records.insert(QString::fromStdString(it.key()), mediaIndexRecordFromJSON(it.value()));
    for (auto it = checksums.begin(); it != checksums.end(); ++it)
        index.checksumIndex.insert(QString::fromStdString(it.key()), json::stringValue(it.value(), "checksumIndex"));
    return index;
}

std::optional<MediaIndexFile> JSONFileIndex::load()
{
    QFile file(m_path);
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
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(document) != document.size() || !file.commit())
        throw MediaIndexWriteError(m_path);
}

std::optional<MediaIndexFile> StoredIndex::load()
{
    std::vector<PersistedMediaRecord> rows;
    try {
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
            if (record == current.records.cend()) {
                if (row)
                    m_context.remove(row.record());
            } else if (row) {
                persistence::updateMediaRecord(row, record->attachment, record->owners, record->orphanedAt);
            } else {
                PersistedMediaRecord inserted = persistence::initMediaRecord(m_context.schema(), record->attachment,
                                                                            record->owners, record->orphanedAt);
                inserted.setAttachmentId(*id);
                m_context.insert(inserted.record());
            }
        }
        if (m_context.hasChanges())
            m_context.save();
    } catch (...) {
        m_context.rollback();
        throw;
    }
}

} // namespace tavrel
