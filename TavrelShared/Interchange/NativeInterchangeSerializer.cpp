#include "Interchange/NativeInterchangeSerializer.h"

#include "Foundation/DecodingError.h"
#include "Foundation/FieldCoding.h"
#include "Foundation/TapeFieldCoding.h"
#include "Foundation/JsonText.h"
#include "Interchange/InterchangeAssets.h"

#include <nlohmann/json.hpp>

#include <string>

namespace tavrel {

namespace {

const QString nativeManifestPath = QStringLiteral("manifest.json");
const QString nativeAssetFolder = QStringLiteral("assets/");

// One asset line of the manifest; the bytes live in their own entry.
struct NativeAssetRecord {
    QString id;
    QString filename;
    QString mimeType;
    std::int64_t byteCount = 0;

    using S = NativeAssetRecord;
    static constexpr std::tuple codingFields{CodingField<S, QString>{"id", &S::id},
                                             CodingField<S, QString>{"filename", &S::filename},
                                             CodingField<S, QString>{"mimeType", &S::mimeType},
                                             CodingField<S, std::int64_t>{"byteCount", &S::byteCount}};
};

struct NativeManifest {
    std::int64_t formatVersion = NativeInterchangeSerializer::formatVersion;
    QList<InterchangeFolder> folders;
    QList<InterchangeDeck> decks;
    QList<NativeAssetRecord> assets;

    using S = NativeManifest;
    static constexpr std::tuple codingFields{CodingField<S, std::int64_t>{"formatVersion", &S::formatVersion},
                                             CodingField<S, QList<InterchangeFolder>>{"folders", &S::folders},
                                             CodingField<S, QList<InterchangeDeck>>{"decks", &S::decks},
                                             CodingField<S, QList<NativeAssetRecord>>{"assets", &S::assets}};
};

InterchangeError unreadableManifest()
{
    return InterchangeError::malformed(QStringLiteral("Manifest is not readable"));
}

// The tree reader: every JSON text the tape parser refuses (a byte order mark, a whole number past
// 64 bits, nesting past its depth limit) is read here, so both accept the same manifests.
NativeManifest decodeNativeManifestTree(const QByteArray &bytes)
{
    const nlohmann::json json = parseJSONText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!json.is_object())
        throw unreadableManifest();
    return fieldcoding::decodeFields<NativeManifest>(json, "manifest");
}

// `bytes` should have simdjson's padding allocated past its end; without it the parser copies them.
NativeManifest decodeNativeManifest(const QByteArray &bytes)
{
    try {
        // A manifest of a large library runs to hundreds of megabytes: read the records straight
        // from the parser's tape rather than from a tree of JSON values.
        simdjson::dom::parser parser;
        simdjson::dom::element root;
        const bool padded = bytes.capacity() - bytes.size() >= qsizetype(simdjson::SIMDJSON_PADDING);
        if (parser.parse(bytes.constData(), static_cast<std::size_t>(bytes.size()), !padded).get(root) == simdjson::SUCCESS) {
            if (!root.is_object())
                throw unreadableManifest();
            return fieldcoding::decodeTapeFields<NativeManifest>(root, "manifest");
        }
        return decodeNativeManifestTree(bytes);
    } catch (const DecodingError &) {
        throw unreadableManifest();
    } catch (const nlohmann::json::exception &) {
        throw unreadableManifest();
    }
}

} // namespace

QByteArray NativeInterchangeSerializer::write(const QList<InterchangeFolder> &folders,
                                              const QList<InterchangeDeck> &decks,
                                              const QList<InterchangeAsset> &assets) const
{
    NativeManifest manifest;
    manifest.folders = folders;
    manifest.decks = decks;
    manifest.assets.reserve(assets.size());
    for (const InterchangeAsset &asset : assets)
        manifest.assets.append(NativeAssetRecord{asset.id, asset.filename, asset.mimeType, asset.byteCount()});

    // JSON objects keep their members sorted by key, so the manifest's keys come out sorted.
    const std::string text = fieldcoding::encodeFields(manifest).dump(2);

    ZipEntryList entries;
    entries.reserve(assets.size() + 1);
    entries.append({nativeManifestPath, QByteArray(text.data(), static_cast<qsizetype>(text.size()))});
    for (const InterchangeAsset &asset : assets)
        entries.append({nativeAssetFolder + asset.filename, asset.data});
    return makeZipArchive(entries);
}

InterchangePackage NativeInterchangeSerializer::read(const QByteArray &data, const ZipReadLimits &limits) const
{
    ZipArchiveView archive = ZipArchiveView::open(data, limits);
    std::optional<QByteArray> manifestBytes = archive.inflate(nativeManifestPath, qsizetype(simdjson::SIMDJSON_PADDING));
    if (!manifestBytes)
        throw InterchangeError::malformed(QStringLiteral("Missing manifest.json"));
    NativeManifest manifest = decodeNativeManifest(*manifestBytes);
    manifestBytes.reset();
    if (manifest.formatVersion > formatVersion)
        throw InterchangeError::unsupportedVersion(manifest.formatVersion);

    InterchangePackage package;
    package.assets.reserve(manifest.assets.size());
    for (NativeAssetRecord &record : manifest.assets) {
        std::optional<QByteArray> bytes = archive.inflate(nativeAssetFolder + record.filename);
        if (!bytes)
            throw InterchangeError::malformed(QStringLiteral("Missing asset ") + record.filename);
        if (bytes->size() != record.byteCount)
            throw InterchangeError::malformed(QStringLiteral("Asset ") + record.filename + QStringLiteral(" was truncated"));
        if (m_hasher.sha256Hex(*bytes) != record.id)
            throw InterchangeError::malformed(QStringLiteral("Asset ") + record.filename
                                              + QStringLiteral(" failed its integrity check"));
        package.assets.append(InterchangeAsset{std::move(record.id), std::move(record.filename),
                                               std::move(record.mimeType), std::move(*bytes)});
    }
    package.folders = std::move(manifest.folders);
    package.decks = std::move(manifest.decks);
    return package;
}

} // namespace tavrel
