#pragma once

// The stored shape of a study note as the note store and sync see it: the note's metadata, one block
// of its content with its order key, and the note block a card was drafted from.

#include "CardContent/CardContentDocument.h"
#include "Notes/FractionalOrderKey.h"
#include "Notes/StudyNoteProperties.h"
#include "Notes/StudyNoteTag.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <optional>

namespace tavrel {

struct StudyNote {
    QUuid id;
    QString title; // never stored: derived from the note's first block
    std::optional<QUuid> folderID;
    QList<QUuid> linkedDeckIDs;
    QList<StudyNoteTag> tags;
    StudyNoteProperties properties;
    QDateTime createdAt;
    QDateTime metadataUpdatedAt; // changes of content are dated on the blocks

    friend bool operator==(const StudyNote &, const StudyNote &) = default;
};

// Its identifier is its block's id.
struct StudyNoteBlock {
    QUuid noteID;
    FractionalOrderKey orderKey;
    CardBlock block;
    QDateTime updatedAt;

    [[nodiscard]] const QUuid &id() const noexcept { return block.id; }

    // The order blocks are listed in: by order key, equal keys by the upper-case text of the block id
    // (the same order as the id's bytes). A strict weak order.
    [[nodiscard]] static bool orderPrecedes(const StudyNoteBlock &lhs, const StudyNoteBlock &rhs);

    friend bool operator==(const StudyNoteBlock &, const StudyNoteBlock &) = default;
};

// Identified by its card.
struct StudyNoteCardOrigin {
    QUuid cardID;
    QUuid noteID;
    std::optional<QUuid> blockID;
    QDateTime createdAt;

    friend bool operator==(const StudyNoteCardOrigin &, const StudyNoteCardOrigin &) = default;
};

[[nodiscard]] std::size_t qHash(const StudyNote &note, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const StudyNoteBlock &block, std::size_t seed = 0) noexcept;

// Keyed objects named after the fields, instants in the instant form of the JSON layer. A note's
// "folderID" is written only when present and may be missing; every other key is required, and a
// missing key or a value of the wrong type is a DecodingError. A block's order key is validated on
// reading (FractionalOrderKeyFailure malformed).
void to_json(nlohmann::json &json, const StudyNote &note);
void from_json(const nlohmann::json &json, StudyNote &note);
void to_json(nlohmann::json &json, const StudyNoteBlock &block);
void from_json(const nlohmann::json &json, StudyNoteBlock &block);

} // namespace tavrel
