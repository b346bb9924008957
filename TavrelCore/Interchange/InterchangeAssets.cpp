/*
 * Computes SHA-256 digests, builds media assets whose id and file name come from those digests,
 * and words the import and export errors. A digest starts from one initial state, which a block
 * function advances over the whole 64-byte blocks and then over a padded tail. Two block functions
 * share one signature and must give equal results, so the choice between them affects speed alone.
 * Asset creation hashes the bytes through the hasher it is given and picks the file extension from
 * the leading bytes. Errors carry two texts, one for the log and one for display.
 */
#include "Interchange/InterchangeAssets.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define TAVREL_SHA256_X86 1
#endif

namespace tavrel {

namespace {


using Sha256State = std::array<std::uint32_t, 8>;

constexpr Sha256State sha256Initial{0x6a09e667U, 0xbb67ae85U, 0x3c6ef372U, 0xa54ff53aU,
                                    0x510e527fU, 0x9b05688cU, 0x1f83d9abU, 0x5be0cd19U};

// The processor path loads four constants at a time with an aligned load, so the table must start
// on a 16-byte boundary; each group then steps 4 * 4 = 16 bytes and stays aligned.
alignas(16) constexpr std::array<std::uint32_t, 64> sha256Rounds{
    0x428a2f98U, 0x71374491U, 0xb5c0fbcfU, 0xe9b5dba5U, 0x3956c25bU, 0x59f111f1U, 0x923f82a4U, 0xab1c5ed5U,
    0xd807aa98U, 0x12835b01U, 0x243185beU, 0x550c7dc3U, 0x72be5d74U, 0x80deb1feU, 0x9bdc06a7U, 0xc19bf174U,
    0xe49b69c1U, 0xefbe4786U, 0x0fc19dc6U, 0x240ca1ccU, 0x2de92c6fU, 0x4a7484aaU, 0x5cb0a9dcU, 0x76f988daU,
    0x983e5152U, 0xa831c66dU, 0xb00327c8U, 0xbf597fc7U, 0xc6e00bf3U, 0xd5a79147U, 0x06ca6351U, 0x14292967U,
    0x27b70a85U, 0x2e1b2138U, 0x4d2c6dfcU, 0x53380d13U, 0x650a7354U, 0x766a0abbU, 0x81c2c92eU, 0x92722c85U,
    0xa2bfe8a1U, 0xa81a664bU, 0xc24b8b70U, 0xc76c51a3U, 0xd192e819U, 0xd6990624U, 0xf40e3585U, 0x106aa070U,
    0x19a4c116U, 0x1e376c08U, 0x2748774cU, 0x34b0bcb5U, 0x391c0cb3U, 0x4ed8aa4aU, 0x5b9cca4fU, 0x682e6ff3U,
    0x748f82eeU, 0x78a5636fU, 0x84c87814U, 0x8cc70208U, 0x90befffaU, 0xa4506cebU, 0xbef9a3f7U, 0xc67178f2U};

// Advances the state in place and reads exactly blocks * 64 bytes. With zero blocks it neither
// reads data nor changes the state, which inputs shorter than 64 bytes rely on.
void sha256PortableBlocks(Sha256State &state, const std::uint8_t *data, std::size_t blocks)
{
    for (; blocks > 0; --blocks, data += 64) {
        std::array<std::uint32_t, 64> w{};
        // Words are big-endian whatever the host order: bytes 61 62 63 80 become 0x61626380.
        for (std::size_t i = 0; i < 16; ++i)
            w[i] = (std::uint32_t{data[4 * i]} << 24) | (std::uint32_t{data[4 * i + 1]} << 16)
                   | (std::uint32_t{data[4 * i + 2]} << 8) | std::uint32_t{data[4 * i + 3]};
        // Each word depends on earlier ones, so the loop must run upwards: w[16] is made from
        // w[0], w[1], w[9] and w[14].
        for (std::size_t i = 16; i < 64; ++i) {
            const std::uint32_t s0 = std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (std::size_t i = 0; i < 64; ++i) {
            const std::uint32_t s1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
            const std::uint32_t choice = (e & f) ^ (~e & g);
            const std::uint32_t t1 = h + s1 + choice + sha256Rounds[i] + w[i];
            const std::uint32_t s0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
            const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
            const std::uint32_t t2 = s0 + majority;
            // The variables shift from the far end, so each takes its neighbour's old value; t1
            // and t2 are computed beforehand because they need the values from before the shift.
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        // The block's result is added to the state it started from, with unsigned wraparound
        // modulo 2^32.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

#if TAVREL_SHA256_X86
// The state is kept as the instructions want it, ABEF and CDGH; each group of four rounds takes four
// message words, the later groups making theirs from the four groups before.
__attribute__((target("sha,sse4.1,ssse3"))) void sha256ProcessorBlocks(Sha256State &state, const std::uint8_t *data,
                                                                      std::size_t blocks)
{
    // Reverses the bytes inside each 32-bit lane, giving the same big-endian words as the shifts
    // in the portable version.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    // The register names list lanes from highest to lowest. Loading a, b, c, d puts a in the
    // lowest lane; the shuffles, the align and the blend then regroup the two halves of the state
    // into abef and cdgh.
    __m128i cdab = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(&state[0])), 0xB1);
    __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(&state[4])), 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abefBefore = abef;
        const __m128i cdghBefore = cdgh;
        __m128i words[4] = {}; // a std::array would drop the vector type's attributes
        for (std::size_t group = 0; group < 16; ++group) {
            // The four slots form a ring with the last 16 schedule words. From group 4 on, the
            // slot still holds the group from four steps back, which is both input and
            // destination. For group 4, slot 0 holds words 0 to 3, and slots 1, 2 and 3 are
            // threeBefore, twoBefore and previous.
            __m128i &current = words[group % 4];
            if (group < 4) {
                current = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(data + 16 * group)), byteSwap);
            } else {
                const __m128i &previous = words[(group + 3) % 4];
                const __m128i &twoBefore = words[(group + 2) % 4];
                const __m128i &threeBefore = words[(group + 1) % 4];
                current = _mm_sha256msg1_epu32(current, threeBefore);
                // The align picks the words seven places back, across two slots: for words 16 to
                // 19 these are 9 to 12. It has to be added before the msg2 step, which derives the
                // upper two new words from the finished lower two.
                current = _mm_add_epi32(current, _mm_alignr_epi8(previous, twoBefore, 4));
                current = _mm_sha256msg2_epu32(current, previous);
            }
            __m128i message = _mm_add_epi32(
                current, _mm_load_si128(reinterpret_cast<const __m128i *>(&sha256Rounds[4 * group])));
            // Each instruction does two rounds using the low two lanes of message, so the shuffle
            // brings down the upper two for the second call. After two rounds the old abef is the
            // new cdgh, which is why the variables swap roles between the calls and end up back
            // under their own names.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
            message = _mm_shuffle_epi32(message, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }
    // Undoes the regrouping done at entry, so the state leaves as a to h in memory order, as the
    // portable version leaves it.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(&state[0]), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(&state[4]), _mm_alignr_epi8(dchg, feba, 8));
}

// Must hold before sha256ProcessorBlocks is called, since that function is compiled for these
// extensions whatever the build's baseline, and a processor without them faults on its
// instructions.
bool processorHasSha256()
{
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return false;
    // Both flags are saved now because the next query overwrites ecx.
    const bool ssse3 = (ecx & (1U << 9)) != 0;
    const bool sse41 = (ecx & (1U << 19)) != 0;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
        return false;
    return ssse3 && sse41 && (ebx & (1U << 29)) != 0;
}
#endif

using Sha256Blocks = void (*)(Sha256State &, const std::uint8_t *, std::size_t);

// Runs the given block function twice over one state, first on the input in place, then on the
// padded tail, so the input is never copied whole.
QByteArray sha256With(Sha256Blocks process, QByteArrayView bytes)
{
    Sha256State state = sha256Initial;
    const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.data());
    const auto length = static_cast<std::size_t>(bytes.size());
    const std::size_t whole = length / 64;
    process(state, data, whole);

    // The rest, a one bit, zeros and the length in bits: one block or two.
    std::array<std::uint8_t, 128> tail{};
    const std::size_t rest = length % 64;
    // For an empty remainder the copy is skipped, as memcpy needs valid pointers even for zero
    // bytes.
    if (rest > 0)
        std::memcpy(tail.data(), data + whole * 64, rest);
    tail[rest] = 0x80;
    // The marker byte and the 8-byte length must fit after the rest: 55 + 1 + 8 = 64 fills one
    // block, while a rest of 56 needs 65 bytes and so a second block.
    const std::size_t tailBlocks = rest < 56 ? 1 : 2;
    const std::uint64_t bits = static_cast<std::uint64_t>(length) * 8;
    // Writes the length big-endian, ending at the last byte of the last tail block: 3 input bytes
    // are 24 bits, so byte 63 becomes 0x18 and bytes 56 to 62 stay zero.
    for (std::size_t i = 0; i < 8; ++i)
        tail[tailBlocks * 64 - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
    process(state, tail.data(), tailBlocks);

    // May start uninitialized because the loops write all 8 * 4 = 32 bytes, highest byte of each
    // word first.
    QByteArray digest(32, Qt::Uninitialized);
    for (std::size_t i = 0; i < state.size(); ++i) {
        for (std::size_t byte = 0; byte < 4; ++byte)
            digest[static_cast<qsizetype>(4 * i + byte)] = static_cast<char>(state[i] >> (24 - 8 * byte));
    }
    return digest;
}

Sha256Blocks fastestSha256Blocks()
{
#if TAVREL_SHA256_X86
    if (processorHasSha256())
        return sha256ProcessorBlocks;
#endif
    return sha256PortableBlocks;
}

} // namespace

QString Sha256Hasher::sha256Hex(const QByteArray &data) const
{
    // The processor is queried once, on the first call; initialization of a local static is
    // thread-safe, so concurrent first calls are fine.
    static const Sha256Blocks process = fastestSha256Blocks();
    return QString::fromLatin1(sha256With(process, data).toHex());
}

// Bypasses the processor check, so the portable path can be run and compared on a machine that
// would otherwise use the instructions.
QString Sha256Hasher::portableSha256Hex(const QByteArray &data)
{
    return QString::fromLatin1(sha256With(sha256PortableBlocks, data).toHex());
}

bool Sha256Hasher::usesProcessorInstructions()
{
    return fastestSha256Blocks() != sha256PortableBlocks;
}

namespace InterchangeAssetFactory {

namespace {

bool beginsWithSignature(const QByteArray &data, std::initializer_list<unsigned char> signature)
{
    if (static_cast<std::size_t>(data.size()) < signature.size())
        return false;
    std::size_t index = 0;
    for (unsigned char byte : signature) {
        // Plain char may be signed, and 0xFF would then compare as -1 and never match; hence the
        // cast.
        if (static_cast<unsigned char>(data[static_cast<qsizetype>(index)]) != byte)
            return false;
        ++index;
    }
    return true;
}

} // namespace

// Judges by content alone, never by a file name. Data that is empty, too short or unrecognized
// falls through to the generic "bin" type, so a result is always returned.
InterchangeMediaType mediaType(const QByteArray &data)
{
    if (beginsWithSignature(data, {0xFF, 0xD8, 0xFF}))
        return {QStringLiteral("image/jpeg"), QStringLiteral("jpg")};
    if (beginsWithSignature(data, {0x89, 0x50, 0x4E, 0x47}))
        return {QStringLiteral("image/png"), QStringLiteral("png")};
    if (beginsWithSignature(data, {0x47, 0x49, 0x46}))
        return {QStringLiteral("image/gif"), QStringLiteral("gif")};
    // Only three letters of the brand count: every "hei…" brand is HEIC, AVIF is not.
    if (data.size() >= 12 && std::memcmp(data.constData() + 4, "ftyp", 4) == 0
        && std::memcmp(data.constData() + 8, "hei", 3) == 0)
        return {QStringLiteral("image/heic"), QStringLiteral("heic")};
    return {QStringLiteral("application/octet-stream"), QStringLiteral("bin")};
}

// Since the id is the digest of the bytes, equal data yields the same id and file name, the latter
// being 64 hex digits, a dot and the detected extension.
InterchangeAsset makeAsset(const QByteArray &data, const Sha256Hashing &hasher)
{
    const QString id = hasher.sha256Hex(data);
    InterchangeMediaType type = mediaType(data);
    return InterchangeAsset{id, id + QLatin1Char('.') + type.fileExtension, std::move(type.mimeType), data};
}

} // namespace InterchangeAssetFactory

namespace {

// Uses the message only for malformed and the version only for unsupportedVersion; the line after
// the switch is reached only by a value outside the enumeration.
std::string interchangeErrorLogText(InterchangeError::Kind kind, const QString &message, std::int64_t version)
{
    switch (kind) {
    case InterchangeError::Kind::malformed: return "malformed interchange file: " + message.toStdString();
    case InterchangeError::Kind::unsupportedVersion: return "unsupported interchange version " + std::to_string(version);
    case InterchangeError::Kind::unknownFormat: return "unknown interchange format";
    case InterchangeError::Kind::emptyPackage: return "empty interchange package";
    case InterchangeError::Kind::exportRestricted: return "export restricted";
    }
    return "interchange error";
}

} // namespace

// The base class is initialized before the members, so the log text is built while message is
// still intact; only then is it moved into m_message.
InterchangeError::InterchangeError(Kind kind, QString message, std::int64_t version)
    : Error(interchangeErrorLogText(kind, message, version)), m_kind(kind), m_message(std::move(message)), m_version(version)
{
}

// These factories fill whatever their kind does not use with an empty message or version 0.
InterchangeError InterchangeError::malformed(QString message) { return {Kind::malformed, std::move(message), 0}; }
InterchangeError InterchangeError::unsupportedVersion(std::int64_t version) { return {Kind::unsupportedVersion, {}, version}; }
InterchangeError InterchangeError::unknownFormat() { return {Kind::unknownFormat, {}, 0}; }
InterchangeError InterchangeError::emptyPackage() { return {Kind::emptyPackage, {}, 0}; }
InterchangeError InterchangeError::exportRestricted() { return {Kind::exportRestricted, {}, 0}; }

// The display text, worded separately from the log text. Version 7, for example, gives "This file
// uses a newer format (version 7) than this app supports."
QString InterchangeError::errorDescription() const
{
    switch (m_kind) {
    case Kind::malformed: return QStringLiteral("This file could not be read: ") + m_message;
    case Kind::unsupportedVersion:
        return QStringLiteral("This file uses a newer format (version ") + QString::number(m_version)
               + QStringLiteral(") than this app supports.");
    case Kind::unknownFormat: return QStringLiteral("This file type isn't supported for import.");
    case Kind::emptyPackage: return QStringLiteral("This file didn't contain any decks to import.");
    case Kind::exportRestricted: return QStringLiteral("Only content you created can be exported.");
    }
    return {};
}

} // namespace tavrel
