#pragma once

#include "CardContent/RichText.h"
#include "Foundation/CodingField.h"
#include "Foundation/Enumerations.h"

#include <QString>
#include <QStringView>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tavrel {

class Hasher;

enum class TextAlignment { leading, center, trailing, justified };
enum class ListStyle { bullet, ordered };
// Block alignment has no justified case.
enum class BlockAlignment { leading, center, trailing };

[[nodiscard]] QString rawValue(TextAlignment alignment);
[[nodiscard]] QString rawValue(ListStyle style);
[[nodiscard]] QString rawValue(BlockAlignment alignment);
[[nodiscard]] std::optional<TextAlignment> textAlignmentFromRawValue(QStringView text);
[[nodiscard]] std::optional<ListStyle> listStyleFromRawValue(QStringView text);
[[nodiscard]] std::optional<BlockAlignment> blockAlignmentFromRawValue(QStringView text);
template <>
std::span<const TextAlignment> allCases<TextAlignment>();
template <>
std::span<const ListStyle> allCases<ListStyle>();
template <>
std::span<const BlockAlignment> allCases<BlockAlignment>();

struct ParagraphStyle {
    TextAlignment alignment = TextAlignment::leading;
    std::int64_t indentationLevel = 0; // no range enforced

    // Leading, indentation level 0.
    [[nodiscard]] static const ParagraphStyle &defaultValue();

    friend bool operator==(const ParagraphStyle &, const ParagraphStyle &) = default;
    using S = ParagraphStyle;
    static constexpr std::tuple codingFields{CodingField{"alignment", &S::alignment},
                                             CodingField{"indentationLevel", &S::indentationLevel}};
};

struct ParagraphContent {
    RichText text;
    ParagraphStyle style;

    // One unmarked span holding `text`, in the default style.
    [[nodiscard]] static ParagraphContent plain(QString text);

    friend bool operator==(const ParagraphContent &, const ParagraphContent &) = default;
    using S = ParagraphContent;
    static constexpr std::tuple codingFields{CodingField{"text", &S::text}, CodingField{"style", &S::style}};
};

struct ListItem {
    RichText content;
    std::vector<ListItem> children;

    // Deepest nesting of items that reading accepts; a deeper list is kept as
    // an unsupported block with its raw JSON instead of being walked.
    static constexpr int maximumNestingDepth = 100;

    // The content's plain text followed by each child's, joined with one space.
    [[nodiscard]] QString plainText() const;
    // Its content has content, or failing that, some child (depth first).
    [[nodiscard]] bool hasContent() const;
    // The content's attachments, then each child's in order.
    [[nodiscard]] std::vector<QUuid> attachmentIDs() const;

    friend bool operator==(const ListItem &, const ListItem &) = default;
};

struct ListBlock {
    ListStyle style = ListStyle::bullet;
    std::vector<ListItem> items;

    // Text lines of an outline: "  " per depth level, the marker ("1." ... for
    // ordered, "•" for bullet), a blank and the item's plain text, each item
    // followed by its children one level deeper, numbered from 1 again.
    [[nodiscard]] static std::vector<QString> outlineLines(const std::vector<ListItem> &items, int depth, ListStyle style);

    friend bool operator==(const ListBlock &, const ListBlock &) = default;
    using S = ListBlock;
    static constexpr std::tuple codingFields{CodingField{"style", &S::style}, CodingField{"items", &S::items}};
};

struct FormulaBlock {
    QString latex;
    BlockAlignment alignment = BlockAlignment::center;
    std::optional<QString> accessibilityLabel;

    friend bool operator==(const FormulaBlock &, const FormulaBlock &) = default;
    using S = FormulaBlock;
    static constexpr std::tuple codingFields{CodingField{"latex", &S::latex}, CodingField{"alignment", &S::alignment},
                                             CodingField{"accessibilityLabel", &S::accessibilityLabel}};
};

struct ImageBlock {
    QUuid attachmentID;
    std::optional<QString> caption;
    std::optional<QString> altText;
    BlockAlignment alignment = BlockAlignment::center;
    std::optional<double> displayWidth; // writing fails when not finite

    friend bool operator==(const ImageBlock &, const ImageBlock &) = default;
    using S = ImageBlock;
    static constexpr std::tuple codingFields{CodingField{"attachmentID", &S::attachmentID},
                                             CodingField{"caption", &S::caption}, CodingField{"altText", &S::altText},
                                             CodingField{"alignment", &S::alignment},
                                             CodingField{"displayWidth", &S::displayWidth}};
};

// The JSON shape of a heading's payload.
struct HeadingPayload {
    std::int64_t level = 1;
    ParagraphContent content;

    friend bool operator==(const HeadingPayload &, const HeadingPayload &) = default;
    using S = HeadingPayload;
    static constexpr std::tuple codingFields{CodingField{"level", &S::level}, CodingField{"content", &S::content}};
};

// The JSON shape of a code block's payload.
struct CodePayload {
    std::optional<QString> language;
    QString code;

    friend bool operator==(const CodePayload &, const CodePayload &) = default;
    using S = CodePayload;
    static constexpr std::tuple codingFields{CodingField{"language", &S::language}, CodingField{"code", &S::code}};
};

void hashInto(Hasher &hasher, const ParagraphStyle &style);
void hashInto(Hasher &hasher, const ParagraphContent &content);
void hashInto(Hasher &hasher, const ListItem &item);
void hashInto(Hasher &hasher, const ListBlock &list);
void hashInto(Hasher &hasher, const FormulaBlock &formula);
void hashInto(Hasher &hasher, const ImageBlock &image);
void hashInto(Hasher &hasher, const std::optional<QString> &text);

// The records with a key table are coded through it; a list item codes itself, as reading it limits
// how deep items nest.
void to_json(nlohmann::json &json, const ParagraphStyle &style);
void from_json(const nlohmann::json &json, ParagraphStyle &style);
void to_json(nlohmann::json &json, const ParagraphContent &content);
void from_json(const nlohmann::json &json, ParagraphContent &content);
void to_json(nlohmann::json &json, const ListItem &item);
void from_json(const nlohmann::json &json, ListItem &item);
void to_json(nlohmann::json &json, const ListBlock &list);
void from_json(const nlohmann::json &json, ListBlock &list);
void to_json(nlohmann::json &json, const FormulaBlock &formula);
void from_json(const nlohmann::json &json, FormulaBlock &formula);
void to_json(nlohmann::json &json, const ImageBlock &image);
void from_json(const nlohmann::json &json, ImageBlock &image);
void to_json(nlohmann::json &json, const HeadingPayload &heading);
void from_json(const nlohmann::json &json, HeadingPayload &heading);
void to_json(nlohmann::json &json, const CodePayload &code);
void from_json(const nlohmann::json &json, CodePayload &code);

} // namespace tavrel
