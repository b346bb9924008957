/*
 * Derives what QML shows of a card from the wrapped Flashcard on each call, caching nothing. Cloze
 * cards take their own routes: masked for the question, revealed for reading, and revealed with
 * marked answers where those are coloured. Cards of other types use their stored sides. The
 * resulting documents leave as JSON for the readers, as one line for a row, or as a list of plain
 * texts.
 */
#include "Deck/DeckCardRecord.h"

#include "CardContent/CardContentDocument.h"
#include "CardContent/ClozeSyntax.h"
#include "CardContent/ReadingText.h"
#include "Editor/RichCardReaderHost.h"
#include "Library/LibraryEnumerations.h"
#include "ViewModels/Library/LibraryTreeRecords.h"

#include <QJsonDocument>
#include <QVariantMap>

#include <nlohmann/json.hpp>

namespace tavrel {

// Ids cross to QML as text, and DeckPageModel turns them back with libraryRecordUUID(), so both
// directions must keep the same format.
QString DeckCardRecord::id() const { return libraryRecordID(value.id); }
QString DeckCardRecord::deckId() const { return libraryRecordID(value.deckId); }
QString DeckCardRecord::type() const { return rawValue(value.type); }
QString DeckCardRecord::typeTitle() const { return title(value.type); }
QString DeckCardRecord::typeSymbol() const { return systemImage(value.type); }
QString DeckCardRecord::front() const { return ReadingText::line(readingDocument(value.document.front)); }
QString DeckCardRecord::back() const { return ReadingText::line(readingDocument(value.document.back)); }
QString DeckCardRecord::mastery() const { return rawValue(value.reviewState.mastery()); }
QString DeckCardRecord::masteryTitle() const { return title(value.reviewState.mastery()); }
QString DeckCardRecord::masterySymbol() const { return systemImage(value.reviewState.mastery()); }
// These two skip readingDocument(), so a cloze card's deletions stay in their stored form here.
QJsonObject DeckCardRecord::frontSide() const { return sideObject(value.document.front); }
QJsonObject DeckCardRecord::backSide() const { return sideObject(value.document.back); }
QJsonObject DeckCardRecord::questionSide() const { return sideObject(questionDocument()); }

QJsonObject DeckCardRecord::revealedFrontSide() const
{
    // Other types serialise a default-made side, so QML gets an object of the usual shape and not
    // a null.
    return sideObject(isCloze() ? value.document.front.renderingCloze(true) : CardSideDocument{});
}

CardSideDocument DeckCardRecord::questionDocument() const
{
    // The flag of renderingCloze() picks the form: false masks the deletions, true reveals them.
    return isCloze() ? value.document.front.renderingCloze(false) : value.document.front;
}

QVariantList DeckCardRecord::options() const
{
    QVariantList items;
    items.reserve(static_cast<qsizetype>(value.options.size()));
    for (const AnswerOption &option : value.options) {
        items.append(QVariantMap{{QStringLiteral("id"), libraryRecordID(option.id)},
                                 {QStringLiteral("text"), option.text},
                                 {QStringLiteral("isCorrect"), option.isCorrect}});
    }
    return items;
}

QStringList DeckCardRecord::questionTexts() const { return RichCardReaderHost::previewTexts(questionDocument()); }

QStringList DeckCardRecord::revealedFrontTexts() const
{
    return isCloze() ? RichCardReaderHost::previewTexts(value.document.front.renderingCloze(true)) : QStringList();
}

QStringList DeckCardRecord::frontTexts() const { return ReadingText::blocks(readingDocument(value.document.front)); }
QStringList DeckCardRecord::backTexts() const { return ReadingText::blocks(readingDocument(value.document.back)); }

namespace {

// The mark the detail pane's readers draw a revealed answer with: a soft highlight of the colour.
TextMark deckBlankHighlight(const QColor &color)
{
    // The channels are integers from 0 to 255 and the alpha a fraction with three decimals, so
    // yellow at a quarter opacity gives "rgba(255, 204, 0, 0.250)". QString::number() ignores the
    // locale, so the decimal sign is a point everywhere.
    return TextMark::highlightColor(QStringLiteral("rgba(%1, %2, %3, %4)")
                                        .arg(color.red())
                                        .arg(color.green())
                                        .arg(color.blue())
                                        .arg(QString::number(color.alphaF(), 'f', 3)));
}

// A row's line as styled text: every piece escaped, the answers of a cloze card underlined in the colour.
QString deckStyledLine(const Flashcard &card, const CardSideDocument &side, const QColor &blankColor)
{
    if (card.type != CardType::cloze)
        return ReadingText::line(side).toHtmlEscaped();
    // This value is a label and not a colour to draw. The same mark goes to the reveal step and to
    // linePieces(), which is how the answers are told apart; the output takes its colour from
    // blankColor.
    const TextMark answer = TextMark::highlightColor(QStringLiteral("deck-row-answer"));
    QString styled;
    const CardSideDocument revealed = ClozeSyntax::revealSideMarkingAnswers(side, answer);
    for (const ReadingTextPiece &piece : ReadingText::linePieces(revealed, answer)) {
        // Escaping comes before the tags are added, so "a < b" in a card becomes "a &lt; b" while
        // the tags stay live. The two-argument arg() fills both places in one pass, so a "%1" in
        // the card's own text is not replaced. name() yields "#rrggbb" and drops the alpha.
        const QString escaped = piece.text.toHtmlEscaped();
        styled += piece.isMarked ? QStringLiteral("<font color=\"%1\"><u>%2</u></font>").arg(blankColor.name(), escaped)
                                 : escaped;
    }
    return styled;
}

} // namespace

CardSideDocument DeckCardRecord::readingDocument(const CardSideDocument &side) const
{
    return isCloze() ? side.renderingCloze(true) : side;
}

QString DeckCardRecord::styledFront(const QColor &blankColor) const
{
    return deckStyledLine(value, value.document.front, blankColor);
}

QString DeckCardRecord::styledBack(const QColor &blankColor) const
{
    return deckStyledLine(value, value.document.back, blankColor);
}

QJsonObject DeckCardRecord::readingFrontSide(const QColor &blankColor) const
{
    const CardSideDocument &front = value.document.front;
    // The highlight colour is written into the document itself, so a new blankColor needs a new
    // call.
    return sideObject(isCloze() ? ClozeSyntax::revealSideMarkingAnswers(front, deckBlankHighlight(blankColor)) : front);
}

QJsonObject DeckCardRecord::readingBackSide(const QColor &blankColor) const
{
    const CardSideDocument &back = value.document.back;
    return sideObject(isCloze() ? ClozeSyntax::revealSideMarkingAnswers(back, deckBlankHighlight(blankColor)) : back);
}

QJsonObject DeckCardRecord::sideObject(const CardSideDocument &side)
{
    // The side has a conversion for nlohmann::json only, so it is written out as UTF-8 text and
    // parsed again into Qt's type. Text that does not parse to an object would give an empty
    // QJsonObject.
    const std::string text = nlohmann::json(side).dump();
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

} // namespace tavrel
