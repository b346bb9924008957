/*
 * Gives the package types their behaviour: enum texts, JSON conversion, hashing, and asset bytes
 * that are either held or read from a source on demand. JSON conversion and hashing both work from
 * the inside out, a deck handing its cards on to the card's own functions. Hashing must agree with
 * the types' equality: whatever compares equal has to feed the same sequence to the hasher. Asset
 * bytes are kept out of both, so neither has to open a deferred source.
 */
#include "Interchange/InterchangePackage.h"

#include "Foundation/FieldCoding.h"
#include "Foundation/Hasher.h"
#include "Foundation/JsonRead.h"

#include <nlohmann/json.hpp>

namespace tavrel {

QString rawValue(InterchangeCardKind kind)
{
    switch (kind) {
    case InterchangeCardKind::basic: return QStringLiteral("basic");
    case InterchangeCardKind::basicReverse: return QStringLiteral("basicReverse");
    case InterchangeCardKind::typedAnswer: return QStringLiteral("typedAnswer");
    case InterchangeCardKind::cloze: return QStringLiteral("cloze");
    case InterchangeCardKind::multipleChoice: return QStringLiteral("multipleChoice");
    case InterchangeCardKind::image: return QStringLiteral("image");
    }
    // Reached only when the value is none of the enumerators, for example one cast from an
    // integer. The switch has no default label, so a compiler can report an enumerator added
    // without a text.
    return {};
}

QString rawValue(InterchangeSeverity severity)
{
    switch (severity) {
    case InterchangeSeverity::info: return QStringLiteral("info");
    case InterchangeSeverity::warning: return QStringLiteral("warning");
    case InterchangeSeverity::error: return QStringLiteral("error");
    }
    return {};
}

QString rawValue(InterchangeContentBlock::Kind kind)
{
    switch (kind) {
    case InterchangeContentBlock::Kind::text: return QStringLiteral("text");
    case InterchangeContentBlock::Kind::formula: return QStringLiteral("formula");
    case InterchangeContentBlock::Kind::image: return QStringLiteral("image");
    }
    return {};
}

nlohmann::json InterchangeContentBlock::toJSON() const
{
    nlohmann::json json = nlohmann::json::object();
    json["type"] = fieldcoding::encodeValue(kind);
    // The key tells what the value means: an image with value "ab12" is written with "assetID":
    // "ab12", a text with "value". The local variable named json does not hide the namespace json
    // here, because a name before "::" is looked up only among namespaces, types and templates.
    json[kind == Kind::image ? "assetID" : "value"] = json::fromQString(value);
    return json;
}

InterchangeContentBlock InterchangeContentBlock::fromJSON(const nlohmann::json &json)
{
    const nlohmann::json &object = json::expectObject(json, "block");
    InterchangeContentBlock block;
    const nlohmann::json &type = json::member(object, "type");
    // The kind has to be decoded first, as it decides which key is required next. An image block
    // that carries only "value" therefore fails, and so does a text block that carries only
    // "assetID".
    block.kind = fieldcoding::decodeValue<Kind>(type, "type");
    const char *const key = block.kind == Kind::image ? "assetID" : "value";
    block.value = json::stringValue(json::member(object, key), key);
    return block;
}

// A warning with the message "Image skipped." gives "warning|Image skipped.". No severity text
// contains a bar, so the first bar ends the severity even when the message has bars of its own.
QString InterchangeWarning::id() const
{
    return rawValue(severity) + QLatin1Char('|') + message;
}

std::int64_t InterchangePackage::cardCount() const
{
    // Summed in 64 bits over the decks; a package without decks gives 0.
    std::int64_t count = 0;
    for (const InterchangeDeck &deck : decks)
        count += deck.cards.size();
    return count;
}

// The size is taken on trust and not compared with what the source delivers, so that size() can
// answer without reading. With a null source the object counts as held and empty: size() is then 0
// whatever size was passed.
InterchangeAssetBytes::InterchangeAssetBytes(std::shared_ptr<const InterchangeAssetSource> source, std::int64_t size)
    : m_source(std::move(source)), m_size(size)
{
}

QByteArray InterchangeAssetBytes::read() const
{
    // Nothing is kept from a deferred read, so two calls read the source twice; a caller needing
    // the bytes repeatedly should hold on to the result.
    return m_source ? m_source->read() : m_bytes;
}

bool operator==(const InterchangeAssetBytes &lhs, const InterchangeAssetBytes &rhs)
{
    // Settles copies of one value without touching the bytes: deferred copies share the source,
    // and held copies share the QByteArray's buffer.
    if (lhs.m_source == rhs.m_source && lhs.m_bytes.constData() == rhs.m_bytes.constData() && lhs.size() == rhs.size())
        return true;
    // Sizes come first, so differing ones cost no read. With equal sizes both sides are read in
    // full, and a source that fails makes the comparison fail as well.
    return lhs.size() == rhs.size() && lhs.read() == rhs.read();
}

bool operator==(const InterchangeAssetBytes &lhs, const QByteArray &rhs)
{
    return lhs.size() == rhs.size() && lhs.read() == rhs;
}

const InterchangeAsset *firstAssetWithID(const QList<InterchangeAsset> &assets, const QString &id)
{
    // A linear search, so looking up many ids this way costs the product of both counts. The
    // pointer refers into the list and is valid only while the list lives unchanged.
    for (const InterchangeAsset &candidate : assets) {
        if (candidate.id == id)
            return &candidate;
    }
    return nullptr;
}

void hashInto(Hasher &hasher, const InterchangeContentBlock &block)
{
    // The kind goes in as well, so a text and a formula with the same value feed different
    // sequences.
    hasher.add(static_cast<std::uint64_t>(block.kind));
    hasher.add(QStringView(block.value));
}

void hashInto(Hasher &hasher, const InterchangeCardSide &side)
{
    // The count marks where a list ends. Without it, front [A, B] with an empty back would feed
    // the same as front [A] with back [B]; with it the sequences are 2, A, B, 0 and 1, A, 1, B.
    hasher.add(static_cast<std::uint64_t>(side.blocks.size()));
    for (const InterchangeContentBlock &block : side.blocks)
        hashInto(hasher, block);
}

void hashInto(Hasher &hasher, const InterchangeAnswerOption &option)
{
    hasher.add(QStringView(option.id));
    hasher.add(QStringView(option.text));
    hasher.addBool(option.isCorrect);
}

void hashInto(Hasher &hasher, const InterchangeAttachment &attachment)
{
    hasher.add(attachment.attachmentID);
    hasher.add(QStringView(attachment.assetID));
}

namespace {

void hashInterchangeOptionalText(Hasher &hasher, const std::optional<QString> &text)
{
    // The flag keeps an absent text apart from an empty one: absent feeds only false, empty feeds
    // true and then the empty text.
    hasher.addBool(text.has_value());
    if (text)
        hasher.add(QStringView(*text));
}

} // namespace

// Covers the same eight members that equality compares. A member may be left out of the hash at
// the price of more collisions, but nothing may be added that can differ between equal cards.
void hashInto(Hasher &hasher, const InterchangeCard &card)
{
    hasher.add(QStringView(card.id));
    hasher.add(static_cast<std::uint64_t>(card.kind));
    hashInto(hasher, card.front);
    hashInto(hasher, card.back);
    hasher.add(static_cast<std::uint64_t>(card.options.size()));
    for (const InterchangeAnswerOption &option : card.options)
        hashInto(hasher, option);
    hasher.add(static_cast<std::uint64_t>(card.tags.size()));
    for (const QString &tag : card.tags)
        hasher.add(QStringView(tag));
    hasher.addBool(card.document.has_value());
    if (card.document)
        hashInto(hasher, *card.document);
    hasher.add(static_cast<std::uint64_t>(card.attachments.size()));
    for (const InterchangeAttachment &attachment : card.attachments)
        hashInto(hasher, attachment);
}

void hashInto(Hasher &hasher, const InterchangeDeck &deck)
{
    hasher.add(QStringView(deck.id));
    hashInterchangeOptionalText(hasher, deck.folderID);
    hasher.add(QStringView(deck.title));
    hasher.add(QStringView(deck.subtitle));
    hasher.add(QStringView(deck.symbolName));
    hasher.add(QStringView(deck.accent));
    hasher.add(static_cast<std::uint64_t>(deck.cards.size()));
    // Every card is hashed in full, so the cost grows with the deck's whole content.
    for (const InterchangeCard &card : deck.cards)
        hashInto(hasher, card);
}

void hashInto(Hasher &hasher, const InterchangeFolder &folder)
{
    hasher.add(QStringView(folder.id));
    hashInterchangeOptionalText(hasher, folder.parentID);
    hasher.add(QStringView(folder.name));
    hasher.add(QStringView(folder.symbolName));
    hasher.add(QStringView(folder.accent));
}

// Equal assets still hash alike, because equal bytes have equal sizes. Assets that differ only in
// bytes of the same size collide, and equality then tells them apart by reading.
void hashInto(Hasher &hasher, const InterchangeAsset &asset)
{
    hasher.add(QStringView(asset.id));
    hasher.add(QStringView(asset.filename));
    hasher.add(QStringView(asset.mimeType));
    // The id is the bytes' digest: hashing the bytes too would read every deferred asset.
    hasher.add(static_cast<std::uint64_t>(asset.data.size()));
}

void hashInto(Hasher &hasher, const InterchangeWarning &warning)
{
    hasher.add(static_cast<std::uint64_t>(warning.severity));
    hasher.add(QStringView(warning.message));
}

// List order counts, as it does in equality: the same decks in another order make a different
// package.
void hashInto(Hasher &hasher, const InterchangePackage &package)
{
    hasher.add(static_cast<std::uint64_t>(package.folders.size()));
    for (const InterchangeFolder &folder : package.folders)
        hashInto(hasher, folder);
    hasher.add(static_cast<std::uint64_t>(package.decks.size()));
    for (const InterchangeDeck &deck : package.decks)
        hashInto(hasher, deck);
    hasher.add(static_cast<std::uint64_t>(package.assets.size()));
    for (const InterchangeAsset &asset : package.assets)
        hashInto(hasher, asset);
}

// These are noexcept, so an exception escaping from the hashing would end the program. That is one
// more reason why an asset's hash must not read its bytes, which can fail.
std::size_t qHash(const InterchangeContentBlock &block, std::size_t seed) noexcept { return hashWithSeed(block, seed); }
std::size_t qHash(const InterchangeCard &card, std::size_t seed) noexcept { return hashWithSeed(card, seed); }
std::size_t qHash(const InterchangeDeck &deck, std::size_t seed) noexcept { return hashWithSeed(deck, seed); }
std::size_t qHash(const InterchangeFolder &folder, std::size_t seed) noexcept { return hashWithSeed(folder, seed); }
std::size_t qHash(const InterchangeAsset &asset, std::size_t seed) noexcept { return hashWithSeed(asset, seed); }
std::size_t qHash(const InterchangeWarning &warning, std::size_t seed) noexcept { return hashWithSeed(warning, seed); }
std::size_t qHash(const InterchangePackage &package, std::size_t seed) noexcept { return hashWithSeed(package, seed); }

// nlohmann::json finds these functions through the namespace of their argument, so they must stay
// in the same namespace as the types. The block goes through its own toJSON and fromJSON because
// its second key depends on its kind; the types below have fixed keys, listed in their
// codingFields.
void to_json(nlohmann::json &json, const InterchangeContentBlock &block) { json = block.toJSON(); }
void from_json(const nlohmann::json &json, InterchangeContentBlock &block) { block = InterchangeContentBlock::fromJSON(json); }
void to_json(nlohmann::json &json, const InterchangeCardSide &side) { json = fieldcoding::encodeFields(side); }
// Decoding finishes before the assignment, here and in the readers below, so a failed read leaves
// the target as it was.
void from_json(const nlohmann::json &json, InterchangeCardSide &side) { side = fieldcoding::decodeFields<InterchangeCardSide>(json, "side"); }
void to_json(nlohmann::json &json, const InterchangeAnswerOption &option) { json = fieldcoding::encodeFields(option); }
void from_json(const nlohmann::json &json, InterchangeAnswerOption &option) { option = fieldcoding::decodeFields<InterchangeAnswerOption>(json, "option"); }
void to_json(nlohmann::json &json, const InterchangeAttachment &attachment) { json = fieldcoding::encodeFields(attachment); }
void from_json(const nlohmann::json &json, InterchangeAttachment &attachment) { attachment = fieldcoding::decodeFields<InterchangeAttachment>(json, "attachment"); }
void to_json(nlohmann::json &json, const InterchangeCard &card) { json = fieldcoding::encodeFields(card); }
// A new card member reaches the JSON only once it is listed in codingFields; these two functions
// need no change for it.
void from_json(const nlohmann::json &json, InterchangeCard &card) { card = fieldcoding::decodeFields<InterchangeCard>(json, "card"); }
void to_json(nlohmann::json &json, const InterchangeDeck &deck) { json = fieldcoding::encodeFields(deck); }
void from_json(const nlohmann::json &json, InterchangeDeck &deck) { deck = fieldcoding::decodeFields<InterchangeDeck>(json, "deck"); }
void to_json(nlohmann::json &json, const InterchangeFolder &folder) { json = fieldcoding::encodeFields(folder); }
void from_json(const nlohmann::json &json, InterchangeFolder &folder) { folder = fieldcoding::decodeFields<InterchangeFolder>(json, "folder"); }
void to_json(nlohmann::json &json, const InterchangeWarning &warning) { json = fieldcoding::encodeFields(warning); }
void from_json(const nlohmann::json &json, InterchangeWarning &warning) { warning = fieldcoding::decodeFields<InterchangeWarning>(json, "warning"); }

} // namespace tavrel
