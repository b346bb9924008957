#pragma once

// What a review reads from a card's content: its sides as native study blocks, the images they show,
// and the answer a typed question expects.

#include "ViewModels/Study/StudyBlock.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

namespace tavrel {

struct CardSideDocument;
struct Flashcard;

// Loads an image's bytes by reference; none (or empty bytes) when it cannot.
using StudyImageLoader = std::function<std::optional<QByteArray>(const QString &reference)>;

// One block per card block, in order: formulas as formula, images (with an attachment, or an earlier
// format's reference) as image, everything else as text with its plain text. Without a loader images
// carry no bytes and are not failed.
[[nodiscard]] QList<StudyBlock> studyBlocks(const CardSideDocument &side, const StudyImageLoader &loadImage);

// The image attachment ids of the sides, in order, each once.
void appendImageAttachmentIDs(const CardSideDocument &side, QList<QUuid> &ids);

// The answers of a cloze card's deletions, in order: those of its front, or of its back when the
// front has none. Empty for any other card.
[[nodiscard]] QStringList clozeBlankAnswers(const Flashcard &card);

// Whether a cloze card's front fills in its blanks once the answer shows. Not when the back, its
// markers filled in, says just what the filled front would (as a card drafted from a note does): the
// question then keeps its blanks above the answer, instead of showing the same sentence twice. A
// card of another kind never has blanks to fill.
[[nodiscard]] bool clozeFrontFillsOnReveal(const Flashcard &card);

// What a typed answer is judged against: for a cloze card its deletions' answers in order, joined by
// ", "; for any other card the back's plain text.
[[nodiscard]] QString expectedTypedAnswer(const Flashcard &card);

// Both texts trimmed of white space and line breaks and folded for case and diacritics.
[[nodiscard]] bool typedAnswerMatches(const QString &answer, const QString &expected);

// The typed answer judged for the card: against its expected answer, and for a cloze card of several
// blanks also blank by blank, the typed pieces split at commas, so "heart,blood" answers the blanks
// "heart" and "blood" as "heart, blood" does.
[[nodiscard]] bool typedAnswerMatches(const QString &answer, const Flashcard &card);

// What a typed question on the card asks beyond "Type your answer": for a cloze card of two blanks
// or more, to fill in every blank in order; empty otherwise.
[[nodiscard]] QString typedAnswerPrompt(const Flashcard &card);

} // namespace tavrel
