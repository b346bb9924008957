#include "CardContent/BlockPayloads.h"

#include "Foundation/DecodingError.h"
#include "Foundation/Hasher.h"
#include "Foundation/JsonRead.h"
#include "Foundation/QtJson.h"
#include "Foundation/Uuid.h"

#include <array>

namespace tavrel {

namespace {

constexpr std::array textAlignments = {TextAlignment::leading, TextAlignment::center, TextAlignment::trailing,
                                       TextAlignment::justified};
constexpr std::array listStyles = {ListStyle::bullet, ListStyle::ordered};
constexpr std::array blockAlignments = {BlockAlignment::leading, BlockAlignment::center, BlockAlignment::trailing};

template <typename E, std::size_t N>
std::optional<E> fromRawValue(const std::array<E, N> &cases, QStringView text)
{
    for (E value : cases) {
        if (rawValue(value) == text)
            return value;
    }
    return std::nullopt;
}

template <typename E, std::size_t N>
E readEnumeration(const std::array<E, N> &cases, const nlohmann::json &object, std::string_view key)
{
    const QString text = json::requiredString(object, key);
    if (const auto value = fromRawValue(cases, text))
        return *value;
    throw DecodingError(DecodingError::Kind::dataCorrupted, std::string(key),
                        "Cannot initialize from invalid String value " + text.toStdString());
}

void putOptional(nlohmann::json &object, const char *key, const std::optional<QString> &value)
{
    if (value)
        object[key] = *value;
}

void readListItem(const nlohmann::json &json, ListItem &item, int depth)
{
    if (depth > ListItem::maximumNestingDepth)
        throw DecodingError(DecodingError::Kind::dataCorrupted, "children", "List items nest too deeply.");
    json::expectObject(json, "items");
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
    static const ParagraphStyle style;
    return style;
}

ParagraphContent ParagraphContent::plain(QString text)
{
    return {RichText{{InlineRun::span(std::move(text))}}, ParagraphStyle::defaultValue()};
}

QString ListItem::plainText() const
{
    QString text = content.plainText();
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
    hasher.addBool(text.has_value());
    if (text)
        hasher.add(QStringView(*text));
}

void hashInto(Hasher &hasher, const ParagraphStyle &style)
{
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
    hasher.addBool(image.displayWidth.has_value());
    if (image.displayWidth)
        hasher.addDouble(*image.displayWidth);
}

void to_json(nlohmann::json &out, const ParagraphStyle &style)
{
    nlohmann::json json = nlohmann::json::object();
    json["alignment"] = rawValue(style.alignment).toStdString();
    json["indentationLevel"] = style.indentationLevel;
    out = std::move(json);
}

void from_json(const nlohmann::json &json, ParagraphStyle &style)
{
    json::expectObject(json, "style");
    style = ParagraphStyle{readEnumeration(textAlignments, json, "alignment"), json::requiredInt64(json, "indentationLevel")};
}

void to_json(nlohmann::json &out, const ParagraphContent &content)
{
    nlohmann::json json = nlohmann::json::object();
    json["text"] = content.text;
    json["style"] = content.style;
    out = std::move(json);
}

void from_json(const nlohmann::json &json, ParagraphContent &content)
{
    json::expectObject(json, "payload");
    ParagraphContent result;
    from_json(json::member(json, "text"), result.text);
    from_json(json::member(json, "style"), result.style);
    content = std::move(result);
}

void to_json(nlohmann::json &out, const ListItem &item)
{
    nlohmann::json json = nlohmann::json::object();
    json["content"] = item.content;
    nlohmann::json children = nlohmann::json::array();
    for (const ListItem &child : item.children)
        children.push_back(child);
    json["children"] = std::move(children);
    out = std::move(json);
}

void from_json(const nlohmann::json &json, ListItem &item)
{
    readListItem(json, item, 1);
}

void to_json(nlohmann::json &out, const ListBlock &list)
{
    nlohmann::json json = nlohmann::json::object();
    json["style"] = rawValue(list.style).toStdString();
    nlohmann::json items = nlohmann::json::array();
    for (const ListItem &item : list.items)
        items.push_back(item);
    json["items"] = std::move(items);
    out = std::move(json);
}

void from_json(const nlohmann::json &json, ListBlock &list)
{
    json::expectObject(json, "payload");
    ListBlock result;
    result.style = readEnumeration(listStyles, json, "style");
    for (const auto &itemJSON : json::expectArray(json::member(json, "items"), "items")) {
        ListItem item;
        readListItem(itemJSON, item, 1);
        result.items.push_back(std::move(item));
    }
    list = std::move(result);
}

void to_json(nlohmann::json &out, const FormulaBlock &formula)
{
    nlohmann::json json = nlohmann::json::object();
    json["latex"] = formula.latex;
    json["alignment"] = rawValue(formula.alignment).toStdString();
    putOptional(json, "accessibilityLabel", formula.accessibilityLabel);
    out = std::move(json);
}

void from_json(const nlohmann::json &json, FormulaBlock &formula)
{
    json::expectObject(json, "payload");
    formula = FormulaBlock{json::requiredString(json, "latex"), readEnumeration(blockAlignments, json, "alignment"),
                           json::optionalString(json, "accessibilityLabel")};
}

void to_json(nlohmann::json &out, const ImageBlock &image)
{
    nlohmann::json json = nlohmann::json::object();
    json["attachmentID"] = uuidUpperText(image.attachmentID).toStdString();
    putOptional(json, "caption", image.caption);
    putOptional(json, "altText", image.altText);
    json["alignment"] = rawValue(image.alignment).toStdString();
    if (image.displayWidth)
        json["displayWidth"] = json::finiteNumber(*image.displayWidth, "displayWidth");
    out = std::move(json);
}

void from_json(const nlohmann::json &json, ImageBlock &image)
{
    json::expectObject(json, "payload");
    ImageBlock result;
    result.attachmentID = json::requiredUuid(json, "attachmentID");
    result.caption = json::optionalString(json, "caption");
    result.altText = json::optionalString(json, "altText");
    result.alignment = readEnumeration(blockAlignments, json, "alignment");
    result.displayWidth = json::optionalDouble(json, "displayWidth");
    image = std::move(result);
}

void to_json(nlohmann::json &out, const HeadingPayload &heading)
{
    nlohmann::json json = nlohmann::json::object();
    json["level"] = heading.level;
    json["content"] = heading.content;
    out = std::move(json);
}

void from_json(const nlohmann::json &json, HeadingPayload &heading)
{
    json::expectObject(json, "payload");
    HeadingPayload result;
    result.level = json::requiredInt64(json, "level");
    from_json(json::member(json, "content"), result.content);
    heading = std::move(result);
}

void to_json(nlohmann::json &out, const CodePayload &code)
{
    nlohmann::json json = nlohmann::json::object();
    putOptional(json, "language", code.language);
    json["code"] = code.code;
    out = std::move(json);
}

void from_json(const nlohmann::json &json, CodePayload &code)
{
    json::expectObject(json, "payload");
    code = CodePayload{json::optionalString(json, "language"), json::requiredString(json, "code")};
}

} // namespace tavrel
