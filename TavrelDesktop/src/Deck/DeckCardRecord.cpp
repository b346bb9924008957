#include "Deck/DeckCardRecord.h"

#include "CardContent/CardContentDocument.h"
#include "Editor/RichCardReaderHost.h"
#include "Library/LibraryEnumerations.h"
#include "ViewModels/Library/LibraryTreeRecords.h"

#include <QJsonDocument>
#include <QVariantMap>

#include <nlohmann/json.hpp>

namespace tavrel {

QString DeckCardRecord::id() const { return libraryRecordID(value.id); }
QString DeckCardRecord::deckId() const { return libraryRecordID(value.deckId); }
QString DeckCardRecord::type() const { return rawValue(value.type); }
QString DeckCardRecord::typeTitle() const { return title(value.type); }
QString DeckCardRecord::typeSymbol() const { return systemImage(value.type); }
QString DeckCardRecord::front() const { return value.document.front.plainText(); }
QString DeckCardRecord::back() const { return value.document.back.plainText(); }
QString DeckCardRecord::mastery() const { return rawValue(value.reviewState.mastery()); }
QString DeckCardRecord::masteryTitle() const { return title(value.reviewState.mastery()); }
QString DeckCardRecord::masterySymbol() const { return systemImage(value.reviewState.mastery()); }
QJsonObject DeckCardRecord::frontSide() const { return sideObject(value.document.front); }
QJsonObject DeckCardRecord::backSide() const { return sideObject(value.document.back); }
QJsonObject DeckCardRecord::questionSide() const { return sideObject(questionDocument()); }

QJsonObject DeckCardRecord::revealedFrontSide() const
{
    return sideObject(isCloze() ? value.document.front.renderingCloze(true) : CardSideDocument{});
}

CardSideDocument DeckCardRecord::questionDocument() const
{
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

QStringList DeckCardRecord::frontTexts() const { return RichCardReaderHost::previewTexts(value.document.front); }
QStringList DeckCardRecord::backTexts() const { return RichCardReaderHost::previewTexts(value.document.back); }

QJsonObject DeckCardRecord::sideObject(const CardSideDocument &side)
{
    const std::string text = nlohmann::json(side).dump();
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

} // namespace tavrel
