#pragma once

#include "CardContent/BlockPayloads.h"
#include "CardContent/RichText.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

namespace tavrel {

struct CardBlock;
struct CardSideDocument;

// Cloze deletions written inline as {{c1::answer}} or {{c1::answer::hint}}:
// found, masked for the question and revealed for the answer. All markers are
// treated alike whatever their number. A hand-written matcher gives the
// pattern below its regular-expression meaning in linear time: lazy answer
// and hint, the hint tried first, no line break inside a marker, leftmost
// non-overlapping matches.
struct ClozeSyntax {
    ClozeSyntax() = delete;

    // The marker's syntax as a regular expression, for reference and display.
    static const QString &pattern();

    [[nodiscard]] static bool containsDeletion(QStringView text);
    // Every marker as "[hint]" when it has a hint part (even empty), else "[…]".
    [[nodiscard]] static QString question(const QString &text);
    // Every marker as its answer alone.
    [[nodiscard]] static QString answer(const QString &text);
    // The answer part of every marker, in the order they appear.
    [[nodiscard]] static std::vector<QString> deletionAnswers(QStringView text);

    // Masks (revealed false) or reveals the markers of a block's runs. A
    // marker inside one span changes that span's text and keeps its marks. A
    // marker that runs across several runs (part of the answer bolded, an
    // inline formula in the answer) is masked or revealed as a whole too: the
    // text that stays keeps the marks of the run it came from, new text joins
    // the run where its marker part began, and inline formulas or images that
    // fall in the hidden part are left out.
    [[nodiscard]] static std::vector<InlineRun> renderRuns(const std::vector<InlineRun> &runs, bool revealed);
    [[nodiscard]] static ListItem renderListItem(const ListItem &item, bool revealed);
    [[nodiscard]] static CardBlock renderBlock(const CardBlock &block, bool revealed);

    // Reveals as renderRuns does, and the answers' text gets `answerMark` on top of its own marks, in
    // place of one of the same kind (a span is split where an answer begins and ends), so a reader
    // can show where the blanks were.
    // A code block's markers are revealed without a mark: its code has none.
    [[nodiscard]] static std::vector<InlineRun> revealRunsMarkingAnswers(const std::vector<InlineRun> &runs,
                                                                         const TextMark &answerMark);
    [[nodiscard]] static CardBlock revealBlockMarkingAnswers(const CardBlock &block, const TextMark &answerMark);
    // Every block of the side so, in the same count and order, each keeping its id.
    [[nodiscard]] static CardSideDocument revealSideMarkingAnswers(const CardSideDocument &side,
                                                                   const TextMark &answerMark);

    // Every marker whose number is not `number` revealed as its answer (marks kept, as above); the
    // markers numbered `number` stay as written. A note with deletions 1 to 3 thus gives three
    // cards, each asking one deletion with the others shown.
    [[nodiscard]] static QString revealingAllBut(const QString &text, std::int64_t number);
    [[nodiscard]] static std::vector<InlineRun> revealRunsAllBut(const std::vector<InlineRun> &runs, std::int64_t number);
    [[nodiscard]] static CardBlock revealBlockAllBut(const CardBlock &block, std::int64_t number);
};

} // namespace tavrel
