#pragma once

#include "CardContent/BlockPayloads.h"
#include "CardContent/CardDirection.h"
#include "CardContent/JSONValue.h"
#include "CardContent/LegacyCardBlocks.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace tavrel {

class Hasher;

// What one block of a card side holds. `Unsupported` keeps a block this
// reader cannot turn into another case: its type text as read (or "unknown")
// and the block's whole JSON value, written back exactly as it came.
struct BlockKind {
    struct Paragraph {
        ParagraphContent content;
        friend bool operator==(const Paragraph &, const Paragraph &) = default;
    };
    struct Heading {
        std::int64_t level = 1;
        ParagraphContent content;
        friend bool operator==(const Heading &, const Heading &) = default;
    };
    struct List {
        ListBlock list;
        friend bool operator==(const List &, const List &) = default;
    };
    struct Quote {
        ParagraphContent content;
        friend bool operator==(const Quote &, const Quote &) = default;
    };
    struct CodeBlock {
        std::optional<QString> language;
        QString code;
        friend bool operator==(const CodeBlock &, const CodeBlock &) = default;
    };
    struct Image {
        ImageBlock image;
        friend bool operator==(const Image &, const Image &) = default;
    };
    struct Formula {
        FormulaBlock formula;
        friend bool operator==(const Formula &, const Formula &) = default;
    };
    struct Divider {
        friend bool operator==(const Divider &, const Divider &) = default;
    };
    struct Unsupported {
        QString type;
        JSONValue rawPayload;
        friend bool operator==(const Unsupported &, const Unsupported &) = default;
    };

    std::variant<Paragraph, Heading, List, Quote, CodeBlock, Image, Formula, Divider, Unsupported> value;

    [[nodiscard]] static BlockKind paragraph(ParagraphContent content) { return {Paragraph{std::move(content)}}; }
    [[nodiscard]] static BlockKind heading(std::int64_t level, ParagraphContent content) { return {Heading{level, std::move(content)}}; }
    [[nodiscard]] static BlockKind list(ListBlock list) { return {List{std::move(list)}}; }
    [[nodiscard]] static BlockKind quote(ParagraphContent content) { return {Quote{std::move(content)}}; }
    [[nodiscard]] static BlockKind codeBlock(std::optional<QString> language, QString code) { return {CodeBlock{std::move(language), std::move(code)}}; }
    [[nodiscard]] static BlockKind image(ImageBlock image) { return {Image{std::move(image)}}; }
    [[nodiscard]] static BlockKind formula(FormulaBlock formula) { return {Formula{std::move(formula)}}; }
    [[nodiscard]] static BlockKind divider() { return {Divider{}}; }
    [[nodiscard]] static BlockKind unsupported(QString type, JSONValue rawPayload) { return {Unsupported{std::move(type), std::move(rawPayload)}}; }

    template <typename Case>
    [[nodiscard]] const Case *as() const noexcept { return std::get_if<Case>(&value); }
    template <typename Case>
    [[nodiscard]] Case *as() noexcept { return std::get_if<Case>(&value); }

    // The "type" discriminator of the case; for `unsupported`, the type read.
    [[nodiscard]] QString typeText() const;

    // Document text and attachment queries.
    [[nodiscard]] std::optional<QString> previewText() const; // present for every kind
    [[nodiscard]] bool hasContent() const;
    [[nodiscard]] std::vector<QUuid> attachmentIDs() const;
    [[nodiscard]] std::vector<QString> imageReferences() const;
    [[nodiscard]] QSet<QUuid> referencedMediaIDs() const;
    [[nodiscard]] std::optional<QString> blockImageReference() const;
    // The reference of a legacy image reference (an unsupported block of type
    // "legacyImageReference" holding a string "payload"."reference").
    [[nodiscard]] std::optional<QString> legacyImageReference() const;

    // The exact legacy form of this kind, absent when it has none.
    [[nodiscard]] std::optional<CardContentBlock> legacyBlock() const;

    // Every inline image and image attachment mapped through `mapping`; "attachmentID"
    // members of unsupported JSON holding a mapped id get the new id's upper-case text.
    [[nodiscard]] BlockKind replacingAttachmentIDs(const QHash<QUuid, QUuid> &mapping) const;

    friend bool operator==(const BlockKind &, const BlockKind &) = default;
};

// Every "attachmentID" member holding UUID text, found at any depth of the JSON.
[[nodiscard]] std::vector<QUuid> rawAttachmentIDs(const JSONValue &json);

struct CardBlock {
    QUuid id;
    BlockKind kind;

    // A deterministic identifier for a text: two FNV-1a hashes of its UTF-8
    // bytes (forwards, and backwards from the swapped offset basis) laid out
    // as a version 5, RFC 4122 variant UUID. Same text, same id, everywhere.
    [[nodiscard]] static QUuid derivedID(const QString &text);
    [[nodiscard]] static QUuid derivedID(std::string_view utf8Bytes);

    // A block made from one legacy block at zero-based `index` of the side named `side`.
    [[nodiscard]] static CardBlock fromLegacyBlock(const CardContentBlock &legacyBlock, std::size_t index, const QString &side);

    friend bool operator==(const CardBlock &, const CardBlock &) = default;
};

struct CardSideDocument {
    QList<CardBlock> blocks;

    // One block per legacy block, with identities derived from side name and position.
    [[nodiscard]] static CardSideDocument fromLegacyBlocks(const std::vector<CardContentBlock> &legacyBlocks, const QString &side);

    // Block previews joined with " · ".
    [[nodiscard]] QString previewText() const;
    // The blocks' plain texts without the empty ones, joined with " · "; empty for a side without text.
    [[nodiscard]] QString plainText() const;
    [[nodiscard]] bool hasContent() const;
    [[nodiscard]] QSet<QUuid> attachmentIDs() const;
    [[nodiscard]] QSet<QString> imageReferences() const;
    [[nodiscard]] bool hasImage() const;
    [[nodiscard]] QSet<QUuid> referencedMediaIDs() const;

    // Cloze markers anywhere in the preview text.
    [[nodiscard]] bool containsClozeDeletion() const;
    // Every block rendered by ClozeSyntax::renderBlock; the side itself is unchanged.
    [[nodiscard]] CardSideDocument renderingCloze(bool revealed) const;

    // The side as a legacy side when every block has an exact legacy form.
    [[nodiscard]] std::optional<CardSide> legacyCardSideIfLossless() const;
    // One legacy block per block, giving up formatting where needed; never fails.
    [[nodiscard]] CardSide lossyLegacyCardSide() const;

    [[nodiscard]] CardSideDocument replacingAttachmentIDs(const QHash<QUuid, QUuid> &mapping) const;
    [[nodiscard]] CardSideDocument removingAttachmentIDs(const QSet<QUuid> &ids) const;

    friend bool operator==(const CardSideDocument &, const CardSideDocument &) = default;
    using S = CardSideDocument;
    static constexpr std::tuple codingFields{CodingField{"blocks", &S::blocks}};
};

// The structured content of one card: the one card-side format of storage,
// sync, the editor bridge and interchange.
struct CardContentDocument {
    static constexpr std::int64_t currentSchemaVersion = 2;

    std::int64_t schemaVersion = currentSchemaVersion;
    CardSideDocument front;
    CardSideDocument back;

    // A document of schema version 2 made from two legacy sides ("front", "back").
    [[nodiscard]] static CardContentDocument fromLegacySides(const CardSide &front, const CardSide &back);

    // Front and back exchanged for `reverse`; unchanged for `forward`.
    [[nodiscard]] CardContentDocument oriented(CardDirection direction) const;

    [[nodiscard]] QSet<QUuid> referencedMediaIDs() const;
    [[nodiscard]] CardContentDocument replacingAttachmentIDs(const QHash<QUuid, QUuid> &mapping) const;
    [[nodiscard]] CardContentDocument removingAttachmentIDs(const QSet<QUuid> &ids) const;

    // Whole JSON texts (UTF-8). Reading fails with DecodingError; writing with
    // EncodingError when a payload has no JSON form (a non-finite display width).
    [[nodiscard]] static CardContentDocument fromJSONText(std::string_view text);
    [[nodiscard]] std::string toJSONText() const;

    friend bool operator==(const CardContentDocument &, const CardContentDocument &) = default;
    using S = CardContentDocument;
    static constexpr std::tuple codingFields{CodingField{"schemaVersion", &S::schemaVersion},
                                             CodingField{"front", &S::front}, CodingField{"back", &S::back}};
};

void hashInto(Hasher &hasher, const BlockKind &kind);
void hashInto(Hasher &hasher, const CardBlock &block);
void hashInto(Hasher &hasher, const CardSideDocument &side);
void hashInto(Hasher &hasher, const CardContentDocument &document);
[[nodiscard]] std::size_t qHash(const BlockKind &kind, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const CardBlock &block, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const CardSideDocument &side, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const CardContentDocument &document, std::size_t seed = 0) noexcept;

// JSON forms. A block never fails to read: whatever cannot be read becomes an
// unsupported block holding its raw JSON. The bare kind form is the block
// envelope without "id".
void to_json(nlohmann::json &json, const BlockKind &kind);
void from_json(const nlohmann::json &json, BlockKind &kind);
void to_json(nlohmann::json &json, const CardBlock &block);
void from_json(const nlohmann::json &json, CardBlock &block);
void to_json(nlohmann::json &json, const CardSideDocument &side);
void from_json(const nlohmann::json &json, CardSideDocument &side);
void to_json(nlohmann::json &json, const CardContentDocument &document);
void from_json(const nlohmann::json &json, CardContentDocument &document);

} // namespace tavrel
