#pragma once

// A card side as a learner reads it, in plain text: what lists show of a card where no reader draws
// it. Formulas, inline and in blocks, read as UnicodeFormulaRenderer draws them (x², (a)/(b)), or as
// their source without delimiters where no clean rendering exists; spans give their text without
// their marks, images "🖼" with their alternative text, code and lists their text. The stored
// preview text (previewText, plainText) stays what search and validation read.

#include "CardContent/RichText.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tavrel {

struct CardSideDocument;
struct BlockKind;

// A stretch of reading text; `isMarked` when its span carried the mark asked about (the answers of a
// side revealed by ClozeSyntax::revealSideMarkingAnswers).
struct ReadingTextPiece {
    QString text;
    bool isMarked = false;

    friend bool operator==(const ReadingTextPiece &, const ReadingTextPiece &) = default;
};

struct ReadingText {
    ReadingText() = delete;

    // A formula's source as read: the renderer's text, else its trimmed source.
    [[nodiscard]] static QString formula(const QString &latex);
    // One block's reading text; empty for a divider and a block without text.
    [[nodiscard]] static QString block(const BlockKind &kind);
    // The side on one line: its blocks' texts without the empty ones, joined with " · ", every line
    // break a space; neighbouring pieces of the same kind are one piece.
    [[nodiscard]] static std::vector<ReadingTextPiece> linePieces(const CardSideDocument &side,
                                                                  const std::optional<TextMark> &marked = std::nullopt);
    [[nodiscard]] static QString line(const CardSideDocument &side);
    // One text per block that has one, in order, line breaks kept.
    [[nodiscard]] static QStringList blocks(const CardSideDocument &side);
};

} // namespace tavrel
