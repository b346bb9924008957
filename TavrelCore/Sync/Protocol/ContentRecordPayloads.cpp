#include "Sync/Protocol/ContentRecordPayloads.h"

#include "Calendar/CalendarRecords.h"
#include "Foundation/QtJson.h"
#include "Foundation/Rfc3339.h"
#include "Foundation/Uuid.h"
#include "Notes/StudyNoteRecords.h"
#include "Sync/Protocol/SyncJSON.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace tavrel::ContentSyncMapper {

namespace {

using Members = JSONValue::Object;

JSONValue recordText(const QString &text)
{
    return JSONValue::string(text);
}

JSONValue recordId(const QUuid &id)
{
    return JSONValue::string(uuidUpperText(id));
}

void putOptionalId(Members &members, const char *key, const std::optional<QUuid> &id)
{
    if (id)
        members.insert_or_assign(QString::fromLatin1(key), recordId(*id));
}

// The object if the sync coder can write it (an invalid instant has no text; text must be UTF-8).
JSONValue writableRecord(Members members, std::initializer_list<QDateTime> instants)
{
    if (std::any_of(instants.begin(), instants.end(), [](const QDateTime &at) { return !at.isValid(); }))
        return JSONValue::object({});
    JSONValue payload = JSONValue::object(std::move(members));
    try {
        (void)SyncJSON::encoder().encode(payload.toJSON());
    } catch (const std::exception &) {
        return JSONValue::object({});
    }
    return payload;
}

// A record in its own JSON form, checked by the sync coder as the payload will be sent.
template <typename Record>
JSONValue codedRecordPayload(const Record &record)
{
    try {
        const nlohmann::json coded = record;
        (void)SyncJSON::encoder().encode(coded);
        return JSONValue::fromJSON(coded);
    } catch (const std::exception &) {
        return JSONValue::object({});
    }
}

template <typename Record>
std::optional<Record> decodedRecordPayload(const std::optional<JSONValue> &payload)
{
    if (!payload)
        return std::nullopt;
    try {
        return payload->toJSON().get<Record>();
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

JSONValue recordInstant(const QDateTime &at)
{
    return JSONValue::string(at.isValid() ? formatRfc3339(at) : QString());
}

JSONValue studyNoteProperties(const StudyNoteProperties &properties)
{
    Members members{{QStringLiteral("status"), recordText(rawValue(properties.status))}};
    const auto putText = [&](const char *key, const std::optional<QString> &text) {
        if (text)
            members.insert_or_assign(QString::fromLatin1(key), recordText(*text));
    };
    putText("course", properties.course);
    putText("semester", properties.semester);
    putText("topic", properties.topic);
    if (properties.kind)
        members.insert_or_assign(QStringLiteral("kind"), recordText(rawValue(*properties.kind)));
    if (properties.examRelevance)
        members.insert_or_assign(QStringLiteral("examRelevance"), recordText(rawValue(*properties.examRelevance)));
    return JSONValue::object(std::move(members));
}

} // namespace

JSONValue calendarEventPayload(const PersonalCalendarEvent &event)
{
    return codedRecordPayload(event);
}

JSONValue classSchedulePayload(const ClassSchedule &schedule)
{
    return codedRecordPayload(schedule);
}

JSONValue classScheduleExceptionPayload(const ClassScheduleException &exception)
{
    return codedRecordPayload(exception);
}

std::optional<PersonalCalendarEvent> decodeCalendarEvent(const std::optional<JSONValue> &payload)
{
    return decodedRecordPayload<PersonalCalendarEvent>(payload);
}

std::optional<ClassSchedule> decodeClassSchedule(const std::optional<JSONValue> &payload)
{
    return decodedRecordPayload<ClassSchedule>(payload);
}

std::optional<ClassScheduleException> decodeClassScheduleException(const std::optional<JSONValue> &payload)
{
    return decodedRecordPayload<ClassScheduleException>(payload);
}

JSONValue studyNotePayload(const StudyNote &note)
{
    JSONValue::Array decks;
    for (const QUuid &deck : note.linkedDeckIDs)
        decks.push_back(recordId(deck));
    JSONValue::Array tags;
    for (const StudyNoteTag &tag : note.tags)
        tags.push_back(JSONValue::object({{QStringLiteral("name"), recordText(tag.name)},
                                          {QStringLiteral("normalizedName"), recordText(tag.normalizedName)}}));
    Members members{{QStringLiteral("schemaVersion"), JSONValue::integer(1)},
                    {QStringLiteral("id"), recordId(note.id)},
                    {QStringLiteral("linkedDeckIDs"), JSONValue::array(std::move(decks))},
                    {QStringLiteral("tags"), JSONValue::array(std::move(tags))},
                    {QStringLiteral("properties"), studyNoteProperties(note.properties)},
                    {QStringLiteral("createdAt"), recordInstant(note.createdAt)},
                    {QStringLiteral("metadataUpdatedAt"), recordInstant(note.metadataUpdatedAt)}};
    putOptionalId(members, "folderID", note.folderID);
    return writableRecord(std::move(members), {note.createdAt, note.metadataUpdatedAt});
}

JSONValue studyNoteBlockPayload(const StudyNoteBlock &block)
{
    JSONValue content;
    try {
        content = JSONValue::fromJSON(nlohmann::json(block.block));
    } catch (const std::exception &) {
        return JSONValue::object({});
    }
    Members members{{QStringLiteral("schemaVersion"), JSONValue::integer(1)},
                    {QStringLiteral("id"), recordId(block.block.id)},
                    {QStringLiteral("noteID"), recordId(block.noteID)},
                    {QStringLiteral("orderKey"), recordText(block.orderKey.rawValue())},
                    {QStringLiteral("block"), std::move(content)},
                    {QStringLiteral("updatedAt"), recordInstant(block.updatedAt)}};
    return writableRecord(std::move(members), {block.updatedAt});
}

namespace {

// How deep a JSON tree nests, counted to `limit` at most.
int studyNoteBlockJSONDepth(const nlohmann::json &tree, int limit)
{
    if (limit <= 0 || !tree.is_structured())
        return 0;
    int deepest = 0;
    for (const auto &element : tree) {
        deepest = std::max(deepest, studyNoteBlockJSONDepth(element, limit - 1));
        if (deepest >= limit - 1)
            break;
    }
    return deepest + 1;
}

} // namespace

std::optional<QByteArray> studyNoteBlockPayloadData(const QUuid &blockID, const QUuid &noteID,
                                                    const QString &orderKey, const nlohmann::json &blockJSON,
                                                    const QDateTime &updatedAt)
{
    if (studyNoteBlockJSONDepth(blockJSON, JSONValue::maximumDepth / 2) >= JSONValue::maximumDepth / 2)
        return std::nullopt;
    const auto encode = [](const nlohmann::json &payload) {
        return QByteArray::fromStdString(SyncJSON::encoder().encode(payload));
    };
    if (!updatedAt.isValid())
        return encode(nlohmann::json::object());
    // The members studyNoteBlockPayload writes, as its JSON value gives them to the coder.
    nlohmann::json payload = nlohmann::json::object();
    payload["schemaVersion"] = 1;
    payload["id"] = uuidUpperText(blockID);
    payload["noteID"] = uuidUpperText(noteID);
    payload["orderKey"] = orderKey;
    payload["block"] = blockJSON;
    payload["updatedAt"] = formatRfc3339(updatedAt);
    try {
        return encode(payload);
    } catch (const std::exception &) {
        return encode(nlohmann::json::object());
    }
}

JSONValue studyNoteCardOriginPayload(const StudyNoteCardOrigin &origin)
{
    Members members{{QStringLiteral("schemaVersion"), JSONValue::integer(1)},
                    {QStringLiteral("cardID"), recordId(origin.cardID)},
                    {QStringLiteral("noteID"), recordId(origin.noteID)},
                    {QStringLiteral("createdAt"), recordInstant(origin.createdAt)}};
    putOptionalId(members, "blockID", origin.blockID);
    return writableRecord(std::move(members), {origin.createdAt});
}

} // namespace tavrel::ContentSyncMapper
