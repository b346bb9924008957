/*
 * Turns a card's content into what a review shows and judges. studyBlocks() maps each card block
 * to one displayable block and loads image bytes through the caller's loader. The typed-answer
 * functions start from clozeBlankAnswers(): when it returns blanks the answer is judged against
 * those, otherwise against the back's plain text. Both texts are folded the same way before they
 * are compared. Nothing is kept between calls.
 */
#include "ViewModels/Study/StudyCardText.h"

#include "CardContent/CardContentDocument.h"
#include "CardContent/ClozeSyntax.h"
#include "Library/LibraryEntities.h"

#include <QStringList>

namespace tavrel {

namespace {

QString studyBlockPlainText(const BlockKind &kind)
{
    return kind.previewText().value_or(QString());
}

// Case folded and stripped of combining marks, so "Élan" and "elan" compare equal.
QString foldedForTypedAnswer(const QString &text)
{
    // Compatibility decomposition splits "É" into "E" and a combining accent, so the loop below
    // can drop the accent alone. Only outer white space is trimmed: "a  b" and "a b" still differ.
    const QString decomposed = text.trimmed().normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar character : decomposed) {
        if (character.category() != QChar::Mark_NonSpacing)
            folded.append(character);
    }
    return folded.toCaseFolded().normalized(QString::NormalizationForm_C);
}

QString studySidePlainText(const CardSideDocument &side)
{
    QStringList lines;
    for (const CardBlock &block : side.blocks) {
        // Blocks without preview text add no line, so they leave no blank lines in the expected
        // answer.
        const QString text = studyBlockPlainText(block.kind);
        if (!text.isEmpty())
            lines.push_back(text);
    }
    return lines.join(u'\n');
}

} // namespace

QList<StudyBlock> studyBlocks(const CardSideDocument &side, const StudyImageLoader &loadImage)
{
    QList<StudyBlock> blocks;
    blocks.reserve(side.blocks.size());
    for (const CardBlock &block : side.blocks) {
        if (const auto *formula = block.kind.as<BlockKind::Formula>()) {
            blocks.push_back(StudyBlock::makeFormula(formula->formula.latex));
            continue;
        }
        // An attachment id goes to the loader as upper-case text without braces. An image block
        // whose id is null falls back to the legacy reference, and without one it is shown as
        // text.
        std::optional<QString> reference;
        if (const auto *image = block.kind.as<BlockKind::Image>(); image && !image->image.attachmentID.isNull())
            reference = image->image.attachmentID.toString(QUuid::WithoutBraces).toUpper();
        else
            reference = block.kind.legacyImageReference();
        if (!reference) {
            blocks.push_back(StudyBlock::makeText(studyBlockPlainText(block.kind)));
            continue;
        }
        if (!loadImage) {
            blocks.push_back(StudyBlock::makeImage(*reference, std::nullopt, false));
            continue;
        }
        std::optional<QByteArray> data = loadImage(*reference);
        // Empty bytes count as a failed load, so a block built here never has both data and the
        // failed mark.
        if (data && data->isEmpty())
            data.reset();
        const bool failed = !data.has_value();
        blocks.push_back(StudyBlock::makeImage(*reference, std::move(data), failed));
    }
    return blocks;
}

void appendImageAttachmentIDs(const CardSideDocument &side, QList<QUuid> &ids)
{
    for (const CardBlock &block : side.blocks) {
        const auto *image = block.kind.as<BlockKind::Image>();
        if (image && !image->image.attachmentID.isNull() && !ids.contains(image->image.attachmentID))
            ids.push_back(image->image.attachmentID);
    }
}

QStringList clozeBlankAnswers(const Flashcard &card)
{
    QStringList answers;
    if (card.type != CardType::cloze)
        return answers;
    for (const CardSideDocument *side : {&card.document.front, &card.document.back}) {
        for (const CardBlock &block : side->blocks) {
            for (QString &answer : ClozeSyntax::deletionAnswers(studyBlockPlainText(block.kind)))
                answers.push_back(std::move(answer));
        }
        // The deletions live on the front; the back is only asked when the front has none.
        if (!answers.isEmpty())
            break;
    }
    return answers;
}

bool clozeFrontFillsOnReveal(const Flashcard &card)
{
    if (card.type != CardType::cloze)
        return false;
    // Both sides are compared with their markers filled in, so only a difference in wording
    // counts, not which side holds the markers.
    return card.document.back.renderingCloze(true).plainText() != card.document.front.renderingCloze(true).plainText();
}

QString expectedTypedAnswer(const Flashcard &card)
{
    if (const QStringList answers = clozeBlankAnswers(card); !answers.isEmpty())
        return answers.join(QStringLiteral(", "));
    return studySidePlainText(card.document.back);
}

bool typedAnswerMatches(const QString &answer, const QString &expected)
{
    return foldedForTypedAnswer(answer) == foldedForTypedAnswer(expected);
}

bool typedAnswerMatches(const QString &answer, const Flashcard &card)
{
    const QStringList blanks = clozeBlankAnswers(card);
    if (blanks.isEmpty())
        return typedAnswerMatches(answer, studySidePlainText(card.document.back));
    if (typedAnswerMatches(answer, blanks.join(QStringLiteral(", "))))
        return true;
    // An answer holding a comma itself is only matched whole, above.
    const QStringList pieces = answer.split(u',');
    // Blanks are matched by position, so the counts must agree: for "heart" and "blood" the answer
    // "blood" is one piece and "heart,,blood" three, and both fail.
    if (pieces.size() != blanks.size())
        return false;
    for (qsizetype index = 0; index < pieces.size(); ++index) {
        if (!typedAnswerMatches(pieces[index], blanks[index]))
            return false;
    }
    return true;
}

QString typedAnswerPrompt(const Flashcard &card)
{
    const qsizetype blanks = clozeBlankAnswers(card).size();
    // A single blank needs no hint about separators.
    if (blanks < 2)
        return {};
    return QStringLiteral("Fill in the %1 blanks in order, separated by commas").arg(blanks);
}

} // namespace tavrel
