/*
 * Implements inline rich text: ordered sets of marks, runs of three kinds, and their plain text,
 * hashing and JSON. The order of marks rests on canonicalKey and compareByScalarValues, and
 * TextMarkSet::insert applies it, so hashing and writing just walk the set. Reading JSON goes the
 * other way through the same insert, which puts marks in order and drops duplicates whatever the
 * input held. Input that does not fit is refused with a DecodingError, and the target is assigned
 * only once its parts have been read.
 */
#include "CardContent/RichText.h"

#include "Foundation/DecodingError.h"
#include "Foundation/FieldCoding.h"
#include "Foundation/Hasher.h"
#include "Foundation/JsonRead.h"
#include "Foundation/QtJson.h"
#include "Foundation/Uuid.h"

#include <QUrl>

#include <algorithm>

namespace tavrel {

namespace {

const QString imageGlyph = QStringLiteral("\U0001F5BC");

bool isASCII(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// Returns -1, 0 or 1. Comparing UTF-16 code units directly would misplace characters beyond
// U+FFFF: U+1F5BC starts with the surrogate 0xD83D and would sort before U+FFFD, although its
// scalar value is larger. Composed and decomposed forms of a letter compare as equal because both
// sides are normalized first.
int compareByScalarValues(const QString &lhs, const QString &rhs)
{
    // ASCII text is its own NFC form and its code units are its scalar values.
    if (isASCII(lhs) && isASCII(rhs))
        return QString::compare(lhs, rhs, Qt::CaseSensitive) < 0 ? -1 : (lhs == rhs ? 0 : 1);
    const QList<uint> a = lhs.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> b = rhs.normalized(QString::NormalizationForm_C).toUcs4();
    const auto [left, right] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    // mismatch stops at the shorter end, so a key that is a prefix of the other comes first:
    // "link:a" precedes "link:ab". The end checks must also come before the dereference below.
    if (left == a.end())
        return right == b.end() ? 0 : -1;
    if (right == b.end())
        return 1;
    return *left < *right ? -1 : 1;
}

std::optional<TextMark::Kind> markKindFromRawValue(const std::string &type)
{
    // These names must stay the same as those rawValue returns, or marks that were written could
    // not be read back.
    static const std::pair<const char *, TextMark::Kind> kinds[] = {
        {"bold", TextMark::Kind::bold},
        {"italic", TextMark::Kind::italic},
        {"underline", TextMark::Kind::underline},
        {"strikethrough", TextMark::Kind::strikethrough},
        {"code", TextMark::Kind::code},
        {"link", TextMark::Kind::link},
        {"textColor", TextMark::Kind::textColor},
        {"highlightColor", TextMark::Kind::highlightColor},
    };
    for (const auto &[text, kind] : kinds) {
        if (type == text)
            return kind;
    }
    return std::nullopt;
}

// Decides for the key, the JSON writer and the JSON reader alike whether a kind carries a value,
// so a new valued kind has to be added here.
bool hasValue(TextMark::Kind kind)
{
    return kind == TextMark::Kind::link || kind == TextMark::Kind::textColor || kind == TextMark::Kind::highlightColor;
}

bool isURL(const QString &text)
{
    // StrictMode accepts only text that is already a well-formed URL instead of repairing it. No
    // scheme is demanded, so a relative reference such as "page.html" passes.
    return !text.isEmpty() && QUrl(text, QUrl::StrictMode).isValid();
}

} // namespace

QString rawValue(TextMark::Kind kind)
{
    // There is no default case, which lets compilers warn when a new kind is left out. The return
    // after the switch serves only values outside the enum.
    switch (kind) {
    case TextMark::Kind::bold:
        return QStringLiteral("bold");
    case TextMark::Kind::italic:
        return QStringLiteral("italic");
    case TextMark::Kind::underline:
        return QStringLiteral("underline");
    case TextMark::Kind::strikethrough:
        return QStringLiteral("strikethrough");
    case TextMark::Kind::code:
        return QStringLiteral("code");
    case TextMark::Kind::link:
        return QStringLiteral("link");
    case TextMark::Kind::textColor:
        return QStringLiteral("textColor");
    case TextMark::Kind::highlightColor:
        return QStringLiteral("highlightColor");
    }
    return {};
}

QString TextMark::canonicalKey() const
{
    // The kind leads the key, so marks sort by kind name first and by value within a kind: "bold",
    // "textColor:blue", "textColor:red", "underline".
    if (hasValue(kind))
        return rawValue(kind) + u':' + value;
    return rawValue(kind);
}

bool canonicallyPrecedes(const TextMark &lhs, const TextMark &rhs)
{
    return compareByScalarValues(lhs.canonicalKey(), rhs.canonicalKey()) < 0;
}

TextMarkSet::TextMarkSet(std::initializer_list<TextMark> marks)
{
    for (const TextMark &mark : marks)
        insert(mark);
}

bool TextMarkSet::insert(const TextMark &mark)
{
    // Returns false and changes nothing when the mark is already held. Otherwise italic put into
    // bold and underline lands between them, since "italic" sorts before "underline".
    if (contains(mark))
        return false;
    // Upper bound keeps insertion stable among marks whose keys tie.
    const auto position = std::upper_bound(m_marks.begin(), m_marks.end(), mark, canonicallyPrecedes);
    m_marks.insert(position, mark);
    return true;
}

bool TextMarkSet::remove(const TextMark &mark)
{
    const auto found = std::find(m_marks.begin(), m_marks.end(), mark);
    if (found == m_marks.end())
        return false;
    m_marks.erase(found);
    return true;
}

bool TextMarkSet::contains(const TextMark &mark) const
{
    // Looks for exact equality of kind and value, not of keys. Keys are compared after
    // normalization, so two marks may tie in order and still be different marks.
    return std::find(m_marks.begin(), m_marks.end(), mark) != m_marks.end();
}

InlineRun InlineRun::span(QString text, TextMarkSet marks)
{
    return {Span{std::move(text), std::move(marks)}};
}

InlineRun InlineRun::inlineFormula(QString latex)
{
    return {InlineFormula{std::move(latex)}};
}

InlineRun InlineRun::inlineImage(const QUuid &attachmentID)
{
    return {InlineImage{attachmentID}};
}

// The result cannot be turned back into runs: a span "$x$" and an inline formula "x" both give
// "$x$".
QString RichText::plainText() const
{
    QString text;
    for (const InlineRun &run : runs) {
        if (const auto *span = run.asSpan())
            text += span->text;
        else if (const auto *formula = run.asInlineFormula())
            text += u'$' + formula->latex + u'$';
        else
            text += imageGlyph;
    }
    return text;
}

std::optional<QString> RichText::unmarkedPlainText() const
{
    QString text;
    for (const InlineRun &run : runs) {
        const auto *span = run.asSpan();
        // One marked span, formula or image is enough to give up. Text without runs is not such a
        // case and gives an empty string.
        if (!span || !span->marks.isEmpty())
            return std::nullopt;
        text += span->text;
    }
    return text;
}

bool RichText::hasContent() const
{
    for (const InlineRun &run : runs) {
        if (const auto *span = run.asSpan()) {
            if (!span->text.trimmed().isEmpty())
                return true;
        } else if (const auto *formula = run.asInlineFormula()) {
            if (!formula->latex.trimmed().isEmpty())
                return true;
        } else {
            // An image counts by being there, while spans and formulas need something other than
            // whitespace.
            return true;
        }
    }
    return false;
}

std::vector<QUuid> RichText::attachmentIDs() const
{
    std::vector<QUuid> ids;
    for (const InlineRun &run : runs) {
        if (const auto *image = run.asInlineImage())
            ids.push_back(image->attachmentID);
    }
    return ids;
}

void hashInto(Hasher &hasher, const TextMark &mark)
{
    hasher.add(static_cast<std::uint64_t>(mark.kind));
    hasher.add(QStringView(mark.value));
}

void hashInto(Hasher &hasher, const InlineRun &run)
{
    // The variant index keeps a span "x" apart from a formula "x". It follows the order of the
    // alternatives, so reordering them changes the hashes.
    hasher.add(static_cast<std::uint64_t>(run.value.index()));
    if (const auto *span = run.asSpan()) {
        hasher.add(QStringView(span->text));
        // The set is held in canonical order, so equal sets feed equal sequences.
        hasher.add(static_cast<std::uint64_t>(span->marks.size()));
        for (const TextMark &mark : span->marks)
            hashInto(hasher, mark);
    } else if (const auto *formula = run.asInlineFormula()) {
        hasher.add(QStringView(formula->latex));
    } else if (const auto *image = run.asInlineImage()) {
        hasher.add(image->attachmentID);
    }
}

void hashInto(Hasher &hasher, const RichText &text)
{
    // The count goes in first, so that the end of the runs is marked off from whatever is hashed
    // next.
    hasher.add(static_cast<std::uint64_t>(text.runs.size()));
    for (const InlineRun &run : text.runs)
        hashInto(hasher, run);
}

std::size_t qHash(const TextMark &mark, std::size_t seed) noexcept
{
    // The function is noexcept, so an exception escaping from the hashing would end the program.
    return hashWithSeed(mark, seed);
}

std::size_t qHash(const InlineRun &run, std::size_t seed) noexcept
{
    return hashWithSeed(run, seed);
}

std::size_t qHash(const RichText &text, std::size_t seed) noexcept
{
    return hashWithSeed(text, seed);
}

// Hand-coded: only some kinds of mark carry a "value", and a link's must be a URL.
void to_json(nlohmann::json &out, const TextMark &mark)
{
    nlohmann::json json = nlohmann::json::object();
    json["type"] = rawValue(mark.kind).toStdString();
    // A plain mark is written as its type alone. A valued one gets the key even when the value is
    // empty, because the reader requires it.
    if (hasValue(mark.kind))
        json["value"] = mark.value;
    out = std::move(json);
}

void from_json(const nlohmann::json &json, TextMark &mark)
{
    // The parameter json does not get in the way of the namespace json: before "::" only
    // namespaces, types and templates are considered.
    json::expectObject(json, "marks");
    const QString typeText = json::requiredString(json, "type");
    const auto kind = markKindFromRawValue(typeText.toStdString());
    if (!kind)
        throw DecodingError(DecodingError::Kind::dataCorrupted, "type", "Unknown text mark");
    // A stray "value" on a plain kind is ignored, so the mark still equals one built with the
    // named constructor.
    if (!hasValue(*kind)) {
        mark = TextMark{*kind, {}};
        return;
    }
    QString value = json::requiredString(json, "value");
    // Only links are checked. A colour is taken as it stands, whatever text it holds.
    if (*kind == TextMark::Kind::link && !isURL(value))
        throw DecodingError(DecodingError::Kind::dataCorrupted, "value", "Invalid URL string.");
    mark = TextMark{*kind, std::move(value)};
}

// Hand-coded: the "type" key picks the kind of run and so its other keys.
void to_json(nlohmann::json &out, const InlineRun &run)
{
    nlohmann::json json = nlohmann::json::object();
    if (const auto *span = run.asSpan()) {
        json["type"] = "span";
        json["text"] = span->text;
        // The array is written even when the span has no marks, though the reader also accepts a
        // span without the key.
        nlohmann::json marks = nlohmann::json::array();
        for (const TextMark &mark : span->marks)
            marks.push_back(mark);
        json["marks"] = std::move(marks);
    } else if (const auto *formula = run.asInlineFormula()) {
        json["type"] = "inlineFormula";
        json["latex"] = formula->latex;
    } else if (const auto *image = run.asInlineImage()) {
        json["type"] = "inlineImage";
        json["attachmentID"] = uuidUpperText(image->attachmentID).toStdString();
    }
    out = std::move(json);
}

void from_json(const nlohmann::json &json, InlineRun &run)
{
    json::expectObject(json, "runs");
    const auto &type = json::member(json, "type");
    // get_ref needs a stored string and throws the JSON library's own error for other types, so
    // those are sent to stringValue first.
    if (!type.is_string())
        (void)json::stringValue(type, "type");
    const auto &typeText = type.get_ref<const std::string &>();
    if (typeText == "span") {
        InlineRun::Span span{json::requiredString(json, "text"), {}};
        // The span is built aside and moved into run at the end, so a bad mark throws before run
        // is touched. Marks given as italic, bold, italic become bold, italic.
        if (const auto *marks = json::optionalMember(json, "marks")) {
            for (const auto &markJSON : json::expectArray(*marks, "marks")) {
                TextMark mark;
                from_json(markJSON, mark);
                span.marks.insert(mark);
            }
        }
        run = {std::move(span)};
    } else if (typeText == "inlineFormula") {
        run = InlineRun::inlineFormula(json::requiredString(json, "latex"));
    } else if (typeText == "inlineImage") {
        run = InlineRun::inlineImage(json::requiredUuid(json, "attachmentID"));
    } else {
        throw DecodingError(DecodingError::Kind::dataCorrupted, "type", "Unknown inline run");
    }
}

// RichText has no hand-written pair: its single key, "runs", is listed in codingFields.
TAVREL_CODED_RECORD_JSON(RichText, "text")

} // namespace tavrel
