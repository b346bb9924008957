#pragma once

// The sync payloads of the record-backed kinds besides the card note and card: calendar entries,
// study notes, their blocks and card origins. Each is the record's JSON object (identifiers upper-case,
// instants RFC 3339 with milliseconds, absent optionals left out) as a JSON value; a record the sync
// coder cannot write gives the empty object. No builder fails.

#include "CardContent/JSONValue.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace tavrel {

struct PersonalCalendarEvent;
struct ClassSchedule;
struct ClassScheduleException;
struct StudyNote;
struct StudyNoteBlock;
struct StudyNoteCardOrigin;

namespace ContentSyncMapper {

[[nodiscard]] JSONValue calendarEventPayload(const PersonalCalendarEvent &event);
[[nodiscard]] JSONValue classSchedulePayload(const ClassSchedule &schedule);
// The kind's keys stand in the exception's own object.
[[nodiscard]] JSONValue classScheduleExceptionPayload(const ClassScheduleException &exception);
// The calendar records read back from their payloads by the same JSON form; none for an absent payload
// or one that does not decode.
[[nodiscard]] std::optional<PersonalCalendarEvent> decodeCalendarEvent(const std::optional<JSONValue> &payload);
[[nodiscard]] std::optional<ClassSchedule> decodeClassSchedule(const std::optional<JSONValue> &payload);
[[nodiscard]] std::optional<ClassScheduleException>
decodeClassScheduleException(const std::optional<JSONValue> &payload);
// {schemaVersion 1, id, folderID?, linkedDeckIDs, tags, properties, createdAt, metadataUpdatedAt}: no title.
[[nodiscard]] JSONValue studyNotePayload(const StudyNote &note);
// {schemaVersion 1, id (the block's), noteID, orderKey, block, updatedAt}.
[[nodiscard]] JSONValue studyNoteBlockPayload(const StudyNoteBlock &block);
// The sync coder's bytes of that payload for a block whose own JSON form (`blockJSON`, what its
// to_json writes) the caller holds already, as a store that has just written the block does: the
// same bytes as encoding studyNoteBlockPayload, without making the block's JSON form again. None for
// a tree that nests near a JSON value's limit: the caller then builds the payload as a value.
[[nodiscard]] std::optional<QByteArray> studyNoteBlockPayloadData(const QUuid &blockID, const QUuid &noteID,
                                                                  const QString &orderKey,
                                                                  const nlohmann::json &blockJSON,
                                                                  const QDateTime &updatedAt);
// {schemaVersion 1, cardID, noteID, blockID?, createdAt}.
[[nodiscard]] JSONValue studyNoteCardOriginPayload(const StudyNoteCardOrigin &origin);

} // namespace ContentSyncMapper

} // namespace tavrel
