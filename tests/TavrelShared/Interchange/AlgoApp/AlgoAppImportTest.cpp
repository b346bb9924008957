// AlgoApp deck exports: the content check, finding the XML and the media, the two text passes over
// the XML (field markup, media references) and their linear cost on crafted input, and the mapping
// to one deck: side flags, tags, dropped and empty sides, images and the warnings.

#include "Interchange/AlgoApp/AlgoAppExport.h"
#include "Interchange/AlgoApp/AlgoAppInterchangeMapper.h"
#include "Interchange/AlgoApp/AlgoAppMarkup.h"

#include "Foundation/Uuid.h"
#include "Interchange/ForeignDeckFormats.h"
#include "Interchange/InterchangeAssets.h"
#include "Interchange/ZipArchive.h"
#include "MediaTestImages.h"
#include "ThrownError.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

using namespace tavrel;

namespace {

// Returns the error thrown by `action` so a table row can compare it with an expected one. The
// value passed beside the action, `unknownFormat()`, is expected by no row that uses this helper,
// so it cannot pass for a right answer.
InterchangeError algoReadFailure(const std::function<void()> &action)
{
    return tavrel::testing::errorThrownBy<InterchangeError>(action, InterchangeError::unknownFormat());
}

// "text{bold,italic}" per span and "img" per image, run after run; blocks joined with " | ".
QString algoSidePicture(const CardSideDocument &side)
{
    // Blocks that are not paragraphs show up as their type name, so an unexpected block kind fails
    // the comparison instead of vanishing. A bold "Cell" followed by a plain " wall" gives
    // "Cell{bold} wall". A side with no blocks and a side with one empty paragraph both give an
    // empty string, so a test that cares about the difference has to check the block count as
    // well.
    QStringList blocks;
    for (const CardBlock &block : side.blocks) {
        const auto *paragraph = block.kind.as<BlockKind::Paragraph>();
        if (!paragraph) {
            blocks.append(block.kind.typeText());
            continue;
        }
        QStringList runs;
        for (const InlineRun &run : paragraph->content.text.runs) {
            if (const InlineRun::Span *span = run.asSpan()) {
                QStringList marks;
                // Marks are joined in their stored order, without sorting, so an expectation for a
                // span with several marks depends on that order.
                for (const TextMark &mark : span->marks)
                    marks.append(mark.canonicalKey());
                runs.append(span->text + (marks.isEmpty() ? QString() : u'{' + marks.join(u',') + u'}'));
            } else if (run.asInlineImage()) {
                runs.append(QStringLiteral("img"));
            }
        }
        blocks.append(runs.join(QString()));
    }
    return blocks.join(QStringLiteral(" | "));
}

// Puts severity and message in one string, for example "info:Detected an AlgoApp deck export.", so
// that comparing two lists checks severity, wording, count and order at once.
QStringList algoWarningTexts(const QList<InterchangeWarning> &warnings)
{
    QStringList texts;
    for (const InterchangeWarning &warning : warnings)
        texts.append(rawValue(warning.severity) + u':' + warning.message);
    return texts;
}

// In the mapping tests that find a deck, this is the first warning and `algoNoHistory` the last;
// whatever the content itself caused stands between them.
const QString algoDetected = QStringLiteral("info:Detected an AlgoApp deck export.");
const QString algoNoHistory =
    QStringLiteral("info:AlgoApp exports carry no review history, so these cards start with fresh learning state.");

} // namespace

TEST(AlgoAppContentCheck, LooksAtTheFirstDeckTagOnly)
{
    struct Case {
        QByteArray data;
        bool expected;
    };
    // The first tag that starts like "<deck" decides: "<decks>" gives false even with a real deck
    // after it, while "<deck" at the very end of the data is enough. The padded rows fix the limit
    // of the search: a tag after 4000 spaces is found, one after 4100 is not. In archives the
    // ".xml" extension matches in either case and a file without a deck does not stop the search,
    // but a deck tag in a ".txt" or blob entry does not count. A damaged archive answers false
    // rather than throwing.
    const QList<Case> cases{
        {"<?xml version=\"1.0\"?><deck name=\"a\">", true},
        {"<DECK\tname='x'>", true},
        {"<deck>", true},
        {"text <deck", true},
        {"<decks><deck name=\"late\">", false},
        {"<deck/>", false},
        {"<dec", false},
        {QByteArray(4100, ' ') + "<deck>", false},
        {QByteArray(4000, ' ') + "<deck>", true},
        {makeZipArchive({{"a.xml", "<decks>"}, {"b/deck.XML", "<deck name=\"x\">"}}), true},
        {makeZipArchive({{"deck.txt", "<deck>"}, {"blobs/1", "<deck>"}}), false},
        {QByteArray("PK\x03\x04 broken", 11), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isAlgoAppExport(c.data), c.expected) << c.data.left(60).toStdString();
}

TEST(AlgoAppExportReading, FindsTheDeckXMLAndKeepsNonEmptyBlobsByLastComponent)
{
    const QByteArray png = mediatest::pngImage(2, 2);
    // The first XML entry holds only "<decks/>", so a reader that took the first ".xml" it met
    // would return the wrong text. Of the other entries only "blobs/sub/abc" survives, keyed as
    // "abc": the empty blob is dropped, and "Blobs/upper" and "media/def" are outside the
    // case-sensitive "blobs/" folder.
    const QByteArray archive = makeZipArchive({{"z/other.xml", "<decks/>"},
                                               {"deck.xml", "<deck name=\"D\"></deck>"},
                                               {"blobs/sub/abc", png},
                                               {"blobs/empty", {}},
                                               {"Blobs/upper", "x"},
                                               {"media/def", "x"}});
    const AlgoAppExport exported = readAlgoAppExport(archive);
    EXPECT_EQ(exported.xml, QStringLiteral("<deck name=\"D\"></deck>"));
    EXPECT_EQ(exported.media, (InterchangeMediaMap{{"abc", png}}));

    // Input that is not an archive is read as the XML itself. The leading UTF-8 byte order mark is
    // removed, and the invalid byte 0xFF becomes U+FFFD instead of making the read fail.
    const AlgoAppExport bare = readAlgoAppExport("\xEF\xBB\xBF<deck name=\"D\">\xFF</deck>");
    EXPECT_EQ(bare.xml, QStringLiteral(u"<deck name=\"D\">\uFFFD</deck>"));
    EXPECT_TRUE(bare.media.isEmpty());
}

TEST(AlgoAppExportReading, FailsWithTypedErrors)
{
    struct Case {
        QByteArray data;
        InterchangeError error;
    };
    // The first two rows keep apart an archive without a deck and a bare XML file without one. The
    // third starts with the archive signature, so it is reported as a bad archive and not as XML
    // lacking a deck.
    const QList<Case> cases{
        {makeZipArchive({{"deck.txt", "<deck>"}}),
         InterchangeError::malformed(QStringLiteral("This archive has no AlgoApp deck XML in it."))},
        {"<decks></decks>",
         InterchangeError::malformed(QStringLiteral("This XML file does not contain an AlgoApp deck."))},
        {QByteArray("PK\x03\x04 broken", 11), InterchangeError::malformed(QStringLiteral("Not a valid archive"))},
    };
    for (const Case &c : cases)
        EXPECT_EQ(algoReadFailure([&] { (void)readAlgoAppExport(c.data); }), c.error) << c.data.left(40).toStdString();
}

TEST(AlgoAppMarkup, UnwrapsFieldMarkupHeldInCDATAOrEscaped)
{
    struct Case {
        const char16_t *xml;
        const char16_t *expected;
    };
    // A field is unwrapped when its content looks like HTML. "1 < 2" keeps its CDATA section,
    // since a bare "<" would otherwise land in the XML, and an unknown tag such as "q" or an
    // unclosed "b" stays escaped. Once a field qualifies, its whole content is unescaped, which is
    // why "&amp;" turns into "&" in the third row. An attribute ending in "-name" counts as a
    // name, "id" does not, and a ">" inside a quoted value does not end the start tag.
    const QList<Case> cases{
        {u"<rich name=\"F\"> <![CDATA[<b>x</b>]]> </rich>", u"<rich name=\"F\"><b>x</b></rich>"},
        {u"<rich name=\"F\"><![CDATA[1 < 2]]></rich>", u"<rich name=\"F\"><![CDATA[1 < 2]]></rich>"},
        {u"<t name='F'>&lt;I&gt;x&lt;/i&gt; &amp;</t>", u"<t name='F'><I>x</i> &</t>"},
        {u"<t name=\"F\">a&lt;br&gt;b</t>", u"<t name=\"F\">a<br>b</t>"},
        {u"<t name=\"F\">&lt;q&gt;x&lt;/q&gt;</t>", u"<t name=\"F\">&lt;q&gt;x&lt;/q&gt;</t>"},
        {u"<t name=\"F\">&lt;b&gt;unclosed</t>", u"<t name=\"F\">&lt;b&gt;unclosed</t>"},
        // The deck element itself is never a field, even with a name; a "decks" element may be.
        {u"<deck name=\"&lt;br&gt;\">&lt;br&gt;</deck>", u"<deck name=\"&lt;br&gt;\">&lt;br&gt;</deck>"},
        {u"<decks name=\"n\">&lt;br&gt;</decks>", u"<decks name=\"n\"><br></decks>"},
        // Content runs to the first end tag of the same name, case-sensitively.
        {u"<t name=\"F\">&lt;br&gt;</T>&lt;hr&gt;</t>", u"<t name=\"F\"><br></T><hr></t>"},
        {u"<t id=\"F\">&lt;br&gt;</t>", u"<t id=\"F\">&lt;br&gt;</t>"},
        {u"<t data-name=\"F\">&lt;br&gt;</t>", u"<t data-name=\"F\"><br></t>"},
        {u"<t name=\"a>b\">&lt;br&gt;</t>", u"<t name=\"a>b\"><br></t>"},
    };
    for (const Case &c : cases) {
        const QString xml = QString::fromUtf16(c.xml);
        EXPECT_EQ(normaliseAlgoAppFieldMarkup(xml), QString::fromUtf16(c.expected)) << xml.toStdString();
    }
}

TEST(AlgoAppMarkup, ASelfClosingNamedElementTakesNoContent)
{
    // The declaration would otherwise reach to the card's "</text>", and the card's own field, inside
    // that stretch, would never be unwrapped.
    const QString xml = QStringLiteral("<fields><text name=\"Front\" sides=\"11\"/></fields>"
                                       "<card><text name=\"Front\"><![CDATA[<b>x</b>]]></text></card>");
    EXPECT_EQ(
        normaliseAlgoAppFieldMarkup(xml),
        QStringLiteral(
            "<fields><text name=\"Front\" sides=\"11\"/></fields><card><text name=\"Front\"><b>x</b></text></card>"));
}

TEST(AlgoAppMarkup, ReplacesBlobMarkersAndMediaElements)
{
    const QByteArray png = mediatest::pngImage(1, 1);
    const InterchangeMediaMap media{{"abc123", png}, {"DEADBEEF99", QByteArray("ID3 audio bytes")}, {"x\"y", png}};
    struct Case {
        const char16_t *text;
        const char16_t *expected;
        QStringList warnings;
    };
    const QString missing = QStringLiteral("warning:") + AlgoAppWarnings::missingMedia();
    const QString unsupported = QStringLiteral("warning:") + AlgoAppWarnings::unsupportedMedia();
    // Markers need "{{blob" without a space after the braces, then whitespace and hex digits, so
    // "{{blobff}}" and "{{blob fg}}" stay as text. "blob" matches in either case but the id does
    // not: "deadbeef99" misses the entry "DEADBEEF99". A missing id is removed with a warning,
    // while media that is not an image leaves a placeholder with the first eight characters of its
    // id. An element's start tag is replaced whole, so its other attributes go, a separate
    // "</audio>" stays behind, and a quote in an id is escaped for the new "src".
    const QList<Case> cases{
        {u"a {{blob abc123}} b {{ BLOB  abc123 }}", u"a <img src=\"abc123\"> b {{ BLOB  abc123 }}", {}},
        {u"{{{Blob\tabc123  }}", u"{<img src=\"abc123\">", {}},
        {u"{{blob DEADBEEF99}}{{blob deadbeef99}}", u"[Media unavailable: DEADBEEF]", {unsupported, missing}},
        {u"{{blob ff}} {{blobff}} {{blob fg}}", u" {{blobff}} {{blob fg}}", {missing}},
        {u"<audio controls id='DEADBEEF99'></audio>", u"[Media unavailable: DEADBEEF]</audio>", {unsupported}},
        {u"<IMG src=\"q\" ID=abc123 alt=x>", u"<img src=\"abc123\">", {}},
        {u"<video id=\"nope\"/><img id='x\"y'>", u"<img src=\"x&quot;y\">", {missing}},
        {u"<img id=\"IMG\"><image id=\"abc123\"><img data-id=\"abc123\">",
         u"<img id=\"IMG\"><image id=\"abc123\"><img src=\"abc123\">",
         {}},
        // A quoted value may run past a ">", and the tag then ends after its closing quote.
        {u"<img id=\"abc123> x\" y>z", u"z", {missing}},
    };
    for (const Case &c : cases) {
        // A fresh context per row keeps the warnings of one row out of the next one's comparison.
        InterchangeImportContext context;
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(replaceAlgoAppMediaReferences(text, media, context), QString::fromUtf16(c.expected))
            << text.toStdString();
        EXPECT_EQ(algoWarningTexts(context.warnings), c.warnings) << text.toStdString();
        EXPECT_TRUE(context.assets.isEmpty()) << "assets are made when the cards are converted";
    }
}

TEST(AlgoAppMarkup, BothPassesStayLinearOnElementsAndQuotesThatNeverClose)
{
    // Each of these makes a search that runs to the end of the text from every start tag: quadratic
    // in a backtracking matcher, minutes at this size.
    const QList<QString> crafted{
        QStringLiteral("<field name=\"x\">&lt;b&gt;").repeated(60'000),
        QStringLiteral("<a name=\"").repeated(60'000) + u'>',
        QStringLiteral("<f\nname='x' ").repeated(60'000) + u'>',
        QStringLiteral("<img id=\"").repeated(60'000) + u'>',
        QStringLiteral("<audio id = ").repeated(60'000),
        QStringLiteral("{{blob ").repeated(60'000) + QStringLiteral("a").repeated(100'000),
        QStringLiteral("<t name=\"x\" name=\"y\" ").repeated(60'000),
    };
    // Nothing here measures time: a pass that turned quadratic would show as a test running for
    // minutes, not as a failed expectation.
    for (const QString &text : crafted) {
        EXPECT_EQ(normaliseAlgoAppFieldMarkup(text), text) << text.left(30).toStdString();
        InterchangeImportContext context;
        // With no media a reference can only be removed, not replaced by an image or a
        // placeholder, so the text may shrink but must not grow. The exact result is left open
        // because some of these inputs do contain a complete tag.
        const QString replaced = replaceAlgoAppMediaReferences(text, {}, context);
        EXPECT_LE(replaced.size(), text.size());
    }
}

TEST(AlgoAppMarkup, LooksLikeHTMLNeedsAClosedTagOrAVoidOne)
{
    struct Case {
        const char16_t *text;
        bool plain;   // with "<", "</", ">"
        bool escaped; // with "&lt;", "&lt;/", "&gt;"
    };
    // Each text is tried with both sets of delimiters, so the rows also show that escaped markup
    // does not count as plain markup, nor the reverse. "<b>x" fails for want of an end tag, "<hr>"
    // and "<br/>" need none, and "<bold>" is not taken for "<b>". Case is ignored in tag names and
    // in the entities themselves, as in "&LT;br&GT;".
    const QList<Case> cases{
        {u"<b>x</b>", true, false},       {u"<B class=\"a\">x</b>", true, false},
        {u"<b>x", false, false},          {u"a<br/>b", true, false},
        {u"<hr>", true, false},           {u"<bold>x</bold>", false, false},
        {u"1 < 2 > 0", false, false},     {u"&lt;p&gt;x&lt;/P&gt;", false, true},
        {u"&LT;br&GT;", false, true},     {u"&lt;img src=x&gt;", false, true},
        {u"&lt;span&gt;x", false, false},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(looksLikeHTML(text, u"<", u"</", u">"), c.plain) << text.toStdString();
        EXPECT_EQ(looksLikeHTML(text, u"&lt;", u"&lt;/", u"&gt;"), c.escaped) << text.toStdString();
    }
    // Whitespace around the section is dropped. Text before it, or a second opening marker inside
    // it, gives no result, so the caller can leave such content as it is.
    EXPECT_EQ(unwrapCDATASection(u" \n<![CDATA[a]]>\t"), QStringLiteral("a"));
    EXPECT_EQ(unwrapCDATASection(u"<![CDATA[a<![CDATA[b]]>"), std::nullopt);
    EXPECT_EQ(unwrapCDATASection(u"x<![CDATA[a]]>"), std::nullopt);
}

TEST(AlgoAppFields, PicksTheFrontAndBackBySideFlags)
{
    struct Case {
        QList<AlgoAppInterchangeMapper::FieldDeclaration> declarations;
        QStringList cardFields;
        QStringList front;
        QStringList back;
    };
    // The first flag marks the front and the second the back; a field with "11" goes to the front
    // alone. In the third row C ("11") and D ("1") form the front, B ("01") the back, and A and E
    // are left out. With no front flag the first field becomes the front, and with no back flag
    // the remaining fields become the back, so "0", "00", "x" gives A against B and C. The card's
    // own field names and their order matter only when nothing is declared.
    const QList<Case> cases{
        {{{"Front", "11"}, {"Back", "01"}}, {"Back", "Front"}, {"Front"}, {"Back"}},
        {{{"A", "10"}, {"B", "00"}}, {"A", "B"}, {"A"}, {"B"}},
        {{{"A", "00"}, {"B", "01"}, {"C", "11"}, {"D", "1"}, {"E", ""}}, {}, {"C", "D"}, {"B"}},
        {{{"A", "0"}, {"B", "00"}, {"C", "x"}}, {}, {"A"}, {"B", "C"}},
        {{}, {"Q", "R", "S"}, {"Q"}, {"R", "S"}},
        {{}, {}, {}, {}},
    };
    for (const Case &c : cases) {
        const auto [front, back] = AlgoAppInterchangeMapper::algoAppFrontBackFields(c.declarations, c.cardFields);
        EXPECT_EQ(front, c.front) << c.front.join(u',').toStdString();
        EXPECT_EQ(back, c.back) << c.back.join(u',').toStdString();
    }
    // Tags split at commas and at "::", are trimmed, and lose empty parts. Duplicates are found
    // without regard to case and the first spelling stays: "G" yields to "g" and the last "l" to
    // "L".
    EXPECT_EQ(AlgoAppInterchangeMapper::parseAlgoAppTags(QStringLiteral(" L::F, g,G ,, :: ,l")),
              (QStringList{"L", "F", "g"}));
    EXPECT_EQ(AlgoAppInterchangeMapper::parseAlgoAppTags(std::nullopt), QStringList{});
}

TEST(AlgoAppMapping, ADeckWithDeclaredFieldsAndTagsGivesBasicCardsAndThreeWarnings)
{
    const QString xml =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<export><deck name=\"  Bio  \" tags=\"L::F, g,G\">\n"
                       "  <fields><text name=\"Front\" sides=\"11\"/><text name=\"Back\" sides=\"01\"/></fields>\n"
                       "  <cards>\n"
                       "    <card tags=\"f,x\"><text name=\"Front\"><![CDATA[<b>Cell</b> wall]]></text>"
                       "<text name=\"Back\">&lt;i&gt;cellulose&lt;/i&gt;</text></card>\n"
                       "    <card><text name=\"Back\">only a back</text></card>\n"
                       "    <card><text name=\"Front\"> </text><text name=\"Back\">blank front</text></card>\n"
                       "    <card><text name=\"Front\">1 < 2</text><extra name=\"Note\">not declared</extra></card>\n"
                       "  </cards>\n"
                       "</deck></export>");
    // Two of the four cards are dropped, one with no front field and one whose front is a single
    // space. The last card has a bare "<" in its text, which is not well-formed XML, and must
    // still come through.
    const ForeignPackageRead read = AlgoAppInterchangeMapper::map(xml, {});
    ASSERT_EQ(read.package.decks.size(), 1);
    EXPECT_TRUE(read.package.folders.isEmpty());
    EXPECT_TRUE(read.package.assets.isEmpty());
    const InterchangeDeck &deck = read.package.decks.first();
    EXPECT_EQ(deck.title, QStringLiteral("Bio"));
    EXPECT_TRUE(isCanonicalUuidText(deck.id) && deck.id == deck.id.toUpper());
    EXPECT_FALSE(deck.folderID.has_value());
    EXPECT_EQ(deck.symbolName, QStringLiteral("square.stack.3d.up.fill"));
    EXPECT_EQ(deck.accent, QStringLiteral("blue"));
    ASSERT_EQ(deck.cards.size(), 2) << "cards without front content are dropped";

    const InterchangeCard &first = deck.cards[0];
    EXPECT_EQ(first.kind, InterchangeCardKind::basic);
    // Deck tags come first, then the card's own: "f" is already present as "F", so "x" alone is
    // added.
    EXPECT_EQ(first.tags, (QStringList{"L", "F", "g", "x"}));
    ASSERT_TRUE(first.document.has_value());
    EXPECT_EQ(first.document->schemaVersion, 2);
    EXPECT_EQ(algoSidePicture(first.document->front), QStringLiteral("Cell{bold} wall"));
    EXPECT_EQ(algoSidePicture(first.document->back), QStringLiteral("cellulose{italic}"));
    // The same front is held twice, as a styled document and as plain blocks, and the plain form
    // loses the bold mark.
    EXPECT_EQ(first.front.blocks, QList<InterchangeContentBlock>{InterchangeContentBlock::text("Cell wall")});
    EXPECT_TRUE(first.options.isEmpty());

    const InterchangeCard &second = deck.cards[1];
    EXPECT_EQ(second.tags, (QStringList{"L", "F", "g"}));
    EXPECT_EQ(algoSidePicture(second.document->front), QStringLiteral("1 < 2"));
    // The "Note" field of this card is not among the declared ones, so its text is ignored and the
    // back has nothing to show. The block count is checked first because the picture of an empty
    // paragraph equals that of no blocks.
    ASSERT_EQ(second.document->back.blocks.size(), 1) << "an empty back is one empty paragraph";
    EXPECT_EQ(algoSidePicture(second.document->back), QString());

    // The tag message lists the parsed tags, not the raw attribute. The two dropped cards add no
    // warning.
    EXPECT_EQ(algoWarningTexts(read.warnings),
              (QStringList{algoDetected,
                           QStringLiteral("info:The deck's AlgoApp tags (L, F, g) were applied to every card, because "
                                          "tags here belong to cards rather than to decks."),
                           algoNoHistory}));
}

TEST(AlgoAppMapping, WithoutDeclarationsTheFirstNamedChildIsTheFront)
{
    const ForeignPackageRead read = AlgoAppInterchangeMapper::map(
        QStringLiteral("<deck name=\"  \"><card><q name=\"B\">b1</q><q name=\"A\">a</q><q name=\"B\">b2</q>"
                       "<q name=\"C\">c</q></card></deck>"),
        {});
    ASSERT_EQ(read.package.decks.size(), 1);
    EXPECT_EQ(read.package.decks[0].title, QStringLiteral("Imported Deck"));
    ASSERT_EQ(read.package.decks[0].cards.size(), 1);
    const InterchangeCard &card = read.package.decks[0].cards[0];
    // B comes first, so it is the front, and both of its elements are joined in one paragraph
    // although A stands between them.
    EXPECT_EQ(algoSidePicture(card.document->front), QStringLiteral("b1b2"));
    EXPECT_EQ(algoSidePicture(card.document->back), QStringLiteral("a | c")) << "each field starts its own blocks";
    EXPECT_EQ(algoWarningTexts(read.warnings), (QStringList{algoDetected, algoNoHistory}));
}

TEST(AlgoAppMapping, BlobImagesBecomeAttachmentsOfOneAssetAndOtherMediaWarnOnce)
{
    const QByteArray png = mediatest::pngImage(3, 2);
    const QByteArray archive = makeZipArchive(
        {{"deck.xml", "<deck name=\"M\"><card><f name=\"Front\">{{blob ab12}} and {{blob AB12}}{{blob ab12}}</f>"
                      "<f name=\"Back\">{{blob cd34}}</f></card>"
                      "<card><f name=\"Front\">{{blob cd34}}<img src=\"gone.png\"></f><f name=\"Back\">{{blob "
                      "ab12}}</f></card></deck>"},
         {"blobs/ab12", png},
         {"blobs/cd34", "RIFF....WAVE"}});
    ASSERT_TRUE(isAlgoAppExport(archive));
    // Goes through the public reader rather than calling the mapper with ready XML, so the blobs
    // of the archive take part as well.
    const ForeignPackageRead read = makeForeignDeckFormats()->readAlgoAppExport(archive);
    ASSERT_EQ(read.package.decks.size(), 1);
    const InterchangeDeck &deck = read.package.decks[0];
    ASSERT_EQ(deck.cards.size(), 2);
    // The asset id is the SHA-256 of the image bytes, so the three uses of "ab12" on two cards
    // share one asset.
    const QString assetID = Sha256Hasher().sha256Hex(png);
    ASSERT_EQ(read.package.assets.size(), 1);
    EXPECT_EQ(read.package.assets[0].id, assetID);
    EXPECT_EQ(read.package.assets[0].mimeType, QStringLiteral("image/png"));

    const InterchangeCard &first = deck.cards[0];
    ASSERT_EQ(first.attachments.size(), 1) << "one image used twice on a card is one attachment";
    EXPECT_EQ(first.attachments[0].assetID, assetID);
    // The marker for "AB12" is removed, leaving its neighbours: image, " and ", image.
    EXPECT_EQ(algoSidePicture(first.document->front), QStringLiteral("img and img")) << "AB12 is no entry";
    EXPECT_EQ(algoSidePicture(first.document->back), QStringLiteral("[Media unavailable: cd34]"));

    const InterchangeCard &second = deck.cards[1];
    ASSERT_EQ(second.attachments.size(), 1);
    // Attachments belong to a card: the second card refers to the same asset through an attachment
    // id of its own.
    EXPECT_NE(second.attachments[0].attachmentID, first.attachments[0].attachmentID);
    EXPECT_EQ(second.back.blocks, QList<InterchangeContentBlock>{InterchangeContentBlock::image(assetID)});

    // The order follows the steps. The media pass over the XML warns first, in text order: "AB12"
    // is missing before "cd34" turns out to be no image, and the second "cd34" adds nothing.
    // "gone.png" is an ordinary "src" that this pass leaves alone, so it is reported later, when
    // the cards are converted.
    EXPECT_EQ(
        algoWarningTexts(read.warnings),
        (QStringList{algoDetected, QStringLiteral("warning:") + AlgoAppWarnings::missingMedia(),
                     QStringLiteral("warning:") + AlgoAppWarnings::unsupportedMedia(),
                     QStringLiteral("warning:An image referenced by a card (“gone.png”) was missing and was skipped."),
                     algoNoHistory}));
}

TEST(AlgoAppMapping, ADeckTagFoundOnlyByTheTextCheckGivesNoDecks)
{
    // The content check searches the raw text and accepts a tag inside an XML comment, but there
    // is no deck element to map. The read then succeeds with an empty package instead of throwing,
    // and the note about review history is left out as there are no cards for it.
    const QByteArray data = "<!-- <deck> --><other/>";
    ASSERT_TRUE(isAlgoAppExport(data));
    const ForeignPackageRead read = makeForeignDeckFormats()->readAlgoAppExport(data);
    EXPECT_TRUE(read.package.decks.isEmpty());
    EXPECT_EQ(algoWarningTexts(read.warnings), QStringList{algoDetected});
}
