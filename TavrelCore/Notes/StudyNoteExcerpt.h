#pragma once

// A selection across a note's blocks and the piece of the note it selects, cut out as a small card
// side: what cards are drafted from. Offsets count user-perceived characters of a block's plain text.

#include "CardContent/CardContentDocument.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <cstddef>
#include <optional>

namespace tavrel {

class StudyNoteDocument;

// Directional: the end may lie before the start. An offset past its block's text stands for the
// text's end, a negative one for 0.
struct StudyNoteTextRange {
    QUuid startBlockID;
    qint64 startOffset = 0;
    QUuid endBlockID;
    qint64 endOffset = 0;

    friend bool operator==(const StudyNoteTextRange &, const StudyNoteTextRange &) = default;
};

struct StudyNoteExcerpt {
    QUuid sourceNoteID;
    CardSideDocument fragment;  // whole blocks copied as they are, partial ones as new plain paragraphs
    QList<QUuid> sourceBlockIDs; // every block the selection covered, in document order
    QString plainText;           // one line per contributing block

    [[nodiscard]] std::optional<QUuid> firstSourceBlockID() const;

    friend bool operator==(const StudyNoteExcerpt &, const StudyNoteExcerpt &) = default;
};

[[nodiscard]] std::size_t qHash(const StudyNoteTextRange &range, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const StudyNoteExcerpt &excerpt, std::size_t seed = 0) noexcept;

struct StudyNoteExcerptBuilder {
    // Nothing for a collapsed range, a range naming a block not in the document, or a range that
    // covers no character.
    [[nodiscard]] static std::optional<StudyNoteExcerpt> excerpt(const StudyNoteDocument &document,
                                                                 const StudyNoteTextRange &range);
    // The document's blocks among the ids, whole and in document order (the ids' order and repeats do
    // not matter); nothing when none is in the document.
    [[nodiscard]] static std::optional<StudyNoteExcerpt> excerpt(const StudyNoteDocument &document,
                                                                 const QList<QUuid> &blockIDs);
};

} // namespace tavrel
