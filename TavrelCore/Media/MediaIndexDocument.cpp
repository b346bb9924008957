/*
 * Converts the media index to and from its JSON document. Writing builds a record object and a
 * checksum object and hands the joined tree to the checked writer; reading parses the text, checks
 * both sections and fills a fresh index. One pair of helpers does the same for a single record, so
 * a field added to one helper must be added to the other. A failed read throws before the caller
 * gets an index.
 */
#include "Media/MediaIndexDocument.h"

#include "Foundation/JSONCoding.h"
#include "Foundation/JsonRead.h"
#include "Foundation/JsonText.h"

namespace tavrel {

namespace {

// Owners come out of a QSet, so their order in the array is unspecified, and two equal indexes may
// give different text.
nlohmann::json mediaIndexRecordJSON(const MediaIndexRecord &record)
{
    nlohmann::json object = nlohmann::json::object();
    object["attachment"] = record.attachment;
    // Made an array at once, so a record without owners is written as [] and not as null.
    nlohmann::json owners = nlohmann::json::array();
    for (const QString &owner : record.owners)
        owners.push_back(json::fromQString(owner));
    object["owners"] = std::move(owners);
    // A record without an orphan instant gets no member at all.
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
    // Must use the same instant form as the writer: 86400 means 2001-01-02 00:00:00 UTC here.
    if (const auto *orphanedAt = json::optionalMember(value, "orphanedAt"))
        record.orphanedAt = decodeInstant(*orphanedAt, JSONInstantForm::referenceDateSeconds, "orphanedAt");
    return record;
}

} // namespace

QByteArray encodeMediaIndexDocument(const MediaIndexFile &index)
{
    // Set to an object explicitly, since a default json value is null and an empty index would
    // then be written without its sections.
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
    // The length is passed along, so the bytes need no terminating zero.
    const nlohmann::json tree = parseJSONText(std::string_view(document.data(), std::size_t(document.size())));
    json::expectObject(tree, "document");
    MediaIndexFile index;
    // Both sections are looked up before a record is decoded, so a missing section is reported
    // ahead of a bad record.
    const auto &records = json::expectObject(json::member(tree, "records"), "records");
    const auto &checksums = json::expectObject(json::member(tree, "checksumIndex"), "checksumIndex");
    for (auto it = records.begin(); it != records.end(); ++it)
        index.records.insert(QString::fromStdString(it.key()), mediaIndexRecordFromJSON(it.value()));
    // Entries are taken as they stand, without looking for their key among the records.
    for (auto it = checksums.begin(); it != checksums.end(); ++it)
        index.checksumIndex.insert(QString::fromStdString(it.key()), json::stringValue(it.value(), "checksumIndex"));
    return index;
}

} // namespace tavrel
