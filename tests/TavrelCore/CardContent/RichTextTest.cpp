/*
 * Checks marks, inline runs and whole rich texts, mostly by reading JSON into values and comparing
 * what is written back with the canonical form of the expected JSON. Marks live in an ordered set,
 * so duplicates collapse and the order in the input has no effect on equality, hashing or output.
 * Runs are a plain list instead, where order, repeats and empty entries survive. Input that cannot
 * be read is expected to surface as a DecodingError, and the plain-text queries are checked on
 * values built directly.
 */
#include "CardContentTestSupport.h"

#include "CardContent/RichText.h"
#include "Foundation/DecodingError.h"

#include <gtest/gtest.h>

using namespace tavrel;
using namespace tavrel::testing;

TEST(TextMark, CanonicalOrderFollowsTheKeys)
{
    const TextMarkSet marks{TextMark::underline(), TextMark::textColor("red"), TextMark::link("https://b.example"),
                            TextMark::strikethrough(), TextMark::highlightColor("yellow"), TextMark::italic(),
                            TextMark::code(), TextMark::link("https://a.example"), TextMark::bold(), TextMark::textColor("blue")};
    const std::vector<TextMark> expected = {
        TextMark::bold(),       TextMark::code(),          TextMark::highlightColor("yellow"), TextMark::italic(),
        TextMark::link("https://a.example"), TextMark::link("https://b.example"), TextMark::strikethrough(),
        TextMark::textColor("blue"), TextMark::textColor("red"), TextMark::underline(),
    };
    // Copying the set into a vector makes the comparison cover the iteration order as well as the
    // members.
    EXPECT_EQ(std::vector<TextMark>(marks.begin(), marks.end()), expected);
    EXPECT_EQ(TextMark::link("https://x.example").canonicalKey(), "link:https://x.example");
    // An empty value still leaves the colon in the key.
    EXPECT_EQ(TextMark::highlightColor("").canonicalKey(), "highlightColor:");
}

TEST(TextMark, ScalarOrderIsNotUtf16Order)
{
    // U+FF21 sorts before U+1F600 by scalar value, though its UTF-16 unit is larger than a surrogate.
    const TextMarkSet marks{TextMark::textColor(QStringLiteral("\U0001F600")), TextMark::textColor(QStringLiteral("\uFF21"))};
    // U+1F600 is stored as the units 0xD83D 0xDE00. Comparing units would put it first, since
    // 0xD83D is below 0xFF21; comparing scalars puts 0xFF21 before 0x1F600.
    EXPECT_EQ(marks.begin()->value, QStringLiteral("\uFF21"));
}

TEST(InlineRun, SpanMarksAreASetWrittenInCanonicalOrder)
{
    // Underline is listed twice, so three entries read as two marks.
    const auto run = readJSON<InlineRun>(R"({"type": "span", "text": "t", "marks": [{"type": "underline"}, {"type": "bold"}, {"type": "underline"}]})");
    // An assertion rather than an expectation, because the next line dereferences the pointer.
    ASSERT_NE(run.asSpan(), nullptr);
    EXPECT_EQ(run.asSpan()->marks.size(), 2U);
    EXPECT_EQ(written(run), canonicalJSON(R"({"type": "span", "text": "t", "marks": [{"type": "bold"}, {"type": "underline"}]})"));

    const auto a = readJSON<InlineRun>(R"({"type": "span", "text": "t", "marks": [{"type": "italic"}, {"type": "bold"}]})");
    const auto b = readJSON<InlineRun>(R"({"type": "span", "text": "t", "marks": [{"type": "bold"}, {"type": "italic"}]})");
    EXPECT_EQ(a, b);
    // Equal runs must hash alike or a hashed container would treat them as different, so the hash
    // must not depend on the order in which marks were listed.
    EXPECT_EQ(qHash(a), qHash(b));
}

TEST(InlineRun, ReadsLenientlyWhereTheFormAllows)
{
    // Each row pairs an input with its written form. Missing and null marks both become an empty
    // list, a value on a mark that takes none is dropped even when it has the wrong type, and an
    // unused key such as text on a formula disappears. An empty colour is kept, and attachment
    // identifiers come out in upper case.
    const struct {
        const char *json;
        const char *written;
    } cases[] = {
        {R"({"type": "span", "text": "t"})", R"({"type": "span", "text": "t", "marks": []})"},
        {R"({"type": "span", "text": "t", "marks": null})", R"({"type": "span", "text": "t", "marks": []})"},
        {R"({"type": "span", "text": "", "marks": [{"type": "bold", "value": 3}]})", R"({"type": "span", "text": "", "marks": [{"type": "bold"}]})"},
        {R"({"type": "span", "text": "c", "marks": [{"type": "textColor", "value": ""}]})",
         R"({"type": "span", "text": "c", "marks": [{"type": "textColor", "value": ""}]})"},
        {R"({"type": "span", "text": "l", "marks": [{"type": "link", "value": "mailto:a@b.example"}]})",
         R"({"type": "span", "text": "l", "marks": [{"type": "link", "value": "mailto:a@b.example"}]})"},
        {R"({"type": "inlineImage", "attachmentID": "0f0e0d0c-0b0a-4908-8706-050403020100"})",
         R"({"type": "inlineImage", "attachmentID": "0F0E0D0C-0B0A-4908-8706-050403020100"})"},
        {R"({"type": "inlineFormula", "latex": "x^2", "text": "ignored"})", R"({"type": "inlineFormula", "latex": "x^2"})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(written(readJSON<InlineRun>(c.json)), canonicalJSON(c.written));
    }
}

TEST(InlineRun, RejectsUnknownRunsAndMarks)
{
    // Type names match by exact case, so Span and Bold are as unknown as a name that does not
    // exist at all.
    const struct {
        const char *json;
        const char *description;
    } cases[] = {
        {R"({"type": "image"})", "Unknown inline run"},
        {R"({"type": "Span", "text": "x"})", "Unknown inline run"},
        {R"({"type": "legacyImageReference", "reference": "a.png"})", "Unknown inline run"},
        {R"({"type": "span", "text": "x", "marks": [{"type": "Bold"}]})", "Unknown text mark"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        try {
            (void)readJSON<InlineRun>(c.json);
            // Reached only when reading did not throw; without it, input that was wrongly accepted
            // would pass unnoticed.
            ADD_FAILURE() << "read";
        } catch (const DecodingError &error) {
            EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted);
            EXPECT_EQ(error.description(), c.description);
            // The path is the bare key even for the mark, which sits inside the marks list.
            EXPECT_EQ(error.codingPath(), "type");
        }
    }
    // These rows pin only the exception type. They cover a missing or non-text type, a span
    // without its text (required, unlike marks), a malformed attachment identifier, and a link
    // whose value is missing or contains a space.
    for (const char *json : {R"({"text": "x"})", R"({"type": 1})", R"({"type": "span"})", R"({"type": "inlineImage", "attachmentID": "nope"})",
                             R"({"type": "span", "text": "x", "marks": [{"type": "link"}]})",
                             R"({"type": "span", "text": "x", "marks": [{"type": "link", "value": "has space"}]})"}) {
        SCOPED_TRACE(json);
        EXPECT_THROW((void)readJSON<InlineRun>(json), DecodingError);
    }
}

TEST(RichText, KeepsRunsExactlyAsListed)
{
    // The first two spans carry the same marks and could be joined, and the third is empty;
    // neither merging nor dropping may happen, so three runs stay three.
    const char *json = R"({"runs": [{"type": "span", "text": "a", "marks": [{"type": "bold"}]},
        {"type": "span", "text": "b", "marks": [{"type": "bold"}]}, {"type": "span", "text": "", "marks": []}]})";
    const auto text = readJSON<RichText>(json);
    EXPECT_EQ(text.runs.size(), 3U);
    EXPECT_EQ(written(text), canonicalJSON(json));
}

TEST(RichText, PlainTextsAndContent)
{
    const QUuid image = uuid("0F0E0D0C-0B0A-4908-8706-050403020100");
    const RichText mixed{{InlineRun::span("x = "), InlineRun::inlineFormula("y^2"), InlineRun::inlineImage(image), InlineRun::inlineImage(image)}};
    // A formula appears as its source between dollar signs and each image as one picture symbol.
    EXPECT_EQ(mixed.plainText(), QStringLiteral("x = $y^2$🖼🖼"));
    // An image used twice is listed twice, so callers that need distinct attachments must remove
    // repeats themselves.
    EXPECT_EQ(mixed.attachmentIDs(), (std::vector<QUuid>{image, image}));
    // There is no unmarked text once a formula and images are present, or when a span is marked.
    // Plain spans are joined without a separator, and a rich text with no runs gives an empty
    // text, which differs from no value.
    EXPECT_FALSE(mixed.unmarkedPlainText());
    EXPECT_FALSE((RichText{{InlineRun::span("b", {TextMark::bold()})}}).unmarkedPlainText());
    EXPECT_EQ((RichText{{InlineRun::span("a"), InlineRun::span("b")}}).unmarkedPlainText(), "ab");
    EXPECT_EQ(RichText{}.unmarkedPlainText(), "");

    // Blank means more than ASCII spaces here: the no-break space U+00A0 does not count as content
    // either.
    EXPECT_FALSE((RichText{{InlineRun::span(" \n\t\u00A0")}}).hasContent());
    EXPECT_FALSE((RichText{{InlineRun::inlineFormula("  ")}}).hasContent());
    // An image counts as content by itself, even next to a blank span.
    EXPECT_TRUE((RichText{{InlineRun::span(" "), InlineRun::inlineImage(image)}}).hasContent());
    EXPECT_FALSE(RichText{}.hasContent());
}

TEST(TextMark, EveryKindWritesItsGoldenForm)
{
    // The marks are given in an order unlike the golden one, so the output also shows the sorting.
    const auto run = InlineRun::span("all", {TextMark::underline(), TextMark::strikethrough(), TextMark::code(), TextMark::italic(),
                                             TextMark::bold(), TextMark::highlightColor("#FF0"), TextMark::textColor("red"),
                                             TextMark::link("https://example.com/p?q=1#f")});
    const char *golden = R"({"type": "span", "text": "all", "marks": [
        {"type": "bold"}, {"type": "code"}, {"type": "highlightColor", "value": "#FF0"}, {"type": "italic"},
        {"type": "link", "value": "https://example.com/p?q=1#f"}, {"type": "strikethrough"},
        {"type": "textColor", "value": "red"}, {"type": "underline"}]})";
    EXPECT_EQ(written(run), canonicalJSON(golden));
    // Reading the golden text back closes the loop: a mark whose writer and reader disagreed would
    // fail here.
    EXPECT_EQ(readJSON<InlineRun>(golden), run);
}
