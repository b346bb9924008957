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

// The text of one value of a walked manifest, inside the manifest's bytes.
std::string_view rawJSONValue(simdjson::ondemand::value value)
{
    switch (value.type()) {
    case simdjson::ondemand::json_type::object: {
        simdjson::ondemand::object object = value.get_object();
        return object.raw_json();
    }
    case simdjson::ondemand::json_type::array: {
        simdjson::ondemand::array array = value.get_array();
        return array.raw_json();
    }
    default: return value.raw_json_token();
    }
}

// A member's key as JSON text, quoted and escaped again.
std::string jsonKeyText(simdjson::ondemand::field &member)
{
    return nlohmann::json(std::string(member.unescaped_key().value())).dump();
}

// Where each card of each deck is in the inflated manifest.
struct NativeCardPlace {
    std::size_t offset = 0;
    std::size_t length = 0;
};

// The cards of an archive read again: each reading inflates the manifest and decodes the cards at
// their places, one at a time.
class NativeCardSource final : public ImportCardSource {
public:
    NativeCardSource(QByteArray data, ZipReadLimits limits, QList<QList<NativeCardPlace>> decks)
        : m_data(std::move(data))
        , m_limits(limits)
        , m_decks(std::move(decks))
    {
    }

    [[nodiscard]] std::unique_ptr<ImportCardReading> read() const override;

private:
    class Reading;

    QByteArray m_data;
    ZipReadLimits m_limits;
    QList<QList<NativeCardPlace>> m_decks;
};

class NativeCardSource::Reading final : public ImportCardReading {
public:
    explicit Reading(const NativeCardSource &source) : m_source(source)
    {
        ZipArchiveView archive = ZipArchiveView::open(source.m_data, source.m_limits);
        std::optional<QByteArray> manifest = archive.inflate(nativeManifestPath, qsizetype(simdjson::SIMDJSON_PADDING));
        if (!manifest)
            throw InterchangeError::malformed(QStringLiteral("Missing manifest.json"));
        m_manifest = std::move(*manifest);
    }

    std::optional<ImportCardBatch> next(qsizetype maximumCards) override
    {
        const QList<QList<NativeCardPlace>> &decks = m_source.m_decks;
        while (m_deck < decks.size() && m_card >= decks.at(m_deck).size()) {
            ++m_deck;
            m_card = 0;
        }
        if (m_deck >= decks.size())
            return std::nullopt;
        const QList<NativeCardPlace> &places = decks.at(m_deck);
        ImportCardBatch batch;
        batch.deckIndex = m_deck;
        const qsizetype count = std::min(places.size() - m_card, std::max<qsizetype>(maximumCards, 1));
        batch.cards.reserve(count);
        for (const qsizetype end = m_card + count; m_card < end; ++m_card)
            batch.cards.append(decodeCard(places.at(m_card)));
        return batch;
    }

private:
    InterchangeCard decodeCard(const NativeCardPlace &place)
    {
        const bool inside = place.offset + place.length <= std::size_t(m_manifest.size());
        simdjson::dom::element card;
        // The manifest was inflated with the parser's padding past its end, so a card is parsed in place.
        if (!inside || m_parser.parse(m_manifest.constData() + place.offset, place.length, false).get(card) != simdjson::SUCCESS)
            throw unreadableManifest();
        try {
            return fieldcoding::decodeTapeFields<InterchangeCard>(card, "card");
        } catch (const DecodingError &) {
            throw unreadableManifest();
        }
    }

    const NativeCardSource &m_source;
    QByteArray m_manifest;
    simdjson::dom::parser m_parser;
    qsizetype m_deck = 0;
    qsizetype m_card = 0;
};

std::unique_ptr<ImportCardReading> NativeCardSource::read() const
{
    return std::make_unique<Reading>(*this);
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
    package.assets = readAssets(archive, manifest.assets);
    package.folders = std::move(manifest.folders);
    package.decks = std::move(manifest.decks);
    return package;
}

template <typename Records>
QList<InterchangeAsset> NativeInterchangeSerializer::readAssets(ZipArchiveView &archive, Records &records) const
{
    // Inflated one after the other (one archive view, one thread), hashed several at a time; the
    // first record in manifest order with a fault is the one reported.
    QList<QByteArray> inflated;
    inflated.reserve(records.size());
    std::optional<InterchangeError> entryFault;
    std::exception_ptr archiveFault;
    for (const NativeAssetRecord &record : records) {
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
            intact[index] = m_hasher.sha256Hex(inflated.at(at)) == records.at(at).id;
        } catch (...) {
            hashFaults[index] = std::current_exception();
        }
    });
    for (std::size_t index = 0; index < intact.size(); ++index) {
        if (hashFaults[index])
            std::rethrow_exception(hashFaults[index]);
        if (!intact[index])
            throw InterchangeError::malformed(QStringLiteral("Asset ") + records.at(qsizetype(index)).filename
                                              + QStringLiteral(" failed its integrity check"));
    }
    if (archiveFault)
        std::rethrow_exception(archiveFault);
    if (entryFault)
        throw *entryFault;

    QList<InterchangeAsset> assets;
    assets.reserve(inflated.size());
    for (qsizetype index = 0; index < inflated.size(); ++index) {
        NativeAssetRecord &record = records[index];
        assets.append(InterchangeAsset{std::move(record.id), std::move(record.filename), std::move(record.mimeType),
                                       std::move(inflated[index])});
    }
    return assets;
}

std::optional<ForeignBatchedRead> NativeInterchangeSerializer::readInBatches(const QByteArray &data,
                                                                            const ZipReadLimits &limits,
                                                                            qsizetype fromManifestBytes) const
{
    ZipArchiveView archive = ZipArchiveView::open(data, limits);
    std::optional<QByteArray> manifestBytes = archive.inflate(nativeManifestPath, qsizetype(simdjson::SIMDJSON_PADDING));
    if (!manifestBytes || manifestBytes->size() < fromManifestBytes)
        return std::nullopt;
    // The manifest without its cards, as a document of its own that the one declaration decodes: every
    // member but the decks as written, each deck's members but its cards.
    std::string outline = "{";
    QList<QList<NativeCardPlace>> places;
    QList<InterchangeDeck> decks;
    try {
        simdjson::ondemand::parser walker;
        simdjson::dom::parser checker;
        const char *begin = manifestBytes->constData();
        simdjson::ondemand::document document = walker.iterate(
            simdjson::padded_string_view(begin, std::size_t(manifestBytes->size()), std::size_t(manifestBytes->capacity())));
        for (simdjson::ondemand::field member : document.get_object()) {
            const std::string key = jsonKeyText(member);
            if (key != "\"decks\"") {
                outline.append(outline.size() > 1 ? "," : "").append(key).append(":").append(rawJSONValue(member.value()));
                continue;
            }
            outline.append(outline.size() > 1 ? ",\"decks\":[]" : "\"decks\":[]");
            for (simdjson::ondemand::object deck : member.value().get_array()) {
                std::string deckOutline = "{\"cards\":[]";
                QList<NativeCardPlace> deckPlaces;
                for (simdjson::ondemand::field deckMember : deck) {
                    const std::string deckKey = jsonKeyText(deckMember);
                    if (deckKey != "\"cards\"") {
                        deckOutline.append(",").append(deckKey).append(":").append(rawJSONValue(deckMember.value()));
                        continue;
                    }
                    for (simdjson::ondemand::object card : deckMember.value().get_array()) {
                        const std::string_view text = card.raw_json().value();
                        simdjson::dom::element parsed;
                        // A card the tape parser refuses is left to the tree reader.
                        if (checker.parse(text.data(), text.size(), false).get(parsed) != simdjson::SUCCESS || !parsed.is_object())
                            return std::nullopt;
                        deckPlaces.append(NativeCardPlace{std::size_t(text.data() - begin), text.size()});
                    }
                }
                deckOutline.append("}");
                simdjson::dom::element parsedDeck;
                if (checker.parse(deckOutline).get(parsedDeck) != simdjson::SUCCESS)
                    return std::nullopt;
                decks.append(fieldcoding::decodeTapeFields<InterchangeDeck>(parsedDeck, "deck"));
                places.append(std::move(deckPlaces));
            }
        }
        // Past the object, nothing but white space.
        if (document.current_location().error() != simdjson::OUT_OF_BOUNDS)
            return std::nullopt;
        outline.append("}");
        simdjson::dom::element parsedOutline;
        if (checker.parse(outline).get(parsedOutline) != simdjson::SUCCESS || !parsedOutline.is_object())
            return std::nullopt;
        NativeManifest manifest = fieldcoding::decodeTapeFields<NativeManifest>(parsedOutline, "manifest");
        manifestBytes.reset();
        if (manifest.formatVersion > formatVersion)
            return std::nullopt;
        ForeignBatchedRead read;
        read.read.package.assets = readAssets(archive, manifest.assets);
        read.read.package.folders = std::move(manifest.folders);
        read.read.package.decks = std::move(decks);
        read.cards = std::make_shared<NativeCardSource>(data, limits, std::move(places));
        return read;
    } catch (const simdjson::simdjson_error &) {
        return std::nullopt;
    } catch (const DecodingError &) {
        return std::nullopt;
    }
}

} // namespace tavrel
