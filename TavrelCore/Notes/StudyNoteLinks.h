#pragma once

// What carries a link between notes: a "[[title#section|text]]" marker found in a block's text, that
// marker placed in its note, and a link leaving or reaching the note being shown. None is stored;
// links are recomputed from note text whenever they are needed.

#include <QString>
#include <QUuid>

#include <cstddef>
#include <optional>

namespace tavrel {

// Half-open, in user-perceived characters of the block's plain text.
struct StudyNoteLinkRange {
    qint64 lowerBound = 0;
    qint64 upperBound = 0;

    friend bool operator==(const StudyNoteLinkRange &, const StudyNoteLinkRange &) = default;
};

struct StudyNoteLinkReference {
    QString target; // trimmed, never empty
    std::optional<QString> section;     // after "#", trimmed; never empty
    std::optional<QString> displayText; // after "|", trimmed; never empty
    StudyNoteLinkRange range;           // from the first "[" to just after the last "]"

    // The one form in which titles and targets are compared: trimmed, inner runs of white space
    // (line breaks included) made one space, lower-cased without locale, and composed (NFC), so
    // canonically equivalent titles share one form.
    [[nodiscard]] static QString normalized(const QString &text);
    [[nodiscard]] QString normalizedTarget() const { return normalized(target); }
    // displayText when present, otherwise target.
    [[nodiscard]] QString displayLabel() const { return displayText.value_or(target); }
    // The marker text, with `replacementTarget` in place of the target when given; section and
    // display text are kept.
    [[nodiscard]] QString markup(const std::optional<QString> &replacementTarget = std::nullopt) const;

    friend bool operator==(const StudyNoteLinkReference &, const StudyNoteLinkReference &) = default;
};

struct StudyNoteLinkOccurrence {
    QUuid sourceNoteID;
    QUuid sourceBlockID;
    StudyNoteLinkReference reference;
    QString context; // the marker with some surrounding text

    friend bool operator==(const StudyNoteLinkOccurrence &, const StudyNoteLinkOccurrence &) = default;
};

struct StudyNoteOutgoingLink {
    QUuid sourceBlockID;
    StudyNoteLinkReference reference;
    std::optional<QUuid> targetNoteID; // absent when no note has the target's title

    // Upper-case block id, "|", the marker's lower bound: unique within a note, since two markers of
    // one block cannot start at the same character.
    [[nodiscard]] QString id() const;
    [[nodiscard]] bool isBroken() const { return !targetNoteID.has_value(); }

    friend bool operator==(const StudyNoteOutgoingLink &, const StudyNoteOutgoingLink &) = default;
};

struct StudyNoteBacklink {
    QUuid sourceNoteID;
    QString sourceTitle; // empty when no title is known for the source note
    QUuid sourceBlockID;
    QString context;
    std::optional<QString> section;

    // Upper-case note id, "|", upper-case block id, "|", the context.
    [[nodiscard]] QString id() const;

    friend bool operator==(const StudyNoteBacklink &, const StudyNoteBacklink &) = default;
};

[[nodiscard]] std::size_t qHash(const StudyNoteLinkReference &reference, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const StudyNoteLinkOccurrence &occurrence, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const StudyNoteOutgoingLink &link, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const StudyNoteBacklink &link, std::size_t seed = 0) noexcept;

} // namespace tavrel
