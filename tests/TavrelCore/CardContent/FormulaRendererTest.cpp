/*
 * Checks how UnicodeFormulaRenderer turns LaTeX-like formula source into plain Unicode text. One
 * call to render yields a kind, a display text and a trimmed source, and the kind tells rendered
 * text, raw source and blank input apart. A table pins exact outputs through one shared renderer,
 * while the other tests cover blank input, combining marks and very long or deep nesting. Raw
 * source is the fallback for the formula as a whole, so a half-converted text does not pass.
 */
#include "CardContent/FormulaRenderer.h"

#include <gtest/gtest.h>

using namespace tavrel;

TEST(UnicodeFormulaRenderer, RendersTheTable)
{
    using Kind = FormulaRenderResult::Kind;
    // Scripts convert as a whole group or not at all: "a_{ij}" has a subscript for both letters,
    // but y has none, so "a_{xy}" keeps its underscore and trades braces for parentheses. Commands
    // match by prefix without a word boundary, which is why "\\alphabet" gives alpha plus "bet"
    // and "\\inf" gives the sign for "\\in" plus "f". A space before the first brace of \frac, an
    // optional argument to \sqrt or an unpaired brace sends the source back untouched.
    const struct {
        QString source;
        Kind kind;
        QString display;
    } cases[] = {
        {"x^2", Kind::rendered, QStringLiteral("x²")},
        {"x^{10}", Kind::rendered, QStringLiteral("x¹⁰")},
        {"x^{-1}", Kind::rendered, QStringLiteral("x⁻¹")},
        {"a_{ij}", Kind::rendered, QStringLiteral("aᵢⱼ")},
        {"a_{xy}", Kind::rendered, QStringLiteral("a_(xy)")},
        {"x^q", Kind::rendered, QStringLiteral("x^q")},
        {"\\sum_{i=1}^{n}", Kind::rendered, QStringLiteral("∑ᵢ₌₁ⁿ")},
        {"e^{i\\pi}", Kind::rendered, QStringLiteral("e^(iπ)")},
        {"\\frac{1}{2}", Kind::rendered, QStringLiteral("(1)/(2)")},
        {"\\frac{\\frac{a}{b}}{c}", Kind::rendered, QStringLiteral("((a)/(b))/(c)")},
        {"\\frac {1}{2}", Kind::rawSource, QStringLiteral("\\frac {1}{2}")},
        {"\\sqrt{x^2+1}", Kind::rendered, QStringLiteral("√(x²+1)")},
        {"\\sqrt[3]{x}", Kind::rawSource, QStringLiteral("\\sqrt[3]{x}")},
        {"\\left( x \\right)", Kind::rendered, QStringLiteral("( x )")},
        {"\\mathbb{R}", Kind::rawSource, QStringLiteral("\\mathbb{R}")},
        {"x^{2", Kind::rawSource, QStringLiteral("x^{2")},
        {"x^", Kind::rendered, QStringLiteral("x^")},
        {"x^{}", Kind::rendered, QStringLiteral("x^()")},
        {"\\alphabet", Kind::rendered, QStringLiteral("αbet")},
        {"\\inf", Kind::rendered, QStringLiteral("∈f")},
        {"a \\leq b \\neq c \\to d", Kind::rendered, QStringLiteral("a ≤ b ≠ c → d")},
        {"a\\quad b\\,c", Kind::rendered, QStringLiteral("a   b c")},
        {"a\\\\b", Kind::rendered, QStringLiteral("a\nb")},
        {"\\Omega \\varepsilon \\epsilon \\ldots", Kind::rendered, QStringLiteral("Ω ε ε …")},
        {"  \n x + y \t", Kind::rendered, QStringLiteral("x + y")},
        // Nesting, rewritten from the inside out in one pass.
        {"\\frac{\\sqrt{x}}{\\frac{1}{\\sqrt{2}}}", Kind::rendered, QStringLiteral("(√(x))/((1)/(√(2)))")},
        {"\\sqrt{\\frac{a}{\\sqrt{b^2}}}", Kind::rendered, QStringLiteral("√((a)/(√(b²)))")},
        {"\\frac{\\frac{\\frac{a}{b}}{c}}{\\frac{d}{\\frac{e}{f}}}", Kind::rendered,
         QStringLiteral("(((a)/(b))/(c))/((d)/((e)/(f)))")},
        {"x^{\\frac{1}{2}}", Kind::rendered, QStringLiteral("x^((1)/(2))")},
        {"\\frac{}{}", Kind::rendered, QStringLiteral("()/()")},
        // Groups that never close, or a second argument that never comes.
        {"\\frac{\\frac{a}{b}{c}", Kind::rawSource, QStringLiteral("\\frac{\\frac{a}{b}{c}")},
        {"\\frac{a}{b}{\\frac{c}", Kind::rawSource, QStringLiteral("\\frac{a}{b}{\\frac{c}")},
        {"\\frac{x}\\frac{a}{b}", Kind::rawSource, QStringLiteral("\\frac{x}\\frac{a}{b}")},
        {"}{\\frac{a}{b}", Kind::rawSource, QStringLiteral("}{\\frac{a}{b}")},
        {"\\frac{{a}}{{b}}", Kind::rawSource, QStringLiteral("\\frac{{a}}{{b}}")},
    };
    const UnicodeFormulaRenderer renderer;
    for (const auto &c : cases) {
        // The expectations below do not stop the loop, so the trace is what ties a failure to its
        // row.
        SCOPED_TRACE(c.source.toStdString());
        const auto result = renderer.render(c.source);
        EXPECT_EQ(result.kind, c.kind);
        EXPECT_EQ(result.displayText, c.display);
        // Trimming applies to raw rows too, so the normalized source does not depend on whether
        // rendering worked.
        EXPECT_EQ(result.normalizedSource, c.source.trimmed());
        // Monospacing follows from the kind alone: source text gets it, drawn text does not.
        EXPECT_EQ(result.isMonospaced(), c.kind == Kind::rawSource);
    }
}

TEST(UnicodeFormulaRenderer, BlankSourceIsEmpty)
{
    const UnicodeFormulaRenderer renderer;
    for (const QString source : {"", "   ", " \n\t "}) {
        // Compares the whole result, so blank input must leave both texts empty as well as report
        // its own kind instead of rendered.
        EXPECT_EQ(renderer.render(source), (FormulaRenderResult{FormulaRenderResult::Kind::empty, {}, {}}));
    }
}

TEST(UnicodeFormulaRenderer, CombiningMarksStayWithTheirLetter)
{
    // "e" with a combining acute accent is one character, which has no superscript.
    const UnicodeFormulaRenderer renderer;
    // The accented letter is two UTF-16 units, so a lookup unit by unit could raise the bare e and
    // leave the accent behind.
    EXPECT_EQ(renderer.render(QStringLiteral("x^e\u0301")).displayText, QStringLiteral("x^e\u0301"));
}

TEST(UnicodeFormulaRenderer, LongUnbalancedSourcesComeBackAsRawSource)
{
    // Formulas that arrive from sync or import may be huge and never close a group.
    const UnicodeFormulaRenderer renderer;
    // Each unit opens a group, and 20000 copies of "\\frac{" make 120000 characters with no
    // closing brace. Searching the rest of the text again for each opener would make the work grow
    // with the square of the length.
    for (const QString &unit :
         {QStringLiteral("\\frac{"), QStringLiteral("x^{"), QStringLiteral("\\sqrt{"), QStringLiteral("a_{")}) {
        SCOPED_TRACE(unit.toStdString());
        const QString source = unit.repeated(20000);
        const FormulaRenderResult result = renderer.render(source);
        EXPECT_EQ(result.kind, FormulaRenderResult::Kind::rawSource);
        EXPECT_EQ(result.displayText, source);
    }
    // Deep but balanced nesting still renders.
    const QString deep = QStringLiteral("\\frac{").repeated(2000) + u'x' + QStringLiteral("}{y}").repeated(2000);
    const FormulaRenderResult nested = renderer.render(deep);
    EXPECT_EQ(nested.kind, FormulaRenderResult::Kind::rendered);
    // Each level turns "\\frac{" into "(" and "}{y}" into ")/(y)", so two levels would read
    // "((x)/(y))/(y)" and 2000 levels repeat both parts 2000 times.
    EXPECT_EQ(nested.displayText, QString(2000, u'(') + u'x' + QStringLiteral(")/(y)").repeated(2000));
}
