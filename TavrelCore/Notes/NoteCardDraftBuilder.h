#pragma once

// Proposed cards cut from study-note text: a basic question and answer, cloze cards and a
// multiple-choice card, which the user edits before they become cards. Pure functions: no storage,
// no clock, no failure; every draft and every new block gets a fresh random identifier.

#include "CardContent/CardContentDocument.h"
#include "Library/LibraryEntities.h"
#include "Library/LibraryEnumerations.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace tavrel {

class StudyNoteDocument;
struct StudyNoteExcerpt;

// The plain text of a side: the non-empty plain texts of its blocks joined with " · ".
[[nodiscard]] QString studyNoteSideText(const CardSideDocument &side);

struct StudyNoteCardDraft {
    QUuid id; // never used as a card's id
    CardType type = CardType::basic;
    CardSideDocument front;
    CardSideDocument back;
    QList<AnswerOption> options; // multiple choice only
    QUuid sourceNoteID;
    std::optional<QUuid> sourceBlockID;

    // Whether the draft can become a card: a front with content, and then for cloze a deletion in
    // the front's text and a back with content; for multiple choice at least two options, exactly
    // one of them correct; for the other types a back with content. A draft that is not ready is
    // still a valid value; the card's own validation decides when it is created.
    [[nodiscard]] bool isReadyToCreate() const;
    [[nodiscard]] QString frontText() const { return studyNoteSideText(front); }
    [[nodiscard]] QString backText() const { return studyNoteSideText(back); }
    // A copy whose side is one new paragraph holding the text.
    [[nodiscard]] StudyNoteCardDraft replacingFront(const QString &text) const;
    [[nodiscard]] StudyNoteCardDraft replacingBack(const QString &text) const;

    friend bool operator==(const StudyNoteCardDraft &, const StudyNoteCardDraft &) = default;
};

[[nodiscard]] std::size_t qHash(const StudyNoteCardDraft &draft, std::size_t seed = 0) noexcept;

struct NoteCardDraftBuilder {
    NoteCardDraftBuilder() = delete;

    // Tried in this order; the first that leaves a long enough question and answer wins.
    static constexpr std::array<QStringView, 9> questionAnswerSeparators{
        u" := ", u" \u2014 ", u" \u2013 ", u": ", u" ist ", u" sind ", u" is ", u" are ", u" means "};
    // In user-perceived characters, after trimming.
    static constexpr qsizetype minimumQuestionLength = 2;
    static constexpr qsizetype minimumAnswerLength = 3;

    // A question/answer split of a one-line selection, or failing that its selected blocks as the
    // back with an empty front. None for a selection without text.
    [[nodiscard]] static std::optional<StudyNoteCardDraft> basicDraft(const StudyNoteExcerpt &excerpt);
    // One draft per selected block holding a deletion: the block as the front, the block with its
    // deletions revealed (same id) as the back. Without any, one draft holding the selected text on
    // both sides, for the user to add a deletion to; none for a selection without text.
    [[nodiscard]] static QList<StudyNoteCardDraft> clozeDrafts(const StudyNoteExcerpt &excerpt);
    // One draft per note block holding a deletion; no fallback.
    [[nodiscard]] static QList<StudyNoteCardDraft> clozeDrafts(const StudyNoteDocument &document);
    // Options from the items of the selection's lists, the first correct, with the text before the
    // first list as the question; with fewer than two items, the split answer and three empty
    // options, or four empty options under the whole text. None for a selection without text.
    [[nodiscard]] static std::optional<StudyNoteCardDraft> multipleChoiceDraft(const StudyNoteExcerpt &excerpt);

    // Only one-line texts split: at the first separator of the table whose question has at least 2
    // and whose answer at least 3 characters after trimming. Each separator is looked for once, at
    // its first occurrence.
    [[nodiscard]] static std::optional<std::pair<QString, QString>> splitQuestionAndAnswer(const QString &text);
    // One more than the largest deletion number in the text ("{{c<digits>::"), at least 1. Numbers too
    // large for 64 bits are ignored; the largest 64-bit number gives itself, so a new deletion
    // joins that group rather than wrapping around.
    [[nodiscard]] static std::int64_t nextClozeNumber(const QString &text);
    // The characters [lower, upper) (user-perceived) wrapped as the next deletion, with "::" and the
    // hint when one is given, even an empty one. The text unchanged for a range that is empty,
    // reversed or outside the text.
    [[nodiscard]] static QString wrapInCloze(const QString &text, qsizetype lower, qsizetype upper,
                                             const std::optional<QString> &hint = std::nullopt);
};

} // namespace tavrel
