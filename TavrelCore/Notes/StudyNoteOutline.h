#pragma once

// A note's outline: one flat section per heading block, holding the blocks up to the next heading.
// Computed from the document whenever it is needed, never stored.

#include "CardContent/CardContentDocument.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <cstddef>
#include <optional>
#include <vector>

namespace tavrel {

class StudyNoteDocument;

// Identified by its heading block's id.
struct StudyNoteSection {
    QUuid id;
    QString title;   // the heading's plain text, trimmed; may be empty
    qint64 level = 1; // 1...6
    QList<QUuid> blockIDs; // the heading's id, then the following non-heading blocks

    friend bool operator==(const StudyNoteSection &, const StudyNoteSection &) = default;
};

[[nodiscard]] std::size_t qHash(const StudyNoteSection &section, std::size_t seed = 0) noexcept;

struct StudyNoteOutline {
    // In document order; blocks before the first heading are in no section. Nesting shows only in
    // the levels.
    [[nodiscard]] static QList<StudyNoteSection> sections(const StudyNoteDocument &document);
    [[nodiscard]] static QList<StudyNoteSection> sections(const QList<CardBlock> &blocks);

    // The section's blocks followed by those of the sections nested below it (every following
    // section of a deeper level); empty when no section has that id.
    [[nodiscard]] static QList<QUuid> blockIDs(const QUuid &sectionID, const QList<StudyNoteSection> &sections);

    // The section whose blocks hold the block, if any.
    [[nodiscard]] static std::optional<StudyNoteSection> section(const QUuid &blockID,
                                                                 const QList<StudyNoteSection> &sections);
};

} // namespace tavrel
