/*
 * Checks the older card format, where a side is a list of text, formula and image-placeholder
 * blocks, and its conversion to and from the document format. Conversion forward gives each block
 * an identity computed from its side, position, kind and content, so repeating it gives the same
 * identities. Conversion back comes in a lossless form, which yields nothing when a detail would
 * be dropped, and a lossy form. The JSON tests fix the stored shape that both formats are read
 * from.
 */
#include "CardContentTestSupport.h"

#include "CardContent/LegacyCardBlocks.h"
#include "Foundation/DecodingError.h"
#include "Foundation/Uuid.h"

#include <gtest/gtest.h>

using namespace tavrel;
using namespace tavrel::testing;

namespace {
// A canonical upper-case identifier, so a placeholder with this name converts to a real image
// block; its lower-case and braced variants below do not.
const QString imageName = QStringLiteral("0F0E0D0C-0B0A-4908-8706-050403020100");
}

TEST(CardSide, PreviewAndContent)
{
    const CardSide side{{CardContentBlock::text("Hello"), CardContentBlock::formula("x^2"), CardContentBlock::imagePlaceholder("N")}};
    EXPECT_EQ(side.previewText(), QStringLiteral("Hello · x^2 · 🖼 N"));
    // Empty blocks still take part in the join, so two of them leave just the separator.
    EXPECT_EQ((CardSide{{CardContentBlock::text(""), CardContentBlock::text("")}}).previewText(), QStringLiteral(" · "));
    EXPECT_EQ(CardSide{}.previewText(), "");
    EXPECT_FALSE(CardSide::withText(" \n\t ").hasContent());
    // An image placeholder counts as content even without a name, whereas text has to hold more
    // than whitespace.
    EXPECT_TRUE((CardSide{{CardContentBlock::imagePlaceholder("")}}).hasContent());
    EXPECT_FALSE(CardSide{}.hasContent());
    // Empty text still makes one block, so this side is not equal to a default one, which has
    // none.
    EXPECT_EQ(CardSide::withText("").blocks, (std::vector<CardContentBlock>{CardContentBlock::text("")}));
    // This id comes from kind and content alone, so two equal blocks share it. Converted blocks
    // need their position in the identity for that reason.
    EXPECT_EQ(CardContentBlock::formula("f").id(), "formula:f");
    EXPECT_EQ(CardContentBlock::imagePlaceholder("n").id(), "image:n");
}

TEST(CardSide, JSONForm)
{
    // A block is an object whose single known key names its kind, with the content in a nested
    // object; for text the nested key is "_0".
    const char *json = R"({"blocks": [{"text": {"_0": "Hi"}}, {"formula": {"latex": "x"}}, {"imagePlaceholder": {"name": "N"}}]})";
    const auto side = readJSON<CardSide>(json);
    EXPECT_EQ(side, (CardSide{{CardContentBlock::text("Hi"), CardContentBlock::formula("x"), CardContentBlock::imagePlaceholder("N")}}));
    EXPECT_EQ(written(side), canonicalJSON(json));
    EXPECT_EQ(readJSON<CardContentBlock>(R"({"text": {"_0": "a"}, "other": 1})"), CardContentBlock::text("a"));

    // Exactly one known key must be present: the first text has two, the second has just an
    // unknown one and the third has none. An unknown key beside a known one is ignored, as the
    // line above shows.
    for (const char *bad : {R"({"text": {"_0": "a"}, "formula": {"latex": "b"}})", R"({"other": {"_0": "a"}})", R"({})"}) {
        SCOPED_TRACE(bad);
        try {
            (void)readJSON<CardContentBlock>(bad);
            ADD_FAILURE() << "read";
        } catch (const DecodingError &error) {
            // A plain check for a throw would not tell this error from other decoding failures, so
            // the kind and the message are compared as well.
            EXPECT_EQ(error.kind(), DecodingError::Kind::typeMismatch);
            EXPECT_EQ(error.description(), "Invalid number of keys found, expected one.");
        }
    }
    EXPECT_THROW((void)readJSON<CardContentBlock>(R"({"text": {"value": "a"}})"), DecodingError);
    EXPECT_THROW((void)readJSON<CardContentBlock>(R"({"formula": {"latex": 1}})"), DecodingError);
    // A missing list of blocks is an error and is not read as an empty side.
    EXPECT_THROW((void)readJSON<CardSide>(R"({})"), DecodingError);
}

TEST(LegacyConversion, BuildsBlocksWithDerivedIdentities)
{
    // The front repeats "Hello" to test that equal blocks get different identities, and each side
    // ends in an image: one name is an identifier, the other is not.
    const auto document = CardContentDocument::fromLegacySides(
        CardSide{{CardContentBlock::text("Hello"), CardContentBlock::text("Hello"), CardContentBlock::imagePlaceholder(imageName)}},
        CardSide{{CardContentBlock::formula("x^2"), CardContentBlock::text("t"), CardContentBlock::imagePlaceholder("N")}});
    EXPECT_EQ(document.schemaVersion, 2);
    ASSERT_EQ(document.front.blocks.size(), 3U);
    // The identity is derived from side name, zero-based position, kind and content joined by
    // colons. Changing this recipe would give converted cards different block identities.
    EXPECT_EQ(document.front.blocks[0], paragraphBlock(CardBlock::derivedID(QStringLiteral("front:0:text:Hello")), "Hello"));
    EXPECT_NE(document.front.blocks[0].id, document.front.blocks[1].id);
    // The name becomes the attachment identifier, and the other fields take the defaults that the
    // way back to the old format requires: centred, with no optional values.
    EXPECT_EQ(document.front.blocks[2].kind,
              BlockKind::image(ImageBlock{uuid("0F0E0D0C-0B0A-4908-8706-050403020100"), std::nullopt, std::nullopt, BlockAlignment::center, std::nullopt}));
    EXPECT_EQ(document.back.blocks[0].kind, BlockKind::formula(FormulaBlock{"x^2", BlockAlignment::center, std::nullopt}));

    // "N" is not an identifier and cannot name an attachment, so the block keeps the name as a
    // reference under a type of its own.
    const QUuid referenceID = CardBlock::derivedID(QStringLiteral("back:2:image:N"));
    EXPECT_EQ(document.back.blocks[2].id, referenceID);
    EXPECT_EQ(written(document.back.blocks[2]),
              canonicalJSON(QStringLiteral(R"({"id": "%1", "type": "legacyImageReference", "payload": {"reference": "N"}})")
                                .arg(uuidUpperText(referenceID)).toStdString()));
    // Read back, the reference keeps its identity and kind.
    EXPECT_EQ(readJSON<CardBlock>(written(document.back.blocks[2])), document.back.blocks[2]);
    // Blocks that follow do not influence an identity: "Hello" first on the front gets the same
    // one alone as among three blocks. The same text on the back gets another.
    EXPECT_EQ(CardContentDocument::fromLegacySides(CardSide::withText("Hello"), {}).front.blocks[0].id, document.front.blocks[0].id);
    EXPECT_NE(CardSideDocument::fromLegacyBlocks({CardContentBlock::text("Hello")}, "back").blocks[0].id, document.front.blocks[0].id);
}

TEST(LegacyConversion, RoundTripsEveryLegacySide)
{
    // Covers the edges: no blocks at all, one empty text, an empty formula, and image names that
    // are lower case, braced, empty or a file name. Each must come back character for character.
    const CardSide sides[] = {
        {},
        CardSide::withText(""),
        CardSide{{CardContentBlock::text("a"), CardContentBlock::formula(""), CardContentBlock::imagePlaceholder(imageName)}},
        CardSide{{CardContentBlock::imagePlaceholder(imageName.toLower())}},
        CardSide{{CardContentBlock::imagePlaceholder("photo.png"), CardContentBlock::imagePlaceholder("")}},
        CardSide{{CardContentBlock::imagePlaceholder("{" + imageName + "}")}},
    };
    for (const CardSide &side : sides) {
        SCOPED_TRACE(side.previewText().toStdString());
        // The side name feeds the identities, so the loop shows that it does not affect what is
        // restored.
        for (const QString name : {"front", "back"}) {
            const auto document = CardSideDocument::fromLegacyBlocks(side.blocks, name);
            EXPECT_EQ(document.legacyCardSideIfLossless(), side);
            EXPECT_EQ(document.lossyLegacyCardSide(), side);
        }
    }
    // Identifiers are written in upper case, so turning this name into an attachment would lose
    // its original case. It stays a reference to keep the round trip exact.
    const auto lower = CardSideDocument::fromLegacyBlocks({CardContentBlock::imagePlaceholder(imageName.toLower())}, "front");
    EXPECT_EQ(lower.blocks[0].kind.typeText(), "legacyImageReference");
}

TEST(LegacyConversion, LosslessOnlyWhereNothingIsLost)
{
    const QUuid id = uuid("00000000-0000-4000-8000-000000000001");
    const QUuid image = uuid("0F0E0D0C-0B0A-4908-8706-050403020100");
    auto side = [&](BlockKind kind) { return CardSideDocument{{CardBlock{id, std::move(kind)}}}; };
    // Two unmarked runs, because a split without any formatting loses nothing when the runs are
    // joined into "ab".
    const RichText ab{{InlineRun::span("a"), InlineRun::span("b")}};
    EXPECT_EQ(side(BlockKind::paragraph(ParagraphContent{ab, {}})).legacyCardSideIfLossless(), CardSide::withText("ab"));
    // An empty paragraph gives one empty text block, while a side without blocks, on the next
    // line, gives none; the two must not be confused.
    EXPECT_EQ(side(BlockKind::paragraph(ParagraphContent{})).legacyCardSideIfLossless(), CardSide::withText(""));
    EXPECT_EQ(CardSideDocument{}.legacyCardSideIfLossless(), CardSide{});

    // Several entries differ from a convertible block in one property, such as an indent of 1, a
    // bold mark or a width. Optional texts count when they are present but empty, since an absent
    // value and an empty one are different states that the old format cannot tell apart.
    const BlockKind lossy[] = {
        BlockKind::paragraph(ParagraphContent{ab, ParagraphStyle{TextAlignment::leading, 1}}),
        BlockKind::paragraph(ParagraphContent{ab, ParagraphStyle{TextAlignment::center, 0}}),
        BlockKind::paragraph(ParagraphContent{RichText{{InlineRun::span("a", {TextMark::bold()})}}, {}}),
        BlockKind::paragraph(ParagraphContent{RichText{{InlineRun::inlineFormula("x")}}, {}}),
        BlockKind::formula(FormulaBlock{"x", BlockAlignment::leading, std::nullopt}),
        BlockKind::formula(FormulaBlock{"x", BlockAlignment::center, QStringLiteral("")}),
        BlockKind::image(ImageBlock{image, QStringLiteral(""), std::nullopt, BlockAlignment::center, std::nullopt}),
        BlockKind::image(ImageBlock{image, std::nullopt, std::nullopt, BlockAlignment::center, 10.0}),
        BlockKind::image(ImageBlock{image, std::nullopt, std::nullopt, BlockAlignment::trailing, std::nullopt}),
        BlockKind::heading(1, ParagraphContent::plain("h")),
        BlockKind::quote(ParagraphContent::plain("q")),
        BlockKind::codeBlock(std::nullopt, "c"),
        BlockKind::list(ListBlock{}),
        BlockKind::divider(),
        BlockKind::unsupported("table", JSONValue()),
    };
    for (const BlockKind &kind : lossy) {
        SCOPED_TRACE(kind.typeText().toStdString());
        EXPECT_FALSE(kind.legacyBlock());
        // The first paragraph converts on its own, so the refusal comes from the second block: one
        // lossy block makes the side as a whole yield nothing, not a shortened side.
        CardSideDocument withText{{paragraphBlock(id, "fine"), CardBlock{id, kind}}};
        EXPECT_FALSE(withText.legacyCardSideIfLossless());
    }
}
