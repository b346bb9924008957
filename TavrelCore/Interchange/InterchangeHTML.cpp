#include "Interchange/InterchangeHTML.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace tavrel::InterchangeHTML {

bool operator==(const Element &lhs, const Element &rhs)
{
    if (lhs.name != rhs.name || lhs.attributes != rhs.attributes || lhs.children.size() != rhs.children.size())
        return false;
    for (std::size_t i = 0; i < lhs.children.size(); ++i) {
        if (!(lhs.children[i] == rhs.children[i]))
            return false;
    }
    return true;
}

bool operator==(const Node &lhs, const Node &rhs)
{
    if (const QString *text = lhs.asText()) {
        const QString *other = rhs.asText();
        return other && *text == *other;
    }
    const Element *other = rhs.asElement();
    return other && *lhs.asElement() == *other;
}

const QSet<QString> &voidElements()
{
    static const QSet<QString> names{
        QStringLiteral("area"),  QStringLiteral("base"),   QStringLiteral("br"),    QStringLiteral("col"),
        QStringLiteral("embed"), QStringLiteral("hr"),     QStringLiteral("img"),   QStringLiteral("input"),
        QStringLiteral("link"),  QStringLiteral("meta"),   QStringLiteral("param"), QStringLiteral("source"),
        QStringLiteral("track"), QStringLiteral("wbr"),
    };
    return names;
}

const QHash<QString, QSet<QString>> &impliedEndTags()
{
    static const QHash<QString, QSet<QString>> rules{
        {QStringLiteral("li"), {QStringLiteral("li")}},
        {QStringLiteral("p"), {QStringLiteral("p")}},
        {QStringLiteral("tr"), {QStringLiteral("tr"), QStringLiteral("td"), QStringLiteral("th")}},
        {QStringLiteral("td"), {QStringLiteral("td"), QStringLiteral("th")}},
        {QStringLiteral("th"), {QStringLiteral("td"), QStringLiteral("th")}},
        {QStringLiteral("dt"), {QStringLiteral("dt"), QStringLiteral("dd")}},
        {QStringLiteral("dd"), {QStringLiteral("dt"), QStringLiteral("dd")}},
    };
    return rules;
}

const QHash<QString, QString> &namedEntities()
{
    static const QHash<QString, QString> entities = [] {
        struct Entry {
            const char *name;
            const char16_t *value;
        };
        static constexpr Entry entries[] = {
            {"amp", u"&"},       {"lt", u"<"},        {"gt", u">"},        {"quot", u"\""},     {"apos", u"'"},
            {"nbsp", u" "},      {"ndash", u"\u2013"}, {"mdash", u"\u2014"}, {"hellip", u"\u2026"}, {"lsquo", u"\u2018"},
            {"rsquo", u"\u2019"}, {"ldquo", u"\u201C"}, {"rdquo", u"\u201D"}, {"laquo", u"\u00AB"}, {"raquo", u"\u00BB"},
            {"bull", u"\u2022"},  {"middot", u"\u00B7"}, {"deg", u"\u00B0"},  {"plusmn", u"\u00B1"}, {"times", u"\u00D7"},
            {"divide", u"\u00F7"}, {"ne", u"\u2260"},    {"le", u"\u2264"},   {"ge", u"\u2265"},   {"asymp", u"\u2248"},
            {"infin", u"\u221E"}, {"prime", u"\u2032"},  {"larr", u"\u2190"}, {"rarr", u"\u2192"}, {"harr", u"\u2194"},
            {"uarr", u"\u2191"},  {"darr", u"\u2193"},   {"alpha", u"\u03B1"}, {"beta", u"\u03B2"}, {"gamma", u"\u03B3"},
            {"delta", u"\u03B4"}, {"epsilon", u"\u03B5"}, {"theta", u"\u03B8"}, {"lambda", u"\u03BB"}, {"mu", u"\u03BC"},
            {"pi", u"\u03C0"},    {"sigma", u"\u03C3"},  {"phi", u"\u03C6"},  {"omega", u"\u03C9"}, {"Delta", u"\u0394"},
            {"Sigma", u"\u03A3"}, {"Omega", u"\u03A9"},  {"sup1", u"\u00B9"}, {"sup2", u"\u00B2"}, {"sup3", u"\u00B3"},
            {"frac12", u"\u00BD"}, {"frac14", u"\u00BC"}, {"euro", u"\u20AC"}, {"pound", u"\u00A3"}, {"yen", u"\u00A5"},
            {"cent", u"\u00A2"},  {"copy", u"\u00A9"},   {"reg", u"\u00AE"},  {"trade", u"\u2122"}, {"sect", u"\u00A7"},
            {"para", u"\u00B6"},  {"shy", u""},          {"zwnj", u""},       {"zwj", u""},
        };
        QHash<QString, QString> table;
        for (const Entry &entry : entries)
            table.insert(QString::fromLatin1(entry.name), QString::fromUtf16(entry.value));
        return table;
    }();
    return entities;
}

namespace {

// Unicode White_Space: every such character lies in the Basic Multilingual Plane.
bool isMarkupSpace(QChar character)
{
    return character.isSpace();
}

// The whole text as an unsigned 32-bit number in `base`, an optional leading "+" allowed.
std::optional<std::uint32_t> referenceNumber(QStringView digits, int base)
{
    if (digits.startsWith(u'+'))
        digits = digits.mid(1);
    if (digits.isEmpty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (QChar character : digits) {
        const char16_t unit = character.unicode();
        int digit = -1;
        if (unit >= u'0' && unit <= u'9')
            digit = unit - u'0';
        else if (base == 16 && unit >= u'a' && unit <= u'f')
            digit = unit - u'a' + 10;
        else if (base == 16 && unit >= u'A' && unit <= u'F')
            digit = unit - u'A' + 10;
        if (digit < 0 || digit >= base)
            return std::nullopt;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (value > 0xFFFFFFFFULL)
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::optional<QString> resolvedEntity(QStringView name)
{
    if (name.startsWith(u'#')) {
        std::optional<std::uint32_t> number;
        if (name.size() >= 3 && (name[1] == u'x' || name[1] == u'X'))
            number = referenceNumber(name.mid(2), 16);
        else
            number = referenceNumber(name.mid(1), 10);
        if (!number || *number > 0x10FFFF || (*number >= 0xD800 && *number <= 0xDFFF))
            return std::nullopt;
        const char32_t scalar = *number;
        return QString::fromUcs4(&scalar, 1);
    }
    const QHash<QString, QString> &table = namedEntities();
    if (const auto found = table.constFind(name.toString()); found != table.constEnd())
        return *found;
    return std::nullopt;
}

} // namespace

QString decodeEntities(QStringView text)
{
    qsizetype ampersand = text.indexOf(u'&');
    if (ampersand < 0)
        return text.toString();
    // A reference is at most 12 characters from "&" to ";": looking no further keeps runs of "&"
    // without a ";" linear.
    constexpr qsizetype longestReference = 12;
    QString decoded;
    decoded.reserve(text.size());
    qsizetype position = 0;
    while (ampersand >= 0) {
        decoded.append(text.mid(position, ampersand - position));
        const QStringView window = text.mid(ampersand + 1, longestReference);
        const qsizetype semicolon = window.indexOf(u';');
        std::optional<QString> value;
        if (semicolon >= 0)
            value = resolvedEntity(window.first(semicolon));
        if (value) {
            decoded.append(*value);
            position = ampersand + 1 + semicolon + 1;
        } else {
            decoded.append(u'&');
            position = ampersand + 1;
        }
        ampersand = text.indexOf(u'&', position);
    }
    decoded.append(text.mid(position));
    return decoded;
}

namespace {

// A tag or attribute name lowercased. The names card markup is made of are handed out from one table
// of shared strings, so a tag costs no new string for its name.
QString lowercaseName(QStringView name)
{
    // Literals: their shared data has no count to change, so threads reading markup side by side never
    // contend over one.
    static const QSet<QString> common{
        QStringLiteral("a"), QStringLiteral("abbr"), QStringLiteral("b"), QStringLiteral("big"),
        QStringLiteral("blockquote"), QStringLiteral("br"), QStringLiteral("center"), QStringLiteral("code"),
        QStringLiteral("dd"), QStringLiteral("del"), QStringLiteral("div"), QStringLiteral("dl"),
        QStringLiteral("dt"), QStringLiteral("em"), QStringLiteral("font"), QStringLiteral("h1"),
        QStringLiteral("h2"), QStringLiteral("h3"), QStringLiteral("h4"), QStringLiteral("h5"), QStringLiteral("h6"),
        QStringLiteral("hr"), QStringLiteral("i"), QStringLiteral("img"), QStringLiteral("ins"),
        QStringLiteral("li"), QStringLiteral("mark"), QStringLiteral("ol"), QStringLiteral("p"),
        QStringLiteral("pre"), QStringLiteral("s"), QStringLiteral("small"), QStringLiteral("span"),
        QStringLiteral("strike"), QStringLiteral("strong"), QStringLiteral("sub"), QStringLiteral("sup"),
        QStringLiteral("table"), QStringLiteral("tbody"), QStringLiteral("td"), QStringLiteral("tfoot"),
        QStringLiteral("th"), QStringLiteral("thead"), QStringLiteral("tr"), QStringLiteral("u"),
        QStringLiteral("ul"), QStringLiteral("alt"), QStringLiteral("class"), QStringLiteral("color"),
        QStringLiteral("colspan"), QStringLiteral("face"), QStringLiteral("height"), QStringLiteral("href"),
        QStringLiteral("id"), QStringLiteral("rowspan"), QStringLiteral("size"), QStringLiteral("src"),
        QStringLiteral("style"), QStringLiteral("title"), QStringLiteral("width")
    };
    for (const QChar character : name) {
        if (character.unicode() >= 0x80 || (character >= u'A' && character <= u'Z'))
            return name.toString().toLower();
    }
    // Lookups by a view of the markup: QSet finds a QString, and a lowercase name needs no copy to
    // be compared, only to be kept.
    const QString probe = QString::fromRawData(name.data(), name.size());
    if (const auto found = common.constFind(probe); found != common.constEnd())
        return *found;
    return name.toString();
}

struct ParsedTag {
    QString name;
    Attributes attributes;
};

ParsedTag parsedTag(QStringView content)
{
    ParsedTag tag;
    const qsizetype length = content.size();
    qsizetype p = 0;
    const auto skipSpace = [&] {
        while (p < length && isMarkupSpace(content[p]))
            ++p;
    };
    skipSpace();
    const qsizetype nameStart = p;
    while (p < length && !isMarkupSpace(content[p]) && content[p] != u'/')
        ++p;
    tag.name = lowercaseName(content.mid(nameStart, p - nameStart));
    if (tag.name.isEmpty())
        return tag;
    while (p < length) {
        skipSpace();
        if (p >= length)
            break;
        if (content[p] == u'/') {
            ++p;
            continue;
        }
        const qsizetype attributeStart = p;
        while (p < length && !isMarkupSpace(content[p]) && content[p] != u'=' && content[p] != u'/')
            ++p;
        if (p == attributeStart) {
            ++p; // an "=" (or a second "/") with no name before it
            continue;
        }
        const QString attributeName = lowercaseName(content.mid(attributeStart, p - attributeStart));
        skipSpace();
        QString value;
        if (p < length && content[p] == u'=') {
            ++p;
            skipSpace();
            if (p < length) {
                const QChar first = content[p];
                if (first == u'"' || first == u'\'') {
                    const qsizetype closing = content.indexOf(first, p + 1);
                    const qsizetype end = closing < 0 ? length : closing;
                    value = decodeEntities(content.mid(p + 1, end - p - 1));
                    p = closing < 0 ? length : closing + 1;
                } else {
                    const qsizetype valueStart = p;
                    while (p < length && !isMarkupSpace(content[p]))
                        ++p;
                    value = decodeEntities(content.mid(valueStart, p - valueStart));
                }
            }
        }
        tag.attributes.insert(attributeName, value);
    }
    return tag;
}

// The tokenizer's pass over one text. Tag ends are found with a memory of the scans that found no
// tag: from a given position in a given quoting state a scan always ends the same way, so a scan that
// reaches a position an earlier tag-less scan passed in the same state stops there. Every position
// is walked a bounded number of times, so crafted unclosed quotes stay linear.
class Tokenizer {
public:
    explicit Tokenizer(QStringView markup) : m_text(markup) {}

    std::vector<Token> run()
    {
        const qsizetype length = m_text.size();
        qsizetype i = 0;
        while (i < length) {
            const qsizetype nextTag = m_text.indexOf(u'<', i);
            if (nextTag < 0) {
                appendText(i, length);
                break;
            }
            appendText(i, nextTag);
            i = nextTag;
            const QStringView rest = m_text.mid(i);
            // Most "<" open a tag: the markup declarations all start "<!", so only those are compared whole.
            const bool declaration = rest.size() > 1 && rest[1] == u'!';
            if (declaration && rest.startsWith(u"<!--")) {
                i = indexAfter(i, u"-->");
            } else if (declaration && rest.startsWith(u"<![CDATA[")) {
                flush();
                const qsizetype start = i + 9;
                const qsizetype terminator = m_text.indexOf(u"]]>", start);
                const qsizetype end = terminator < 0 ? length : terminator;
                if (end > start)
                    m_tokens.push_back(Token{Token::Kind::text, m_text.mid(start, end - start).toString(), {}, false});
                i = terminator < 0 ? length : terminator + 3;
            } else if (rest.size() > 1 && rest[1] == u'?') {
                i = indexAfter(i, u"?>");
            } else if (rest.size() > 1 && rest[1] == u'!') {
                i = indexAfter(i, u">");
            } else if (const std::optional<qsizetype> end = tagEnd(i)) {
                flush();
                readTag(m_text.mid(i + 1, *end - i - 1));
                i = *end + 1;
                if (m_swallowsContent) {
                    m_swallowsContent = false;
                    const QString closing = QStringLiteral("</") + m_tokens.back().text + u'>';
                    m_tokens.pop_back();
                    i = indexAfter(i, closing);
                }
            } else {
                appendText(i, i + 1); // a bare "<"
                ++i;
            }
        }
        flush();
        return std::move(m_tokens);
    }

private:
    enum Quoting : std::uint8_t { outside = 1, inDoubleQuotes = 2, inApostrophes = 4 };

    // Text up to the next token is a range of the markup, copied once when its token is made; only
    // text that a comment splits is gathered in the buffer.
    void appendText(qsizetype from, qsizetype to)
    {
        if (from == to)
            return;
        if (!m_buffer.isEmpty()) {
            m_buffer.append(m_text.mid(from, to - from));
        } else if (m_pendingFrom == m_pendingTo) {
            m_pendingFrom = from;
            m_pendingTo = to;
        } else if (m_pendingTo == from) {
            m_pendingTo = to;
        } else {
            m_buffer.append(m_text.mid(m_pendingFrom, m_pendingTo - m_pendingFrom));
            m_buffer.append(m_text.mid(from, to - from));
        }
    }

    void flush()
    {
        if (m_buffer.isEmpty() && m_pendingFrom == m_pendingTo)
            return;
        const QStringView text = m_buffer.isEmpty() ? m_text.mid(m_pendingFrom, m_pendingTo - m_pendingFrom) : QStringView(m_buffer);
        m_tokens.push_back(Token{Token::Kind::text, decodeEntities(text), {}, false});
        m_buffer.clear();
        m_pendingFrom = m_pendingTo = 0;
    }

    // Just after the first match of `needle` from `from`, characters compared lowercased; the end of
    // the input when there is none.
    [[nodiscard]] qsizetype indexAfter(qsizetype from, QStringView needle) const
    {
        const qsizetype found = m_text.indexOf(needle, from, Qt::CaseInsensitive);
        return found < 0 ? m_text.size() : found + needle.size();
    }

    [[nodiscard]] bool knownTagless(qsizetype position, Quoting state) const
    {
        return !m_tagless.empty() && (m_tagless[static_cast<std::size_t>(position)] & state) != 0;
    }

    // The position of the ">" ending the tag opened by the "<" at `open`; none when a bare "<" or the
    // end of the input comes first (also inside a quoted run).
    std::optional<qsizetype> tagEnd(qsizetype open)
    {
        const qsizetype length = m_text.size();
        Quoting state = outside;
        qsizetype p = open + 1;
        bool found = false;
        for (; p < length; ++p) {
            if (knownTagless(p, state))
                break;
            const QChar character = m_text[p];
            if (state == outside) {
                if (character == u'>') {
                    found = true;
                    break;
                }
                if (character == u'<')
                    break;
                if (character == u'"')
                    state = inDoubleQuotes;
                else if (character == u'\'')
                    state = inApostrophes;
            } else if ((state == inDoubleQuotes && character == u'"') || (state == inApostrophes && character == u'\'')) {
                state = outside;
            }
        }
        if (found)
            return p;
        rememberTagless(open + 1, p);
        return std::nullopt;
    }

    // Marks the positions of a scan from `from` (outside quotes) up to `stop` as leading to no tag.
    void rememberTagless(qsizetype from, qsizetype stop)
    {
        if (m_tagless.empty())
            m_tagless.assign(static_cast<std::size_t>(m_text.size()) + 1, 0);
        Quoting state = outside;
        for (qsizetype p = from; p < stop; ++p) {
            m_tagless[static_cast<std::size_t>(p)] |= state;
            const QChar character = m_text[p];
            if (state == outside) {
                if (character == u'"')
                    state = inDoubleQuotes;
                else if (character == u'\'')
                    state = inApostrophes;
            } else if ((state == inDoubleQuotes && character == u'"') || (state == inApostrophes && character == u'\'')) {
                state = outside;
            }
        }
    }

    void readTag(QStringView content)
    {
        if (content.startsWith(u'/')) {
            ParsedTag tag = parsedTag(content.mid(1));
            m_tokens.push_back(Token{Token::Kind::close, std::move(tag.name), {}, false});
            return;
        }
        bool selfClosing = false;
        if (content.endsWith(u'/')) {
            selfClosing = true;
            content.chop(1);
        }
        ParsedTag tag = parsedTag(content);
        if (tag.name.isEmpty())
            return;
        selfClosing = selfClosing || voidElements().contains(tag.name);
        m_swallowsContent = tag.name == u"script" || tag.name == u"style";
        m_tokens.push_back(Token{Token::Kind::open, std::move(tag.name), std::move(tag.attributes), selfClosing});
    }

    QStringView m_text;
    // The text waiting for its token: markup[m_pendingFrom, m_pendingTo), or the buffer when it is not one range.
    qsizetype m_pendingFrom = 0;
    qsizetype m_pendingTo = 0;
    QString m_buffer;
    std::vector<Token> m_tokens;
    // Per position, the quoting states from which a scan is known to find no tag (Quoting bits).
    std::vector<std::uint8_t> m_tagless;
    bool m_swallowsContent = false;
};

struct OpenElement {
    QString name;
    Attributes attributes;
    std::vector<Node> children;
};

class TreeBuilder {
public:
    // Takes the tokens' texts and attributes into the nodes.
    std::vector<Node> build(std::vector<Token> &tokens)
    {
        for (Token &token : tokens) {
            switch (token.kind) {
            case Token::Kind::text: attach(Node::text(std::move(token.text))); break;
            case Token::Kind::open: open(token); break;
            case Token::Kind::close: close(token.text); break;
            }
        }
        while (!m_stack.empty())
            pop();
        return std::move(m_top);
    }

private:
    void attach(Node node)
    {
        (m_stack.empty() ? m_top : m_stack.back().children).push_back(std::move(node));
    }

    void pop()
    {
        OpenElement top = std::move(m_stack.back());
        m_stack.pop_back();
        if (m_openCounts) {
            if (auto count = m_openCounts->find(top.name); count != m_openCounts->end() && --*count == 0)
                m_openCounts->erase(count);
        }
        attach(Node::element(Element{std::move(top.name), std::move(top.attributes), std::move(top.children)}));
    }

    // Whether an open element carries the name: a shallow stack is looked through, a deep one counted.
    [[nodiscard]] bool isOpen(const QString &name) const
    {
        if (m_openCounts)
            return m_openCounts->contains(name);
        return std::any_of(m_stack.begin(), m_stack.end(), [&](const OpenElement &element) { return element.name == name; });
    }

    void push(OpenElement element)
    {
        if (!m_openCounts && m_stack.size() >= mostLookedThrough) {
            m_openCounts.emplace();
            for (const OpenElement &open : m_stack)
                ++(*m_openCounts)[open.name];
        }
        if (m_openCounts)
            ++(*m_openCounts)[element.name];
        m_stack.push_back(std::move(element));
    }

    void open(Token &token)
    {
        const QHash<QString, QSet<QString>> &rules = impliedEndTags();
        if (const auto closes = rules.constFind(token.text); closes != rules.constEnd()) {
            while (!m_stack.empty() && closes->contains(m_stack.back().name))
                pop();
        }
        if (static_cast<int>(m_stack.size()) >= maximumDepth)
            return;
        if (token.selfClosing) {
            attach(Node::element(Element{std::move(token.text), std::move(token.attributes), {}}));
            return;
        }
        push(OpenElement{std::move(token.text), std::move(token.attributes), {}});
    }

    void close(const QString &name)
    {
        if (!isOpen(name))
            return;
        while (!m_stack.empty()) {
            const bool matches = m_stack.back().name == name;
            pop();
            if (matches)
                return;
        }
    }

    // Up to this many open elements, a close tag looks through them for its name.
    static constexpr std::size_t mostLookedThrough = 16;

    std::vector<OpenElement> m_stack;
    std::vector<Node> m_top;
    // How many open elements carry each name once the stack grew deep, so a stray close tag costs no
    // walk of a deep stack; none while it is shallow.
    std::optional<QHash<QString, int>> m_openCounts;
};

} // namespace

std::vector<Token> tokenize(QStringView markup)
{
    return Tokenizer(markup).run();
}

std::vector<Node> parse(const std::vector<Token> &tokens)
{
    std::vector<Token> copies = tokens;
    return TreeBuilder().build(copies);
}

std::vector<Node> parse(std::vector<Token> &&tokens)
{
    return TreeBuilder().build(tokens);
}

} // namespace tavrel::InterchangeHTML
