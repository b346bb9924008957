// An Anki export read back through our own reader and mapping: what the format carries comes back
// for every card kind and every kind of block, and what it cannot carry is lost in the documented way
// (the kind as a tag, multiple choice as text, block layout the HTML has no place for).

#include "Interchange/Anki/AnkiImportMapping.h"

#include "AnkiPackageFixture.h"
#include "CardContent/CardContentDocument.h"
#include "Foundation/Uuid.h"
#include "Interchange/ForeignDeckFormats.h"
#include "Interchange/InterchangeAssets.h"
#include "InterchangeBlockFixtures.h"
#include "MediaTestImages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tavrel;

namespace {

CardBlock roundTripParagraph(RichText text)
{
    return CardBlock{QUuid::createUuid(), BlockKind::paragraph(ParagraphContent{std::move(text), {}})};
}

// The side's blocks as their previews joined by " / ", an image block as "image".
std::string roundTripSideText(const CardSideDocument &side)
{
    QStringList texts;
    for (const CardBlock &block : side.blocks) {
        texts.append(block.kind.as<BlockKind::Image>() ? QStringLiteral("image")
                                                        : block.kind.previewText().value_or(QString()));
    }
    return texts.join(QStringLiteral(" / ")).toStdString();
}

// One block as its type, preview and the properties the HTML carries.
std::string roundTripBlockLine(const CardBlock &block)
{
    QString line = block.kind.typeText() + QStringLiteral(": ");
    if (const auto *paragraph = block.kind.as<BlockKind::Paragraph>()) {
        QStringList runs;
        for (const InlineRun &run : paragraph->content.text.runs) {
            if (const auto *span = run.asSpan())
                runs.append(span->text + (span->marks.contains(TextMark::bold()) ? QStringLiteral("(bold)") : QString()));
            else
                runs.append(QStringLiteral("formula"));
        }
        line += runs.join(u'+') + u' ' + rawValue(paragraph->content.style.alignment) + u' ' +
                QString::number(paragraph->content.style.indentationLevel);
    } else if (const auto *heading = block.kind.as<BlockKind::Heading>()) {
        line += heading->content.text.plainText() + QStringLiteral(" level ") + QString::number(heading->level);
    } else if (const auto *list = block.kind.as<BlockKind::List>()) {
        line += rawValue(list->list.style) + u' ' + block.kind.previewText().value_or(QString());
        if (!list->list.items.empty())
            line += QStringLiteral(" children ") + QString::number(list->list.items.front().children.size());
    } else if (const auto *code = block.kind.as<BlockKind::CodeBlock>()) {
        line += code->language.value_or(QStringLiteral("-")) + u' ' + code->code;
    } else if (const auto *image = block.kind.as<BlockKind::Image>()) {
        line += image->image.altText.value_or(QStringLiteral("-")) + u' ' +
                image->image.caption.value_or(QStringLiteral("-")) + u' ' + rawValue(image->image.alignment);
    } else if (const auto *formula = block.kind.as<BlockKind::Formula>()) {
        line += u'[' + formula->formula.latex + QStringLiteral("] ") + rawValue(formula->formula.alignment);
    } else {
        line += block.kind.previewText().value_or(QString());
    }
    return line.toStdString();
}

struct AnkiRoundTripPackage {
    InterchangePackage package;
    InterchangeAsset image;
};

// One deck in a folder, its cards given, with the one image every card's back may show.
AnkiRoundTripPackage roundTripPackage(QList<InterchangeCard> cards)
{
    AnkiRoundTripPackage made;
    made.image = InterchangeAssetFactory::makeAsset(mediatest::pngImage(4, 4), Sha256Hasher());
    made.package.folders = {InterchangeFolder{"F", std::nullopt, "Top", "folder.fill", "blue"}};
    made.package.decks = {InterchangeDeck{"D", QStringLiteral("F"), "Kinds", {}, "square.stack.3d.up.fill", "blue",
                                          std::move(cards)}};
    made.package.assets = {made.image};
    return made;
}

ForeignPackageRead ankiRoundTrip(const InterchangePackage &package)
{
    const ankitest::PrivateTemporaryDirectory temporary;
    const ForeignDeckFormats formats;
    ForeignPackageRead read = formats.readAnkiPackage(formats.writeAnkiPackage(package));
    EXPECT_EQ(temporary.entries(), QStringList());
    return read;
}

} // namespace

TEST(AnkiRoundTrip, EveryCardKindKeepsWhatAnkiCarries)
{
    const QUuid attachment = QUuid::createUuid();
    const auto card = [&](InterchangeCardKind kind, const QString &front) {
        InterchangeCard made;
        made.id = uuidUpperText(QUuid::createUuid());
        made.kind = kind;
        made.tags = {"user", "two words", "tavrel_old"};
        if (kind == InterchangeCardKind::multipleChoice)
            made.options = {InterchangeAnswerOption{"A", "Paris", true}, InterchangeAnswerOption{"B", "Rome", false}};
        made.attachments = {InterchangeAttachment{attachment, {}}};
        made.document = CardContentDocument{
            2, CardSideDocument{{roundTripParagraph(RichText{{InlineRun::span(front, {TextMark::bold()})}})}},
            CardSideDocument{{roundTripParagraph(RichText{{InlineRun::span("back")}}),
                              CardBlock{QUuid::createUuid(), BlockKind::image(ImageBlock{attachment, {}, {}, {}, {}})}}}};
        return made;
    };
    // What each kind comes back as: Anki knows only notes of two fields, so the kind travels as a tag
    // that stays among the tags, an image card is a basic card, and a multiple-choice card is its
    // options written out as text. Our own "tavrel_" tags are dropped on the way out, and Anki
    // separates tags by spaces, so a tag holding one comes back as two.
    const struct {
        InterchangeCardKind kind;
        QString front;
        InterchangeCardKind readKind;
        QStringList tags;
        std::string readFront;
        std::string readBack;
    } cases[] = {
        {InterchangeCardKind::basic, "plain", InterchangeCardKind::basic, {"user", "two", "words"}, "plain", "back / image"},
        {InterchangeCardKind::basicReverse, "both ways", InterchangeCardKind::basicReverse,
         {"tavrel_basic_reverse", "user", "two", "words"}, "both ways", "back / image"},
        {InterchangeCardKind::typedAnswer, "type it", InterchangeCardKind::typedAnswer,
         {"tavrel_typed_answer", "user", "two", "words"}, "type it", "back / image"},
        {InterchangeCardKind::cloze, "{{c1::Paris}} is in {{c2::France}}", InterchangeCardKind::cloze,
         {"tavrel_cloze", "user", "two", "words"}, "{{c1::Paris}} is in {{c2::France}}", "back / image"},
        {InterchangeCardKind::multipleChoice, "Capital?", InterchangeCardKind::basic, {"tavrel_mcq", "user", "two", "words"},
         "Capital? / A. Paris / B. Rome", "Correct: Paris / back / image"},
        {InterchangeCardKind::image, "look", InterchangeCardKind::basic, {"tavrel_image", "user", "two", "words"}, "look",
         "back / image"},
    };
    ASSERT_EQ(std::size(cases), allCases<InterchangeCardKind>().size());
    QList<InterchangeCard> cards;
    for (const auto &entry : cases)
        cards.append(card(entry.kind, entry.front));
    AnkiRoundTripPackage made = roundTripPackage(cards);
    for (InterchangeCard &each : made.package.decks.first().cards)
        each.attachments.first().assetID = made.image.id;

    const ForeignPackageRead read = ankiRoundTrip(made.package);
    ASSERT_EQ(read.package.decks.size(), 1);
    const InterchangeDeck &deck = read.package.decks.first();
    EXPECT_EQ(deck.title, QStringLiteral("Kinds"));
    EXPECT_EQ(deck.folderID, QStringLiteral("Top"));
    ASSERT_EQ(deck.cards.size(), cards.size());
    ASSERT_EQ(read.package.assets.size(), 1);
    EXPECT_EQ(read.package.assets.first().data, made.image.data);
    for (qsizetype i = 0; i < cards.size(); ++i) {
        const auto &entry = cases[i];
        const InterchangeCard &back = deck.cards.at(i);
        SCOPED_TRACE(rawValue(entry.kind).toStdString());
        EXPECT_EQ(back.kind, entry.readKind);
        EXPECT_EQ(back.tags.join(u',').toStdString(), entry.tags.join(u',').toStdString());
        EXPECT_TRUE(back.options.isEmpty());
        ASSERT_TRUE(back.document);
        EXPECT_EQ(roundTripSideText(back.document->front), entry.readFront);
        EXPECT_EQ(roundTripSideText(back.document->back), entry.readBack);
        ASSERT_EQ(back.attachments.size(), 1);
        EXPECT_EQ(back.attachments.first().assetID, made.image.id);
    }
}

TEST(AnkiRoundTrip, EveryBlockComesBackAsItsKindOrAsTheDocumentedText)
{
    const QUuid attachment = QUuid::createUuid();
    InterchangeCard card;
    card.id = QStringLiteral("C");
    card.document = CardContentDocument{2, CardSideDocument{tavrel::testing::everyBlockKind(attachment)},
                                        CardSideDocument{{roundTripParagraph(RichText{{InlineRun::span("b")}})}}};
    AnkiRoundTripPackage made = roundTripPackage({card});
    made.package.decks.first().cards.first().attachments = {InterchangeAttachment{attachment, made.image.id}};

    const ForeignPackageRead read = ankiRoundTrip(made.package);
    ASSERT_EQ(read.package.decks.size(), 1);
    ASSERT_EQ(read.package.decks.first().cards.size(), 1);
    const InterchangeCard &back = read.package.decks.first().cards.first();
    const CardSideDocument &front = back.document->front;
    std::vector<std::string> blocks;
    for (const CardBlock &block : front.blocks)
        blocks.push_back(roundTripBlockLine(block));
    // The HTML has no place for an image's caption, alignment and width, a formula's alignment and
    // label, or a block this build does not know (written as its type in brackets). The HTML reader
    // collapses the spaces of a formula's source like any text's, and reads a paragraph's alignment
    // but not the indentation written as its left margin.
    EXPECT_EQ(blocks, (std::vector<std::string>{
                          "paragraph: bold(bold)+formula center 0",
                          "heading: Title level 3",
                          "list: ordered one nested children 1",
                          "quote: quoted",
                          "codeBlock: swift let x = 1",
                          "image: alt - center",
                          "formula: [ e^{i\\pi} ] center",
                          "divider: \u2014",
                          "paragraph: [Unsupported block: callout] leading 0",
                      }));
    ASSERT_EQ(back.attachments.size(), 1);
    EXPECT_EQ(back.attachments.first().assetID, made.image.id);
}
