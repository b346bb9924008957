#include "CardContent/FormulaRenderer.h"

#include <gtest/gtest.h>

using namespace tavrel;

TEST(UnicodeFormulaRenderer, RendersTheTable)
{
    using Kind = FormulaRenderResult::Kind;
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
    };
    const UnicodeFormulaRenderer renderer;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        const auto result = renderer.render(c.source);
        EXPECT_EQ(result.kind, c.kind);
        EXPECT_EQ(result.displayText, c.display);
        EXPECT_EQ(result.normalizedSource, c.source.trimmed());
        EXPECT_EQ(result.isMonospaced(), c.kind == Kind::rawSource);
    }
}

TEST(UnicodeFormulaRenderer, BlankSourceIsEmpty)
{
    const UnicodeFormulaRenderer renderer;
    for (const QString source : {"", "   ", " \n\t "}) {
        EXPECT_EQ(renderer.render(source), (FormulaRenderResult{FormulaRenderResult::Kind::empty, {}, {}}));
    }
}

TEST(UnicodeFormulaRenderer, CombiningMarksStayWithTheirLetter)
{
    // "e" with a combining acute accent is one character, which has no superscript.
    const UnicodeFormulaRenderer renderer;
    EXPECT_EQ(renderer.render(QStringLiteral("x^e\u0301")).displayText, QStringLiteral("x^e\u0301"));
}
