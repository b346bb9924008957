/*
 * Checks the questions a card side, its blocks and a whole document can answer about their
 * content: preview and plain text, whether there is anything to show, and which attachments and
 * images are used. Most tests are tables of small block lists built with the helpers below. Blocks
 * report references as ordered lists with repeats, and sides and documents gather the IDs into
 * sets. Blocks of an unsupported type take part too, through the raw JSON they carry.
 */
#include "CardContentTestSupport.h"

#include "Foundation/Uuid.h"

#include <gtest/gtest.h>

using namespace tavrel;
using namespace tavrel::testing;

namespace {

// Contains hex letters, so comparing against its upper-case text really checks the case of the
// output.
const QUuid image = uuid("0F0E0D0C-0B0A-4908-8706-050403020100");
const QUuid other = uuid("11111111-2222-4333-8444-555555555555");

// The counter gives each block its own ID and runs on across tests, so an ID depends on which
// blocks were built before. Compare content in these tests, not literal block IDs.
CardBlock block(BlockKind kind)
{
    static int counter = 0;
    return CardBlock{CardBlock::derivedID(QString::number(++counter)), std::move(kind)};
}

// An item "a" with the child "b", followed by a second top-level item "c". The nesting lets the
// preview show that a child is joined with a space and a sibling with " • ", whatever the list
// style.
ListBlock abcList(ListStyle style)
{
    return ListBlock{style, {ListItem{RichText{{InlineRun::span("a")}}, {ListItem{RichText{{InlineRun::span("b")}}, {}}}},
                             ListItem{RichText{{InlineRun::span("c")}}, {}}}};
}

// The reference lies at payload.reference inside the raw JSON, where the image queries look for
// it. The type name is given twice, once for the block and once inside the raw object.
BlockKind legacyReference(const QString &reference)
{
    return BlockKind::unsupported("legacyImageReference",
                                  JSONValue::object({{"id", JSONValue::string("X")}, {"type", JSONValue::string("legacyImageReference")},
                                                     {"payload", JSONValue::object({{"reference", JSONValue::string(reference)}})}}));
}

} // namespace

TEST(DocumentQueries, PreviewTexts)
{
    // Blocks are joined with " · ", and an empty block still takes its place, so two empty
    // paragraphs give just the separator. For images, a missing alt text falls back to the
    // upper-case ID, while an alt text that is present but empty gives the picture sign and a
    // space.
    const struct {
        const char *name;
        QList<CardBlock> blocks;
        QString preview;
    } cases[] = {
        {"paragraph and divider", {block(BlockKind::paragraph(ParagraphContent::plain("Hello"))), block(BlockKind::divider())}, QStringLiteral("Hello · —")},
        {"bullet list", {block(BlockKind::list(abcList(ListStyle::bullet)))}, QStringLiteral("a b • c")},
        {"ordered list", {block(BlockKind::list(abcList(ListStyle::ordered)))}, QStringLiteral("a b • c")},
        {"inline runs",
         {block(BlockKind::paragraph(ParagraphContent{RichText{{InlineRun::span("x = "), InlineRun::inlineFormula("y^2"), InlineRun::inlineImage(image)}}, {}}))},
         QStringLiteral("x = $y^2$🖼")},
        {"image with alt", {block(BlockKind::image(ImageBlock{image, std::nullopt, QStringLiteral("Cat"), BlockAlignment::center, std::nullopt}))}, QStringLiteral("🖼 Cat")},
        {"image without alt", {block(BlockKind::image(ImageBlock{image, std::nullopt, std::nullopt, BlockAlignment::center, std::nullopt}))},
         QStringLiteral("🖼 0F0E0D0C-0B0A-4908-8706-050403020100")},
        {"image with empty alt", {block(BlockKind::image(ImageBlock{image, std::nullopt, QString(), BlockAlignment::center, std::nullopt}))}, QStringLiteral("🖼 ")},
        {"unsupported", {block(BlockKind::unsupported("table", JSONValue()))}, QStringLiteral("Unsupported: table")},
        {"heading, code, formula", {block(BlockKind::heading(3, ParagraphContent::plain("H"))), block(BlockKind::codeBlock("c", " x ")),
                                    block(BlockKind::formula(FormulaBlock{"a^2", BlockAlignment::center, std::nullopt}))}, QStringLiteral("H ·  x  · a^2")},
        {"two empty paragraphs", {block(BlockKind::paragraph({})), block(BlockKind::quote({}))}, QStringLiteral(" · ")},
        {"no blocks", {}, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CardSideDocument{c.blocks}.previewText(), c.preview);
    }
}

TEST(DocumentQueries, PlainTextLeavesOutBlocksWithoutText)
{
    // Unlike the preview, empty blocks are dropped before joining, so two empty paragraphs give ""
    // instead of " · ". Emptiness is judged without trimming: a code block of one space stays, and
    // a divider counts through its "—".
    const struct {
        const char *name;
        QList<CardBlock> blocks;
        QString plain;
    } cases[] = {
        {"empty blocks around a word", {block(BlockKind::paragraph({})), block(BlockKind::paragraph(ParagraphContent::plain("A"))),
                                        block(BlockKind::list(ListBlock{})), block(BlockKind::quote({}))}, QStringLiteral("A")},
        {"every block with text keeps its place", {block(BlockKind::paragraph(ParagraphContent::plain("A"))), block(BlockKind::divider()),
                                                    block(BlockKind::paragraph(ParagraphContent::plain("B")))}, QStringLiteral("A · — · B")},
        {"spaces are text", {block(BlockKind::codeBlock(std::nullopt, " ")), block(BlockKind::paragraph({}))}, QStringLiteral(" ")},
        {"only empty blocks", {block(BlockKind::paragraph({})), block(BlockKind::quote({}))}, QString()},
        {"no blocks", {}, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CardSideDocument{c.blocks}.plainText(), c.plain);
    }
}

TEST(DocumentQueries, Content)
{
    // Here white space does not count as content, unlike in plainText(). Dividers and unsupported
    // blocks count even without text, as does an inline image on its own. For lists the check goes
    // down through the children, so an empty item counts once a child has text.
    const struct {
        const char *name;
        BlockKind kind;
        bool hasContent;
    } cases[] = {
        {"spaces and a line break", BlockKind::paragraph(ParagraphContent::plain("  \n ")), false},
        {"only an inline image", BlockKind::paragraph(ParagraphContent{RichText{{InlineRun::inlineImage(image)}}, {}}), true},
        {"code of three spaces", BlockKind::codeBlock(std::nullopt, "   "), false},
        {"formula ' x '", BlockKind::formula(FormulaBlock{" x ", BlockAlignment::center, std::nullopt}), true},
        {"blank formula", BlockKind::formula(FormulaBlock{" \n", BlockAlignment::center, std::nullopt}), false},
        {"divider", BlockKind::divider(), true},
        {"unsupported", BlockKind::unsupported("table", JSONValue()), true},
        {"empty list", BlockKind::list(ListBlock{}), false},
        {"empty item with a child", BlockKind::list(ListBlock{ListStyle::bullet, {ListItem{{}, {ListItem{RichText{{InlineRun::span("t")}}, {}}}}}}), true},
        {"empty item with an empty child", BlockKind::list(ListBlock{ListStyle::bullet, {ListItem{{}, {ListItem{}}}}}), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.kind.hasContent(), c.hasContent);
        // A side holding a single block must give the same answer as that block.
        EXPECT_EQ(CardSideDocument{{block(c.kind)}}.hasContent(), c.hasContent);
    }
    EXPECT_FALSE(CardSideDocument{}.hasContent());
}

TEST(DocumentQueries, UnsupportedBlocksReportRawAttachmentsButNoImages)
{
    // The IDs lie at different depths, so the search must walk the whole raw value and not just
    // the top of the payload. Text that is no UUID is passed over without an error, and the first
    // ID occurs twice but appears once in the resulting set.
    const QString json = QStringLiteral(R"({"id": "x", "type": "table", "payload": {"rows": [
        {"attachmentID": "%1"}, {"cell": {"attachmentID": "%2"}}, {"attachmentID": "not a uuid"}, {"attachmentID": {"attachmentID": "%1"}}]}})")
                             .arg(uuidUpperText(image), uuidLowerText(other));
    const auto side = CardSideDocument{{block(BlockKind::unsupported("table", JSONValue::fromJSONText(json.toStdString())))}};
    EXPECT_EQ(side.attachmentIDs(), (QSet<QUuid>{image, other}));
    EXPECT_EQ(side.referencedMediaIDs(), (QSet<QUuid>{image, other}));
    // A raw attachment ID does not say that the attachment is an image, so the image queries stay
    // empty while the media queries report it.
    EXPECT_TRUE(side.imageReferences().isEmpty());
    EXPECT_FALSE(side.hasImage());
    EXPECT_FALSE(side.blocks[0].kind.blockImageReference());
}

TEST(DocumentQueries, LegacyImageReferences)
{
    // A file name is a valid image reference but not a UUID, so it shows up in the image queries
    // and gives no media ID. A reference that is a UUID, as below, gives one.
    const BlockKind named = legacyReference("photo.png");
    EXPECT_EQ(named.imageReferences(), (std::vector<QString>{"photo.png"}));
    EXPECT_TRUE(named.referencedMediaIDs().isEmpty());
    EXPECT_EQ(named.blockImageReference(), "photo.png");
    EXPECT_TRUE(CardSideDocument{{block(named)}}.hasImage());

    const BlockKind lowerUUID = legacyReference(uuidLowerText(other));
    EXPECT_EQ(lowerUUID.referencedMediaIDs(), QSet<QUuid>{other});

    // The payload is a string instead of an object, so there is no reference to read. The queries
    // answer with nothing rather than throwing.
    const BlockKind malformed = BlockKind::unsupported("legacyImageReference", JSONValue::object({{"payload", JSONValue::string("x")}}));
    EXPECT_FALSE(malformed.blockImageReference());
    EXPECT_TRUE(malformed.imageReferences().empty());
}

TEST(DocumentQueries, AttachmentsOfTypedBlocks)
{
    const BlockKind paragraph = BlockKind::paragraph(ParagraphContent{RichText{{InlineRun::inlineImage(image), InlineRun::span("t"), InlineRun::inlineImage(image)}}, {}});
    // The block's own list keeps order and repeats, one entry for each occurrence. The side's set
    // below reduces the two to one.
    EXPECT_EQ(paragraph.attachmentIDs(), (std::vector<QUuid>{image, image}));
    EXPECT_EQ(paragraph.imageReferences(), (std::vector<QString>{uuidUpperText(image), uuidUpperText(image)}));
    EXPECT_EQ(CardSideDocument{{block(paragraph)}}.attachmentIDs(), QSet<QUuid>{image});
    // An image inside a paragraph is not the block's own image; an image block, further down, does
    // have one.
    EXPECT_FALSE(paragraph.blockImageReference());

    const BlockKind list = BlockKind::list(ListBlock{ListStyle::bullet, {ListItem{{}, {ListItem{RichText{{InlineRun::inlineImage(other)}}, {}}}},
                                                                         ListItem{RichText{{InlineRun::inlineImage(image)}}, {}}}});
    // Order follows reading order: the child of the first item comes before the second item.
    EXPECT_EQ(list.attachmentIDs(), (std::vector<QUuid>{other, image}));

    const BlockKind picture = BlockKind::image(ImageBlock{image, std::nullopt, std::nullopt, BlockAlignment::center, std::nullopt});
    EXPECT_EQ(picture.blockImageReference(), uuidUpperText(image));
    CardContentDocument document{2, CardSideDocument{{block(picture)}}, CardSideDocument{{block(list)}}};
    // The result joins both sides: the image block on one gives the first ID, and the list on the
    // other gives both.
    EXPECT_EQ(document.referencedMediaIDs(), (QSet<QUuid>{image, other}));
    EXPECT_TRUE(BlockKind::formula({}).attachmentIDs().empty());
    // Code is plain text, so something that looks like attachment JSON inside it is not searched,
    // in contrast to the raw value of an unsupported block.
    EXPECT_TRUE(BlockKind::codeBlock(std::nullopt, R"({"attachmentID": "0F0E0D0C-0B0A-4908-8706-050403020100"})").attachmentIDs().empty());
}
