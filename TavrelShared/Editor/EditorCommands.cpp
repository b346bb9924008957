/*
 * Converts the selection and command values to JSON and back, and maps their enums to the texts
 * used there. Flat records go whole through the shared field walker. A selection needs code of its
 * own, because its variant is flattened into one object whose "kind" text picks the alternative.
 * The enum tables sit beside these conversions and depend on the order in which the header
 * declares the enumerators.
 */
#include "Editor/EditorCommands.h"

#include "Foundation/FieldCoding.h"

#include <array>

namespace tavrel {

namespace {
constexpr std::array<EditorSelectionKind, 3> editorSelectionKindCases = {
    EditorSelectionKind::text, EditorSelectionKind::blocks, EditorSelectionKind::node};

// Indexed by the enumerator's number, so the order must match EditorCommandName exactly:
// moveBlockUp is 11 and entry 11 is its text. Two swapped entries would still compile, but each
// command would then go out under the other's name.
constexpr std::array<const char *, 23> editorCommandNameTexts = {
    "toggleBold", "toggleItalic", "toggleUnderline", "toggleStrikethrough", "setParagraph", "setHeading",
    "setAlignment", "insertImage", "insertFormula", "insertLink", "openBlockMenu", "moveBlockUp",
    "moveBlockDown", "duplicateBlock", "deleteBlock", "undo", "redo", "setTheme", "restoreViewport",
    "setSurface", "setSelectionActions", "revealBlock", "focusEditor"};

const std::array<EditorCommandName, 23> &editorCommandNameCases()
{
    // Filled once, on first use, by casting 0 to 22, which works because the enumerators count up
    // from zero without gaps. Being static, the array outlives the spans that allCases hands out.
    static const std::array<EditorCommandName, 23> cases = [] {
        std::array<EditorCommandName, 23> all{};
        for (std::size_t index = 0; index < all.size(); ++index)
            all[index] = static_cast<EditorCommandName>(index);
        return all;
    }();
    return cases;
}
} // namespace

QString rawValue(EditorSelectionKind kind)
{
    switch (kind) {
    case EditorSelectionKind::text: return QStringLiteral("text");
    case EditorSelectionKind::blocks: return QStringLiteral("blocks");
    case EditorSelectionKind::node: return QStringLiteral("node");
    }
    // Only a number cast from outside the three enumerators gets here; it yields a null string.
    return {};
}

template <>
std::span<const EditorSelectionKind> allCases<EditorSelectionKind>()
{
    return editorSelectionKindCases;
}

QString rawValue(EditorCommandName name)
{
    // at() throws std::out_of_range for a number beyond the table instead of reading past its end.
    return QString::fromLatin1(editorCommandNameTexts.at(static_cast<std::size_t>(name)));
}

template <>
std::span<const EditorCommandName> allCases<EditorCommandName>()
{
    return editorCommandNameCases();
}

std::vector<QString> EditorSelection::mixedMarks() const
{
    if (const auto *text = std::get_if<EditorTextSelection>(&value))
        return text->mixedMarks;
    return {};
}

std::vector<QString> EditorSelection::blockTypes() const
{
    if (const auto *text = std::get_if<EditorTextSelection>(&value))
        return text->blockTypes;
    if (const auto *blocks = std::get_if<EditorBlocksSelection>(&value))
        return blocks->blockTypes;
    return {};
}

void to_json(nlohmann::json &json, const TextPosition &value) { json = fieldcoding::encodeFields(value); }
void from_json(const nlohmann::json &json, TextPosition &value) { value = fieldcoding::decodeFields<TextPosition>(json, "TextPosition"); }

void to_json(nlohmann::json &json, const EditorSelection &value)
{
    // The held alternative writes its own keys first and the kind joins them, so a blocks
    // selection becomes one object with "ids", "blockTypes" and "kind".
    nlohmann::json object = std::visit([](const auto &kind) { return fieldcoding::encodeFields(kind); }, value.value);
    object["kind"] = json::fromQString(rawValue(value.kind()));
    json = std::move(object);
}

void from_json(const nlohmann::json &json, EditorSelection &value)
{
    const nlohmann::json &object = json::expectObject(json, "EditorSelection");
    // The kind decides which keys are read next. The value is assigned only after the chosen
    // alternative has decoded whole, so a throw leaves it as it was.
    switch (fieldcoding::decodeValue<EditorSelectionKind>(json::member(object, "kind"), "kind")) {
    case EditorSelectionKind::text:
        value.value = fieldcoding::decodeFields<EditorTextSelection>(object, "EditorSelection");
        break;
    case EditorSelectionKind::blocks:
        value.value = fieldcoding::decodeFields<EditorBlocksSelection>(object, "EditorSelection");
        break;
    case EditorSelectionKind::node:
        value.value = fieldcoding::decodeFields<EditorNodeSelection>(object, "EditorSelection");
        break;
    }
}

void to_json(nlohmann::json &json, const EditorCommand &value) { json = fieldcoding::encodeFields(value); }
void from_json(const nlohmann::json &json, EditorCommand &value)
{
    value = fieldcoding::decodeFields<EditorCommand>(json, "EditorCommand");
}

void to_json(nlohmann::json &json, const EditorSelectionAction &value) { json = fieldcoding::encodeFields(value); }
void from_json(const nlohmann::json &json, EditorSelectionAction &value)
{
    value = fieldcoding::decodeFields<EditorSelectionAction>(json, "EditorSelectionAction");
}

} // namespace tavrel
