/*
 * Declares the values that cross between the page and the application, each record with its key
 * table beside its members. Three structs describe the kinds of selection, and EditorSelection
 * wraps them in a variant whose order of alternatives doubles as the kind. A command is a name
 * from a closed enum with an optional dynamic value. The conversions at the end are free functions
 * in this namespace, where nlohmann::json finds them by argument-dependent lookup.
 */
#pragma once

// The selection the editor page reports and the commands the application sends it, as plain values
// with their JSON forms (UUIDs as upper-case text, optional keys left out when empty).

#include "CardContent/JSONValue.h"
#include "Foundation/CodingField.h"
#include "Foundation/Enumerations.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <tuple>
#include <variant>
#include <vector>

namespace tavrel {

// One end of a text selection. The type sets no range for the offset, so code that uses it must
// check it against the block itself.
struct TextPosition {
    QUuid blockID;
    std::int64_t offset = 0;

    friend bool operator==(const TextPosition &, const TextPosition &) = default;
    // Pairs each JSON key with a member pointer. A new member must be added here too: left out, it
    // would still count in the comparison but be neither written nor read.
    static constexpr std::tuple codingFields{CodingField<TextPosition, QUuid>{"blockID", &TextPosition::blockID},
                                             CodingField<TextPosition, std::int64_t>{"offset", &TextPosition::offset}};
};

// Each end carries its own block identifier, so a selection can span blocks. Nothing here puts the
// anchor before the head.
struct EditorTextSelection {
    TextPosition anchor;
    TextPosition head;
    std::vector<QString> activeMarks;
    std::vector<QString> mixedMarks;
    std::vector<QString> blockTypes;

    friend bool operator==(const EditorTextSelection &, const EditorTextSelection &) = default;
    using S = EditorTextSelection;
    static constexpr std::tuple codingFields{CodingField<S, TextPosition>{"anchor", &S::anchor},
                                             CodingField<S, TextPosition>{"head", &S::head},
                                             CodingField<S, std::vector<QString>>{"activeMarks", &S::activeMarks},
                                             CodingField<S, std::vector<QString>>{"mixedMarks", &S::mixedMarks},
                                             CodingField<S, std::vector<QString>>{"blockTypes", &S::blockTypes}};
};

// The two lists are independent: nothing here ties their lengths or their order to each other.
struct EditorBlocksSelection {
    std::vector<QUuid> ids;
    std::vector<QString> blockTypes;

    friend bool operator==(const EditorBlocksSelection &, const EditorBlocksSelection &) = default;
    using S = EditorBlocksSelection;
    static constexpr std::tuple codingFields{CodingField<S, std::vector<QUuid>>{"ids", &S::ids},
                                             CodingField<S, std::vector<QString>>{"blockTypes", &S::blockTypes}};
};

struct EditorNodeSelection {
    QUuid blockID;
    // The only optional key among the three kinds; a node selection is complete without it.
    std::optional<QUuid> inlineNodeID;
    QString nodeType;

    friend bool operator==(const EditorNodeSelection &, const EditorNodeSelection &) = default;
    using S = EditorNodeSelection;
    static constexpr std::tuple codingFields{CodingField<S, QUuid>{"blockID", &S::blockID},
                                             CodingField<S, std::optional<QUuid>>{"inlineNodeID", &S::inlineNodeID},
                                             CodingField<S, QString>{"nodeType", &S::nodeType}};
};

// Must keep the order of the variant's alternatives in EditorSelection, since kind() casts the
// variant's index: blocks is 1 in both.
enum class EditorSelectionKind { text, blocks, node };
[[nodiscard]] QString rawValue(EditorSelectionKind kind);
template <>
std::span<const EditorSelectionKind> allCases<EditorSelectionKind>();

// One of the three kinds; its JSON form is one object with "kind" beside the kind's keys.
struct EditorSelection {
    // A default-constructed selection holds the first alternative, so it is a text selection with
    // null block identifiers and zero offsets, not an empty state.
    std::variant<EditorTextSelection, EditorBlocksSelection, EditorNodeSelection> value;

    [[nodiscard]] EditorSelectionKind kind() const { return static_cast<EditorSelectionKind>(value.index()); }
    // Those of a text selection; empty for the other kinds.
    [[nodiscard]] std::vector<QString> mixedMarks() const;
    // Those of a text or blocks selection; empty for a node.
    [[nodiscard]] std::vector<QString> blockTypes() const;

    friend bool operator==(const EditorSelection &, const EditorSelection &) = default;
};

// The numbers index the text table in EditorCommands.cpp. A new enumerator needs its text at the
// same position there, and the size of 23 raised for both the texts and the list of cases.
enum class EditorCommandName {
    toggleBold, toggleItalic, toggleUnderline, toggleStrikethrough, setParagraph, setHeading,
    setAlignment, insertImage, insertFormula, insertLink, openBlockMenu, moveBlockUp, moveBlockDown,
    duplicateBlock, deleteBlock, undo, redo, setTheme, restoreViewport, setSurface,
    setSelectionActions, revealBlock, focusEditor
};
[[nodiscard]] QString rawValue(EditorCommandName name);
template <>
std::span<const EditorCommandName> allCases<EditorCommandName>();

// Nothing here ties a name to the type of its value: setHeading with no value, or with a text, is
// as valid to this type as one with a number. The sender must pair them rightly.
struct EditorCommand {
    EditorCommandName command = EditorCommandName::undo;
    std::optional<JSONValue> value;

    friend bool operator==(const EditorCommand &, const EditorCommand &) = default;
    using S = EditorCommand;
    static constexpr std::tuple codingFields{CodingField<S, EditorCommandName>{"command", &S::command},
                                             CodingField<S, std::optional<JSONValue>>{"value", &S::value}};
};

// The identifier and the label are required keys; the title may be left out.
struct EditorSelectionAction {
    QString id;
    QString label;
    std::optional<QString> title;

    friend bool operator==(const EditorSelectionAction &, const EditorSelectionAction &) = default;
    using S = EditorSelectionAction;
    static constexpr std::tuple codingFields{CodingField<S, QString>{"id", &S::id},
                                             CodingField<S, QString>{"label", &S::label},
                                             CodingField<S, std::optional<QString>>{"title", &S::title}};
};

// The three selection structs have no overloads of their own here, as they are coded as part of an
// EditorSelection, which adds the kind.
void to_json(nlohmann::json &json, const TextPosition &value);
void from_json(const nlohmann::json &json, TextPosition &value);
void to_json(nlohmann::json &json, const EditorSelection &value);
void from_json(const nlohmann::json &json, EditorSelection &value);
void to_json(nlohmann::json &json, const EditorCommand &value);
void from_json(const nlohmann::json &json, EditorCommand &value);
void to_json(nlohmann::json &json, const EditorSelectionAction &value);
void from_json(const nlohmann::json &json, EditorSelectionAction &value);

} // namespace tavrel
