/*
 * Builds and reads the sync payloads of calendar records, study notes, note blocks and card
 * origins, and reads those of activity events. The builders hand their record to payload(), which
 * makes its JSON tree, test-encodes it and turns it into a JSONValue; the study-note ones first
 * check their instants and wrap the record in its sync form. The readers go through decode(),
 * which answers none instead of throwing. studyNoteBlockPayloadData is the short cut: it writes a
 * block payload's bytes from a tree the caller already holds, and so has to agree with
 * studyNoteBlockPayload member by member.
 */
#include "Sync/Protocol/ContentRecordPayloads.h"

#include "Calendar/CalendarRecords.h"
#include "Foundation/QtJson.h"
#include "Foundation/Rfc3339.h"
#include "Foundation/Uuid.h"
#include "Notes/StudyNoteRecords.h"
#include "Sync/Protocol/ContentSyncMapperCoding.h"
#include "Sync/Protocol/StudyContentSyncPayloads.h"
#include "Sync/Protocol/SyncJSON.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace tavrel::ContentSyncMapper {

namespace {

// Throws through refusePayload at the first invalid instant, so a builder that calls this first
// never goes on to format such a date.
void requireValidInstants(const char *what, std::initializer_list<QDateTime> instants)
{
    if (std::any_of(instants.begin(), instants.end(), [](const QDateTime &at) { return !at.isValid(); }))
        refusePayload(what, "an instant is invalid");
}

} // namespace

JSONValue calendarEventPayload(const PersonalCalendarEvent &event)
{
    return payload(event, "calendarEvent");
}

JSONValue classSchedulePayload(const ClassSchedule &schedule)
{
    return payload(schedule, "classSchedule");
}

JSONValue classScheduleExceptionPayload(const ClassScheduleException &exception)
{
    return payload(exception, "classScheduleException");
}

std::optional<PersonalCalendarEvent> decodeCalendarEvent(const std::optional<JSONValue> &payload)
{
    return decode<PersonalCalendarEvent>(payload);
}

std::optional<ClassSchedule> decodeClassSchedule(const std::optional<JSONValue> &payload)
{
    return decode<ClassSchedule>(payload);
}

std::optional<ClassScheduleException> decodeClassScheduleException(const std::optional<JSONValue> &payload)
{
    return decode<ClassScheduleException>(payload);
}

JSONValue studyNotePayload(const StudyNote &note)
{
    requireValidInstants("studyNote", {note.createdAt, note.metadataUpdatedAt});
    return payload(StudyNoteSyncPayload(note), "studyNote");
}

JSONValue studyNoteBlockPayload(const StudyNoteBlock &block)
{
    requireValidInstants("studyNoteBlock", {block.updatedAt});
    return payload(StudyNoteBlockSyncPayload(block), "studyNoteBlock");
}

namespace {

// How deep a JSON tree nests, counted to `limit` at most.
int studyNoteBlockJSONDepth(const nlohmann::json &tree, int limit)
{
    // The limit bounds the recursion as well as the answer. With limit 3, [[1]] gives 2, while
    // [[[[1]]]] gives 3 and its innermost array is never opened; an empty array counts as one
    // level.
    if (limit <= 0 || !tree.is_structured())
        return 0;
    int deepest = 0;
    for (const auto &element : tree) {
        deepest = std::max(deepest, studyNoteBlockJSONDepth(element, limit - 1));
        // A child of depth limit - 1 already makes the answer `limit`, so the remaining siblings
        // cannot change it.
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
    // This path never converts to a JSONValue, which is where depth is otherwise checked, so deep
    // trees are turned away here. The test comes before the instant check: a deep block with an
    // invalid date gives none, and the throw is left to the value builder.
    if (studyNoteBlockJSONDepth(blockJSON, JSONValue::maximumDepth / 2) >= JSONValue::maximumDepth / 2)
        return std::nullopt;
    const auto encode = [](const nlohmann::json &payload) {
        return QByteArray::fromStdString(SyncJSON::encoder().encode(payload));
    };
    requireValidInstants("studyNoteBlock", {updatedAt});
    // The members studyNoteBlockPayload writes, as its JSON value gives them to the coder.
    nlohmann::json payload = nlohmann::json::object();
    // nlohmann::json keeps object keys sorted, so the order of these assignments does not reach
    // the bytes; the key names and the text forms of the values do.
    payload["schemaVersion"] = 1;
    payload["id"] = uuidUpperText(blockID);
    payload["noteID"] = uuidUpperText(noteID);
    payload["orderKey"] = orderKey;
    payload["block"] = blockJSON;
    payload["updatedAt"] = formatRfc3339(updatedAt);
    try {
        return encode(payload);
    } catch (const Error &failure) {
        refusePayload("studyNoteBlock", failure.what());
    }
}

JSONValue studyNoteCardOriginPayload(const StudyNoteCardOrigin &origin)
{
    requireValidInstants("studyNoteCardOrigin", {origin.createdAt});
    return payload(StudyNoteCardOriginSyncPayload(origin), "studyNoteCardOrigin");
}

std::optional<StudyNoteSyncPayload> decodeStudyNote(const std::optional<JSONValue> &payload)
{
    return decode<StudyNoteSyncPayload>(payload);
}

std::optional<StudyNoteBlockSyncPayload> decodeStudyNoteBlock(const std::optional<JSONValue> &payload)
{
    return decode<StudyNoteBlockSyncPayload>(payload);
}

std::optional<StudyNoteCardOriginSyncPayload> decodeStudyNoteCardOrigin(const std::optional<JSONValue> &payload)
{
    return decode<StudyNoteCardOriginSyncPayload>(payload);
}

std::optional<ActivityEventSyncPayload> decodeActivityEvent(const std::optional<JSONValue> &payload)
{
    return decode<ActivityEventSyncPayload>(payload);
}

} // namespace tavrel::ContentSyncMapper
