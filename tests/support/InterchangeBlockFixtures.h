#pragma once

// Card blocks of every kind the document knows, for the interchange round trips.

#include "CardContent/CardContentDocument.h"
#include "CardContent/JSONValue.h"
#include "Foundation/Uuid.h"

#include <QList>
#include <QUuid>

namespace tavrel::testing {

// One block of each kind, the image naming `attachment`; a kind this build does not know travels as
// its raw JSON, its id included.
inline QList<CardBlock> everyBlockKind(const QUuid &attachment)
{
    const QUuid calloutID = QUuid::createUuid();
    const QString calloutJSON =
        QStringLiteral(R"({"id":"%1","type":"callout","payload":{"x":1}})").arg(uuidUpperText(calloutID));
    ListBlock list{ListStyle::ordered,
                   {ListItem{RichText{{InlineRun::span("one")}}, {ListItem{RichText{{InlineRun::span("nested")}}, {}}}}}};
    return {
        CardBlock{QUuid::createUuid(),
                  BlockKind::paragraph(ParagraphContent{
                      RichText{{InlineRun::span("bold", {TextMark::bold()}), InlineRun::inlineFormula("x")}},
                      ParagraphStyle{TextAlignment::center, 2}})},
        CardBlock{QUuid::createUuid(), BlockKind::heading(3, ParagraphContent::plain("Title"))},
        CardBlock{QUuid::createUuid(), BlockKind::list(list)},
        CardBlock{QUuid::createUuid(), BlockKind::quote(ParagraphContent::plain("quoted"))},
        CardBlock{QUuid::createUuid(), BlockKind::codeBlock(QStringLiteral("swift"), "let x = 1")},
        CardBlock{QUuid::createUuid(), BlockKind::image(ImageBlock{attachment, QStringLiteral("caption"), QStringLiteral("alt"),
                                                                    BlockAlignment::trailing, 120.0})},
        CardBlock{QUuid::createUuid(), BlockKind::formula(FormulaBlock{"  e^{i\\pi} ", BlockAlignment::leading, "Euler"})},
        CardBlock{QUuid::createUuid(), BlockKind::divider()},
        CardBlock{calloutID, BlockKind::unsupported("callout", JSONValue::fromJSONText(calloutJSON.toStdString()))},
    };
}

} // namespace tavrel::testing
