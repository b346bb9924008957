/*
 * Converts card sides between the flat legacy form of text, formula and image blocks and the block
 * document, and reads and writes the legacy blocks as JSON. On the way up, each legacy block
 * becomes one document block whose identifier is derived from its side, position and content. On
 * the way back, legacyBlock() answers only for blocks it can express exactly; the lossless
 * conversion gives up at the first miss, and the lossy one puts a simpler block in its place. The
 * defaults filled in on the way up must match the tests on the way back, or a round trip stops
 * being lossless.
 */
#include "CardContent/LegacyCardBlocks.h"

#include "CardContent/CardContentDocument.h"
#include "Foundation/DecodingError.h"
#include "Foundation/FieldCoding.h"
#include "Foundation/Hasher.h"
#include "Foundation/JsonRead.h"
#include "Foundation/QtJson.h"
#include "Foundation/Uuid.h"

#include <QStringList>

#include <array>

namespace tavrel {

namespace {

struct LegacyKey {
    CardContentBlock::Kind kind;
    const char *member;
    const char *inner;
};

// Each row gives a kind, its outer JSON key and the key inside it, so {"formula":{"latex":"x"}} is
// a formula block. Reading and writing both walk this table; for a kind without a row, to_json
// would leave its output untouched.
constexpr std::array<LegacyKey, 3> legacyKeys = {{
    {CardContentBlock::Kind::text, "text", "_0"},
    {CardContentBlock::Kind::formula, "formula", "latex"},
    {CardContentBlock::Kind::imagePlaceholder, "imagePlaceholder", "name"},
}};

} // namespace

// Depends on kind and value alone, so equal blocks share an id. fromLegacyBlock feeds this text
// into derivedID, so changing a prefix changes what the document identifiers are derived from.
QString CardContentBlock::id() const
{
    switch (kind) {
    case Kind::text:
        return QStringLiteral("text:") + value;
    case Kind::formula:
        return QStringLiteral("formula:") + value;
    case Kind::imagePlaceholder:
        return QStringLiteral("image:") + value;
    }
    return value;
}

CardSide CardSide::withText(QString text)
{
    return CardSide{{CardContentBlock::text(std::move(text))}};
}

QString CardSide::previewText() const
{
    // An empty text block still adds a piece, so its separator shows: "a" followed by an empty
    // block gives "a · ".
    QStringList pieces;
    for (const CardContentBlock &block : blocks) {
        if (block.kind == CardContentBlock::Kind::imagePlaceholder)
            pieces.push_back(QStringLiteral("\U0001F5BC ") + block.value);
        else
            pieces.push_back(block.value);
    }
    return pieces.join(QStringLiteral(" · "));
}

bool CardSide::hasContent() const
{
    // An image counts as content even with an empty name, while text and formulas need at least
    // one character that is not white space.
    for (const CardContentBlock &block : blocks) {
        if (block.kind == CardContentBlock::Kind::imagePlaceholder || !block.value.trimmed().isEmpty())
            return true;
    }
    return false;
}

void hashInto(Hasher &hasher, const CardContentBlock &block)
{
    hasher.add(static_cast<std::uint64_t>(block.kind));
    hasher.add(QStringView(block.value));
}

void hashInto(Hasher &hasher, const CardSide &side)
{
    // The count marks where one side ends when several are fed into the same hasher.
    hasher.add(static_cast<std::uint64_t>(side.blocks.size()));
    for (const CardContentBlock &block : side.blocks)
        hashInto(hasher, block);
}

std::size_t qHash(const CardContentBlock &block, std::size_t seed) noexcept
{
    return hashWithSeed(block, seed);
}

std::size_t qHash(const CardSide &side, std::size_t seed) noexcept
{
    return hashWithSeed(side, seed);
}

// Hand-coded: exactly one of the legacy keys names the kind of block.
void to_json(nlohmann::json &json, const CardContentBlock &block)
{
    for (const LegacyKey &key : legacyKeys) {
        if (key.kind == block.kind) {
            nlohmann::json inner = nlohmann::json::object();
            inner[key.inner] = block.value;
            json = nlohmann::json::object();
            json[key.member] = std::move(inner);
            return;
        }
    }
}

void from_json(const nlohmann::json &json, CardContentBlock &block)
{
    json::expectObject(json, "blocks");
    const LegacyKey *present = nullptr;
    int count = 0;
    // The loop does not stop at the first hit, so a block naming two kinds is refused just like
    // one naming none. Keys outside the table are not counted.
    for (const LegacyKey &key : legacyKeys) {
        if (json.contains(key.member)) {
            present = &key;
            ++count;
        }
    }
    if (count != 1)
        throw DecodingError(DecodingError::Kind::typeMismatch, "blocks", "Invalid number of keys found, expected one.");
    // A count of exactly one means `present` was set, so it can be dereferenced here.
    const auto &inner = json::expectObject(json.at(present->member), present->member);
    block = CardContentBlock{present->kind, json::requiredString(inner, present->inner)};
}

TAVREL_CODED_RECORD_JSON(CardSide, "side")

CardBlock CardBlock::fromLegacyBlock(const CardContentBlock &legacyBlock, std::size_t index, const QString &side)
{
    // For side "front", index 0 and the text Hi, the seed is "front:0:text:Hi". The index keeps
    // equal blocks on one side apart, and the side name does so for the same block on front and
    // back.
    const QUuid id = derivedID(side + u':' + QString::number(index) + u':' + legacyBlock.id());
    switch (legacyBlock.kind) {
    case CardContentBlock::Kind::text:
        return CardBlock{id, BlockKind::paragraph(ParagraphContent::plain(legacyBlock.value))};
    case CardContentBlock::Kind::formula:
        return CardBlock{id, BlockKind::formula(FormulaBlock{legacyBlock.value, BlockAlignment::center, std::nullopt})};
    case CardContentBlock::Kind::imagePlaceholder:
        break;
    }
    // Only canonical upper-case UUID text names a stored attachment; any
    // other name is kept verbatim as a legacy image reference.
    if (const auto attachment = parseUuidText(QStringView(legacyBlock.value));
        attachment && uuidUpperText(*attachment) == legacyBlock.value)
        return CardBlock{id, BlockKind::image(ImageBlock{*attachment, std::nullopt, std::nullopt, BlockAlignment::center, std::nullopt})};
    // Lower-case UUID text ends up here as well: an image block would give it back in upper case,
    // and the name would no longer be the one stored.
    JSONValue raw = JSONValue::object({
        {QStringLiteral("id"), JSONValue::string(uuidUpperText(id))},
        {QStringLiteral("type"), JSONValue::string(legacyImageReferenceType())},
        {QStringLiteral("payload"), JSONValue::object({{QStringLiteral("reference"), JSONValue::string(legacyBlock.value)}})},
    });
    return CardBlock{id, BlockKind::unsupported(legacyImageReferenceType(), std::move(raw))};
}

CardSideDocument CardSideDocument::fromLegacyBlocks(const std::vector<CardContentBlock> &legacyBlocks, const QString &side)
{
    CardSideDocument document;
    document.blocks.reserve(legacyBlocks.size());
    // The index counts from zero within this side, so moving a block to another position changes
    // its seed and with it the input to its identifier.
    for (std::size_t i = 0; i < legacyBlocks.size(); ++i)
        document.blocks.push_back(CardBlock::fromLegacyBlock(legacyBlocks[i], i, side));
    return document;
}

CardContentDocument CardContentDocument::fromLegacySides(const CardSide &front, const CardSide &back)
{
    return CardContentDocument{currentSchemaVersion, CardSideDocument::fromLegacyBlocks(front.blocks, QStringLiteral("front")),
                               CardSideDocument::fromLegacyBlocks(back.blocks, QStringLiteral("back"))};
}

std::optional<CardContentBlock> BlockKind::legacyBlock() const
{
    if (const auto *paragraphBlock = as<Paragraph>()) {
        // A paragraph passes only if its text has an unmarked plain form and its style is the
        // default, since a legacy text block holds nothing but a string.
        const auto text = paragraphBlock->content.text.unmarkedPlainText();
        if (text && paragraphBlock->content.style == ParagraphStyle::defaultValue())
            return CardContentBlock::text(*text);
        return std::nullopt;
    }
    if (const auto *formulaBlock = as<Formula>()) {
        // Centre alignment without a label is what fromLegacyBlock fills in; any other setting
        // would be lost in the old form.
        if (formulaBlock->formula.alignment == BlockAlignment::center && !formulaBlock->formula.accessibilityLabel)
            return CardContentBlock::formula(formulaBlock->formula.latex);
        return std::nullopt;
    }
    if (const auto *imageBlock = as<Image>()) {
        const ImageBlock &image = imageBlock->image;
        // The attachment is written as upper-case text, the one spelling that fromLegacyBlock
        // turns back into an image block.
        if (!image.caption && !image.altText && !image.displayWidth && image.alignment == BlockAlignment::center)
            return CardContentBlock::imagePlaceholder(uuidUpperText(image.attachmentID));
        return std::nullopt;
    }
    // Lists, code and the other cases without a branch above arrive here too, and give nothing
    // unless they carry a legacy image name.
    if (auto reference = legacyImageReference())
        return CardContentBlock::imagePlaceholder(std::move(*reference));
    return std::nullopt;
}

std::optional<CardSide> CardSideDocument::legacyCardSideIfLossless() const
{
    CardSide side;
    side.blocks.reserve(blocks.size());
    for (const CardBlock &block : blocks) {
        auto legacy = block.kind.legacyBlock();
        // One block without an exact form discards the whole side, including the blocks already
        // converted. A document without blocks gives an empty side, not nullopt.
        if (!legacy)
            return std::nullopt;
        side.blocks.push_back(std::move(*legacy));
    }
    return side;
}

CardSide CardSideDocument::lossyLegacyCardSide() const
{
    CardSide side;
    side.blocks.reserve(blocks.size());
    for (const CardBlock &block : blocks) {
        // The exact form is tried first, so an unsupported block that carries a legacy image name
        // stays an image instead of turning into the bracketed text below. The visitor sees only
        // blocks that lose something.
        if (auto exact = block.kind.legacyBlock()) {
            side.blocks.push_back(std::move(*exact));
            continue;
        }
        side.blocks.push_back(std::visit(
            [](const auto &value) -> CardContentBlock {
                using Case = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<Case, BlockKind::Paragraph> || std::is_same_v<Case, BlockKind::Quote>
                              || std::is_same_v<Case, BlockKind::Heading>) {
                    return CardContentBlock::text(value.content.text.plainText());
                } else if constexpr (std::is_same_v<Case, BlockKind::List>) {
                    // The outline starts at depth 0 and its lines are joined into a single text
                    // block, so a list still takes one place in the side.
                    QStringList lines;
                    for (QString &line : ListBlock::outlineLines(value.list.items, 0, value.list.style))
                        lines.push_back(std::move(line));
                    return CardContentBlock::text(lines.join(u'\n'));
                } else if constexpr (std::is_same_v<Case, BlockKind::CodeBlock>) {
                    return CardContentBlock::text(value.code);
                } else if constexpr (std::is_same_v<Case, BlockKind::Image>) {
                    // Caption, alternative text, width and alignment are dropped; only the
                    // attachment's identifier is kept.
                    return CardContentBlock::imagePlaceholder(uuidUpperText(value.image.attachmentID));
                } else if constexpr (std::is_same_v<Case, BlockKind::Formula>) {
                    return CardContentBlock::formula(value.formula.latex);
                } else if constexpr (std::is_same_v<Case, BlockKind::Unsupported>) {
                    return CardContentBlock::text(QStringLiteral("[Unsupported block: ") + value.type + u']');
                } else {
                    // Block cases not named above leave a dash, so the legacy side keeps one block
                    // for each document block, in the same order.
                    return CardContentBlock::text(QStringLiteral("—"));
                }
            },
            block.kind.value));
    }
    return side;
}

} // namespace tavrel
