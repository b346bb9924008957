#include "CardContent/FormulaRenderer.h"

#include <QHash>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace tavrel {

namespace {

using Characters = std::vector<QString>; // user-perceived characters

struct Tables {
    std::vector<std::pair<QString, QString>> commandsLongestFirst;
    QHash<QString, QString> superscripts;
    QHash<QString, QString> subscripts;
};

const Tables &tables()
{
    static const Tables built = [] {
        Tables t;
        const std::vector<std::pair<const char16_t *, const char16_t *>> commands = {
            // Greek lower case
            {u"\\alpha", u"α"}, {u"\\beta", u"β"}, {u"\\gamma", u"γ"}, {u"\\delta", u"δ"}, {u"\\epsilon", u"\u03B5"},
            {u"\\varepsilon", u"\u03B5"}, {u"\\zeta", u"ζ"}, {u"\\eta", u"η"}, {u"\\theta", u"θ"}, {u"\\iota", u"ι"},
            {u"\\kappa", u"κ"}, {u"\\lambda", u"λ"}, {u"\\mu", u"μ"}, {u"\\nu", u"ν"}, {u"\\xi", u"ξ"}, {u"\\pi", u"π"},
            {u"\\rho", u"ρ"}, {u"\\sigma", u"σ"}, {u"\\tau", u"τ"}, {u"\\upsilon", u"υ"}, {u"\\phi", u"\u03C6"},
            {u"\\varphi", u"\u03C6"}, {u"\\chi", u"χ"}, {u"\\psi", u"ψ"}, {u"\\omega", u"ω"},
            // Greek upper case
            {u"\\Gamma", u"Γ"}, {u"\\Delta", u"Δ"}, {u"\\Theta", u"Θ"}, {u"\\Lambda", u"Λ"}, {u"\\Xi", u"Ξ"},
            {u"\\Pi", u"Π"}, {u"\\Sigma", u"Σ"}, {u"\\Phi", u"Φ"}, {u"\\Psi", u"Ψ"}, {u"\\Omega", u"Ω"},
            // arithmetic
            {u"\\times", u"\u00D7"}, {u"\\div", u"\u00F7"}, {u"\\pm", u"\u00B1"}, {u"\\mp", u"\u2213"},
            {u"\\cdot", u"\u00B7"}, {u"\\ast", u"\u2217"}, {u"\\star", u"\u22C6"},
            // relations
            {u"\\leq", u"\u2264"}, {u"\\le", u"\u2264"}, {u"\\geq", u"\u2265"}, {u"\\ge", u"\u2265"},
            {u"\\neq", u"\u2260"}, {u"\\ne", u"\u2260"}, {u"\\approx", u"\u2248"}, {u"\\equiv", u"\u2261"},
            {u"\\sim", u"\u223C"}, {u"\\propto", u"\u221D"}, {u"\\ll", u"\u226A"}, {u"\\gg", u"\u226B"},
            // large operators and calculus
            {u"\\sum", u"\u2211"}, {u"\\prod", u"\u220F"}, {u"\\int", u"\u222B"}, {u"\\oint", u"\u222E"},
            {u"\\iint", u"\u222C"}, {u"\\partial", u"\u2202"}, {u"\\nabla", u"\u2207"}, {u"\\infty", u"\u221E"},
            {u"\\prime", u"\u2032"}, {u"\\hbar", u"\u210F"}, {u"\\ell", u"\u2113"},
            // function names
            {u"\\lim", u"lim"}, {u"\\sin", u"sin"}, {u"\\cos", u"cos"}, {u"\\tan", u"tan"}, {u"\\cot", u"cot"},
            {u"\\sec", u"sec"}, {u"\\csc", u"csc"}, {u"\\sinh", u"sinh"}, {u"\\cosh", u"cosh"}, {u"\\tanh", u"tanh"},
            {u"\\log", u"log"}, {u"\\ln", u"ln"}, {u"\\exp", u"exp"}, {u"\\det", u"det"}, {u"\\max", u"max"},
            {u"\\min", u"min"}, {u"\\gcd", u"gcd"}, {u"\\arg", u"arg"},
            // arrows
            {u"\\iff", u"\u21D4"}, {u"\\implies", u"\u21D2"}, {u"\\rightarrow", u"\u2192"}, {u"\\leftarrow", u"\u2190"},
            {u"\\Rightarrow", u"\u21D2"}, {u"\\Leftarrow", u"\u21D0"}, {u"\\leftrightarrow", u"\u2194"},
            {u"\\to", u"\u2192"}, {u"\\mapsto", u"\u21A6"},
            // sets and logic
            {u"\\in", u"\u2208"}, {u"\\notin", u"\u2209"}, {u"\\subset", u"\u2282"}, {u"\\subseteq", u"\u2286"},
            {u"\\supset", u"\u2283"}, {u"\\supseteq", u"\u2287"}, {u"\\cup", u"\u222A"}, {u"\\cap", u"\u2229"},
            {u"\\emptyset", u"\u2205"}, {u"\\varnothing", u"\u2205"}, {u"\\forall", u"\u2200"}, {u"\\exists", u"\u2203"},
            {u"\\neg", u"\u00AC"}, {u"\\land", u"\u2227"}, {u"\\wedge", u"\u2227"}, {u"\\lor", u"\u2228"},
            {u"\\vee", u"\u2228"},
            // geometry
            {u"\\angle", u"\u2220"}, {u"\\degree", u"\u00B0"}, {u"\\perp", u"\u22A5"}, {u"\\parallel", u"\u2225"},
            // dots
            {u"\\dots", u"\u2026"}, {u"\\ldots", u"\u2026"}, {u"\\cdots", u"\u22EF"},
            // removed
            {u"\\left", u""}, {u"\\right", u""}, {u"\\displaystyle", u""}, {u"\\limits", u""}, {u"\\!", u""},
            // spacing
            {u"\\quad", u"  "}, {u"\\qquad", u"    "}, {u"\\,", u" "}, {u"\\;", u" "}, {u"\\:", u" "}, {u"\\ ", u" "},
            // line break
            {u"\\\\", u"\n"},
        };
        for (const auto &[command, replacement] : commands)
            t.commandsLongestFirst.emplace_back(QString::fromUtf16(command), QString::fromUtf16(replacement));
        std::stable_sort(t.commandsLongestFirst.begin(), t.commandsLongestFirst.end(),
                         [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });

        const QString superscriptKeys = QStringLiteral("0123456789+-=()niabcdefghjklmoprstuvwxyz");
        const QString superscriptValues = QStringLiteral(
            "\u2070\u00B9\u00B2\u00B3\u2074\u2075\u2076\u2077\u2078\u2079\u207A\u207B\u207C\u207D\u207E\u207F\u2071"
            "\u1D43\u1D47\u1D9C\u1D48\u1D49\u1DA0\u1D4D\u02B0\u02B2\u1D4F\u02E1\u1D50\u1D52\u1D56\u02B3\u02E2\u1D57"
            "\u1D58\u1D5B\u02B7\u02E3\u02B8\u1DBB");
        for (qsizetype i = 0; i < superscriptKeys.size(); ++i)
            t.superscripts.insert(QString(superscriptKeys[i]), QString(superscriptValues[i]));

        const QString subscriptKeys = QStringLiteral("0123456789+-=()aehijklmnoprstuvx");
        const QString subscriptValues = QStringLiteral(
            "\u2080\u2081\u2082\u2083\u2084\u2085\u2086\u2087\u2088\u2089\u208A\u208B\u208C\u208D\u208E\u2090\u2091"
            "\u2095\u1D62\u2C7C\u2096\u2097\u2098\u2099\u2092\u209A\u1D63\u209B\u209C\u1D64\u1D65\u2093");
        for (qsizetype i = 0; i < subscriptKeys.size(); ++i)
            t.subscripts.insert(QString(subscriptKeys[i]), QString(subscriptValues[i]));
        return t;
    }();
    return built;
}

Characters charactersOf(const QString &text)
{
    Characters characters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        characters.push_back(text.mid(start, end - start));
        start = end;
    }
    return characters;
}

QString joined(const Characters &characters, std::size_t from, std::size_t to)
{
    QString text;
    for (std::size_t i = from; i < to; ++i)
        text += characters[i];
    return text;
}

// The index just past the "}" closing the group that opens at `open`, or 0 when it never closes.
std::size_t closingBrace(const Characters &characters, std::size_t open)
{
    int depth = 0;
    for (std::size_t i = open; i < characters.size(); ++i) {
        if (characters[i] == u"{")
            ++depth;
        else if (characters[i] == u"}" && --depth == 0)
            return i + 1;
    }
    return 0;
}

QString rewriteCommand(const QString &text, const QString &command, std::size_t argumentCount,
                       const std::function<QString(const QStringList &)> &build)
{
    const Characters characters = charactersOf(text);
    const Characters commandCharacters = charactersOf(command);
    QString output;
    std::size_t p = 0;
    while (p < characters.size()) {
        bool spelled = p + commandCharacters.size() <= characters.size();
        for (std::size_t k = 0; spelled && k < commandCharacters.size(); ++k)
            spelled = characters[p + k] == commandCharacters[k];
        if (spelled) {
            std::size_t q = p + commandCharacters.size();
            QStringList arguments;
            while (arguments.size() < static_cast<qsizetype>(argumentCount)) {
                if (q >= characters.size() || characters[q] != u"{")
                    break;
                const std::size_t after = closingBrace(characters, q);
                if (after == 0)
                    break;
                arguments.push_back(joined(characters, q + 1, after - 1));
                q = after;
            }
            if (arguments.size() == static_cast<qsizetype>(argumentCount)) {
                output += build(arguments);
                p = q;
                continue;
            }
        }
        output += characters[p];
        ++p;
    }
    return output;
}

QString rewriteUntilStable(QString text, const QString &command, std::size_t argumentCount,
                           const std::function<QString(const QStringList &)> &build)
{
    if (!text.contains(command))
        return text;
    for (;;) {
        QString next = rewriteCommand(text, command, argumentCount, build);
        if (next == text)
            return text;
        text = std::move(next);
    }
}

QString scriptPass(const QString &text, const QString &marker, const QHash<QString, QString> &table)
{
    const Characters characters = charactersOf(text);
    QString output;
    std::size_t i = 0;
    while (i < characters.size()) {
        if (characters[i] != marker || i + 1 >= characters.size()) {
            output += characters[i];
            ++i;
            continue;
        }
        const QString &next = characters[i + 1];
        if (next == u"{") {
            const std::size_t after = closingBrace(characters, i + 1);
            if (after == 0) {
                output += marker;
                ++i;
                continue;
            }
            bool allMapped = after - 1 > i + 2;
            QString mapped;
            for (std::size_t k = i + 2; allMapped && k < after - 1; ++k) {
                const auto found = table.constFind(characters[k]);
                if (found == table.constEnd())
                    allMapped = false;
                else
                    mapped += *found;
            }
            output += allMapped ? mapped : marker + u'(' + joined(characters, i + 2, after - 1) + u')';
            i = after;
            continue;
        }
        const auto found = table.constFind(next);
        output += found != table.constEnd() ? *found : marker + next;
        i += 2;
    }
    return output;
}

} // namespace

FormulaRenderResult UnicodeFormulaRenderer::render(const QString &source) const
{
    const QString normalized = source.trimmed();
    if (normalized.isEmpty())
        return {FormulaRenderResult::Kind::empty, {}, {}};

    const Tables &t = tables();
    QString text = rewriteUntilStable(normalized, QStringLiteral("\\frac"), 2, [](const QStringList &arguments) {
        return u'(' + arguments[0] + QStringLiteral(")/(") + arguments[1] + u')';
    });
    text = rewriteUntilStable(text, QStringLiteral("\\sqrt"), 1,
                              [](const QStringList &arguments) { return QStringLiteral("√(") + arguments[0] + u')'; });
    for (const auto &[command, replacement] : t.commandsLongestFirst)
        text.replace(command, replacement);
    text = scriptPass(text, QStringLiteral("^"), t.superscripts);
    text = scriptPass(text, QStringLiteral("_"), t.subscripts);

    if (text.contains(u'\\') || text.contains(u'{') || text.contains(u'}'))
        return {FormulaRenderResult::Kind::rawSource, normalized, normalized};
    return {FormulaRenderResult::Kind::rendered, normalized, text};
}

} // namespace tavrel
