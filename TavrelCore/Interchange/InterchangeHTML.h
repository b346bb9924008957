#pragma once

// The small, forgiving reader of the markup found in imported decks (card fields, whole deck XML
// documents). Not a conforming HTML parser: a fixed set of void elements, seven implied end-tag
// rules and 64 named character references. It never fails: any text gives a (possibly empty) list of
// nodes with lowercased tag and attribute names and decoded text. Comments, processing instructions,
// declarations and the content of script and style disappear; CDATA becomes plain text.
//
// Markup is read code point by code point (a combining mark after ">" does not hide the ">"), every
// scan is linear in the length of the input however it is crafted, and elements nested deeper than
// `maximumDepth` are left out with their text kept. Stateless; callable from any thread.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <variant>
#include <vector>

namespace tavrel::InterchangeHTML {

// Deepest nesting of elements the tree keeps; a deeper tag is ignored and its text joins the
// enclosing element, so nothing that walks the tree can exhaust the stack.
inline constexpr int maximumDepth = 256;

using Attributes = QHash<QString, QString>;

struct Node;

struct Element {
    QString name;
    Attributes attributes;
    std::vector<Node> children;

    friend bool operator==(const Element &, const Element &);
};

struct Node {
    std::variant<QString, Element> value;

    [[nodiscard]] static Node text(QString text) { return Node{std::move(text)}; }
    [[nodiscard]] static Node element(Element element) { return Node{std::move(element)}; }

    [[nodiscard]] const QString *asText() const noexcept { return std::get_if<QString>(&value); }
    [[nodiscard]] const Element *asElement() const noexcept { return std::get_if<Element>(&value); }

    // Written out: a defaulted comparison of this recursive variant overflows some compilers.
    friend bool operator==(const Node &, const Node &);
};

// One piece of tokenized markup; callers only hand the list on to `parse`.
struct Token {
    enum class Kind { text, open, close };

    Kind kind = Kind::text;
    QString text; // the text, or the lowercased tag name (possibly empty for a close)
    Attributes attributes;
    bool selfClosing = false;

    friend bool operator==(const Token &, const Token &) = default;
};

[[nodiscard]] std::vector<Token> tokenize(QStringView markup);
[[nodiscard]] std::vector<Node> parse(const std::vector<Token> &tokens);
// The same, taking the tokens' texts instead of sharing them.
[[nodiscard]] std::vector<Node> parse(std::vector<Token> &&tokens);
// Character references replaced in one pass: decimal and hexadecimal ones of any scalar value and the
// 64 named ones ("nbsp" a plain space; "shy", "zwnj" and "zwj" nothing). Anything else stays as written.
[[nodiscard]] QString decodeEntities(QStringView text);

// The 14 void element names.
[[nodiscard]] const QSet<QString> &voidElements();
// Opening tag name to the names of open elements it closes.
[[nodiscard]] const QHash<QString, QSet<QString>> &impliedEndTags();
[[nodiscard]] const QHash<QString, QString> &namedEntities();

} // namespace tavrel::InterchangeHTML
