#pragma once

// The format-neutral content of one export or import: flat lists of folders and decks (nesting by
// identifier text) and the image files the cards name. Every movement of decks into or out of the
// library passes through a package; nothing in it refers to library objects.

#include "CardContent/CardContentDocument.h"
#include "Foundation/CodingField.h"
#include "Foundation/TextEnum.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <tuple>

namespace tavrel {

class Hasher;

enum class InterchangeCardKind { basic, basicReverse, typedAnswer, cloze, multipleChoice, image };

template <>
inline std::span<const InterchangeCardKind> allCases<InterchangeCardKind>()
{
    static constexpr std::array values{InterchangeCardKind::basic,        InterchangeCardKind::basicReverse,
                                       InterchangeCardKind::typedAnswer,  InterchangeCardKind::cloze,
                                       InterchangeCardKind::multipleChoice, InterchangeCardKind::image};
    return values;
}
[[nodiscard]] QString rawValue(InterchangeCardKind kind);

// Ordered info < warning < error.
enum class InterchangeSeverity { info, warning, error };

template <>
inline std::span<const InterchangeSeverity> allCases<InterchangeSeverity>()
{
    static constexpr std::array values{InterchangeSeverity::info, InterchangeSeverity::warning,
                                       InterchangeSeverity::error};
    return values;
}
[[nodiscard]] QString rawValue(InterchangeSeverity severity);

// One block of a simple side, carrying one text: a block's plain text, a formula's LaTeX, or the id
// of an asset of the same package. Readers never keep a block of any other type.
struct InterchangeContentBlock {
    enum class Kind { text, formula, image };

    Kind kind = Kind::text;
    QString value; // the text, the LaTeX or the asset id

    [[nodiscard]] static InterchangeContentBlock text(QString text) { return {Kind::text, std::move(text)}; }
    [[nodiscard]] static InterchangeContentBlock formula(QString latex) { return {Kind::formula, std::move(latex)}; }
    [[nodiscard]] static InterchangeContentBlock image(QString assetID) { return {Kind::image, std::move(assetID)}; }

    // {"type", "value"} for text and formula, {"type", "assetID"} for image; the other key is
    // neither read nor written.
    [[nodiscard]] nlohmann::json toJSON() const;
    [[nodiscard]] static InterchangeContentBlock fromJSON(const nlohmann::json &json);

    friend bool operator==(const InterchangeContentBlock &, const InterchangeContentBlock &) = default;
};

template <>
inline std::span<const InterchangeContentBlock::Kind> allCases<InterchangeContentBlock::Kind>()
{
    static constexpr std::array values{InterchangeContentBlock::Kind::text, InterchangeContentBlock::Kind::formula,
                                       InterchangeContentBlock::Kind::image};
    return values;
}
[[nodiscard]] QString rawValue(InterchangeContentBlock::Kind kind);

struct InterchangeCardSide {
    QList<InterchangeContentBlock> blocks;

    friend bool operator==(const InterchangeCardSide &, const InterchangeCardSide &) = default;
    using S = InterchangeCardSide;
    static constexpr std::tuple codingFields{CodingField<S, QList<InterchangeContentBlock>>{"blocks", &S::blocks}};
};

struct InterchangeAnswerOption {
    QString id;
    QString text;
    bool isCorrect = false;

    friend bool operator==(const InterchangeAnswerOption &, const InterchangeAnswerOption &) = default;
    using S = InterchangeAnswerOption;
    static constexpr std::tuple codingFields{CodingField<S, QString>{"id", &S::id},
                                             CodingField<S, QString>{"text", &S::text},
                                             CodingField<S, bool>{"isCorrect", &S::isCorrect}};
};

// Ties an attachment id of a card's document to the package asset holding the image's bytes.
struct InterchangeAttachment {
    QUuid attachmentID;
    QString assetID;

    friend bool operator==(const InterchangeAttachment &, const InterchangeAttachment &) = default;
    using S = InterchangeAttachment;
    static constexpr std::tuple codingFields{CodingField<S, QUuid>{"attachmentID", &S::attachmentID},
                                             CodingField<S, QString>{"assetID", &S::assetID}};
};

// One card, twice over: simple sides every format can express, and optionally the full document.
struct InterchangeCard {
    QString id;
    InterchangeCardKind kind = InterchangeCardKind::basic;
    InterchangeCardSide front;
    InterchangeCardSide back;
    QList<InterchangeAnswerOption> options;
    QStringList tags;
    std::optional<CardContentDocument> document;
    QList<InterchangeAttachment> attachments;

    friend bool operator==(const InterchangeCard &, const InterchangeCard &) = default;
    using S = InterchangeCard;
    static constexpr std::tuple codingFields{
        CodingField<S, QString>{"id", &S::id},
        CodingField<S, InterchangeCardKind>{"kind", &S::kind},
        CodingField<S, InterchangeCardSide>{"front", &S::front},
        CodingField<S, InterchangeCardSide>{"back", &S::back},
        // A missing or null list reads as an empty one; all three are always written.
        CodingField<S, QList<InterchangeAnswerOption>>{"options", &S::options, FieldRule::defaulted},
        CodingField<S, QStringList>{"tags", &S::tags, FieldRule::defaulted},
        CodingField<S, std::optional<CardContentDocument>>{"document", &S::document},
        CodingField<S, QList<InterchangeAttachment>>{"attachments", &S::attachments, FieldRule::defaulted}};
};

struct InterchangeDeck {
    QString id;
    std::optional<QString> folderID;
    QString title;
    QString subtitle;
    QString symbolName;
    QString accent;
    QList<InterchangeCard> cards;

    friend bool operator==(const InterchangeDeck &, const InterchangeDeck &) = default;
    using S = InterchangeDeck;
    static constexpr std::tuple codingFields{CodingField<S, QString>{"id", &S::id},
                                             CodingField<S, std::optional<QString>>{"folderID", &S::folderID},
                                             CodingField<S, QString>{"title", &S::title},
                                             CodingField<S, QString>{"subtitle", &S::subtitle},
                                             CodingField<S, QString>{"symbolName", &S::symbolName},
                                             CodingField<S, QString>{"accent", &S::accent},
                                             CodingField<S, QList<InterchangeCard>>{"cards", &S::cards}};
};

struct InterchangeFolder {
    QString id;
    std::optional<QString> parentID;
    QString name;
    QString symbolName;
    QString accent;

    friend bool operator==(const InterchangeFolder &, const InterchangeFolder &) = default;
    using S = InterchangeFolder;
    static constexpr std::tuple codingFields{CodingField<S, QString>{"id", &S::id},
                                             CodingField<S, std::optional<QString>>{"parentID", &S::parentID},
                                             CodingField<S, QString>{"name", &S::name},
                                             CodingField<S, QString>{"symbolName", &S::symbolName},
                                             CodingField<S, QString>{"accent", &S::accent}};
};

// Where the bytes of an asset read from a file stay until they are needed, so that a package of
// thousands of images holds none of them: an entry of the file's archive, inflated again on each read.
class InterchangeAssetSource {
public:
    virtual ~InterchangeAssetSource() = default;
    // The same bytes on every read. Fails with the reader's typed error when they cannot be read.
    // Safe to call from any thread.
    [[nodiscard]] virtual QByteArray read() const = 0;
};

// An asset's bytes: held, or read from their source each time they are asked for. Reads as a
// QByteArray wherever one is wanted.
class InterchangeAssetBytes {
public:
    InterchangeAssetBytes() = default;
    InterchangeAssetBytes(QByteArray bytes) : m_bytes(std::move(bytes)) {} // NOLINT(google-explicit-constructor)
    InterchangeAssetBytes(const char *bytes) : m_bytes(bytes) {}          // NOLINT(google-explicit-constructor)
    // Bytes left in `source`, which reads `size` of them.
    InterchangeAssetBytes(std::shared_ptr<const InterchangeAssetSource> source, std::int64_t size);

    // The bytes held, or those the source reads now (failing as it fails).
    [[nodiscard]] QByteArray read() const;
    operator QByteArray() const { return read(); } // NOLINT(google-explicit-constructor)
    [[nodiscard]] std::int64_t size() const { return m_source ? m_size : m_bytes.size(); }
    [[nodiscard]] bool isEmpty() const { return size() == 0; }
    // Whether the bytes are left in a source rather than held.
    [[nodiscard]] bool isDeferred() const { return m_source != nullptr; }

    // Equal bytes, however each side keeps them.
    friend bool operator==(const InterchangeAssetBytes &lhs, const InterchangeAssetBytes &rhs);
    friend bool operator==(const InterchangeAssetBytes &lhs, const QByteArray &rhs);

private:
    QByteArray m_bytes;
    std::shared_ptr<const InterchangeAssetSource> m_source;
    std::int64_t m_size = 0;
};

// An image or other media file. Its bytes never appear in JSON.
struct InterchangeAsset {
    QString id;
    QString filename;
    QString mimeType;
    InterchangeAssetBytes data;

    [[nodiscard]] std::int64_t byteCount() const { return data.size(); }

    friend bool operator==(const InterchangeAsset &, const InterchangeAsset &) = default;
};

// A problem that does not stop an import or export, as one complete sentence.
struct InterchangeWarning {
    InterchangeSeverity severity = InterchangeSeverity::info;
    QString message;

    // The severity's raw value, "|", the message: two warnings of one identity are the same warning.
    [[nodiscard]] QString id() const;

    friend bool operator==(const InterchangeWarning &, const InterchangeWarning &) = default;
    using S = InterchangeWarning;
    static constexpr std::tuple codingFields{CodingField<S, InterchangeSeverity>{"severity", &S::severity},
                                             CodingField<S, QString>{"message", &S::message}};
};

// The first of `assets` whose id equals `id` exactly; nullptr when none does.
[[nodiscard]] const InterchangeAsset *firstAssetWithID(const QList<InterchangeAsset> &assets, const QString &id);

struct InterchangePackage {
    QList<InterchangeFolder> folders;
    QList<InterchangeDeck> decks;
    QList<InterchangeAsset> assets;

    // A package with folders is a folder package, whatever its decks name.
    [[nodiscard]] bool isFolder() const { return !folders.isEmpty(); }
    [[nodiscard]] std::int64_t cardCount() const;
    // The first asset whose id equals `id` exactly; nullptr when none does.
    [[nodiscard]] const InterchangeAsset *asset(const QString &id) const { return firstAssetWithID(assets, id); }

    friend bool operator==(const InterchangePackage &, const InterchangePackage &) = default;
};

void hashInto(Hasher &hasher, const InterchangeContentBlock &block);
void hashInto(Hasher &hasher, const InterchangeCardSide &side);
void hashInto(Hasher &hasher, const InterchangeAnswerOption &option);
void hashInto(Hasher &hasher, const InterchangeAttachment &attachment);
void hashInto(Hasher &hasher, const InterchangeCard &card);
void hashInto(Hasher &hasher, const InterchangeDeck &deck);
void hashInto(Hasher &hasher, const InterchangeFolder &folder);
void hashInto(Hasher &hasher, const InterchangeAsset &asset);
void hashInto(Hasher &hasher, const InterchangeWarning &warning);
void hashInto(Hasher &hasher, const InterchangePackage &package);
[[nodiscard]] std::size_t qHash(const InterchangeContentBlock &block, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const InterchangeCard &card, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const InterchangeDeck &deck, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const InterchangeFolder &folder, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const InterchangeAsset &asset, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const InterchangeWarning &warning, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const InterchangePackage &package, std::size_t seed = 0) noexcept;

// JSON forms (the native archive's manifest holds folders and decks). Reading fails with a
// DecodingError as a whole: a missing or null required key, a wrong JSON type, an unknown "kind",
// "type" or "severity", an "attachmentID" that is no UUID. Unknown keys are ignored.
void to_json(nlohmann::json &json, const InterchangeContentBlock &block);
void from_json(const nlohmann::json &json, InterchangeContentBlock &block);
void to_json(nlohmann::json &json, const InterchangeCardSide &side);
void from_json(const nlohmann::json &json, InterchangeCardSide &side);
void to_json(nlohmann::json &json, const InterchangeAnswerOption &option);
void from_json(const nlohmann::json &json, InterchangeAnswerOption &option);
void to_json(nlohmann::json &json, const InterchangeAttachment &attachment);
void from_json(const nlohmann::json &json, InterchangeAttachment &attachment);
void to_json(nlohmann::json &json, const InterchangeCard &card);
void from_json(const nlohmann::json &json, InterchangeCard &card);
void to_json(nlohmann::json &json, const InterchangeDeck &deck);
void from_json(const nlohmann::json &json, InterchangeDeck &deck);
void to_json(nlohmann::json &json, const InterchangeFolder &folder);
void from_json(const nlohmann::json &json, InterchangeFolder &folder);
void to_json(nlohmann::json &json, const InterchangeWarning &warning);
void from_json(const nlohmann::json &json, InterchangeWarning &warning);

} // namespace tavrel
