/*
 * Reads card content from JSON, writes it back, hashes it and derives block ids. A block is first
 * copied whole as a JSONValue, then readKind turns its type and payload into a variant case; what
 * doesn't fit is kept raw and written back as it came. typeText and payloadOf mirror that step on
 * the way out. The discriminator table, the variant's alternatives and the hashes share one case
 * index, so a new case has to be added to each in step, ahead of Unsupported.
 */
#include "CardContent/CardContentDocument.h"

#include "Foundation/DecodingError.h"
#include "Foundation/FieldCoding.h"
#include "Foundation/Hasher.h"
#include "Foundation/JsonRead.h"
#include "Foundation/JsonText.h"
#include "Foundation/QtJson.h"
#include "Foundation/Uuid.h"

#include <QByteArray>

#include <array>

namespace tavrel {

namespace {

constexpr std::uint64_t fnvOffsetBasis = 0xcbf29ce484222325ULL;
// The two 32-bit halves of the basis above, exchanged. With one shared basis, a text that reads
// the same both ways, such as a single byte, would give an id with two equal hashes.
constexpr std::uint64_t fnvSwappedOffsetBasis = 0x84222325cbf29ce4ULL;
constexpr std::uint64_t fnvPrime = 0x100000001b3ULL;

// Reported when a value isn't an object or has no text under "type", as with {"type": 5}. It isn't
// written out, since an unsupported block is written from its raw value.
const QString unknownType = QStringLiteral("unknown");

// Discriminators in the order the kind reader compares them.
const std::array<QString, 8> &discriminators()
{
    // typeText looks names up here by the variant's index, so the entries must follow the order of
    // BlockKind's alternatives: index 4 is CodeBlock there and "codeBlock" here. Unsupported, at
    // index 8, has no entry.
    static const std::array<QString, 8> texts = {
        QStringLiteral("paragraph"), QStringLiteral("heading"), QStringLiteral("list"),  QStringLiteral("quote"),
        QStringLiteral("codeBlock"), QStringLiteral("image"),   QStringLiteral("formula"), QStringLiteral("divider"),
    };
    return texts;
}

template <typename T>
T readPayload(const nlohmann::json &payload)
{
    T value;
    from_json(payload, value);
    return value;
}

// Turns a payload into the case named by `type`; anything it cannot read
// stays an unsupported block holding `whole`, so nothing is lost.
BlockKind readKind(const QString &type, const nlohmann::json &payload, const JSONValue &whole)
{
    // Both handlers are empty, so a payload that fails to read falls through to the same return as
    // an unknown type. Other exceptions, such as std::bad_alloc, pass on to the caller.
    try {
        const auto &names = discriminators();
        if (type == names[0])
            return BlockKind::paragraph(readPayload<ParagraphContent>(payload));
        if (type == names[1]) {
            auto heading = readPayload<HeadingPayload>(payload);
            return BlockKind::heading(heading.level, std::move(heading.content));
        }
        if (type == names[2])
            return BlockKind::list(readPayload<ListBlock>(payload));
        if (type == names[3])
            return BlockKind::quote(readPayload<ParagraphContent>(payload));
        if (type == names[4]) {
            auto code = readPayload<CodePayload>(payload);
            return BlockKind::codeBlock(std::move(code.language), std::move(code.code));
        }
        if (type == names[5])
            return BlockKind::image(readPayload<ImageBlock>(payload));
        if (type == names[6])
            return BlockKind::formula(readPayload<FormulaBlock>(payload));
        if (type == names[7])
            return BlockKind::divider();
    } catch (const DecodingError &) {
    } catch (const nlohmann::json::exception &) {
    }
    return BlockKind::unsupported(type, whole);
}

QString typeOf(const nlohmann::json &json)
{
    if (json.is_object()) {
        const auto type = json.find("type");
        if (type != json.end() && type->is_string())
            return json::toQString(*type);
    }
    return unknownType;
}

CardBlock readBlock(const nlohmann::json &json)
{
    // The only step that can fail: the value must be representable (depth, finite numbers).
    JSONValue whole = JSONValue::fromJSON(json);
    const QString type = typeOf(json);
    if (json.is_object()) {
        const auto id = json.find("id");
        const auto payload = json.find("payload");
        if (id != json.end() && id->is_string() && payload != json.end()) {
            // A block of unknown type keeps its own id here. Without a payload member or a
            // readable id, control drops to the derived id below, whatever the type: {"type":
            // "divider"} alone becomes an unsupported block.
            if (const auto uuid = parseUuidText(std::string_view(id->get_ref<const std::string &>())))
                return CardBlock{*uuid, readKind(type, *payload, whole)};
        }
    }
    // Has to be computed before whole is moved into the block. It depends on the description
    // alone, so equal descriptions give equal ids.
    const QUuid derived = CardBlock::derivedID(std::string_view(whole.description()));
    return CardBlock{derived, BlockKind::unsupported(type, std::move(whole))};
}

nlohmann::json payloadOf(const BlockKind &kind)
{
    // The lambda states its return type because the branches yield different types and std::visit
    // needs one. The last branch serves the divider; to_json returns before calling this for an
    // unsupported block.
    return std::visit(
        [](const auto &value) -> nlohmann::json {
            using Case = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Case, BlockKind::Paragraph> || std::is_same_v<Case, BlockKind::Quote>)
                return value.content;
            else if constexpr (std::is_same_v<Case, BlockKind::Heading>)
                return HeadingPayload{value.level, value.content};
            else if constexpr (std::is_same_v<Case, BlockKind::List>)
                return value.list;
            else if constexpr (std::is_same_v<Case, BlockKind::CodeBlock>)
                return CodePayload{value.language, value.code};
            else if constexpr (std::is_same_v<Case, BlockKind::Image>)
                return value.image;
            else if constexpr (std::is_same_v<Case, BlockKind::Formula>)
                return value.formula;
            else
                return nlohmann::json::object();
        },
        kind.value);
}

// XORs each byte in and then multiplies, wrapping modulo 2^64. Backwards, 3 bytes are read at 2,
// 1, 0; with size 0 the starting hash comes back unchanged.
std::uint64_t fnv1a(std::uint64_t hash, const unsigned char *bytes, std::size_t size, bool backwards)
{
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= bytes[backwards ? size - 1 - i : i];
        hash *= fnvPrime;
    }
    return hash;
}

} // namespace

QString BlockKind::typeText() const
{
    // Has to come first: the index of Unsupported lies one past the end of the table.
    if (const auto *unsupportedBlock = as<Unsupported>())
        return unsupportedBlock->type;
    return discriminators()[value.index()];
}

QUuid CardBlock::derivedID(const QString &text)
{
    // Needs a name of its own, because the view passed on points into its bytes.
    const QByteArray utf8 = text.toUtf8();
    return derivedID(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

QUuid CardBlock::derivedID(std::string_view utf8Bytes)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(utf8Bytes.data());
    const std::uint64_t forward = fnv1a(fnvOffsetBasis, bytes, utf8Bytes.size(), false);
    const std::uint64_t backward = fnv1a(fnvSwappedOffsetBasis, bytes, utf8Bytes.size(), true);
    QByteArray layout(16, '\0');
    for (int i = 0; i < 8; ++i) {
        // Most significant byte first: i = 0 shifts by 56 and i = 7 by 0. The id is therefore the
        // same on machines of either byte order.
        layout[i] = static_cast<char>((forward >> (56 - 8 * i)) & 0xff);
        layout[8 + i] = static_cast<char>((backward >> (56 - 8 * i)) & 0xff);
    }
    // Sets the version nibble and, on the next line, the two variant bits: 0xab becomes 0x5b there
    // and 0xff becomes 0xbf here below. The other 122 bits come from the hashes.
    layout[6] = static_cast<char>((static_cast<unsigned char>(layout[6]) & 0x0f) | 0x50);
    layout[8] = static_cast<char>((static_cast<unsigned char>(layout[8]) & 0x3f) | 0x80);
    return QUuid::fromRfc4122(layout);
}

CardContentDocument CardContentDocument::oriented(CardDirection direction) const
{
    if (direction == CardDirection::forward)
        return *this;
    return CardContentDocument{schemaVersion, back, front};
}

CardContentDocument CardContentDocument::fromJSONText(std::string_view text)
{
    return decodeJSONText<CardContentDocument>(text);
}

std::string CardContentDocument::toJSONText() const
{
    return encodeJSONText(*this);
}

void hashInto(Hasher &hasher, const BlockKind &kind)
{
    // The index goes in first, so a paragraph and a quote with equal content feed the hasher
    // differently. It is also all that a divider adds.
    hasher.add(static_cast<std::uint64_t>(kind.value.index()));
    std::visit(
        [&hasher](const auto &value) {
            using Case = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Case, BlockKind::Paragraph> || std::is_same_v<Case, BlockKind::Quote>) {
                hashInto(hasher, value.content);
            } else if constexpr (std::is_same_v<Case, BlockKind::Heading>) {
                hasher.addSigned(value.level);
                hashInto(hasher, value.content);
            } else if constexpr (std::is_same_v<Case, BlockKind::List>) {
                hashInto(hasher, value.list);
            } else if constexpr (std::is_same_v<Case, BlockKind::CodeBlock>) {
                hashInto(hasher, value.language);
                hasher.add(QStringView(value.code));
            } else if constexpr (std::is_same_v<Case, BlockKind::Image>) {
                hashInto(hasher, value.image);
            } else if constexpr (std::is_same_v<Case, BlockKind::Formula>) {
                hashInto(hasher, value.formula);
            } else if constexpr (std::is_same_v<Case, BlockKind::Unsupported>) {
                hasher.add(QStringView(value.type));
                value.rawPayload.hashInto(hasher);
            }
        },
        kind.value);
}

void hashInto(Hasher &hasher, const CardBlock &block)
{
    hasher.add(block.id);
    hashInto(hasher, block.kind);
}

void hashInto(Hasher &hasher, const CardSideDocument &side)
{
    // The count marks where a side ends. A document with block A in front feeds 1, A, 0 and one
    // with A at the back feeds 0, 1, A; without counts both would feed just A.
    hasher.add(static_cast<std::uint64_t>(side.blocks.size()));
    for (const CardBlock &block : side.blocks)
        hashInto(hasher, block);
}

void hashInto(Hasher &hasher, const CardContentDocument &document)
{
    hasher.addSigned(document.schemaVersion);
    hashInto(hasher, document.front);
    hashInto(hasher, document.back);
}

namespace {
template <typename T>
std::size_t hashOf(const T &value, std::size_t seed)
{
    return hashWithSeed(value, seed);
}
} // namespace

std::size_t qHash(const BlockKind &kind, std::size_t seed) noexcept
{
    return hashOf(kind, seed);
}

std::size_t qHash(const CardBlock &block, std::size_t seed) noexcept
{
    return hashOf(block, seed);
}

std::size_t qHash(const CardSideDocument &side, std::size_t seed) noexcept
{
    return hashOf(side, seed);
}

std::size_t qHash(const CardContentDocument &document, std::size_t seed) noexcept
{
    return hashOf(document, seed);
}

// Hand-coded: a block of a type this version cannot read is kept and written back as its raw JSON.
void to_json(nlohmann::json &json, const BlockKind &kind)
{
    if (const auto *unsupported = kind.as<BlockKind::Unsupported>()) {
        json = unsupported->rawPayload.toJSON();
        return;
    }
    nlohmann::json object = nlohmann::json::object();
    object["type"] = kind.typeText();
    object["payload"] = payloadOf(kind);
    json = std::move(object);
}

void from_json(const nlohmann::json &json, BlockKind &kind)
{
    // Taken before the kind is read, so a value that JSONValue can't represent throws here and
    // leaves kind untouched.
    const JSONValue whole = JSONValue::fromJSON(json);
    // Used when "payload" is missing, so the pointer is never null. A divider still reads from it,
    // while readBlock demands the member.
    static const nlohmann::json nullPayload;
    const nlohmann::json *payload = &nullPayload;
    if (json.is_object()) {
        const auto found = json.find("payload");
        if (found != json.end())
            payload = &*found;
    }
    kind = readKind(typeOf(json), *payload, whole);
}

// Hand-coded: a kept unknown block has no "id" of its own; reading derives one from its JSON.
void to_json(nlohmann::json &json, const CardBlock &block)
{
    nlohmann::json object;
    to_json(object, block.kind);
    // Raw JSON may be a number or an array, where adding a member by key would throw. A raw object
    // already carries whatever id it came with.
    if (!block.kind.as<BlockKind::Unsupported>())
        object["id"] = uuidUpperText(block.id).toStdString();
    json = std::move(object);
}

void from_json(const nlohmann::json &json, CardBlock &block)
{
    block = readBlock(json);
}

TAVREL_CODED_RECORD_JSON(CardSideDocument, "side")
TAVREL_CODED_RECORD_JSON(CardContentDocument, "document")

} // namespace tavrel
