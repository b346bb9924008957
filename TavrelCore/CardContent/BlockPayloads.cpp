/*
 * Gives the payloads of card blocks their text forms, hashes and JSON. An enum value is written
 * through its raw text, and reading compares against that same text, so each spelling is kept in
 * one place. List items contain list items, so their plain text, content test, attachments,
 * outline, hash and JSON are all worked out by recursion over the children. The other records are
 * coded from the key tables in the header, while list items have their own pair of functions that
 * limits the depth on reading.
 */
#include "CardContent/BlockPayloads.h"

#include "Foundation/DecodingError.h"
#include "Foundation/FieldCoding.h"
#include "Foundation/Hasher.h"
#include "Foundation/JsonRead.h"
#include "Foundation/QtJson.h"
#include "Foundation/Uuid.h"

#include <array>

namespace tavrel {

namespace {

// These arrays drive both the lookup from raw text and allCases, so a new enum case must be added
// here as well as to rawValue, or its text will not be recognised.
constexpr std::array textAlignments = {TextAlignment::leading, TextAlignment::center, TextAlignment::trailing,
                                       TextAlignment::justified};
constexpr std::array listStyles = {ListStyle::bullet, ListStyle::ordered};
constexpr std::array blockAlignments = {BlockAlignment::leading, BlockAlignment::center, BlockAlignment::trailing};

// The match is exact and case-sensitive: "center" is found, while "Center" and empty text give
// nullopt.
template <typename E, std::size_t N>
std::optional<E> fromRawValue(const std::array<E, N> &cases, QStringView text)
{
    for (E value : cases) {
        if (rawValue(value) == text)
            return value;
    }
    return std::nullopt;
}

void readListItem(const nlohmann::json &json, ListItem &item, int depth)
{
    // Checked before anything of the item is read, so the recursion stops at the limit. Top-level
    // items have depth 1; an item at depth 100 is accepted and one at 101 throws.
    if (depth > ListItem::maximumNestingDepth)
        throw DecodingError(DecodingError::Kind::dataCorrupted, "children", "List items nest too deeply.");
    json::expectObject(json, "items");
    // Filled apart from the caller's item and moved over at the end, so a failure part-way leaves
    // that item unchanged.
    ListItem result;
    from_json(json::member(json, "content"), result.content);
    for (const auto &childJSON : json::expectArray(json::member(json, "children"), "children")) {
        ListItem child;
        readListItem(childJSON, child, depth + 1);
        result.children.push_back(std::move(child));
    }
    item = std::move(result);
}

} // namespace

QString rawValue(TextAlignment alignment)
{
    switch (alignment) {
    case TextAlignment::leading:
        return QStringLiteral("leading");
    case TextAlignment::center:
        return QStringLiteral("center");
    case TextAlignment::trailing:
        return QStringLiteral("trailing");
    case TextAlignment::justified:
        return QStringLiteral("justified");
    }
    // Reached only by a value outside the named cases, which gives a null string.
    return {};
}

QString rawValue(ListStyle style)
{
    return style == ListStyle::ordered ? QStringLiteral("ordered") : QStringLiteral("bullet");
}

QString rawValue(BlockAlignment alignment)
{
    switch (alignment) {
    case BlockAlignment::leading:
        return QStringLiteral("leading");
    case BlockAlignment::center:
        return QStringLiteral("center");
    case BlockAlignment::trailing:
        return QStringLiteral("trailing");
    }
    return {};
}

std::optional<TextAlignment> textAlignmentFromRawValue(QStringView text)
{
    return fromRawValue(textAlignments, text);
}

std::optional<ListStyle> listStyleFromRawValue(QStringView text)
{
    return fromRawValue(listStyles, text);
}

std::optional<BlockAlignment> blockAlignmentFromRawValue(QStringView text)
{
    return fromRawValue(blockAlignments, text);
}

template <>
std::span<const TextAlignment> allCases<TextAlignment>()
{
    // The span points into an array with static storage, so it stays valid after the call.
    return textAlignments;
}

template <>
std::span<const ListStyle> allCases<ListStyle>()
{
    return listStyles;
}

template <>
std::span<const BlockAlignment> allCases<BlockAlignment>()
{
    return blockAlignments;
}

const ParagraphStyle &ParagraphStyle::defaultValue()
{
    // Created on the first call and shared by all callers, so the returned reference does not
    // dangle.
    static const ParagraphStyle style;
    return style;
}

ParagraphContent ParagraphContent::plain(QString text)
{
    // Empty text still gives one span, not an empty list of runs.
    return {RichText{{InlineRun::span(std::move(text))}}, ParagraphStyle::defaultValue()};
}

QString ListItem::plainText() const
{
    QString text = content.plainText();
    // Item "a" with children "b" and "c" gives "a b c". A child without text still adds its space.
    for (const ListItem &child : children)
        text += u' ' + child.plainText();
    return text;
}

bool ListItem::hasContent() const
{
    if (content.hasContent())
        return true;
    for (const ListItem &child : children) {
        if (child.hasContent())
            return true;
    }
    return false;
}

std::vector<QUuid> ListItem::attachmentIDs() const
{
    std::vector<QUuid> ids = content.attachmentIDs();
    for (const ListItem &child : children) {
        const auto childIDs = child.attachmentIDs();
        ids.insert(ids.end(), childIDs.begin(), childIDs.end());
    }
    return ids;
}

// One style serves all levels. At depth 0, ordered items A (with child B) and C give "1. A", "  1.
// B" and "2. C".
std::vector<QString> ListBlock::outlineLines(const std::vector<ListItem> &items, int depth, ListStyle style)
{
    std::vector<QString> lines;
    const QString indentation = QStringLiteral("  ").repeated(depth);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const QString marker = style == ListStyle::ordered ? QString::number(i + 1) + u'.' : QStringLiteral("•");
        lines.push_back(indentation + marker + u' ' + items[i].content.plainText());
        const auto childLines = outlineLines(items[i].children, depth + 1, style);
        lines.insert(lines.end(), childLines.begin(), childLines.end());
    }
    return lines;
}

void hashInto(Hasher &hasher, const std::optional<QString> &text)
{
    // Presence is hashed first, so an absent text and an empty one feed the hasher differently.
    hasher.addBool(text.has_value());
    if (text)
        hasher.add(QStringView(*text));
}

void hashInto(Hasher &hasher, const ParagraphStyle &style)
{
    // The alignment enters as its position in the enum, so reordering the cases changes the hash.
    hasher.add(static_cast<std::uint64_t>(style.alignment));
    hasher.addSigned(style.indentationLevel);
}

void hashInto(Hasher &hasher, const ParagraphContent &content)
{
    hashInto(hasher, content.text);
    hashInto(hasher, content.style);
}

void hashInto(Hasher &hasher, const ListItem &item)
{
    hashInto(hasher, item.content);
    // The child count marks where an item ends. Without it, the two-item lists A (with child B), C
    // and A, B (with child C) would feed the same sequence.
    hasher.add(static_cast<std::uint64_t>(item.children.size()));
    for (const ListItem &child : item.children)
        hashInto(hasher, child);
}

void hashInto(Hasher &hasher, const ListBlock &list)
{
    hasher.add(static_cast<std::uint64_t>(list.style));
    hasher.add(static_cast<std::uint64_t>(list.items.size()));
    for (const ListItem &item : list.items)
        hashInto(hasher, item);
}

void hashInto(Hasher &hasher, const FormulaBlock &formula)
{
    hasher.add(QStringView(formula.latex));
    hasher.add(static_cast<std::uint64_t>(formula.alignment));
    hashInto(hasher, formula.accessibilityLabel);
}

void hashInto(Hasher &hasher, const ImageBlock &image)
{
    hasher.add(image.attachmentID);
    hashInto(hasher, image.caption);
    hashInto(hasher, image.altText);
    hasher.add(static_cast<std::uint64_t>(image.alignment));
    // As with optional text, the flag separates a missing width from a width of 0.
    hasher.addBool(image.displayWidth.has_value());
    if (image.displayWidth)
        hasher.addDouble(*image.displayWidth);
}

// A field left out of a record's codingFields table takes no part in its JSON.
TAVREL_CODED_RECORD_JSON(ParagraphStyle, "style")
TAVREL_CODED_RECORD_JSON(ParagraphContent, "payload")

// Hand-coded: reading refuses items nested deeper than maximumNestingDepth.
void to_json(nlohmann::json &out, const ListItem &item)
{
    nlohmann::json json = nlohmann::json::object();
    json["content"] = item.content;
    // The array is written even when empty, because reading asks for "children" on every item.
    // Pushing a child converts it through this same function.
    nlohmann::json children = nlohmann::json::array();
    for (const ListItem &child : item.children)
        children.push_back(child);
    json["children"] = std::move(children);
    out = std::move(json);
}

void from_json(const nlohmann::json &json, ListItem &item)
{
    // Starts the count at 1. Children are read by readListItem directly, because coming back
    // through here would restart the count at each level and the limit would never be reached.
    readListItem(json, item, 1);
}

TAVREL_CODED_RECORD_JSON(ListBlock, "payload")
TAVREL_CODED_RECORD_JSON(FormulaBlock, "payload")
TAVREL_CODED_RECORD_JSON(ImageBlock, "payload")
TAVREL_CODED_RECORD_JSON(HeadingPayload, "payload")
TAVREL_CODED_RECORD_JSON(CodePayload, "payload")

} // namespace tavrel
