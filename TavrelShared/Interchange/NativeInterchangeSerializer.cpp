#include "Interchange/NativeInterchangeSerializer.h"

#include "Foundation/DecodingError.h"
#include "Foundation/Error.h"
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

// The cards of one deck stored between readings: a JSON array of at most a batch of cards, compressed.
struct NativeCardBatch {
    qsizetype deckIndex = 0;
    qsizetype count = 0;
    QByteArray compressed;
};

// The cards an archive read in batches keeps, a batch at a time and compressed, in manifest order.
constexpr qsizetype nativeCardBatch = 2'000;

// Splits a manifest fed to it a chunk at a time as it inflates into its outline (every member as
// written, the decks an empty list), each deck's outline (its cards an empty list) and batches of its
// cards, all without white space outside strings, so that the whole manifest is never held. It
// follows JSON's structure only as far as the split needs (containers, keys, commas) and refuses
// whatever it does not take: each piece is then parsed in full, and what is refused is left to the
// whole read.
class NativeManifestSplitter {
public:
    std::string outline;
    QList<std::string> deckOutlines;
    QList<NativeCardBatch> batches;

    // False once the text was refused.
    bool feed(const char *data, qsizetype size)
    {
        for (qsizetype index = 0; index < size && m_good; ++index)
            take(data[index]);
        return m_good;
    }
    // Whether the text was one object and nothing after it but white space.
    bool finish()
    {
        if (m_inScalar)
            endScalar();
        return m_good && m_done && !m_inString;
    }

private:
    enum class Role { top, decks, deck, cards, card, other };
    enum class Expect { key, colon, value, commaOrEnd };
    struct Frame {
        bool isObject = false;
        Role role = Role::other;
        Expect expect = Expect::value;
        bool empty = true;
        std::string *target = nullptr; // where its characters go; none for the decks and cards lists
        std::string key;               // the last key of an object
    };

    void refuse() { m_good = false; }

    void put(char c)
    {
        if (m_target)
            m_target->push_back(c);
    }

    void take(char c)
    {
        if (m_inString) {
            put(c);
            if (m_escaped) {
                m_escaped = false;
            } else if (c == '\\') {
                m_escaped = true;
                if (m_keyText)
                    refuse(); // an outline's key written with escapes is left to the whole read
            } else if (c == '"') {
                m_inString = false;
                if (m_inKey) {
                    m_inKey = false;
                    m_keyText = nullptr;
                    m_frames.back().expect = Expect::colon;
                } else {
                    valueDone();
                }
            } else if (m_keyText) {
                m_keyText->push_back(c);
            }
            return;
        }
        const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        if (m_inScalar) {
            if (!blank && c != ',' && c != '}' && c != ']' && c != ':') {
                put(c);
                return;
            }
            endScalar();
        }
        if (blank)
            return;
        if (m_done) {
            refuse();
            return;
        }
        switch (c) {
        case '{':
        case '[': open(c == '{'); return;
        case '}':
        case ']': close(c == '}'); return;
        case ',': comma(); return;
        case ':': colon(); return;
        case '"': string(); return;
        default: scalar(c); return;
        }
    }

    // Whether a value may start here; the role of a container that does.
    bool atValue() const { return m_frames.empty() ? !m_done : m_frames.back().expect == Expect::value; }

    void open(bool isObject)
    {
        if (!atValue()) {
            refuse();
            return;
        }
        Frame frame;
        frame.isObject = isObject;
        frame.expect = isObject ? Expect::key : Expect::value;
        const Role parent = m_frames.empty() ? Role::top : m_frames.back().role;
        const bool root = m_frames.empty();
        const std::string parentKey = root ? std::string() : m_frames.back().key;
        if (root) {
            if (!isObject) {
                refuse();
                return;
            }
            frame.role = Role::top;
            frame.target = &outline;
        } else if (parent == Role::top && parentKey == "decks") {
            if (isObject || m_sawDecks) {
                refuse();
                return;
            }
            m_sawDecks = true;
            frame.role = Role::decks;
            outline.append("[]");
        } else if (parent == Role::decks) {
            if (!isObject) {
                refuse();
                return;
            }
            frame.role = Role::deck;
            deckOutlines.append(std::string());
            frame.target = &deckOutlines.last();
            m_sawCards = false;
        } else if (parent == Role::deck && parentKey == "cards") {
            if (isObject || m_sawCards) {
                refuse();
                return;
            }
            m_sawCards = true;
            frame.role = Role::cards;
            deckOutlines.last().append("[]");
        } else if (parent == Role::cards) {
            if (!isObject) {
                refuse();
                return;
            }
            frame.role = Role::card;
            m_batch.push_back(m_batchCards == 0 ? '[' : ',');
            frame.target = &m_batch;
        } else {
            frame.role = Role::other;
            frame.target = m_target;
        }
        m_frames.push_back(std::move(frame));
        m_target = m_frames.back().target;
        put(isObject ? '{' : '[');
    }

    void close(bool isObject)
    {
        if (m_frames.empty() || m_frames.back().isObject != isObject) {
            refuse();
            return;
        }
        const Frame &frame = m_frames.back();
        const bool ends = frame.expect == Expect::commaOrEnd || (frame.empty && frame.expect == (isObject ? Expect::key : Expect::value));
        if (!ends) {
            refuse();
            return;
        }
        put(isObject ? '}' : ']');
        const Role role = frame.role;
        m_frames.pop_back();
        m_target = m_frames.empty() ? nullptr : m_frames.back().target;
        if (role == Role::card && ++m_batchCards == nativeCardBatch)
            flushBatch();
        if (role == Role::deck) {
            flushBatch();
            ++m_deckIndex;
        }
        if (m_frames.empty())
            m_done = true;
        else
            valueDone();
    }

    void comma()
    {
        if (m_frames.empty() || m_frames.back().expect != Expect::commaOrEnd) {
            refuse();
            return;
        }
        Frame &frame = m_frames.back();
        frame.expect = frame.isObject ? Expect::key : Expect::value;
        if (frame.role != Role::decks && frame.role != Role::cards)
            put(',');
    }

    void colon()
    {
        if (m_frames.empty() || m_frames.back().expect != Expect::colon) {
            refuse();
            return;
        }
        m_frames.back().expect = Expect::value;
        put(':');
    }

    void string()
    {
        if (!m_frames.empty() && m_frames.back().isObject && m_frames.back().expect == Expect::key) {
            Frame &frame = m_frames.back();
            frame.empty = false;
            frame.key.clear();
            // Only the outlines' own keys are looked at; a repeated decks or cards member is refused.
            m_inKey = true;
            m_keyText = frame.role == Role::top || frame.role == Role::deck ? &frame.key : nullptr;
        } else if (!atValue() || m_frames.empty() || valueRefusedHere()) {
            refuse();
            return;
        }
        m_inString = true;
        put('"');
    }

    void scalar(char c)
    {
        if (!atValue() || m_frames.empty() || valueRefusedHere()) {
            refuse();
            return;
        }
        m_inScalar = true;
        put(c);
    }

    void endScalar()
    {
        m_inScalar = false;
        valueDone();
    }

    // The decks and cards lists hold objects only, and so do the decks and cards members.
    bool valueRefusedHere() const
    {
        const Frame &frame = m_frames.back();
        return frame.role == Role::decks || frame.role == Role::cards ||
               (frame.role == Role::top && frame.key == "decks") || (frame.role == Role::deck && frame.key == "cards");
    }

    void valueDone()
    {
        Frame &frame = m_frames.back();
        frame.expect = Expect::commaOrEnd;
        frame.empty = false;
    }

    void flushBatch()
    {
        if (m_batchCards == 0)
            return;
        m_batch.push_back(']');
        batches.append(NativeCardBatch{m_deckIndex, m_batchCards,
                                       qCompress(reinterpret_cast<const uchar *>(m_batch.data()), qsizetype(m_batch.size()), 1)});
        m_batch.clear();
        m_batchCards = 0;
    }

    std::vector<Frame> m_frames;
    std::string *m_target = nullptr;
    std::string *m_keyText = nullptr;
    bool m_inKey = false;
    std::string m_batch;
    qsizetype m_batchCards = 0;
    qsizetype m_deckIndex = 0;
    bool m_inString = false;
    bool m_escaped = false;
    bool m_inScalar = false;
    bool m_sawDecks = false;
    bool m_sawCards = false;
    bool m_done = false;
    bool m_good = true;
};

// The cards of a batch: a JSON array of card records.
QList<InterchangeCard> decodeNativeCardBatch(simdjson::dom::parser &parser, const QByteArray &text)
{
    simdjson::dom::element batch;
    if (parser.parse(text.constData(), std::size_t(text.size())).get(batch) != simdjson::SUCCESS || !batch.is_array())
        throw unreadableManifest();
    try {
        // Several cards at a time: their documents are most of an import's reading.
        return fieldcoding::decodeTapeList<QList<InterchangeCard>>(batch, "cards", runOnSeveralThreads);
    } catch (const DecodingError &) {
        throw unreadableManifest();
    }
}

// The cards of an archive read in batches, kept compressed a batch at a time: each reading
// decompresses and decodes one batch at a time.
class NativeCardSource final : public ImportCardSource {
public:
    explicit NativeCardSource(QList<NativeCardBatch> batches) : m_batches(std::move(batches)) {}

    [[nodiscard]] std::unique_ptr<ImportCardReading> read() const override;

private:
    class Reading;

    QList<NativeCardBatch> m_batches;
};

class NativeCardSource::Reading final : public ImportCardReading {
public:
    explicit Reading(const NativeCardSource &source) : m_source(source) {}

    std::optional<ImportCardBatch> next(qsizetype maximumCards) override
    {
        if (m_card >= m_cards.size()) {
            if (m_batch >= m_source.m_batches.size())
                return std::nullopt;
            const NativeCardBatch &stored = m_source.m_batches.at(m_batch++);
            m_cards = decodeNativeCardBatch(m_parser, qUncompress(stored.compressed));
            if (m_cards.size() != stored.count)
                throw unreadableManifest();
            m_deck = stored.deckIndex;
            m_card = 0;
        }
        const qsizetype count = std::min(m_cards.size() - m_card, std::max<qsizetype>(maximumCards, 1));
        ImportCardBatch batch{m_deck, m_cards.mid(m_card, count), {}};
        m_card += count;
        if (m_card >= m_cards.size())
            m_cards.clear();
        return batch;
    }

private:
    const NativeCardSource &m_source;
    simdjson::dom::parser m_parser;
    QList<InterchangeCard> m_cards;
    qsizetype m_batch = 0;
    qsizetype m_card = 0;
    qsizetype m_deck = 0;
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
    const auto entry = std::find_if(archive.entries().crbegin(), archive.entries().crend(),
                                    [](const ZipArchiveView::Entry &candidate) { return candidate.path == nativeManifestPath; });
    if (entry == archive.entries().crend() || entry->declaredSize < fromManifestBytes)
        return std::nullopt;
    NativeManifestSplitter split;
    try {
        bool good = true;
        archive.inflateInto(nativeManifestPath, [&](const char *chunk, qsizetype size) {
            if (good)
                good = split.feed(chunk, size);
        });
        if (!good || !split.finish())
            return std::nullopt;
    } catch (const Error &) {
        // A damaged entry fails the whole read with its own error.
        return std::nullopt;
    }
    simdjson::dom::parser parser;
    NativeManifest manifest;
    QList<InterchangeDeck> decks;
    decks.reserve(split.deckOutlines.size());
    try {
        simdjson::dom::element outline;
        if (parser.parse(split.outline).get(outline) != simdjson::SUCCESS || !outline.is_object())
            return std::nullopt;
        manifest = fieldcoding::decodeTapeFields<NativeManifest>(outline, "manifest");
        for (const std::string &text : std::as_const(split.deckOutlines)) {
            simdjson::dom::element deck;
            if (parser.parse(text).get(deck) != simdjson::SUCCESS)
                return std::nullopt;
            decks.append(fieldcoding::decodeTapeFields<InterchangeDeck>(deck, "deck"));
        }
        // A batch the tape parser refuses is left to the whole read, which reads what the tree reads.
        for (const NativeCardBatch &batch : std::as_const(split.batches)) {
            const QByteArray text = qUncompress(batch.compressed);
            simdjson::dom::element cards;
            if (parser.parse(text.constData(), std::size_t(text.size())).get(cards) != simdjson::SUCCESS || !cards.is_array())
                return std::nullopt;
        }
    } catch (const DecodingError &) {
        return std::nullopt;
    }
    if (manifest.formatVersion > formatVersion)
        return std::nullopt;
    ForeignBatchedRead read;
    read.read.package.assets = readAssets(archive, manifest.assets);
    read.read.package.folders = std::move(manifest.folders);
    read.read.package.decks = std::move(decks);
    read.cards = std::make_shared<NativeCardSource>(std::move(split.batches));
    return read;
}

} // namespace tavrel
