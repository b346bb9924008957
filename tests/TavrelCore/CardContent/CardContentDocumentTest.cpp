/*
 * Pins the JSON form of card content and what happens when it can't be read or written. One
 * document with every supported block kind exists twice, as objects and as golden text, and is
 * compared in both directions. Further tests cover the tolerant reader, which wraps a block it
 * can't read as unsupported with its raw JSON, and the strict document level, which throws
 * instead. The rest covers writes that must fail without leaking, derived ids, reversed cards,
 * equality with hashing, and very deep nesting.
 */
#include "CardContentTestSupport.h"
#include "LeakCheck.h"

#include "CardContent/CardContentDocument.h"
#include "CardContent/CardTag.h"
#include "CardContent/LegacyCardBlocks.h"
#include "Foundation/DecodingError.h"
#include "Foundation/Uuid.h"
#include "Library/EditorDraft.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <cmath>
#include <limits>

using namespace tavrel;
using namespace tavrel::testing;

namespace {

// The first id has digits only, so it reads the same in either case. The second and the attachment
// id contain letters and are the ones that can show a difference in case.
const QUuid idA = uuid("11111111-2222-4333-8444-555555555555");
const QUuid idB = uuid("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE");
const QUuid attachment = uuid("0F0E0D0C-0B0A-4908-8706-050403020100");

// Must stay in step with everyKindJSON below: a change to one without the other breaks both golden
// tests. It holds complete and sparse variants of code and image blocks, so that optional fields
// are seen both present and absent.
CardContentDocument everyKindDocument()
{
    RichText bold{{InlineRun::span("Bold", {TextMark::bold()})}};
    // The marks are passed as italic, link, bold, text colour, while the golden text lists bold,
    // italic, link, text colour. The order in which they are given must show neither in the JSON
    // nor in the comparison.
    RichText mixed{{InlineRun::span("x = ", {TextMark::italic(), TextMark::link("https://example.com/a?b=c"), TextMark::bold(),
                                             TextMark::textColor("#FF0000")}),
                    InlineRun::inlineFormula("y^2"), InlineRun::inlineImage(attachment)}};
    ListBlock list{ListStyle::ordered, {ListItem{RichText{{InlineRun::span("a")}}, {ListItem{RichText{{InlineRun::span("b")}}, {}}}},
                                        ListItem{RichText{{InlineRun::span("c")}}, {}}}};
    CardContentDocument document;
    // The heading level 12 is carried as it stands and not clamped to a usual range.
    document.front.blocks = {
        CardBlock{idA, BlockKind::paragraph(ParagraphContent{bold, ParagraphStyle{TextAlignment::justified, 2}})},
        CardBlock{idB, BlockKind::heading(12, ParagraphContent{mixed, ParagraphStyle::defaultValue()})},
        CardBlock{uuid("00000000-0000-4000-8000-000000000003"), BlockKind::list(list)},
        CardBlock{uuid("00000000-0000-4000-8000-000000000004"), BlockKind::quote(ParagraphContent::plain("q"))},
    };
    // The second code block has no language and empty code. The missing language leaves its key
    // out of the JSON, but the empty code is still written.
    document.back.blocks = {
        CardBlock{uuid("00000000-0000-4000-8000-000000000005"), BlockKind::codeBlock(QStringLiteral("swift"), "let x = 1")},
        CardBlock{uuid("00000000-0000-4000-8000-000000000006"), BlockKind::codeBlock(std::nullopt, "")},
        CardBlock{uuid("00000000-0000-4000-8000-000000000007"),
                  BlockKind::image(ImageBlock{attachment, QStringLiteral("Cap"), QStringLiteral("Alt"), BlockAlignment::trailing, 320.5})},
        CardBlock{uuid("00000000-0000-4000-8000-000000000008"),
                  BlockKind::image(ImageBlock{attachment, std::nullopt, std::nullopt, BlockAlignment::center, std::nullopt})},
        CardBlock{uuid("00000000-0000-4000-8000-000000000009"),
                  BlockKind::formula(FormulaBlock{"\\frac{1}{2}", BlockAlignment::leading, QStringLiteral("one half")})},
        CardBlock{uuid("00000000-0000-4000-8000-00000000000A"), BlockKind::divider()},
    };
    return document;
}

// Absent optional values have no key at all rather than null, while an empty list of marks or
// children is written as []. A divider has an empty payload object. The doubled backslash in the
// formula is JSON's escape inside a raw string, so it stands for the same single backslash as the
// ordinary C++ literal above.
const char *everyKindJSON = R"({
  "schemaVersion": 2,
  "front": {"blocks": [
    {"id": "11111111-2222-4333-8444-555555555555", "type": "paragraph", "payload": {
      "text": {"runs": [{"type": "span", "text": "Bold", "marks": [{"type": "bold"}]}]},
      "style": {"alignment": "justified", "indentationLevel": 2}}},
    {"id": "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE", "type": "heading", "payload": {"level": 12, "content": {
      "text": {"runs": [
        {"type": "span", "text": "x = ", "marks": [{"type": "bold"}, {"type": "italic"},
          {"type": "link", "value": "https://example.com/a?b=c"}, {"type": "textColor", "value": "#FF0000"}]},
        {"type": "inlineFormula", "latex": "y^2"},
        {"type": "inlineImage", "attachmentID": "0F0E0D0C-0B0A-4908-8706-050403020100"}]},
      "style": {"alignment": "leading", "indentationLevel": 0}}}},
    {"id": "00000000-0000-4000-8000-000000000003", "type": "list", "payload": {"style": "ordered", "items": [
      {"content": {"runs": [{"type": "span", "text": "a", "marks": []}]}, "children": [
        {"content": {"runs": [{"type": "span", "text": "b", "marks": []}]}, "children": []}]},
      {"content": {"runs": [{"type": "span", "text": "c", "marks": []}]}, "children": []}]}},
    {"id": "00000000-0000-4000-8000-000000000004", "type": "quote", "payload": {
      "text": {"runs": [{"type": "span", "text": "q", "marks": []}]},
      "style": {"alignment": "leading", "indentationLevel": 0}}}
  ]},
  "back": {"blocks": [
    {"id": "00000000-0000-4000-8000-000000000005", "type": "codeBlock", "payload": {"language": "swift", "code": "let x = 1"}},
    {"id": "00000000-0000-4000-8000-000000000006", "type": "codeBlock", "payload": {"code": ""}},
    {"id": "00000000-0000-4000-8000-000000000007", "type": "image", "payload": {
      "attachmentID": "0F0E0D0C-0B0A-4908-8706-050403020100", "caption": "Cap", "altText": "Alt",
      "alignment": "trailing", "displayWidth": 320.5}},
    {"id": "00000000-0000-4000-8000-000000000008", "type": "image", "payload": {
      "attachmentID": "0F0E0D0C-0B0A-4908-8706-050403020100", "alignment": "center"}},
    {"id": "00000000-0000-4000-8000-000000000009", "type": "formula", "payload": {
      "latex": "\\frac{1}{2}", "alignment": "leading", "accessibilityLabel": "one half"}},
    {"id": "00000000-0000-4000-8000-00000000000A", "type": "divider", "payload": {}}
  ]}
})";

} // namespace

TEST(CardContentDocument, WritesEveryBlockKindInItsGoldenForm)
{
    // Both sides of the comparison go through test helpers, so the layout of the golden text above
    // is free to differ from what the writer puts out.
    EXPECT_EQ(written(everyKindDocument()), canonicalJSON(everyKindJSON));
}

TEST(CardContentDocument, ReadsTheGoldenFormBackToTheSameDocument)
{
    const auto document = CardContentDocument::fromJSONText(everyKindJSON);
    EXPECT_EQ(document, everyKindDocument());
    // Equal documents must have equal hashes, even when one was read and the other was built by
    // hand; otherwise hash containers would hold them twice.
    EXPECT_EQ(qHash(document), qHash(everyKindDocument()));
    EXPECT_EQ(CardContentDocument::fromJSONText(document.toJSONText()), document);
}

TEST(CardContentDocument, DividerDocumentHasTheDocumentedShape)
{
    CardContentDocument document;
    document.front.blocks = {CardBlock{idB, BlockKind::divider()}};
    // Compares the text from toJSONText() itself, without a helper on that side, so the writer
    // must put out the canonical form on its own.
    EXPECT_EQ(document.toJSONText(),
              canonicalJSON(R"({"schemaVersion": 2, "front": {"blocks": [{"id": "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE",
                "type": "divider", "payload": {}}]}, "back": {"blocks": []}})"));
}

TEST(CardContentDocument, KeepsAnySchemaVersionAndRequiresItsMembers)
{
    // A version other than the usual 2 is no reason to refuse a document, and it is written back
    // unchanged. The unknown member x at the top is ignored and lost on writing, unlike unknown
    // content inside an unsupported block.
    const auto seven = CardContentDocument::fromJSONText(R"({"schemaVersion": 7, "front": {"blocks": []}, "back": {"blocks": []}, "x": 1})");
    EXPECT_EQ(seven.schemaVersion, 7);
    EXPECT_EQ(canonicalJSON(seven.toJSONText()), canonicalJSON(R"({"schemaVersion": 7, "front": {"blocks": []}, "back": {"blocks": []}})"));

    // An absent member is keyNotFound and a value of the wrong JSON type is typeMismatch. The
    // version 2.5 is a number, so its type is right, but it is no integer and counts as
    // dataCorrupted, as does text that breaks off.
    const struct {
        const char *text;
        DecodingError::Kind kind;
    } failures[] = {
        {R"({"front": {"blocks": []}, "back": {"blocks": []}})", DecodingError::Kind::keyNotFound},
        {R"({"schemaVersion": 2, "back": {"blocks": []}})", DecodingError::Kind::keyNotFound},
        {R"({"schemaVersion": 2, "front": {}, "back": {"blocks": []}})", DecodingError::Kind::keyNotFound},
        {R"({"schemaVersion": 2, "front": {"blocks": {}}, "back": {"blocks": []}})", DecodingError::Kind::typeMismatch},
        {R"({"schemaVersion": "2", "front": {"blocks": []}, "back": {"blocks": []}})", DecodingError::Kind::typeMismatch},
        {R"({"schemaVersion": 2.5, "front": {"blocks": []}, "back": {"blocks": []}})", DecodingError::Kind::dataCorrupted},
        {R"([])", DecodingError::Kind::typeMismatch},
        {R"({"schemaVersion": 2, )", DecodingError::Kind::dataCorrupted},
    };
    for (const auto &failure : failures) {
        SCOPED_TRACE(failure.text);
        // Caught by hand because the error's kind matters too; EXPECT_THROW would check no more
        // than its type.
        try {
            (void)CardContentDocument::fromJSONText(failure.text);
            // Reached just when no exception came, so that a failure which decodes after all is
            // reported.
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError &error) {
            EXPECT_EQ(error.kind(), failure.kind);
        }
    }
}

// One unreadable block must not cost the user the whole card: it becomes an unsupported block that
// holds its source. Contrast this with the errors that the document level throws for its own
// members.
TEST(CardBlock, TolerantReaderKeepsWhatItCannotRead)
{
    const QUuid given = uuid("11111111-2222-4333-8444-555555555555");
    // In this table the given id survives where it is in the plain 36-character form and a payload
    // is present. The divider without payload therefore loses a well-formed id, while the block
    // whose type is the number 3 keeps its own.
    const struct {
        const char *name;
        const char *json;
        const char *type;
        bool keepsGivenID;
    } cases[] = {
        {"unknown type", R"({"id": "11111111-2222-4333-8444-555555555555", "type": "table", "payload": {"rows": [1, 2.0]}})", "table", true},
        {"paragraph without style", R"({"id": "11111111-2222-4333-8444-555555555555", "type": "paragraph",
          "payload": {"text": {"runs": []}}})", "paragraph", true},
        {"image without alignment", R"({"id": "11111111-2222-4333-8444-555555555555", "type": "image",
          "payload": {"attachmentID": "0F0E0D0C-0B0A-4908-8706-050403020100"}})", "image", true},
        {"formula without alignment", R"({"id": "11111111-2222-4333-8444-555555555555", "type": "formula", "payload": {"latex": "x"}})", "formula", true},
        {"list item without children", R"({"id": "11111111-2222-4333-8444-555555555555", "type": "list",
          "payload": {"style": "bullet", "items": [{"content": {"runs": []}}]}})", "list", true},
        {"alignment outside vocabulary", R"({"id": "11111111-2222-4333-8444-555555555555", "type": "formula",
          "payload": {"latex": "x", "alignment": "justified"}})", "formula", true},
        {"fractional indentation", R"({"id": "11111111-2222-4333-8444-555555555555", "type": "quote",
          "payload": {"text": {"runs": []}, "style": {"alignment": "leading", "indentationLevel": 1.5}}})", "quote", true},
        {"unknown run", R"({"id": "11111111-2222-4333-8444-555555555555", "type": "paragraph", "payload": {"text": {"runs": [
          {"type": "legacyImageReference"}]}, "style": {"alignment": "leading", "indentationLevel": 0}}})", "paragraph", true},
        {"capitalised mark", R"({"id": "11111111-2222-4333-8444-555555555555", "type": "paragraph", "payload": {"text": {"runs": [
          {"type": "span", "text": "x", "marks": [{"type": "Bold"}]}]}, "style": {"alignment": "leading", "indentationLevel": 0}}})", "paragraph", true},
        {"link that is no URL", R"({"id": "11111111-2222-4333-8444-555555555555", "type": "paragraph", "payload": {"text": {"runs": [
          {"type": "span", "text": "x", "marks": [{"type": "link", "value": "not a url"}]}]}, "style": {"alignment": "leading", "indentationLevel": 0}}})", "paragraph", true},
        {"capitalised type", R"({"id": "11111111-2222-4333-8444-555555555555", "type": "Paragraph", "payload": {}})", "Paragraph", true},
        {"divider without payload", R"({"id": "11111111-2222-4333-8444-555555555555", "type": "divider"})", "divider", false},
        {"id of 35 characters", R"({"id": "11111111-2222-4333-8444-55555555555", "type": "divider", "payload": {}})", "divider", false},
        {"id in braces", R"({"id": "{11111111-2222-4333-8444-555555555555}", "type": "divider", "payload": {}})", "divider", false},
        {"id that is a number", R"({"id": 7, "type": "divider", "payload": {}})", "divider", false},
        {"no id", R"({"type": "paragraph", "payload": {}})", "paragraph", false},
        {"type that is a number", R"({"id": "11111111-2222-4333-8444-555555555555", "type": 3, "payload": {}})", "unknown", true},
        {"a string", R"("just text")", "unknown", false},
        {"an array", R"([1, {"attachmentID": "x"}])", "unknown", false},
        {"null", R"(null)", "unknown", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto block = readJSON<CardBlock>(c.json);
        const auto *unsupported = block.kind.as<BlockKind::Unsupported>();
        // Later lines dereference the pointer, so the test has to stop here if the block was read
        // as a known kind.
        ASSERT_NE(unsupported, nullptr);
        // The type text is kept just as it was spelled, as "Paragraph" shows. Where there is no
        // text to take, as with the number 3, a string, an array or null, it is "unknown".
        EXPECT_EQ(unsupported->type, QString::fromUtf8(c.type));
        // Despite its name, rawPayload holds the whole value that was read, including id and type,
        // not just the payload member.
        EXPECT_EQ(unsupported->rawPayload, JSONValue::fromJSONText(c.json));
        // Without a usable id, one is derived from the text of the raw value. The id is not added
        // to what is written back, so the next read must arrive at the same one; a random id would
        // break the last check of this loop.
        if (c.keepsGivenID)
            EXPECT_EQ(block.id, given);
        else
            EXPECT_EQ(block.id, CardBlock::derivedID(std::string_view(unsupported->rawPayload.description())));
        // Written back exactly as it came, and read again to the same block.
        EXPECT_EQ(written(block), canonicalJSON(c.json));
        EXPECT_EQ(readJSON<CardBlock>(written(block)), block);
    }
}

TEST(CardBlock, IdsReadInEitherCaseAndWriteUpperCase)
{
    // The payload is 5, yet the block is still a divider: the member has to be there, but a
    // divider has nothing to read from it. On writing it becomes an empty object.
    const auto block = readJSON<CardBlock>(R"({"id": "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee", "type": "divider", "payload": 5})");
    EXPECT_EQ(block, (CardBlock{idB, BlockKind::divider()}));
    EXPECT_EQ(written(block), canonicalJSON(R"({"id": "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE", "type": "divider", "payload": {}})"));
}

// A kind can also stand alone, without the id around it. Here a divider may lack its payload,
// which in a CardBlock makes it unsupported.
TEST(BlockKind, BareFormReadsWithoutId)
{
    EXPECT_EQ(readJSON<BlockKind>(R"({"type": "divider"})"), BlockKind::divider());
    EXPECT_EQ(readJSON<BlockKind>(R"({"type": "divider", "payload": null})"), BlockKind::divider());
    // A paragraph has content to read, so a missing payload can't be passed over as it is for a
    // divider; the kind falls back to unsupported and keeps the type's name.
    const auto paragraph = readJSON<BlockKind>(R"({"type": "paragraph"})");
    ASSERT_NE(paragraph.as<BlockKind::Unsupported>(), nullptr);
    EXPECT_EQ(paragraph.as<BlockKind::Unsupported>()->type, "paragraph");
    EXPECT_EQ(readJSON<BlockKind>("[1]").as<BlockKind::Unsupported>()->type, "unknown");
    EXPECT_EQ(written(BlockKind::quote(ParagraphContent::plain("q"))),
              canonicalJSON(R"({"type": "quote", "payload": {"text": {"runs": [{"type": "span", "text": "q", "marks": []}]},
                "style": {"alignment": "leading", "indentationLevel": 0}}})"));
}

TEST(CardBlock, PayloadsDropUnknownKeysAndNullOptionals)
{
    // A block that is understood is rebuilt from its fields, so keys it doesn't know disappear at
    // both levels, and a null optional is the same as an absent one. The lower-case attachment id
    // is written back in upper case.
    const auto block = readJSON<CardBlock>(R"({"id": "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE", "type": "image", "extra": true, "payload": {
        "attachmentID": "0f0e0d0c-0b0a-4908-8706-050403020100", "caption": null, "altText": null, "displayWidth": null,
        "alignment": "center", "unknown": 1}})");
    EXPECT_EQ(block.kind, BlockKind::image(ImageBlock{attachment, std::nullopt, std::nullopt, BlockAlignment::center, std::nullopt}));
    EXPECT_EQ(written(block), canonicalJSON(R"({"id": "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE", "type": "image", "payload": {
        "attachmentID": "0F0E0D0C-0B0A-4908-8706-050403020100", "alignment": "center"}})"));

    // Level 0 and indentation -3 are kept as read. The reader checks that such values are
    // integers, not that they are sensible, so code that uses them must expect any integer.
    const auto heading = readJSON<CardBlock>(R"({"id": "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE", "type": "heading", "payload": {
        "level": 0, "content": {"text": {"runs": []}, "style": {"alignment": "center", "indentationLevel": -3}}}})");
    EXPECT_EQ(heading.kind, BlockKind::heading(0, ParagraphContent{{}, ParagraphStyle{TextAlignment::center, -3}}));
}

// JSON has no form for infinity or NaN, so writing must throw rather than put out text that can't
// be read again. Because the throw comes while the output is being built, the test also looks for
// memory left behind.
TEST(CardBlock, NonFiniteNumbersFailToWriteAndLeakNothing)
{
    const auto image = [](double width) {
        return CardBlock{
            idA, BlockKind::image(ImageBlock{attachment, std::nullopt, std::nullopt, BlockAlignment::center, width})};
    };
    // Puts the number inside an array in an object in an object, so the failure comes from deep
    // within raw JSON rather than from a known field.
    const auto unsupported = [](double number) {
        const JSONValue raw = JSONValue::object(
            {{"type", JSONValue::string("table")},
             {"payload", JSONValue::object({{"rows", JSONValue::array({JSONValue::number(number)})}})}});
        return CardBlock{idB, BlockKind::unsupported("table", raw)};
    };
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char *name;
        CardContentDocument document;
    };
    // The second case has a complete front and a good image before the NaN, so by then there is
    // finished output that must be released when the write fails.
    const Case cases[] = {
        {"infinite width on the front", CardContentDocument{1, CardSideDocument{{image(infinity)}}, {}}},
        {"NaN width on the back, after a good front",
         CardContentDocument{
             1, CardSideDocument{{paragraphBlock(idB, "ok"), image(1.0)}},
             CardSideDocument{{paragraphBlock(idB, "ok"), image(std::numeric_limits<double>::quiet_NaN())}}}},
        {"negative infinite width", CardContentDocument{1, CardSideDocument{{image(-infinity)}}, {}}},
        {"infinity deep in a carried-along block",
         CardContentDocument{1, CardSideDocument{{unsupported(infinity)}}, {}}},
    };
    // The leak check covers the whole process so far. If something leaked before this test, the
    // later check would blame the wrong code, so it is skipped then.
    const bool cleanBefore = noLeaksSoFar();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every way a document is written: its text, its tree, and inside a draft.
        EXPECT_THROW((void)c.document.toJSONText(), EncodingError);
        EXPECT_THROW((void)written(c.document), EncodingError);
        // Writes the side that holds the bad number: the back where it has blocks, which is the
        // NaN case, and otherwise the front. Choosing the good side would write without an error
        // and fail the test.
        EXPECT_THROW((void)written(c.document.back.blocks.empty() ? c.document.front : c.document.back), EncodingError);
        EditorDraft draft;
        draft.document = c.document;
        // A fixed, valid time, so the document is the one bad value this test puts into the draft.
        draft.updatedAt = QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc());
        EXPECT_THROW((void)written(draft), EncodingError);
    }
    if (cleanBefore) {
        EXPECT_TRUE(noLeaksSoFar()) << "a failed write left part of its JSON tree behind";
    }
}

TEST(CardBlock, UnpairedSurrogatesFailToWriteInsteadOfBecomingReplacementCharacters)
{
    // 0xD83D is the first half of a surrogate pair, and the letter b after it is no second half.
    // The string is legal in a QString but has no valid UTF-8 form.
    const QString lone = QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b");
    // A good paragraph comes first, so the write has already produced something when it meets the
    // bad text.
    const auto side = [](BlockKind kind) { return CardSideDocument{{paragraphBlock(idA, "ok"), CardBlock{idB, std::move(kind)}}}; };
    const auto paragraph = [](InlineRun run) { return BlockKind::paragraph(ParagraphContent{RichText{{std::move(run)}}, {}}); };
    struct Case {
        const char *name;
        CardSideDocument side;
    };
    // Goes through the text fields one by one, as a check forgotten for a single field would let
    // damaged text be stored. The last two cases put the string in a raw block, once as a value
    // and once as a key, since keys are text too.
    const Case cases[] = {
        {"span text", side(paragraph(InlineRun::span(lone)))},
        {"mark value", side(paragraph(InlineRun::span("x", {TextMark::textColor(lone)})))},
        {"inline formula", side(paragraph(InlineRun::inlineFormula(lone)))},
        {"code", side(BlockKind::codeBlock(std::nullopt, lone))},
        {"code language", side(BlockKind::codeBlock(lone, "x"))},
        {"formula", side(BlockKind::formula(FormulaBlock{lone, BlockAlignment::center, std::nullopt}))},
        {"formula label", side(BlockKind::formula(FormulaBlock{"x", BlockAlignment::center, lone}))},
        {"image caption", side(BlockKind::image(ImageBlock{attachment, lone, std::nullopt, BlockAlignment::center, {}}))},
        {"image alt text", side(BlockKind::image(ImageBlock{attachment, std::nullopt, lone, BlockAlignment::center, {}}))},
        {"text in a carried-along block",
         side(BlockKind::unsupported("table", JSONValue::object({{"type", JSONValue::string("table")},
                                                                 {"cell", JSONValue::string(lone)}})))},
        {"key in a carried-along block",
         side(BlockKind::unsupported("table", JSONValue::object({{"type", JSONValue::string("table")},
                                                                 {lone, JSONValue::null()}})))},
    };
    const bool cleanBefore = noLeaksSoFar();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CardContentDocument document{1, c.side, {}};
        EXPECT_THROW((void)document.toJSONText(), EncodingError);
        EXPECT_THROW((void)written(document), EncodingError);
        EditorDraft draft;
        draft.document = document;
        draft.updatedAt = QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc());
        // The draft contains the document, so the error has to pass through the outer writer
        // unchanged.
        EXPECT_THROW((void)written(draft), EncodingError);
    }
    // The legacy sides and the tags a card also stores.
    EXPECT_THROW((void)written(CardSide::withText(lone)), EncodingError);
    EXPECT_THROW((void)written(CardTag::make(idA, lone)), EncodingError);
    if (cleanBefore) {
        EXPECT_TRUE(noLeaksSoFar()) << "a refused text left part of its JSON tree behind";
    }
    // A paired surrogate (an emoji) is ordinary text.
    const CardContentDocument emoji{1, side(paragraph(InlineRun::span(QStringLiteral("\U0001F600")))), {}};
    // The emoji U+1F600 is stored as 0xD83D 0xDE00. Its first half is the very value refused
    // above, so the check must look at the pair and not simply reject surrogates.
    EXPECT_EQ(CardContentDocument::fromJSONText(emoji.toJSONText()), emoji);
}

// Derived ids are compared across separate reads and between tests, so the same text must give the
// same id each time, with no random part.
TEST(CardBlock, DerivedIDsAreStableFNVLayouts)
{
    // Fixed values catch a change of the formula, which comparing two calls can't. With no text to
    // mix in, the first half is the 64-bit FNV offset basis CBF29CE484222325, with the digit after
    // the second hyphen set to 5, so 2325 becomes 5325. The second half is the same basis with its
    // two 32-bit halves exchanged.
    EXPECT_EQ(CardBlock::derivedID(QString()), uuid("CBF29CE4-8422-5325-8422-2325CBF29CE4"));
    EXPECT_EQ(CardBlock::derivedID(QStringLiteral("abc")), uuid("E71FA219-0541-574B-8D0B-D4F74B1D724C"));
    EXPECT_EQ(CardBlock::derivedID(QStringLiteral("front:0:text:Hello")), CardBlock::derivedID(QStringLiteral("front:0:text:Hello")));
    // Includes text outside ASCII and a string of 1000 characters, since the two fixed digits must
    // be right whatever the hash turns out to be.
    const QString texts[] = {"a", "front:0:text:Hello", "back:2:image:N", QStringLiteral("ünïcødé 🖼"), QString(1000, u'x')};
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QString id = uuidUpperText(CardBlock::derivedID(text));
        // In the 36-character form without braces, index 14 is the version digit and index 19 the
        // variant digit, which is 8, 9, A or B in a standard UUID. With braces both positions
        // would shift by one.
        EXPECT_EQ(id[14], u'5');
        EXPECT_TRUE(QStringLiteral("89AB").contains(id[19]));
    }
}

// The sides change places as wholes, with their blocks and ids, and the schema version stays.
// Reversing twice must lead back to the start, and forward changes nothing.
TEST(CardContentDocument, OrientedExchangesSidesForReverse)
{
    CardContentDocument document{9, CardSideDocument{{paragraphBlock(idA, "dog")}}, CardSideDocument{{paragraphBlock(idB, "Hund")}}};
    const auto reversed = document.oriented(CardDirection::reverse);
    EXPECT_EQ(reversed.schemaVersion, 9);
    EXPECT_EQ(reversed.front, document.back);
    EXPECT_EQ(reversed.back, document.front);
    EXPECT_EQ(reversed.oriented(CardDirection::reverse), document);
    EXPECT_EQ(document.oriented(CardDirection::forward), document);
}

// Each copy differs from the base in a single respect: the version, the order of blocks, a block's
// id, or the mark on otherwise equal text. A field left out of the comparison or the hash would
// make one of them look like the base.
TEST(CardContentDocument, EqualityAndHashingCoverEveryField)
{
    const CardContentDocument base = everyKindDocument();
    CardContentDocument version = base;
    version.schemaVersion = 3;
    CardContentDocument swapped = base;
    std::swap(swapped.front.blocks[0], swapped.front.blocks[1]);
    CardContentDocument renamed = base;
    renamed.front.blocks[0].id = idB;
    CardContentDocument marked = base;
    // std::get throws if the variant holds another alternative, so the first front block of
    // everyKindDocument() has to remain a paragraph with at least one run.
    std::get<BlockKind::Paragraph>(marked.front.blocks[0].kind.value).content.text.runs[0] = InlineRun::span("Bold", {TextMark::italic()});
    for (const auto *changed : {&version, &swapped, &renamed, &marked}) {
        EXPECT_NE(*changed, base);
        // Different values may share a hash in general; these particular changes are expected to
        // show, which tells that the field takes part in it.
        EXPECT_NE(qHash(*changed), qHash(base));
    }
}

TEST(CardContentDocument, DeepContentReadsAsUnsupportedOrFailsCleanly)
{
    // A list nested beyond the item limit but within the JSON limit is kept raw.
    std::string items = R"({"content": {"runs": []}, "children": []})";
    // Starts from one innermost item and wraps it once per round, which gives maximumNestingDepth
    // + 1 levels, one more than the limit allows. Using the constant keeps the test at the edge if
    // the limit is changed.
    for (int i = 0; i < ListItem::maximumNestingDepth; ++i)
        items = R"({"content": {"runs": []}, "children": [)" + items + "]}";
    const std::string deepList = R"({"id": "11111111-2222-4333-8444-555555555555", "type": "list", "payload": {"style": "bullet", "items": [)"
                                 + items + "]}}";
    const std::string document = R"({"schemaVersion": 2, "front": {"blocks": [)" + deepList + R"(]}, "back": {"blocks": []}})";
    const auto read = CardContentDocument::fromJSONText(document);
    // The size has to be right before blocks[0] is touched below.
    ASSERT_EQ(read.front.blocks.size(), 1U);
    ASSERT_NE(read.front.blocks[0].kind.as<BlockKind::Unsupported>(), nullptr);
    EXPECT_EQ(read.front.blocks[0].kind.as<BlockKind::Unsupported>()->type, "list");
    // Too deep for a ListBlock does not mean lost: the raw JSON is written back complete, so
    // nothing of the user's list disappears.
    EXPECT_EQ(canonicalJSON(read.toJSONText()), canonicalJSON(document));
    // The preview names the type, so such a block still shows up instead of looking like an empty
    // side.
    EXPECT_EQ(read.front.previewText(), "Unsupported: list");

    // Nesting no block can hold fails the document with a decoding error.
    const std::string hostile = R"({"schemaVersion": 2, "front": {"blocks": [)" + std::string(100000, '[') + std::string(100000, ']')
                                + R"(]}, "back": {"blocks": []}})";
    // The 100000 nested arrays stand where a block is expected, but the tolerant reader can't keep
    // them as raw JSON either. The error has to be an ordinary DecodingError that a caller can
    // catch; a parser that recursed without a limit could run out of stack and end the process.
    EXPECT_THROW((void)CardContentDocument::fromJSONText(hostile), DecodingError);
}
