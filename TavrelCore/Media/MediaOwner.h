#pragma once

// What a media attachment belongs to. The media index keeps an owner as its key text (identifier
// in upper case); the media sync metadata keeps it as kind name and identifier.

#include <QString>
#include <QUuid>

#include <cstddef>
#include <optional>

namespace tavrel {

struct MediaOwner {
    // Declaration order is part of the hash.
    enum class Kind { draft, card, uploadQueue, studyNote, studyNoteDraft };

    Kind kind = Kind::uploadQueue;
    // The payload identifier; null for uploadQueue. For `card` it is the card's note identifier,
    // which the cards made from one note share.
    QUuid id;

    [[nodiscard]] static MediaOwner draft(const QUuid &draftID) { return {Kind::draft, draftID}; }
    [[nodiscard]] static MediaOwner card(const QUuid &noteID) { return {Kind::card, noteID}; }
    [[nodiscard]] static MediaOwner uploadQueue() { return {Kind::uploadQueue, QUuid()}; }
    [[nodiscard]] static MediaOwner studyNote(const QUuid &noteID) { return {Kind::studyNote, noteID}; }
    [[nodiscard]] static MediaOwner studyNoteDraft(const QUuid &draftID) { return {Kind::studyNoteDraft, draftID}; }

    // The inverse of (kindName, ownerID): "uploadQueue" with or without an identifier; "card" and the
    // earlier "note" give `card`; every other case needs an identifier. Names compare exactly.
    [[nodiscard]] static std::optional<MediaOwner> fromKindName(const std::optional<QString> &kindName,
                                                                const std::optional<QUuid> &ownerID);

    // "card:" + upper-case identifier text, ...; "uploadQueue" has no colon.
    [[nodiscard]] QString key() const;
    [[nodiscard]] QString kindName() const;
    [[nodiscard]] std::optional<QUuid> ownerID() const;

    friend bool operator==(const MediaOwner &lhs, const MediaOwner &rhs)
    {
        return lhs.kind == rhs.kind && (lhs.kind == Kind::uploadQueue || lhs.id == rhs.id);
    }
};

[[nodiscard]] std::size_t qHash(const MediaOwner &owner, std::size_t seed = 0) noexcept;

} // namespace tavrel
