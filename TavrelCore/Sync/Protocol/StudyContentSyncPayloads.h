#pragma once

// The sync records of study notes, their blocks, the links from cards to note blocks and activity-feed
// entries: one JSON object each, keys exactly the field names ("folderID", "noteID": the in-memory "ID"
// form, not the wire's "Id"), identifiers as upper-case UUID text (read in either case), instants as
// RFC 3339 text with milliseconds, optional fields left out when absent and read absent when missing or
// null. Every record built from a local value carries schema version 1; reading accepts any version
// and ignores it, as it ignores keys it does not know.

#include "CardContent/CardContentDocument.h"
#include "Foundation/CodingField.h"
#include "Notes/StudyNoteProperties.h"
#include "Notes/StudyNoteTag.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>

namespace tavrel {

struct ActivityEvent;
struct StudyNote;
struct StudyNoteBlock;
struct StudyNoteCardOrigin;

// A study note's metadata; its title is left out, since it follows from the note's first block.
struct StudyNoteSyncPayload {
    static constexpr std::int64_t currentSchemaVersion = 1;

    std::int64_t schemaVersion = currentSchemaVersion;
    QUuid id;
    std::optional<QUuid> folderID;
    QList<QUuid> linkedDeckIDs;
    QList<StudyNoteTag> tags; // read as written, never normalised again
    StudyNoteProperties properties;
    QDateTime createdAt;
    QDateTime metadataUpdatedAt;

    StudyNoteSyncPayload() = default;
    explicit StudyNoteSyncPayload(const StudyNote &note);
    // The note with the empty title.
    [[nodiscard]] StudyNote makeNote() const;

    friend bool operator==(const StudyNoteSyncPayload &, const StudyNoteSyncPayload &) = default;
    using S = StudyNoteSyncPayload;
    static constexpr std::tuple codingFields{CodingField{"schemaVersion", &S::schemaVersion},
                                             CodingField{"id", &S::id},
                                             CodingField{"folderID", &S::folderID},
                                             CodingField{"linkedDeckIDs", &S::linkedDeckIDs},
                                             CodingField{"tags", &S::tags},
                                             CodingField{"properties", &S::properties},
                                             CodingField{"createdAt", &S::createdAt},
                                             CodingField{"metadataUpdatedAt", &S::metadataUpdatedAt}};
};

// One block of a note. The order key travels as raw text and is checked only by makeBlock.
struct StudyNoteBlockSyncPayload {
    static constexpr std::int64_t currentSchemaVersion = 1;

    std::int64_t schemaVersion = currentSchemaVersion;
    QUuid id; // the block's own id
    QUuid noteID;
    QString orderKey;
    CardBlock block;
    QDateTime updatedAt;

    StudyNoteBlockSyncPayload() = default;
    explicit StudyNoteBlockSyncPayload(const StudyNoteBlock &block);
    // None when the order key does not validate or the block's id is not the record's.
    [[nodiscard]] std::optional<StudyNoteBlock> makeBlock() const;

    friend bool operator==(const StudyNoteBlockSyncPayload &, const StudyNoteBlockSyncPayload &) = default;
    using S = StudyNoteBlockSyncPayload;
    static constexpr std::tuple codingFields{CodingField{"schemaVersion", &S::schemaVersion},
                                             CodingField{"id", &S::id},
                                             CodingField{"noteID", &S::noteID},
                                             CodingField{"orderKey", &S::orderKey},
                                             CodingField{"block", &S::block},
                                             CodingField{"updatedAt", &S::updatedAt}};
};

// The note block a card was made from; identified by its card, so it has no "id".
struct StudyNoteCardOriginSyncPayload {
    static constexpr std::int64_t currentSchemaVersion = 1;

    std::int64_t schemaVersion = currentSchemaVersion;
    QUuid cardID;
    QUuid noteID;
    std::optional<QUuid> blockID;
    QDateTime createdAt;

    StudyNoteCardOriginSyncPayload() = default;
    explicit StudyNoteCardOriginSyncPayload(const StudyNoteCardOrigin &origin);
    [[nodiscard]] StudyNoteCardOrigin makeOrigin() const;

    friend bool operator==(const StudyNoteCardOriginSyncPayload &, const StudyNoteCardOriginSyncPayload &) = default;
    using S = StudyNoteCardOriginSyncPayload;
    static constexpr std::tuple codingFields{CodingField{"schemaVersion", &S::schemaVersion},
                                             CodingField{"cardID", &S::cardID},
                                             CodingField{"noteID", &S::noteID},
                                             CodingField{"blockID", &S::blockID},
                                             CodingField{"createdAt", &S::createdAt}};
};

// One activity-feed entry. The kind is kept as the text read, so an entry of a kind this version does
// not know still reads.
struct ActivityEventSyncPayload {
    static constexpr std::int64_t currentSchemaVersion = 1;

    std::int64_t schemaVersion = currentSchemaVersion;
    QUuid id;
    QString kind;
    QString title;
    QString detail;
    QDateTime date;
    std::optional<std::int64_t> count;

    ActivityEventSyncPayload() = default;
    explicit ActivityEventSyncPayload(const ActivityEvent &event);
    // A kind text of none of the known kinds gives a review entry.
    [[nodiscard]] ActivityEvent makeEvent() const;

    friend bool operator==(const ActivityEventSyncPayload &, const ActivityEventSyncPayload &) = default;
    using S = ActivityEventSyncPayload;
    static constexpr std::tuple codingFields{CodingField{"schemaVersion", &S::schemaVersion},
                                             CodingField{"id", &S::id},
                                             CodingField{"kind", &S::kind},
                                             CodingField{"title", &S::title},
                                             CodingField{"detail", &S::detail},
                                             CodingField{"date", &S::date},
                                             CodingField{"count", &S::count}};
};

// The key tables above, both ways; a record that does not read is a DecodingError naming the key.
void to_json(nlohmann::json &json, const StudyNoteSyncPayload &payload);
void from_json(const nlohmann::json &json, StudyNoteSyncPayload &payload);
void to_json(nlohmann::json &json, const StudyNoteBlockSyncPayload &payload);
void from_json(const nlohmann::json &json, StudyNoteBlockSyncPayload &payload);
void to_json(nlohmann::json &json, const StudyNoteCardOriginSyncPayload &payload);
void from_json(const nlohmann::json &json, StudyNoteCardOriginSyncPayload &payload);
void to_json(nlohmann::json &json, const ActivityEventSyncPayload &payload);
void from_json(const nlohmann::json &json, ActivityEventSyncPayload &payload);

} // namespace tavrel
