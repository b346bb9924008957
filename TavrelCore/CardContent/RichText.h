#pragma once

#include "Foundation/CodingField.h"

#include <QString>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <variant>
#include <vector>

namespace tavrel {

class Hasher;

// A formatting mark on a span of text. The valued kinds keep their value in
// `value` (the link's URL text, or the colour exactly as given); the plain
// kinds leave it empty. Build marks with the named constructors.
struct TextMark {
    enum class Kind { bold, italic, underline, strikethrough, code, link, textColor, highlightColor };

    Kind kind = Kind::bold;
    QString value;

    [[nodiscard]] static TextMark bold() { return {Kind::bold, {}}; }
    [[nodiscard]] static TextMark italic() { return {Kind::italic, {}}; }
    [[nodiscard]] static TextMark underline() { return {Kind::underline, {}}; }
    [[nodiscard]] static TextMark strikethrough() { return {Kind::strikethrough, {}}; }
    [[nodiscard]] static TextMark code() { return {Kind::code, {}}; }
    [[nodiscard]] static TextMark link(QString url) { return {Kind::link, std::move(url)}; }
    [[nodiscard]] static TextMark textColor(QString color) { return {Kind::textColor, std::move(color)}; }
    [[nodiscard]] static TextMark highlightColor(QString color) { return {Kind::highlightColor, std::move(color)}; }

    // "bold", ..., "link:" + URL, "textColor:" + colour, "highlightColor:" + colour.
    [[nodiscard]] QString canonicalKey() const;

    friend bool operator==(const TextMark &, const TextMark &) = default;
};

// The JSON "type" of a mark kind.
[[nodiscard]] QString rawValue(TextMark::Kind kind);

// Canonical order of marks: ascending canonical key, compared by Unicode
// scalar values of the keys' NFC forms.
[[nodiscard]] bool canonicallyPrecedes(const TextMark &lhs, const TextMark &rhs);

// The marks of a span: a set (no duplicates, no order in meaning), kept in
// canonical order so equality, hashing and writing need no sorting.
class TextMarkSet {
public:
    TextMarkSet() = default;
    TextMarkSet(std::initializer_list<TextMark> marks);

    bool insert(const TextMark &mark);
    bool remove(const TextMark &mark);
    [[nodiscard]] bool contains(const TextMark &mark) const;
    [[nodiscard]] bool isEmpty() const noexcept { return m_marks.empty(); }
    [[nodiscard]] std::size_t size() const noexcept { return m_marks.size(); }
    // In canonical order.
    [[nodiscard]] auto begin() const noexcept { return m_marks.begin(); }
    [[nodiscard]] auto end() const noexcept { return m_marks.end(); }

    friend bool operator==(const TextMarkSet &, const TextMarkSet &) = default;

private:
    std::vector<TextMark> m_marks;
};

// One inline run of rich text: a span of marked text, an inline formula or an
// inline image pointing at a stored attachment.
struct InlineRun {
    struct Span {
        QString text;
        TextMarkSet marks;
        friend bool operator==(const Span &, const Span &) = default;
    };
    struct InlineFormula {
        QString latex;
        friend bool operator==(const InlineFormula &, const InlineFormula &) = default;
    };
    struct InlineImage {
        QUuid attachmentID;
        friend bool operator==(const InlineImage &, const InlineImage &) = default;
    };

    std::variant<Span, InlineFormula, InlineImage> value;

    [[nodiscard]] static InlineRun span(QString text, TextMarkSet marks = {});
    [[nodiscard]] static InlineRun inlineFormula(QString latex);
    [[nodiscard]] static InlineRun inlineImage(const QUuid &attachmentID);

    [[nodiscard]] const Span *asSpan() const noexcept { return std::get_if<Span>(&value); }
    [[nodiscard]] const InlineFormula *asInlineFormula() const noexcept { return std::get_if<InlineFormula>(&value); }
    [[nodiscard]] const InlineImage *asInlineImage() const noexcept { return std::get_if<InlineImage>(&value); }

    friend bool operator==(const InlineRun &, const InlineRun &) = default;
};

// Rich text: inline runs in reading order. Runs are kept exactly as given;
// nothing merges neighbouring spans.
struct RichText {
    std::vector<InlineRun> runs;

    // Spans as written, inline formulas as "$" + source + "$", inline images as "🖼".
    [[nodiscard]] QString plainText() const;
    // The span texts when every run is a span without marks; absent otherwise.
    [[nodiscard]] std::optional<QString> unmarkedPlainText() const;
    [[nodiscard]] bool hasContent() const;
    // Inline image attachments in run order, duplicates kept.
    [[nodiscard]] std::vector<QUuid> attachmentIDs() const;

    friend bool operator==(const RichText &, const RichText &) = default;
    using S = RichText;
    static constexpr std::tuple codingFields{CodingField{"runs", &S::runs}};
};

void hashInto(Hasher &hasher, const TextMark &mark);
void hashInto(Hasher &hasher, const InlineRun &run);
void hashInto(Hasher &hasher, const RichText &text);
[[nodiscard]] std::size_t qHash(const TextMark &mark, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const InlineRun &run, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const RichText &text, std::size_t seed = 0) noexcept;

void to_json(nlohmann::json &json, const TextMark &mark);
void from_json(const nlohmann::json &json, TextMark &mark);
void to_json(nlohmann::json &json, const InlineRun &run);
void from_json(const nlohmann::json &json, InlineRun &run);
void to_json(nlohmann::json &json, const RichText &text);
void from_json(const nlohmann::json &json, RichText &text);

} // namespace tavrel
