#pragma once

// What a review reads from a card's content: its sides as native study blocks, the images they show,
// and the answer a typed question expects.

#include "ViewModels/Study/StudyBlock.h"

#include <QList>
#include <QString>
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

// What a typed answer is judged against: for a cloze card its deletions' answers in order, joined by
// ", "; for any other card the back's plain text.
[[nodiscard]] QString expectedTypedAnswer(const Flashcard &card);

// Both texts trimmed of white space and line breaks and folded for case and diacritics.
[[nodiscard]] bool typedAnswerMatches(const QString &answer, const QString &expected);

} // namespace tavrel
