#pragma once

// One card of the deck page as QML reads it: its row (sides' texts as a learner reads them, type,
// mastery), the detail pane (the sides as reader documents) and the preview (the question with
// clozes masked, the answer's sides, the options). The record only wraps the card; every field is
// read from it when asked, so the page's lists stay cheap copies of the cards.

#include "Library/LibraryEntities.h"

#include <QColor>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace tavrel {

struct CardSideDocument;

struct DeckCardRecord {
    Q_GADGET
    Q_PROPERTY(QString id READ id)
    Q_PROPERTY(QString deckId READ deckId)
    // The type's raw value, title and symbol ("cloze", "Cloze", "ellipsis.rectangle").
    Q_PROPERTY(QString type READ type)
    Q_PROPERTY(QString typeTitle READ typeTitle)
    Q_PROPERTY(QString typeSymbol READ typeSymbol)
    // The sides on one line as a learner reads them (ReadingText): formulas drawn as text, a cloze
    // card's deletions as their answers; blocks joined with " · ". Search reads the stored text.
    Q_PROPERTY(QString front READ front)
    Q_PROPERTY(QString back READ back)
    // The review state's mastery: raw value ("new", "learning", "mastered"), title and symbol.
    Q_PROPERTY(QString mastery READ mastery)
    Q_PROPERTY(QString masteryTitle READ masteryTitle)
    Q_PROPERTY(QString masterySymbol READ masterySymbol)
    // The sides as stored, as the reader takes them.
    Q_PROPERTY(QJsonObject frontSide READ frontSide)
    Q_PROPERTY(QJsonObject backSide READ backSide)
    // The question a learner meets: a cloze card's front with every deletion masked, any other
    // card's front as stored.
    Q_PROPERTY(QJsonObject questionSide READ questionSide)
    // A cloze card's front with every deletion revealed; an empty side for other types.
    Q_PROPERTY(QJsonObject revealedFrontSide READ revealedFrontSide)
    Q_PROPERTY(bool isCloze READ isCloze)
    Q_PROPERTY(bool isMultipleChoice READ isMultipleChoice)
    // Whether the back has any block, which gives the preview its answer area.
    Q_PROPERTY(bool hasAnswer READ hasAnswer)
    // The stored options in order: {id, text, isCorrect}.
    Q_PROPERTY(QVariantList options READ options)
    // Plain rows of the sides, shown where no reader draws them: one per block, as a learner reads it
    // (a cloze card's deletions revealed, as in the answer).
    Q_PROPERTY(QStringList questionTexts READ questionTexts)
    Q_PROPERTY(QStringList revealedFrontTexts READ revealedFrontTexts)
    Q_PROPERTY(QStringList frontTexts READ frontTexts)
    Q_PROPERTY(QStringList backTexts READ backTexts)

public:
    Flashcard value;

    [[nodiscard]] QString id() const;
    [[nodiscard]] QString deckId() const;
    [[nodiscard]] QString type() const;
    [[nodiscard]] QString typeTitle() const;
    [[nodiscard]] QString typeSymbol() const;
    [[nodiscard]] QString front() const;
    [[nodiscard]] QString back() const;
    [[nodiscard]] QString mastery() const;
    [[nodiscard]] QString masteryTitle() const;
    [[nodiscard]] QString masterySymbol() const;
    [[nodiscard]] QJsonObject frontSide() const;
    [[nodiscard]] QJsonObject backSide() const;
    [[nodiscard]] QJsonObject questionSide() const;
    [[nodiscard]] QJsonObject revealedFrontSide() const;
    [[nodiscard]] bool isCloze() const { return value.type == CardType::cloze; }
    [[nodiscard]] bool isMultipleChoice() const { return value.type == CardType::multipleChoice; }
    [[nodiscard]] bool hasAnswer() const { return !value.document.back.blocks.empty(); }
    [[nodiscard]] QVariantList options() const;
    [[nodiscard]] QStringList questionTexts() const;
    [[nodiscard]] QStringList revealedFrontTexts() const;
    [[nodiscard]] QStringList frontTexts() const;
    [[nodiscard]] QStringList backTexts() const;

    // The row's lines as styled text (escaped, for Text.StyledText): a cloze card's answers, where
    // the blanks were, underlined in `blankColor`.
    Q_INVOKABLE [[nodiscard]] QString styledFront(const QColor &blankColor) const;
    Q_INVOKABLE [[nodiscard]] QString styledBack(const QColor &blankColor) const;
    // The sides for the detail pane's readers: a cloze card's deletions revealed, each answer on a
    // highlight of `blankColor`; any other card's sides as stored.
    Q_INVOKABLE [[nodiscard]] QJsonObject readingFrontSide(const QColor &blankColor) const;
    Q_INVOKABLE [[nodiscard]] QJsonObject readingBackSide(const QColor &blankColor) const;
    // A side as a learner reads it outside the question: a cloze card's deletions revealed.
    [[nodiscard]] CardSideDocument readingDocument(const CardSideDocument &side) const;

    // The question side as a document: the front, masked for a cloze card.
    [[nodiscard]] CardSideDocument questionDocument() const;
    // A side as the JSON object the reader view hands to its host.
    [[nodiscard]] static QJsonObject sideObject(const CardSideDocument &side);

    friend bool operator==(const DeckCardRecord &, const DeckCardRecord &) = default;
};

} // namespace tavrel

Q_DECLARE_METATYPE(tavrel::DeckCardRecord)
