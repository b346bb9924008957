/*
 * Turns LaTeX source into plain Unicode text through a fixed sequence of text passes, without
 * building a syntax tree. Fractions and roots are rewritten first, then commands are replaced by
 * symbols from a table, then superscripts and subscripts are converted, and each pass works on the
 * text the one before it produced. The passes that deal with braces split the text into
 * user-perceived characters and look up brace pairs found beforehand in a single scan. The tables
 * are built once and shared read-only between calls. A backslash or brace that survives to the end
 * discards the converted text in favour of the trimmed source.
 */
#include "CardContent/FormulaRenderer.h"

#include <QHash>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <utility>
#include <vector>

namespace tavrel {

namespace {

struct Tables {
    // The commands are applied one after another over the whole text, so a command must come
    // before any shorter one it begins with. Were `\in` replaced before `\int`, the integral would
    // turn into "∈t".
    std::vector<std::pair<QString, QString>> commandsLongestFirst;
    // Keyed by the one code unit of a character; every key is ASCII.
    QHash<char16_t, QString> superscripts;
    // Covers fewer letters than the superscripts: there is no entry for "b", so `x_b` stays as
    // written while `x^b` is converted.
    QHash<char16_t, QString> subscripts;
};

// The function-local static is built on the first call, and the language makes that initialisation
// safe when several threads arrive together.
const Tables &tables()
{
    static const Tables built = [] {
        Tables t;
        // An empty replacement removes the command and keeps what follows, so `\left(` becomes
        // "(". A command absent from this list keeps its backslash, which makes render() return
        // the raw source.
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
        // Puts `\subseteq` before `\subset` and `\leq` before `\le`, so entries can be added above
        // without regard to their prefixes.
        std::stable_sort(t.commandsLongestFirst.begin(), t.commandsLongestFirst.end(),
                         [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });

        // Keys and values are paired by position, so an addition must go at the same index in both
        // strings. Each value must be a single UTF-16 code unit: a character that takes two would
        // shift the pairs after it. "n" and "i" stand right after ")" because their values do.
        const QString superscriptKeys = QStringLiteral("0123456789+-=()niabcdefghjklmoprstuvwxyz");
        const QString superscriptValues = QStringLiteral(
            "\u2070\u00B9\u00B2\u00B3\u2074\u2075\u2076\u2077\u2078\u2079\u207A\u207B\u207C\u207D\u207E\u207F\u2071"
            "\u1D43\u1D47\u1D9C\u1D48\u1D49\u1DA0\u1D4D\u02B0\u02B2\u1D4F\u02E1\u1D50\u1D52\u1D56\u02B3\u02E2\u1D57"
            "\u1D58\u1D5B\u02B7\u02E3\u02B8\u1DBB");
        for (qsizetype i = 0; i < superscriptKeys.size(); ++i)
            t.superscripts.insert(superscriptKeys[i].unicode(), QString(superscriptValues[i]));

        // Paired by position under the same conditions as the superscripts.
        const QString subscriptKeys = QStringLiteral("0123456789+-=()aehijklmnoprstuvx");
        const QString subscriptValues = QStringLiteral(
            "\u2080\u2081\u2082\u2083\u2084\u2085\u2086\u2087\u2088\u2089\u208A\u208B\u208C\u208D\u208E\u2090\u2091"
            "\u2095\u1D62\u2C7C\u2096\u2097\u2098\u2099\u2092\u209A\u1D63\u209B\u209C\u1D64\u1D65\u2093");
        for (qsizetype i = 0; i < subscriptKeys.size(); ++i)
            t.subscripts.insert(subscriptKeys[i].unicode(), QString(subscriptValues[i]));
        return t;
    }();
    return built;
}

// The user-perceived characters (extended grapheme clusters) of a text, as views into it. The text
// must outlive this.
class Characters {
public:
    explicit Characters(QStringView text) : m_text(text)
    {
        // The leading 0 gives n characters n + 1 bounds, so size() needs no special case and empty
        // text has size 0. An "e" with a combining accent followed by "x" gives bounds 0, 2, 3 and
        // hence two characters.
        m_bounds.push_back(0);
        if (text.isEmpty())
            return;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
        while (finder.toNextBoundary() != -1)
            m_bounds.push_back(finder.position());
    }

    [[nodiscard]] std::size_t size() const noexcept { return m_bounds.size() - 1; }
    [[nodiscard]] QStringView operator[](std::size_t i) const { return span(i, i + 1); }
    // Characters from..to, `to` excluded.
    [[nodiscard]] QStringView span(std::size_t from, std::size_t to) const
    {
        // `to` may equal size(), since the last bound is the end of the text, and `from` equal to
        // `to` gives an empty view.
        return m_text.sliced(m_bounds[from], m_bounds[to] - m_bounds[from]);
    }
    [[nodiscard]] bool is(std::size_t i, char16_t c) const
    {
        // The length check means that a brace carrying a combining mark is not taken for a brace.
        return m_bounds[i + 1] - m_bounds[i] == 1 && m_text[m_bounds[i]] == c;
    }

    // For each "{", the index just past the "}" closing it (depth counted from that brace), or 0 when
    // it never closes; 0 for every other character. One pass, so that looking a group up costs nothing
    // however unbalanced the text is.
    [[nodiscard]] std::vector<std::size_t> closingBraces() const
    {
        std::vector<std::size_t> closing(size(), 0);
        // Holds the braces still waiting for their partner, innermost last. In "{a{b}" the "}" at
        // 4 closes the brace at 2, giving 5 there, while the brace at 0 stays on the stack and
        // keeps its 0. A "}" that meets an empty stack is ignored.
        std::vector<std::size_t> open;
        for (std::size_t i = 0; i < size(); ++i) {
            if (is(i, u'{')) {
                open.push_back(i);
            } else if (is(i, u'}') && !open.empty()) {
                closing[open.back()] = i + 1;
                open.pop_back();
            }
        }
        return closing;
    }

private:
    QStringView m_text;
    // Ascending code unit offsets into m_text, whereas the indices taken by the methods count
    // characters.
    std::vector<qsizetype> m_bounds;
};

// A command with brace-group arguments, written as `opening` argument (`between` argument)... `closing`.
struct CommandRewrite {
    QStringView command;
    // With 0, the count of following arguments computed in rewriteAll would wrap around, being
    // unsigned.
    std::size_t argumentCount; // at least 1
    QStringView opening;
    // Not used when the command takes a single argument.
    QStringView between;
    QStringView closing;
};

// Rewrites every use of the command that has all its arguments, and the uses nested in their arguments,
// in one pass: the text inside an argument is rewritten as it is copied, and the argument's closing
// brace, found ahead of time, becomes `between` or `closing`. Rewriting until nothing changes gives the
// same text, because a rewrite only replaces balanced braces and never spells the command anew.
QString rewriteAll(const QString &text, const CommandRewrite &rewrite)
{
    // Spares texts without the command the cost of splitting them into characters.
    if (!text.contains(rewrite.command))
        return text;
    const Characters characters(text);
    // Characters keeps a view, so this string needs a name and must live as long as `command`.
    const QString commandText = rewrite.command.toString();
    const Characters command(commandText);
    const std::vector<std::size_t> closing = characters.closingBraces();
    const std::size_t count = characters.size();

    const auto spelledAt = [&](std::size_t p) {
        if (p + command.size() > count)
            return false;
        for (std::size_t k = 0; k < command.size(); ++k) {
            if (characters[p + k] != command[k])
                return false;
        }
        return true;
    };
    // Arguments must follow the command and each other directly. `\frac12` or `\frac {a}{b}` is
    // copied unchanged, and its backslash later makes render() return the raw source.
    const auto argumentsFrom = [&](std::size_t q) {
        for (std::size_t argument = 0; argument < rewrite.argumentCount; ++argument) {
            if (q >= count || !characters.is(q, u'{') || closing[q] == 0)
                return false;
            q = closing[q];
        }
        return true;
    };

    // The arguments being copied, innermost last: the index of the "}" that ends each, and how many
    // arguments of its command follow it.
    struct OpenArgument {
        std::size_t end;
        std::size_t argumentsAfter;
    };
    // Brace pairs nest, so the innermost argument ends first and comparing `p` with the last entry
    // is enough.
    std::vector<OpenArgument> open;
    QString output;
    output.reserve(text.size());
    std::size_t p = 0;
    while (p < count) {
        if (!open.empty() && p == open.back().end) {
            OpenArgument &argument = open.back();
            if (argument.argumentsAfter > 0) {
                // The next argument's "{" follows at once; it was checked to close.
                output += rewrite.between;
                // Here `p` is the "}" just reached and p + 1 the next "{". `closing` points past
                // the matching brace, hence the - 1. Moving on by 2 skips both braces; if the next
                // argument is empty, `p` lands on its end and the next turn handles it.
                argument.end = closing[p + 1] - 1;
                --argument.argumentsAfter;
                p += 2;
            } else {
                output += rewrite.closing;
                open.pop_back();
                ++p;
            }
            continue;
        }
        const std::size_t firstBrace = p + command.size();
        if (spelledAt(p) && argumentsFrom(firstBrace)) {
            output += rewrite.opening;
            // For `\frac{a}{b}` the first brace is at 5 and closes at 7, so "(" is written and an
            // entry with end 7 and one argument to follow is pushed. At 7 `between` is written and
            // the end moves to 10, where `closing` completes "(a)/(b)". Copying resumes inside the
            // argument, which is how nested uses are found.
            open.push_back({closing[firstBrace] - 1, rewrite.argumentCount - 1});
            p = firstBrace + 1;
            continue;
        }
        output += characters[p];
        ++p;
    }
    return output;
}

// Replaces the character or brace group after each `marker` by its script form from `table`, and
// falls back to a readable plain form where that is not possible.
QString scriptPass(const QString &text, char16_t marker, const QHash<char16_t, QString> &table)
{
    if (!text.contains(QChar(marker)))
        return text;
    const Characters characters(text);
    const std::vector<std::size_t> closing = characters.closingBraces();
    const auto mapped = [&](QStringView character) -> const QString * {
        // A letter with a combining accent spans several code units and has no script form, so it
        // must not be looked up by its first unit.
        if (character.size() != 1)
            return nullptr;
        const auto found = table.constFind(character[0].unicode());
        return found == table.constEnd() ? nullptr : &*found;
    };
    QString output;
    output.reserve(text.size());
    std::size_t i = 0;
    while (i < characters.size()) {
        // A marker at the very end has nothing to raise or lower and is copied like any other
        // character.
        if (!characters.is(i, marker) || i + 1 >= characters.size()) {
            output += characters[i];
            ++i;
            continue;
        }
        const QStringView next = characters[i + 1];
        if (characters.is(i + 1, u'{')) {
            const std::size_t after = closing[i + 1];
            // Writes the marker alone; the unclosed "{" is copied on the next turn and later makes
            // render() return the raw source.
            if (after == 0) {
                output += QChar(marker);
                ++i;
                continue;
            }
            // The group's content runs from i + 2 up to its "}" at after - 1. An empty group is
            // treated as not mapped, so `x^{}` gives "x^()".
            bool allMapped = after - 1 > i + 2;
            QString script;
            // A group is converted as a whole or not at all, so that no mixture of raised and
            // plain characters arises: `x^{2n}` gives "x²ⁿ", but `x^{2q}` gives "x^(2q)" because
            // "q" has no entry.
            for (std::size_t k = i + 2; allMapped && k < after - 1; ++k) {
                if (const QString *character = mapped(characters[k]))
                    script += *character;
                else
                    allMapped = false;
            }
            if (allMapped) {
                output += script;
            } else {
                output += QChar(marker);
                output += u'(';
                // Copied without further conversion, so braces nested in the group remain and lead
                // to the raw source.
                output += characters.span(i + 2, after - 1);
                output += u')';
            }
            i = after;
            continue;
        }
        if (const QString *character = mapped(next)) {
            output += *character;
        } else {
            output += QChar(marker);
            output += next;
        }
        // The character after the marker is consumed with it, even when it is itself a marker.
        i += 2;
    }
    return output;
}

} // namespace

FormulaRenderResult UnicodeFormulaRenderer::render(const QString &source) const
{
    const QString normalized = source.trimmed();
    // Source of white space alone counts as empty, and both strings of the result stay empty.
    if (normalized.isEmpty())
        return {FormulaRenderResult::Kind::empty, {}, {}};

    const Tables &t = tables();
    // `between` closes one parenthesis and opens the next. Running this before the scripts lets a
    // fraction in an exponent work: `x^{\frac{1}{2}}` becomes `x^{(1)/(2)}` and then
    // "x^((1)/(2))".
    QString text = rewriteAll(normalized, {u"\\frac", 2, u"(", u")/(", u")"});
    text = rewriteAll(text, {u"\\sqrt", 1, u"√(", u"", u")"});
    // Must come before the script passes, which map single characters: `x^{\left(n\right)}` first
    // becomes `x^{(n)}`, and can then turn into "x⁽ⁿ⁾".
    for (const auto &[command, replacement] : t.commandsLongestFirst)
        text.replace(command, replacement);
    text = scriptPass(text, u'^', t.superscripts);
    // Also reaches subscripts inside groups that the superscript pass put in parentheses:
    // `x^{a_1}` becomes "x^(a_1)" and then "x^(a₁)".
    text = scriptPass(text, u'_', t.subscripts);

    // One leftover is enough to drop every conversion, so the reader never sees half-converted
    // text. This covers unknown commands such as `\text` and also plain groups such as `{a}+b`,
    // whose braces no pass removes.
    if (text.contains(u'\\') || text.contains(u'{') || text.contains(u'}'))
        return {FormulaRenderResult::Kind::rawSource, normalized, normalized};
    return {FormulaRenderResult::Kind::rendered, normalized, text};
}

} // namespace tavrel
