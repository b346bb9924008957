#pragma once

// The sync payloads of the record-backed kinds besides the card note and card: calendar entries,
// study notes, their blocks and card origins. Each is the record's JSON object (identifiers upper-case,
// instants RFC 3339 with milliseconds, absent optionals left out) as a JSON value. A record the sync
// coder cannot write (an invalid instant, text that is not UTF-8) is an EncodingError, never an empty
// object. The readers give none for an absent payload or one that does not read.

#include "CardContent/JSONValue.h"
#include "Sync/Protocol/StudyContentSyncPayloads.h"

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
// a tree that nests near a JSON value's limit: the caller then builds the payload as a value. Throws
// as studyNoteBlockPayload.
[[nodiscard]] std::optional<QByteArray> studyNoteBlockPayloadData(const QUuid &blockID, const QUuid &noteID,
                                                                  const QString &orderKey,
                                                                  const nlohmann::json &blockJSON,
                                                                  const QDateTime &updatedAt);
// {schemaVersion 1, cardID, noteID, blockID?, createdAt}.
[[nodiscard]] JSONValue studyNoteCardOriginPayload(const StudyNoteCardOrigin &origin);
// The study-note and activity records read back; making the local value from one (makeNote,
// makeBlock, makeOrigin, makeEvent) is the caller's step.
[[nodiscard]] std::optional<StudyNoteSyncPayload> decodeStudyNote(const std::optional<JSONValue> &payload);
[[nodiscard]] std::optional<StudyNoteBlockSyncPayload> decodeStudyNoteBlock(const std::optional<JSONValue> &payload);
[[nodiscard]] std::optional<StudyNoteCardOriginSyncPayload>
decodeStudyNoteCardOrigin(const std::optional<JSONValue> &payload);
[[nodiscard]] std::optional<ActivityEventSyncPayload> decodeActivityEvent(const std::optional<JSONValue> &payload);

} // namespace ContentSyncMapper

} // namespace tavrel
