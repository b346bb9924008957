// The forgiving markup reader: the tree it gives for broken and ordinary markup, its character
// references, its depth bound and its linear scans of crafted input.

#include "Interchange/InterchangeHTML.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

using namespace tavrel;

namespace {

// A compact picture of a node list: text as «text», elements as name{key=value}(children).
QString pictureOf(const std::vector<InterchangeHTML::Node> &nodes)
{
    QStringList parts;
    for (const InterchangeHTML::Node &node : nodes) {
        if (const QString *text = node.asText()) {
            parts.append(QStringLiteral("«") + *text + QStringLiteral("»"));
            continue;
        }
        const InterchangeHTML::Element &element = *node.asElement();
        QString part = element.name;
        if (!element.attributes.isEmpty()) {
            QStringList keys = element.attributes.keys();
            std::sort(keys.begin(), keys.end());
            QStringList pairs;
            for (const QString &key : keys)
                pairs.append(key + u'=' + element.attributes.value(key));
            part += u'{' + pairs.join(u',') + u'}';
        }
        if (!element.children.empty())
            part += u'(' + pictureOf(element.children) + u')';
        parts.append(part);
    }
    return parts.join(u' ');
}

QString pictureOfMarkup(const QString &markup)
{
    return pictureOf(InterchangeHTML::parse(InterchangeHTML::tokenize(markup)));
}

} // namespace

TEST(InterchangeHTML, ReadsBrokenAndOrdinaryMarkup)
{
    const std::vector<std::pair<const char16_t *, const char16_t *>> cases{
        {u"", u""},
        {u"a<!-- x -->b", u"«ab»"},
        {u"a<!--never closed", u"«a»"},
        {u"a<!-->b", u"«ab»"},
        {u"<![CDATA[a &amp; b]]>", u"«a &amp; b»"},
        {u"<![CDATA[open", u"«open»"},
        {u"<?xml version='1.0'?><!DOCTYPE html>", u""},
        {u"x < y", u"«x < y»"},
        {u"a <b", u"«a <b»"},
        {u"<<b>c</b>", u"«<» b(«c»)"},
        {u"a < b > c", u"«a » b(« c»)"},
        {u"<a title='1 > 0'>x</a>", u"a{title=1 > 0}(«x»)"},
        {u"<img alt='x &amp; y'>", u"img{alt=x & y}"},
        {u"<input disabled>", u"input{disabled=}"},
        {u"<p a=1 a=2>", u"p{a=2}"},
        {u"<P Class=X>", u"p{class=X}"},
        {u"<a href=x/y=z\"q\">", u"a{href=x/y=z\"q\"}"},
        {u"<a title=\"open>", u"«<a title=\"open>»"},
        {u"<p =x>", u"p{x=}"},
        {u"<p>one<p>two", u"p(«one») p(«two»)"},
        {u"<ul><li>a<li>b</ul>", u"ul(li(«a») li(«b»))"},
        {u"<table><tr><td>1<td>2<tr><td>3</table>", u"table(tr(td(«1») td(«2»)) tr(td(«3»)))"},
        {u"<dl><dt>t<dd>d<dt>u</dl>", u"dl(dt(«t») dd(«d») dt(«u»))"},
        {u"<b><i>x</b>y</i>", u"b(i(«x»)) «y»"},
        {u"<br><br/><br /></br>", u"br br br"},
        {u"<div/>text", u"div «text»"},
        {u"<div><p>a", u"div(p(«a»))"},
        {u"a<script>if (a<b) x()</script>b", u"«a» «b»"},
        {u"<STYLE>p{}</style>", u""},
        {u"<script/>gone</SCRIPT>kept", u"«kept»"},
        {u"<script>never closed", u""},
        {u"a<>b", u"«a» «b»"},
        {u"</>x", u"«x»"},
        // A combining mark after ">" does not hide the tag's end.
        {u"<u>\u0915</u>\u093F", u"u(«\u0915») «\u093F»"},
    };
    for (const auto &[markup, picture] : cases)
        EXPECT_EQ(pictureOfMarkup(QString::fromUtf16(markup)), QString::fromUtf16(picture)) << QString::fromUtf16(markup).toStdString();
}

TEST(InterchangeHTML, DecodesCharacterReferences)
{
    const std::vector<std::pair<const char16_t *, const char16_t *>> cases{
        {u"&nbsp;", u" "},          {u"a&shy;b&zwnj;&zwj;", u"ab"}, {u"&Delta;&delta;", u"\u0394\u03B4"},
        {u"&AMP;", u"&AMP;"},      {u"&#65;&#x41;&#X41;&#+65;", u"AAAA"},
        {u"&#xD800;", u"&#xD800;"}, {u"&#x110000;", u"&#x110000;"}, {u"&#;&#x;", u"&#;&#x;"},
        {u"&amp;lt;", u"&lt;"},     {u"& and;", u"& and;"},         {u"&amp", u"&amp"},
        {u"&#128512;", u"\U0001F600"}, {u"&#4294967296;", u"&#4294967296;"},
        {u"&verylongname;&lt;", u"&verylongname;<"}, {u"&&&lt;", u"&&<"},
        {u"&hellip;&rsquo;&euro;&frac12;", u"\u2026\u2019\u20AC\u00BD"},
    };
    for (const auto &[text, decoded] : cases)
        EXPECT_EQ(InterchangeHTML::decodeEntities(QString::fromUtf16(text)), QString::fromUtf16(decoded))
            << QString::fromUtf16(text).toStdString();
    EXPECT_EQ(InterchangeHTML::namedEntities().size(), 64);
    EXPECT_EQ(InterchangeHTML::voidElements().size(), 14);
}

TEST(InterchangeHTML, IgnoresTagsPastTheDepthBoundAndKeepsTheirText)
{
    QString markup;
    for (int level = 0; level < 1000; ++level)
        markup += QStringLiteral("<span>");
    markup += QStringLiteral("deep");
    const std::vector<InterchangeHTML::Node> nodes = InterchangeHTML::parse(InterchangeHTML::tokenize(markup));
    int depth = 0;
    const std::vector<InterchangeHTML::Node> *level = &nodes;
    while (level->size() == 1 && level->front().asElement()) {
        ++depth;
        level = &level->front().asElement()->children;
    }
    EXPECT_EQ(depth, InterchangeHTML::maximumDepth);
    ASSERT_EQ(level->size(), 1U);
    ASSERT_NE(level->front().asText(), nullptr);
    EXPECT_EQ(*level->front().asText(), QStringLiteral("deep"));
}

// A close tag ends the nearest open element of its name and everything opened inside it, and one
// whose name is not open changes nothing, at every depth of the stack, before and after it has
// grown deep and shrunk again.
TEST(InterchangeHTML, CloseTagsEndTheirElementAtEveryDepth)
{
    for (const int depth : {4, 15, 16, 17, 40}) {
        SCOPED_TRACE(depth);
        QString markup;
        QString inner = QStringLiteral("«x»");
        for (int level = 0; level < depth; ++level)
            markup += QStringLiteral("<e%1>").arg(level);
        for (int level = depth - 1; level >= 2; --level)
            inner = QStringLiteral("e%1(%2)").arg(level).arg(inner);
        markup += QStringLiteral("x</e2>y</zz><e2>w</e2>z</e0>after");
        EXPECT_EQ(pictureOfMarkup(markup), QStringLiteral("e0(e1(%1 «y» e2(«w») «z»)) «after»").arg(inner));
    }
}

// Crafted input that a naive scan reads once per character: each must read in one pass. The check
// here is the result; the time is the benchmark's.
TEST(InterchangeHTML, CraftedInputKeepsItsText)
{
    const QString quotes = QStringLiteral("<a \"").repeated(2000);
    EXPECT_EQ(pictureOfMarkup(quotes), QStringLiteral("«") + quotes + QStringLiteral("»"));
    const QString ampersands = QString(5000, u'&');
    EXPECT_EQ(InterchangeHTML::decodeEntities(ampersands), ampersands);
    // Quotes whose runs hold a "<" each: every scan from one "<" meets the next one's run.
    const QString nested = QStringLiteral("<a '<' \"<\" ").repeated(500);
    EXPECT_EQ(pictureOfMarkup(nested), QStringLiteral("«") + nested + QStringLiteral("»"));
}
