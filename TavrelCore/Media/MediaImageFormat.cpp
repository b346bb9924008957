/*
 * Recognises PNG, JPEG, GIF, WebP and HEIF data by its leading bytes and checks the container
 * structure without decoding any pixels. isWellFormed runs detect, compares the result with the
 * declared MIME type and then lets hasValidStructure choose the format's walker. headerPixelSize
 * also starts from detect but only reads a size; for JPEG and WebP it reuses the same walkers,
 * which stop early when given a place to store the size. The walkers work on a Bytes view and
 * advance a position that must stay within the data, so each length is tested before it is used.
 */
#include "Media/MediaImageFormat.h"

#include <algorithm>
#include <cstring>

namespace tavrel {

// Byte-level helpers of the format checks. Every read is checked by the caller against the data's
// length first; offsets are unsigned 64-bit so that a declared length near 2^32 or 2^63 never wraps.
namespace imageformatdetail {

using Size = std::uint64_t;

// A view that owns nothing: the caller's data must outlive it. Apart from has and code, the
// accessors do no bounds test of their own.
struct Bytes {
    const unsigned char *p = nullptr;
    // Unsigned, so has subtracts only after it knows that at <= n; it never forms at + count,
    // which could wrap for a huge count.
    Size n = 0;

    explicit Bytes(QByteArrayView data)
        : p(reinterpret_cast<const unsigned char *>(data.data()))
        , n(Size(data.size()))
    {
    }

    // Whether `count` bytes from `at` lie inside the data.
    [[nodiscard]] bool has(Size at, Size count) const { return at <= n && count <= n - at; }
    [[nodiscard]] unsigned char at(Size i) const { return p[i]; }
    [[nodiscard]] std::uint32_t be16(Size i) const { return std::uint32_t(p[i]) << 8 | p[i + 1]; }
    [[nodiscard]] std::uint32_t be32(Size i) const
    {
        // Each byte is widened before the shift: a plain byte promotes to a signed int, which a
        // value of 0x80 or more shifted by 24 would not fit.
        return std::uint32_t(p[i]) << 24 | std::uint32_t(p[i + 1]) << 16 | std::uint32_t(p[i + 2]) << 8 | p[i + 3];
    }
    [[nodiscard]] std::uint64_t be64(Size i) const { return std::uint64_t(be32(i)) << 32 | be32(i + 4); }
    // The bytes 34 12 read as 0x1234 here and as 0x3412 through be16; PNG, JPEG and ISO boxes use
    // the big-endian readers, GIF and WebP these.
    [[nodiscard]] std::uint32_t le16(Size i) const { return std::uint32_t(p[i]) | std::uint32_t(p[i + 1]) << 8; }
    [[nodiscard]] std::uint32_t le24(Size i) const { return le16(i) | std::uint32_t(p[i + 2]) << 16; }
    [[nodiscard]] std::uint32_t le32(Size i) const { return le24(i) | std::uint32_t(p[i + 3]) << 24; }
    // A four-byte code compared byte by byte: the names are ASCII, so bytes that are not valid
    // UTF-8 never equal one.
    [[nodiscard]] bool code(Size i, const char (&name)[5]) const { return has(i, 4) && std::memcmp(p + i, name, 4) == 0; }
};

// One entry per byte value for the bit-reversed CRC-32 polynomial, so pngCrc needs one lookup per
// byte instead of eight shifts. It is evaluated at compile time for crcTable.
constexpr std::array<std::uint32_t, 256> makeCrcTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}
constexpr auto crcTable = makeCrcTable();

// CRC-32 as PNG stores it: the register starts with all bits set and is inverted at the end. Both
// inversions are needed for the result to match the stored value.
std::uint32_t pngCrc(const unsigned char *data, Size count)
{
    std::uint32_t c = 0xFFFFFFFFu;
    for (Size i = 0; i < count; ++i)
        c = crcTable[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

constexpr unsigned char pngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

bool isPngSignature(const Bytes &b)
{
    return b.has(0, 8) && std::memcmp(b.p, pngSignature, 8) == 0;
}

// Compares four bytes at i without a bounds test; passesHeifBrandTest keeps i + 4 within the box,
// and the box within the data.
bool isHeifBrand(const Bytes &b, Size i)
{
    static constexpr const char *brands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx",
                                             "hevm", "hevs", "mif1", "msf1", "miaf"};
    return std::any_of(std::begin(brands), std::end(brands),
                       [&](const char *brand) { return std::memcmp(b.p + i, brand, 4) == 0; });
}

bool passesHeifBrandTest(const Bytes &b)
{
    if (!b.has(0, 16) || !b.code(4, "ftyp"))
        return false;
    const Size boxSize = b.be32(0);
    // The special sizes 0 and 1, which readIsoBox understands, are refused here: the brand list
    // needs a definite end.
    if (boxSize < 16 || boxSize % 4 != 0 || boxSize > b.n)
        return false;
    // Steps through the box in four-byte entries: a box of 24 bytes is tested at offsets 8, 12, 16
    // and 20, and one known brand is enough.
    for (Size i = 8; i + 4 <= boxSize; i += 4) {
        if (isHeifBrand(b, i))
            return true;
    }
    return false;
}

// Steps over the eight signature bytes without comparing them; in isWellFormed, detect has already
// matched them. Accepts only a file whose chunks run without a gap to the last byte.
bool checkPng(const Bytes &b)
{
    if (!b.has(0, 8))
        return false;
    bool headerSeen = false, dataSeen = false, endSeen = false;
    Size pos = 8;
    while (pos < b.n) {
        // Reaching this point after IEND means that bytes follow the end chunk, which fails the
        // file.
        if (endSeen || !b.has(pos, 8))
            return false;
        const Size length = b.be32(pos);
        // Type, data and CRC must all fit: p + 12 + L within the data.
        if (!b.has(pos, 12) || !b.has(pos + 12, length))
            return false;
        const Size dataAt = pos + 8;
        // The checksum covers the four type bytes and the data but not the length field, hence the
        // start at pos + 4 and the count 4 + length.
        if (pngCrc(b.p + pos + 4, 4 + length) != b.be32(dataAt + length))
            return false;
        if (b.code(pos + 4, "IHDR")) {
            // The header must be the first chunk, appear once and hold exactly 13 bytes, so both
            // sizes read below lie within it.
            if (headerSeen || pos != 8 || length != 13)
                return false;
            if (!mediaImageFormat::isAcceptableSize(b.be32(dataAt), b.be32(dataAt + 4)))
                return false;
            headerSeen = true;
        } else if (!headerSeen) {
            return false;
        } else if (b.code(pos + 4, "IDAT")) {
            dataSeen = true;
        } else if (b.code(pos + 4, "IEND")) {
            if (length != 0)
                return false;
            endSeen = true;
        }
        // Length, type and CRC take 12 bytes: the 13-byte header chunk at 8 puts the next chunk at
        // 33. Chunk types not named above pass once their CRC matches.
        pos += 12 + length;
    }
    return headerSeen && dataSeen && endSeen;
}

// The gaps at C4, C8 and CC are deliberate: those codes lie in the same range but do not start a
// frame, so their payload holds no image size.
bool isJpegFrameMarker(unsigned char m)
{
    return (m >= 0xC0 && m <= 0xC3) || (m >= 0xC5 && m <= 0xC7) || (m >= 0xC9 && m <= 0xCB) || (m >= 0xCD && m <= 0xCF);
}

// Walks the JPEG markers. With `frameSize` set the walk stops at the first frame header and
// answers true with its size there (the header size reader); otherwise it is the structural check.
bool walkJpeg(const Bytes &b, std::optional<ImagePixelSize> *frameSize)
{
    if (!b.has(0, 4) || b.at(0) != 0xFF || b.at(1) != 0xD8)
        return false;
    bool frameSeen = false;
    Size pos = 2;
    for (;;) {
        if (pos >= b.n || b.at(pos) != 0xFF)
            return false;
        // A marker may be preceded by any number of FF fill bytes; the first other byte is its
        // code.
        while (pos < b.n && b.at(pos) == 0xFF)
            ++pos;
        if (pos >= b.n)
            return false;
        const unsigned char marker = b.at(pos++);
        // These markers stand alone. Reading a length after them would take the next marker's
        // bytes for a size.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        // The end marker counts only after a frame header. Bytes behind it are not looked at.
        if (marker == 0xD9)
            return frameSeen;
        if (!b.has(pos, 2))
            return false;
        // The length includes its own two bytes: 17 means 15 bytes of payload, and a value below 2
        // would make payloadLength wrap.
        const Size length = b.be16(pos);
        if (length < 2 || !b.has(pos, length))
            return false;
        const Size payload = pos + 2;
        const Size payloadLength = length - 2;
        const Size segmentEnd = pos + length;
        if (isJpegFrameMarker(marker)) {
            if (payloadLength < 5)
                return false;
            // The payload holds one precision byte, then the height, then the width, so the width
            // comes from the later offset.
            const ImagePixelSize size{b.be16(payload + 3), b.be16(payload + 1)};
            // Returns before the size limits are applied, so the header reader also reports images
            // that the structural check would refuse.
            if (frameSize) {
                *frameSize = size;
                return true;
            }
            if (!mediaImageFormat::isAcceptableSize(size.width, size.height))
                return false;
            frameSeen = true;
        } else if (marker == 0xDA) {
            if (!frameSeen)
                return false;
            // Compressed scan data has no length, so its end is found by searching for the next
            // real marker. FF 00 is a data byte FF, and D0 to D7 are restart markers inside the
            // scan; neither ends it.
            Size i = segmentEnd;
            bool found = false;
            while (i + 1 < b.n) {
                if (b.at(i) != 0xFF) {
                    ++i;
                    continue;
                }
                const unsigned char next = b.at(i + 1);
                if (next == 0x00 || next == 0xFF || (next >= 0xD0 && next <= 0xD7)) {
                    i += 2;
                    continue;
                }
                found = true;
                break;
            }
            if (!found)
                return false;
            // Goes back to the outer loop at the FF itself, since that loop expects to start on
            // one. A file may hold several scans, each handled this way.
            pos = i;
            continue;
        }
        pos = segmentEnd;
    }
}

// Data sub-blocks from `pos` up to and including the terminating size byte 0.
bool skipGifSubBlocks(const Bytes &b, Size &pos)
{
    // The bytes 03 a b c 00 move pos forward by five, to just behind the terminator. Data that
    // ends before a zero size byte fails.
    for (;;) {
        if (pos >= b.n)
            return false;
        const Size size = b.at(pos++);
        if (size == 0)
            return true;
        if (!b.has(pos, size))
            return false;
        pos += size;
    }
}

// Three bytes per colour, with the count a power of two in the low three bits: flags 0x80 give 6
// bytes, 0x87 give 768. Without the top bit there is no table.
Size gifColourTableSize(unsigned char flags)
{
    return (flags & 0x80) ? Size(3) << ((flags & 0x07) + 1) : 0;
}

bool checkGif(const Bytes &b)
{
    if (!b.has(0, 13))
        return false;
    if (!mediaImageFormat::isAcceptableSize(b.le16(6), b.le16(8)))
        return false;
    // May point past the end when the global colour table is cut short; the first test in the loop
    // catches that before any read.
    Size pos = 13 + gifColourTableSize(b.at(10));
    bool imageSeen = false;
    for (;;) {
        if (pos >= b.n)
            return false;
        switch (b.at(pos)) {
        // An extension is skipped whatever its label, because its content is laid out in the same
        // sub-blocks as image data.
        case 0x21:
            if (!b.has(pos, 2))
                return false;
            pos += 2;
            if (!skipGifSubBlocks(b, pos))
                return false;
            break;
        case 0x2C: {
            if (!b.has(pos, 10))
                return false;
            // The flags are the last of the descriptor's ten bytes. A local colour table, if they
            // announce one, sits between the descriptor and the image data.
            const Size table = gifColourTableSize(b.at(pos + 9));
            pos += 10;
            if (!b.has(pos, table))
                return false;
            pos += table;
            if (pos >= b.n)
                return false;
            ++pos; // LZW minimum code size
            if (!skipGifSubBlocks(b, pos))
                return false;
            imageSeen = true;
            break;
        }
        case 0x3B:
            // The trailer ends the walk and is valid only after at least one complete image; what
            // follows it is not examined.
            return imageSeen;
        default:
            return false;
        }
    }
}

// The size a WebP image chunk declares at `payload` (of `length` bytes), or nothing when the
// chunk is malformed. VP8X gives the canvas.
std::optional<ImagePixelSize> webpChunkSize(const Bytes &b, Size payload, Size length, bool lossy, bool lossless)
{
    if (lossy) {
        if (length < 10 || b.at(payload + 3) != 0x9D || b.at(payload + 4) != 0x01 || b.at(payload + 5) != 0x2A)
            return std::nullopt;
        // Only the low 14 bits are the side; the upper two hold a scaling hint and would inflate
        // the size if left in.
        return ImagePixelSize{b.le16(payload + 6) & 0x3FFF, b.le16(payload + 8) & 0x3FFF};
    }
    if (lossless) {
        if (length < 5 || b.at(payload) != 0x2F)
            return std::nullopt;
        // Both sides are stored less one in 14 bits each: 99 in the low bits and 49 in the next 14
        // mean 100 by 50.
        const std::uint32_t bits = b.le32(payload + 1);
        return ImagePixelSize{std::int64_t(bits & 0x3FFF) + 1, std::int64_t((bits >> 14) & 0x3FFF) + 1};
    }
    if (length < 10)
        return std::nullopt;
    // The canvas sides are 24-bit values, also stored less one, behind four bytes of flags and
    // reserved space.
    return ImagePixelSize{std::int64_t(b.le24(payload + 4)) + 1, std::int64_t(b.le24(payload + 7)) + 1};
}

// Walks the WebP chunks; with `firstSize` set it answers the first chunk's size only.
bool walkWebp(const Bytes &b, std::optional<ImagePixelSize> *firstSize)
{
    if (!b.has(0, 20))
        return false;
    // The declared size starts counting at byte 8, so the file part to walk ends at riffSize + 8.
    // Data beyond that end is allowed but not read.
    const Size riffSize = b.le32(4);
    if (riffSize <= 4 || !b.has(0, riffSize + 8))
        return false;
    const Size end = riffSize + 8;
    Size pos = 12;
    bool first = true;
    bool imageSeen = false;
    while (pos < end) {
        if (pos + 8 > end)
            return false;
        const Size length = b.le32(pos + 4);
        // The test before this one guarantees that end - pos - 8 does not wrap below zero.
        if (length > end - pos - 8)
            return false;
        const Size payload = pos + 8;
        const bool lossy = b.code(pos, "VP8 ");
        const bool lossless = b.code(pos, "VP8L");
        const bool extended = b.code(pos, "VP8X");
        if (first && !(lossy || lossless || extended))
            return false;
        if (lossy || lossless || extended) {
            const auto size = webpChunkSize(b, payload, length, lossy, lossless);
            if (!size)
                return false;
            // As in walkJpeg, the header reader gets its size before any limit is applied.
            if (first && firstSize) {
                *firstSize = size;
                return true;
            }
            // The canvas is held to the upper limits but does not count as an image: a file with
            // only VP8X ends with imageSeen false.
            if (extended) {
                if (size->width > mediaImageFormat::maxDimension || size->height > mediaImageFormat::maxDimension
                    || size->width * size->height > mediaImageFormat::maxPixelCount)
                    return false;
            } else {
                if (!mediaImageFormat::isAcceptableSize(size->width, size->height))
                    return false;
                imageSeen = true;
            }
        } else if (b.code(pos, "ANMF")) {
            imageSeen = true;
        }
        first = false;
        // Chunks are padded to an even length: 5 bytes of payload occupy 6. If the last pad byte
        // lies outside the declared size, pos passes end and the final test fails.
        pos = payload + length + (length & 1);
    }
    return pos == end && imageSeen;
}

// One ISO box at `pos` within [pos, limit): its total size and header length, or nothing when it
// does not fit.
struct IsoBox {
    Size size = 0;
    Size header = 0;
};

std::optional<IsoBox> readIsoBox(const Bytes &b, Size pos, Size limit)
{
    if (pos > limit || limit - pos < 8)
        return std::nullopt;
    const Size declared = b.be32(pos);
    IsoBox box;
    // A declared size of 0 means that the box runs to the limit, and 1 that a 64-bit size follows
    // the type, making the header 16 bytes. Values 2 to 7 are smaller than a header and are
    // refused, so each accepted box moves a walk forward.
    if (declared == 0) {
        box = {limit - pos, 8};
    } else if (declared == 1) {
        if (limit - pos < 16)
            return std::nullopt;
        const std::uint64_t large = b.be64(pos + 8);
        if (large < 16 || large >= (std::uint64_t(1) << 63))
            return std::nullopt;
        box = {large, 16};
    } else {
        if (declared < 8)
            return std::nullopt;
        box = {declared, 8};
    }
    if (box.size > limit - pos)
        return std::nullopt;
    return box;
}

// Looks at top-level boxes only and steps over each with its content; it needs a metadata box and
// a box with media data, in either order.
bool checkHeif(const Bytes &b)
{
    if (!passesHeifBrandTest(b))
        return false;
    bool metaSeen = false, mediaSeen = false;
    Size pos = 0;
    while (pos < b.n) {
        const auto box = readIsoBox(b, pos, b.n);
        if (!box)
            return false;
        if (pos == 0 && !b.code(4, "ftyp"))
            return false;
        if (b.code(pos + 4, "meta"))
            metaSeen = true;
        else if (b.code(pos + 4, "mdat") || b.code(pos + 4, "idat"))
            mediaSeen = true;
        pos += box->size;
    }
    return pos == b.n && metaSeen && mediaSeen;
}

// The largest "ispe" (image spatial extents) property among the children of [begin, end), looking
// into meta (a full box), iprp and ipco; `depth` bounds the nesting a crafted file can ask for.
void findIspe(const Bytes &b, Size begin, Size end, int depth, std::optional<ImagePixelSize> &largest)
{
    if (depth > 4)
        return;
    Size pos = begin;
    while (pos < end) {
        const auto box = readIsoBox(b, pos, end);
        // A malformed box ends the search at this level but keeps any size found before it.
        if (!box)
            return;
        const Size content = pos + box->header;
        const Size boxEnd = pos + box->size;
        if (b.code(pos + 4, "meta")) {
            // meta begins with four bytes of version and flags, which must be skipped before its
            // child boxes can be read.
            if (content + 4 <= boxEnd)
                findIspe(b, content + 4, boxEnd, depth + 1, largest);
        } else if (b.code(pos + 4, "iprp") || b.code(pos + 4, "ipco")) {
            findIspe(b, content, boxEnd, depth + 1, largest);
        } else if (b.code(pos + 4, "ispe") && content + 12 <= boxEnd) {
            // Four bytes of version and flags come first here too, so the sides sit at 4 and 8 and
            // the property needs 12 bytes.
            const ImagePixelSize size{b.be32(content + 4), b.be32(content + 8)};
            // Sides up to 2^32 - 1: the areas are compared in floating point, which cannot overflow.
            if (!largest || double(size.width) * double(size.height) > double(largest->width) * double(largest->height))
                largest = size;
        }
        pos = boxEnd;
    }
}

} // namespace imageformatdetail

QString rawValue(MediaImageFormat format)
{
    switch (format) {
    case MediaImageFormat::png: return QStringLiteral("png");
    case MediaImageFormat::jpeg: return QStringLiteral("jpeg");
    case MediaImageFormat::gif: return QStringLiteral("gif");
    case MediaImageFormat::webp: return QStringLiteral("webp");
    case MediaImageFormat::heif: return QStringLiteral("heif");
    }
    return {};
}

// The order matters: mimeType returns the first entry, so HEIF data is named "image/heic", while
// isWellFormed accepts either name.
QStringList mimeTypes(MediaImageFormat format)
{
    switch (format) {
    case MediaImageFormat::png: return {QStringLiteral("image/png")};
    case MediaImageFormat::jpeg: return {QStringLiteral("image/jpeg")};
    case MediaImageFormat::gif: return {QStringLiteral("image/gif")};
    case MediaImageFormat::webp: return {QStringLiteral("image/webp")};
    case MediaImageFormat::heif: return {QStringLiteral("image/heic"), QStringLiteral("image/heif")};
    }
    return {};
}

QString mimeType(MediaImageFormat format)
{
    // constFirst needs a list that is not empty, which each listed format provides; a new format
    // needs its entry in mimeTypes first.
    return mimeTypes(format).constFirst();
}

// Takes the format from the caller and does not detect it again, so the walkers may leave
// signature bytes uncompared.
bool hasValidStructure(MediaImageFormat format, QByteArrayView data)
{
    using namespace imageformatdetail;
    const Bytes b(data);
    switch (format) {
    case MediaImageFormat::png: return checkPng(b);
    case MediaImageFormat::jpeg: return walkJpeg(b, nullptr);
    case MediaImageFormat::gif: return checkGif(b);
    case MediaImageFormat::webp: return walkWebp(b, nullptr);
    case MediaImageFormat::heif: return checkHeif(b);
    }
    return false;
}

namespace mediaImageFormat {

std::optional<MediaImageFormat> detect(QByteArrayView data)
{
    using namespace imageformatdetail;
    const Bytes b(data);
    if (isPngSignature(b))
        return MediaImageFormat::png;
    if (b.has(0, 3) && b.at(0) == 0xFF && b.at(1) == 0xD8 && b.at(2) == 0xFF)
        return MediaImageFormat::jpeg;
    if (b.code(0, "GIF8") && b.has(0, 6) && (b.at(4) == '7' || b.at(4) == '9') && b.at(5) == 'a')
        return MediaImageFormat::gif;
    if (b.has(0, 12) && b.code(0, "RIFF") && b.code(8, "WEBP"))
        return MediaImageFormat::webp;
    if (passesHeifBrandTest(b))
        return MediaImageFormat::heif;
    return std::nullopt;
}

bool isWellFormed(QByteArrayView data, QStringView declaredMimeType)
{
    // " Image/PNG " therefore matches, but a type with parameters after it does not, since the
    // whole text must equal a listed name.
    const QString normalized = declaredMimeType.trimmed().toString().toLower();
    const auto format = detect(data);
    if (!format || !mimeTypes(*format).contains(normalized))
        return false;
    return hasValidStructure(*format, data);
}

// Reports the size as declared, without the limits of isAcceptableSize and without proof that the
// rest of the file is intact.
std::optional<ImagePixelSize> headerPixelSize(QByteArrayView data)
{
    using namespace imageformatdetail;
    const auto format = detect(data);
    if (!format)
        return std::nullopt;
    const Bytes b(data);
    std::optional<ImagePixelSize> size;
    switch (*format) {
    case MediaImageFormat::png:
        // The first chunk's type is at 12, behind the signature and the length, so width and
        // height follow at 16 and 20.
        if (b.has(0, 24) && b.code(12, "IHDR"))
            size = ImagePixelSize{b.be32(16), b.be32(20)};
        break;
    case MediaImageFormat::jpeg:
        if (!walkJpeg(b, &size))
            size.reset();
        break;
    case MediaImageFormat::gif:
        if (b.has(0, 10))
            size = ImagePixelSize{b.le16(6), b.le16(8)};
        break;
    case MediaImageFormat::webp:
        if (!walkWebp(b, &size))
            size.reset();
        break;
    case MediaImageFormat::heif:
        // Leaves size empty when no extents property is found, which then becomes the answer.
        findIspe(b, 0, b.n, 0, size);
        break;
    }
    // A zero side is treated as no size at all, so callers never receive an empty area.
    if (size && (size->width <= 0 || size->height <= 0))
        return std::nullopt;
    return size;
}

} // namespace mediaImageFormat

} // namespace tavrel
