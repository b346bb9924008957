/*
 * Checks how attachment ids are replaced in or removed from a card's content, and how rich content
 * is flattened to the older block form and to outline lines. sample() puts one id in each place
 * where it can occur: an image block, a nested list item, a paragraph and a raw block of unknown
 * type, plus a code block where it is mere text. The replace and remove tests run on that document
 * and compare the result with the untouched original, so both operations must return a new
 * document and leave the source as it was.
 */
#include "CardContentTestSupport.h"

#include "CardContent/LegacyCardBlocks.h"
#include "Foundation/Uuid.h"

#include <gtest/gtest.h>

using namespace tavrel;
using namespace tavrel::testing;

namespace {

const QUuid oldImage = uuid("0F0E0D0C-0B0A-4908-8706-050403020100");
const QUuid newImage = uuid("99999999-8888-4777-8666-555555555555");
const QUuid unmapped = uuid("11111111-2222-4333-8444-555555555555");

QUuid blockID(int n)
{
    // The id is derived from the number's text, so blockID(2) in a check equals the blockID(2)
    // that sample() used, with no shared state.
    return CardBlock::derivedID(QString::number(n));
}

// Hides two ids at different depths, the second below further objects and an array, so a rewrite
// has to walk the whole tree. The payload's own attachmentID is the number 5, which must pass
// through unchanged because it is no id text.
JSONValue rawTable(const QString &first, const QString &second)
{
    return JSONValue::fromJSONText(QStringLiteral(R"({"id": "x", "type": "table", "payload": {"rows": [[{"attachmentID": "%1"}],
        {"deep": {"deeper": [{"attachmentID": "%2"}]}}], "attachmentID": 5}})")
                                       .arg(first, second)
                                       .toStdString());
}

CardContentDocument sample()
{
    // The inline image sits in the third level of the list, so handling the top items alone would
    // miss it.
    ListBlock list{ListStyle::bullet,
                   {ListItem{RichText{{InlineRun::span("a")}},
                             {ListItem{RichText{{InlineRun::span("b")}}, {ListItem{RichText{{InlineRun::inlineImage(oldImage)}}, {}}}}}}}};
    CardContentDocument document;
    document.front.blocks = {
        CardBlock{blockID(1), BlockKind::image(ImageBlock{oldImage, QStringLiteral("c"), std::nullopt, BlockAlignment::trailing, 2.0})},
        CardBlock{blockID(2), BlockKind::list(list)},
        CardBlock{blockID(3), BlockKind::paragraph(ParagraphContent{RichText{{InlineRun::span("x", {TextMark::bold()}), InlineRun::inlineImage(oldImage)}}, {}})},
    };
    // The raw block holds the ids in lower case, and the code block holds the old id as its code.
    // The first is a reference, the second is plain text.
    document.back.blocks = {
        CardBlock{blockID(4), BlockKind::unsupported("table", rawTable(uuidLowerText(oldImage), uuidLowerText(unmapped)))},
        CardBlock{blockID(5), BlockKind::codeBlock(std::nullopt, uuidUpperText(oldImage))},
    };
    return document;
}

} // namespace

TEST(AttachmentRewriting, ReplacesEveryReference)
{
    const CardContentDocument document = sample();
    // An empty map gives back an equal document. A map for the other id leaves the front alone, as
    // that id occurs just in the back's raw block.
    EXPECT_EQ(document.replacingAttachmentIDs({}), document);
    EXPECT_EQ(document.replacingAttachmentIDs({{unmapped, newImage}}).front, document.front);

    const auto replaced = document.replacingAttachmentIDs({{oldImage, newImage}});
    // The unmapped id from inside the raw block is counted too. The old id is gone from the set
    // although the code block still spells it out, so code is not searched for references.
    EXPECT_EQ(replaced.referencedMediaIDs(), (QSet<QUuid>{newImage, unmapped}));
    // Block ids name the block, not its attachment, and must survive the rewrite.
    for (qsizetype i = 0; i < document.front.blocks.size(); ++i)
        EXPECT_EQ(replaced.front.blocks[i].id, document.front.blocks[i].id);
    const auto *image = replaced.front.blocks[0].kind.as<BlockKind::Image>();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->image, (ImageBlock{newImage, QStringLiteral("c"), std::nullopt, BlockAlignment::trailing, 2.0}));
    // The mapped id is written in upper case; the unmapped one keeps its lower-case text.
    EXPECT_EQ(replaced.back.blocks[0].kind, BlockKind::unsupported("table", rawTable(uuidUpperText(newImage), uuidLowerText(unmapped))));
    // Changing text that merely looks like an id would alter the user's code.
    EXPECT_EQ(replaced.back.blocks[1], document.back.blocks[1]);
    const auto *paragraph = replaced.front.blocks[2].kind.as<BlockKind::Paragraph>();
    EXPECT_EQ(paragraph->content.text.runs[0], InlineRun::span("x", {TextMark::bold()}));
}

TEST(AttachmentRewriting, RemovesWhatRefersToRemovedIds)
{
    const CardContentDocument document = sample();
    EXPECT_EQ(document.removingAttachmentIDs({}), document);

    const auto removed = document.removingAttachmentIDs({oldImage});
    // Three blocks become two: the image block has nothing left without its attachment and goes,
    // while the list and the paragraph lose just the inline image.
    ASSERT_EQ(removed.front.blocks.size(), 2U);
    EXPECT_EQ(removed.front.blocks[0].id, blockID(2));
    EXPECT_EQ(removed.front.blocks[1].id, blockID(3));
    const auto *list = removed.front.blocks[0].kind.as<BlockKind::List>();
    // The list item that held nothing but the image stays, with no runs, so the list keeps its
    // shape.
    ASSERT_EQ(list->list.items[0].children[0].children.size(), 1U);
    EXPECT_TRUE(list->list.items[0].children[0].children[0].content.runs.empty());
    // The bold span is the one run left.
    EXPECT_EQ(removed.front.blocks[1].kind.as<BlockKind::Paragraph>()->content.text.runs.size(), 1U);
    // The unsupported block names the id somewhere inside: dropped whole.
    ASSERT_EQ(removed.back.blocks.size(), 1U);
    EXPECT_EQ(removed.back.blocks[0].id, blockID(5));

    // A paragraph made of a single inline image is likewise kept as an empty paragraph, not
    // dropped like an image block.
    CardSideDocument only{{CardBlock{blockID(6), BlockKind::paragraph(ParagraphContent{RichText{{InlineRun::inlineImage(oldImage)}}, {}})}}};
    EXPECT_TRUE(only.removingAttachmentIDs({oldImage}).blocks[0].kind.as<BlockKind::Paragraph>()->content.text.runs.empty());
}

TEST(AttachmentRewriting, LossyLegacySideGivesOneBlockPerBlock)
{
    // One id is shared by the blocks built here; that does no harm, as the expected legacy blocks
    // carry no ids.
    const QUuid id = blockID(7);
    ListBlock list{ListStyle::bullet, {ListItem{RichText{{InlineRun::span("a")}}, {ListItem{RichText{{InlineRun::span("b")}}, {}}}},
                                       ListItem{RichText{{InlineRun::span("c")}}, {}}}};
    ListBlock ordered = list;
    ordered.style = ListStyle::ordered;
    const CardSideDocument side{{
        CardBlock{id, BlockKind::list(list)},
        CardBlock{id, BlockKind::list(ordered)},
        CardBlock{id, BlockKind::image(ImageBlock{oldImage, std::nullopt, QStringLiteral("alt"), BlockAlignment::trailing, std::nullopt})},
        CardBlock{id, BlockKind::unsupported("table", JSONValue())},
        CardBlock{id, BlockKind::divider()},
        CardBlock{id, BlockKind::heading(1, ParagraphContent{RichText{{InlineRun::span("H", {TextMark::bold()}), InlineRun::inlineFormula("x")}}, {}})},
        CardBlock{id, BlockKind::codeBlock(QStringLiteral("c"), "int x;")},
        CardBlock{id, BlockKind::formula(FormulaBlock{"y", BlockAlignment::leading, QStringLiteral("label")})},
        CardSideDocument::fromLegacyBlocks({CardContentBlock::imagePlaceholder("photo.png")}, "front").blocks[0],
    }};
    // Nine blocks in, nine out, in the same order. A list becomes a single text with one line per
    // item, marks and the code language are lost, and an inline formula is set between dollar
    // signs, so the bold H followed by x gives H$x$. An image is reduced to its id in upper case,
    // but the placeholder that came from a legacy block gets its file name back.
    const CardSide expected{{
        CardContentBlock::text(QStringLiteral("• a\n  • b\n• c")),
        CardContentBlock::text(QStringLiteral("1. a\n  1. b\n2. c")),
        CardContentBlock::imagePlaceholder(uuidUpperText(oldImage)),
        CardContentBlock::text("[Unsupported block: table]"),
        CardContentBlock::text(QStringLiteral("—")),
        CardContentBlock::text("H$x$"),
        CardContentBlock::text("int x;"),
        CardContentBlock::formula("y"),
        CardContentBlock::imagePlaceholder("photo.png"),
    }};
    EXPECT_EQ(side.lossyLegacyCardSide(), expected);
}

TEST(AttachmentRewriting, OutlineLines)
{
    auto item = [](const char *text, std::vector<ListItem> children = {}) { return ListItem{RichText{{InlineRun::span(text)}}, std::move(children)}; };
    const std::vector<ListItem> items = {item("one", {item("x"), item("y")}), item("two")};
    // Lines come depth first, each parent before its children, with two spaces of indentation per
    // level.
    EXPECT_EQ(ListBlock::outlineLines(items, 0, ListStyle::bullet),
              (std::vector<QString>{QStringLiteral("• one"), QStringLiteral("  • x"), QStringLiteral("  • y"), QStringLiteral("• two")}));
    // Numbers restart at 1 in each nested list, and the outer count goes on afterwards: "two" is 2
    // despite the two children in between.
    EXPECT_EQ(ListBlock::outlineLines(items, 0, ListStyle::ordered), (std::vector<QString>{"1. one", "  1. x", "  2. y", "2. two"}));
    const std::vector<ListItem> deep = {item("a", {item("b", {item("c", {item("d")})})})};
    // The item d lies three levels below the top, hence six spaces, and it is the first of its own
    // list.
    EXPECT_EQ(ListBlock::outlineLines(deep, 0, ListStyle::ordered).back(), "      1. d");
    EXPECT_TRUE(ListBlock::outlineLines({}, 0, ListStyle::bullet).empty());
}
