#pragma once

// The texts a note shows of itself: its title, read from its first block, and the preview line under
// it, read from the blocks after the first. Lengths count user-perceived characters.

#include "CardContent/CardContentDocument.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tavrel {

// The plain text of one block (the card content's rendering): what offsets into a block count in.
[[nodiscard]] QString studyNoteBlockText(const CardBlock &block);

// The text's lines without the empty ones, split at line feed, vertical tab, form feed, carriage
// return, U+0085, U+2028 and U+2029.
[[nodiscard]] QStringList studyNoteLines(const QString &text);

// Paragraphs, headings, lists, quotes and code give titles and previews; images, formulas,
// dividers and unsupported blocks do not.
[[nodiscard]] bool isStudyNoteTextBlock(const CardBlock &block);

struct StudyNoteTitle {
    static constexpr qsizetype maximumLength = 120;

    // The block's lines without empty ones, joined with one space and trimmed, cut to the maximum
    // length with the spaces and tabs the cut leaves at the end removed; no ellipsis. Empty for no
    // block or a block that is not a text block.
    [[nodiscard]] static QString fromFirstBlock(const std::optional<CardBlock> &block);
};

struct StudyNotePreview {
    static constexpr qsizetype maximumLength = 140;

    // Each text block's lines joined as for a title, the non-empty ones joined with one space; reading
    // stops once the maximum length is reached and the result is cut as a title is.
    [[nodiscard]] static QString text(const QList<CardBlock> &blocks);
};

} // namespace tavrel
