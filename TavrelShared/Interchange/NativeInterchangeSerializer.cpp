#include "Interchange/NativeInterchangeSerializer.h"

#include "Foundation/DecodingError.h"
#include "Foundation/FieldCoding.h"
#include "Foundation/TapeFieldCoding.h"
#include "Foundation/JsonText.h"
#include "Interchange/InterchangeAssets.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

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

// task(0) to task(count - 1) on a few threads of their own; each task catches its own failures.
void runOnSeveralThreads(std::size_t count, const std::function<void(std::size_t)> &task)
{
    const std::size_t wanted = std::min<std::size_t>(count, std::clamp(std::thread::hardware_concurrency(), 1U, 8U));
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t index = 0; (index = next.fetch_add(1)) < count;)
            task(index);
    };
    std::vector<std::thread> helpers;
    helpers.reserve(wanted);
    for (std::size_t started = 1; started < wanted; ++started) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error &) {
            break; // no more threads to be had: the ones running share the rest
        }
    }
    work();
    for (std::thread &helper : helpers)
        helper.join();
}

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
// They are released once the tape holds the manifest: the tape keeps its own copy of every string,
// and the bytes and the tape together were the most a large backup's preview held at once.
NativeManifest decodeNativeManifest(QByteArray &bytes)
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
            bytes = QByteArray();
            // The decks are read several at a time: the cards' documents are most of the work.
            return fieldcoding::decodeTapeFieldsWith<NativeManifest>(root, "manifest", runOnSeveralThreads);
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

    // Inflated one after the other (one archive view, one thread), hashed several at a time; the
    // first record in manifest order with a fault is the one reported.
    QList<QByteArray> inflated;
    inflated.reserve(manifest.assets.size());
    std::optional<InterchangeError> entryFault;
    std::exception_ptr archiveFault;
    for (const NativeAssetRecord &record : manifest.assets) {
        std::optional<QByteArray> bytes;
        try {
            bytes = archive.inflate(nativeAssetFolder + record.filename);
        } catch (...) {
            archiveFault = std::current_exception();
            break;
        }
        if (!bytes) {
            entryFault = InterchangeError::malformed(QStringLiteral("Missing asset ") + record.filename);
            break;
        }
        if (bytes->size() != record.byteCount) {
            entryFault = InterchangeError::malformed(QStringLiteral("Asset ") + record.filename + QStringLiteral(" was truncated"));
            break;
        }
        inflated.append(std::move(*bytes));
    }
    std::vector<char> intact(static_cast<std::size_t>(inflated.size()));
    std::vector<std::exception_ptr> hashFaults(intact.size());
    runOnSeveralThreads(intact.size(), [&](std::size_t index) {
        const qsizetype at = static_cast<qsizetype>(index);
        try {
            intact[index] = m_hasher.sha256Hex(inflated.at(at)) == manifest.assets.at(at).id;
        } catch (...) {
            hashFaults[index] = std::current_exception();
        }
    });
    for (std::size_t index = 0; index < intact.size(); ++index) {
        if (hashFaults[index])
            std::rethrow_exception(hashFaults[index]);
        if (!intact[index])
            throw InterchangeError::malformed(QStringLiteral("Asset ") + manifest.assets.at(qsizetype(index)).filename
                                              + QStringLiteral(" failed its integrity check"));
    }
    if (archiveFault)
        std::rethrow_exception(archiveFault);
    if (entryFault)
        throw *entryFault;

    InterchangePackage package;
    package.assets.reserve(inflated.size());
    for (qsizetype index = 0; index < inflated.size(); ++index) {
        NativeAssetRecord &record = manifest.assets[index];
        package.assets.append(InterchangeAsset{std::move(record.id), std::move(record.filename),
                                               std::move(record.mimeType), std::move(inflated[index])});
    }
    package.folders = std::move(manifest.folders);
    package.decks = std::move(manifest.decks);
    return package;
}

} // namespace tavrel
