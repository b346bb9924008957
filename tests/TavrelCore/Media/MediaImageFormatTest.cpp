/*
 * Checks how image bytes are recognised, validated and measured for PNG, JPEG, GIF, WebP and HEIF.
 * Small files are assembled in memory by the mediatest helpers, then cut, patched or extended to
 * break one rule at a time. Four questions are kept apart: detect names the format,
 * hasValidStructure checks the layout for a given format, isWellFormed also takes the declared
 * type, and headerPixelSize only reads dimensions. A file can therefore be detected, and even have
 * a readable size, and still not be well formed.
 */
#include "Media/MediaImageFormat.h"

#include "MediaTestImages.h"

#include <gtest/gtest.h>

#include <functional>

namespace tavrel {
namespace {

using namespace mediatest;

// The two expectations are independent: a damaged PNG is still detected as PNG while wellFormed is
// false.
struct MediaFormatCase {
    const char *name;
    QByteArray bytes;
    std::optional<MediaImageFormat> detected;
    bool wellFormed;
};

// Takes the bytes by value, so the image of the caller stays intact. Flipping the lowest bit is
// certain to change the byte, whatever it held.
QByteArray flippedAt(QByteArray bytes, qsizetype at)
{
    bytes[at] = char(bytes[at] ^ 0x01);
    return bytes;
}

TEST(MediaImageFormat, DetectsAndChecksEachFormat)
{
    QByteArray heifMinorOnly = heifImage(64, 48, "isom");
    // The only HEIF brand is the minor version word.
    heifMinorOnly.replace(12, 4, "mif1");
    // In an ftyp box the major brand sits at bytes 8 to 11, the minor version at 12 to 15, and the
    // compatible brands start at 16. Overwriting that first compatible brand leaves mif1 in the
    // minor version as the only HEIF brand to find.
    heifMinorOnly.replace(16, 4, "avif");

    // Size is limited in two ways: 4000 x 4000 passes but 4096 x 4096 has too many pixels, while
    // 8193 x 1 has few pixels but too long a side. The bad CRC row flips byte 29, the first CRC
    // byte of IHDR: 8 of signature, 4 of length, 4 of type and 13 of data come before it. Literals
    // with zero bytes carry an explicit length, or they would end at the first zero.
    const MediaFormatCase cases[] = {
        {"png", pngImage(4000, 4000), MediaImageFormat::png, true},
        {"png 4096 x 4096", pngImage(4096, 4096), MediaImageFormat::png, false},
        {"png 8193 x 1", pngImage(8193, 1), MediaImageFormat::png, false},
        {"png zero width", pngImage(0, 10), MediaImageFormat::png, false},
        {"png corrupt chunks", pngSignature() + QByteArray(40, 'x'), MediaImageFormat::png, false},
        {"png byte after IEND", pngImage(10, 10) + QByteArray(1, '\0'), MediaImageFormat::png, false},
        {"png IEND with data",
         pngSignature() + pngHeaderChunk(10, 10) + pngChunk("IDAT", "x") + pngChunk("IEND", "x"), MediaImageFormat::png,
         false},
        {"png without IDAT", pngSignature() + pngHeaderChunk(10, 10) + pngChunk("IEND", {}), MediaImageFormat::png, false},
        {"png chunk before IHDR", pngSignature() + pngChunk("tEXt", "a") + pngHeaderChunk(1, 1) + pngChunk("IEND", {}),
         MediaImageFormat::png, false},
        {"png bad crc", flippedAt(pngImage(10, 10), 29), MediaImageFormat::png, false},
        {"jpeg", jpegImage(640, 480), MediaImageFormat::jpeg, true},
        {"jpeg 8193 wide", jpegImage(8193, 10), MediaImageFormat::jpeg, false},
        {"jpeg without end", jpegImage(10, 10).chopped(2), MediaImageFormat::jpeg, false},
        {"jpeg scan before frame", QByteArray("\xFF\xD8\xFF\xDA\x00\x02\x00\xFF\xD9", 9), MediaImageFormat::jpeg, false},
        {"gif", gifImage(320, 200), MediaImageFormat::gif, true},
        {"gif without global table", gifImage(320, 200, false), MediaImageFormat::gif, true},
        {"gif without trailer", gifImage(320, 200).chopped(1), MediaImageFormat::gif, false},
        {"gif trailer before image", QByteArray("GIF87a\x01\x00\x01\x00\x00\x00\x00\x3B", 14), MediaImageFormat::gif, false},
        {"webp", webpImage(300, 200), MediaImageFormat::webp, true},
        {"webp VP8X with metadata only",
         webpFile(webpChunk("VP8X", QByteArray(4, '\0') + QByteArray("\x0f\x00\x00\x0f\x00\x00", 6)) + webpChunk("EXIF", "ab")),
         MediaImageFormat::webp, false},
        {"webp first chunk unknown", webpFile(webpChunk("ICCP", "ab") + webpLossyChunk(3, 3)), MediaImageFormat::webp, false},
        {"heif", heifImage(4032, 3024), MediaImageFormat::heif, true},
        {"heif brand only in minor version", heifMinorOnly, MediaImageFormat::heif, true},
        {"heif without media data", heifImage(10, 10).chopped(16), MediaImageFormat::heif, false},
        {"text", QByteArray("hello, world"), std::nullopt, false},
        {"empty", QByteArray(), std::nullopt, false},
    };
    for (const MediaFormatCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mediaImageFormat::detect(c.bytes), c.detected);
        // Declaring the type that fits the detected format makes sure a refusal comes from the
        // bytes and not from a type mismatch. Undetected bytes have no type of their own, so they
        // are declared as PNG.
        const QString declared = c.detected ? mimeType(*c.detected) : QStringLiteral("image/png");
        EXPECT_EQ(mediaImageFormat::isWellFormed(c.bytes, declared), c.wellFormed);
    }
}

TEST(MediaImageFormat, WellFormedNormalisesTheDeclaredTypeAndMatchesItToTheBytes)
{
    const QByteArray png = pngImage(16, 16);
    // Case and surrounding white space, including a line break, are ignored in the declared type.
    EXPECT_TRUE(mediaImageFormat::isWellFormed(png, u"IMAGE/PNG\n"));
    EXPECT_TRUE(mediaImageFormat::isWellFormed(png, u"  image/png "));
    EXPECT_FALSE(mediaImageFormat::isWellFormed(png, u"image/jpeg"));
    // An empty type is refused even though the bytes are a good PNG; the type is not inferred from
    // them.
    EXPECT_FALSE(mediaImageFormat::isWellFormed(png, u""));
    const QByteArray heif = heifImage(8, 8);
    // HEIF is the format with two accepted names, so either must match the same bytes.
    EXPECT_TRUE(mediaImageFormat::isWellFormed(heif, u"image/heic"));
    EXPECT_TRUE(mediaImageFormat::isWellFormed(heif, u"image/heif"));
    EXPECT_EQ(mimeTypes(MediaImageFormat::heif), QStringList({"image/heic", "image/heif"}));
    EXPECT_EQ(mimeType(MediaImageFormat::jpeg), "image/jpeg");
}

// Declared lengths near the ends of their ranges must be refused without reading out of bounds
// or wrapping an offset.
TEST(MediaImageFormat, RefusesCraftedLengths)
{
    QByteArray pngHugeChunk = pngSignature() + pngHeaderChunk(4, 4);
    // A chunk takes 12 bytes besides its data, and 0xFFFFFFF4 + 12 is exactly 2^32. In 32-bit
    // arithmetic that sum is 0, so the end of the chunk would seem to lie at its start.
    appendBE32(pngHugeChunk, 0xFFFFFFF4u);
    pngHugeChunk.append("IDAT", 4).append(QByteArray(16, '\0'));

    QByteArray heifHugeBox = heifImage(4, 4);
    QByteArray large;
    // A size field of 1 means that the real size follows the box type as 64 bits. The two words
    // appended below form 2^63, which is negative when read as a signed number.
    appendBE32(large, 1);
    large.append("mdat", 4);
    appendBE32(large, 0x80000000u); // 2^63
    appendBE32(large, 0);
    heifHugeBox.append(large);

    QByteArray webpHugeRiff = webpImage(4, 4);
    // The RIFF size is little-endian at offset 4, so these bytes are 0xFFFFFFF8. Adding the 8
    // bytes of the RIFF header gives 2^32, which wraps to 0 in 32 bits.
    webpHugeRiff.replace(4, 4, QByteArray("\xF8\xFF\xFF\xFF", 4));
    QByteArray webpHugeChunk = webpImage(4, 4);
    // Offset 16 is the size of the first chunk, after 12 bytes of file header and 4 of chunk name.
    // The odd size 0xFFFFFFFF needs a padding byte, and adding that byte also wraps to 0 in 32
    // bits.
    webpHugeChunk.replace(16, 4, QByteArray("\xFF\xFF\xFF\xFF", 4));

    // The flag byte 0x87 announces a global colour table with 2^(7+1) = 256 entries of 3 bytes,
    // 768 in total, but only 11 bytes follow.
    QByteArray gifTablePastEnd("GIF89a\x10\x00\x10\x00\x87\x00\x00", 13);
    gifTablePastEnd.append(QByteArray(10, '\0')).append(char(0x3B));

    QByteArray gifSubBlockPastEnd("GIF89a\x04\x00\x04\x00\x00\x00\x00", 13);
    // After the image descriptor and the code size 2, the sub-block claims 0x7F = 127 bytes and
    // only three are there.
    gifSubBlockPastEnd.append(char(0x2C)).append(QByteArray(9, '\0')).append(char(2)).append(char(0x7F)).append("abc");

    const std::pair<const char *, std::pair<MediaImageFormat, QByteArray>> cases[] = {
        {"png chunk length near 2^32", {MediaImageFormat::png, pngHugeChunk}},
        {"heif 64-bit box size 2^63", {MediaImageFormat::heif, heifHugeBox}},
        {"webp RIFF size near 2^32", {MediaImageFormat::webp, webpHugeRiff}},
        {"webp chunk size near 2^32", {MediaImageFormat::webp, webpHugeChunk}},
        {"gif colour table past the end", {MediaImageFormat::gif, gifTablePastEnd}},
        {"gif sub-block past the end", {MediaImageFormat::gif, gifSubBlockPastEnd}},
    };
    for (const auto &[name, c] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(hasValidStructure(c.first, c.second));
    }
}

TEST(MediaImageFormat, RefusesEveryTruncationOfAWellFormedFile)
{
    const std::pair<MediaImageFormat, QByteArray> files[] = {
        {MediaImageFormat::png, pngImage(3, 3)},   {MediaImageFormat::jpeg, jpegImage(3, 3)},
        {MediaImageFormat::gif, gifImage(3, 3)},   {MediaImageFormat::webp, webpImage(3, 3)},
        {MediaImageFormat::heif, heifImage(3, 3)},
    };
    for (const auto &[format, bytes] : files) {
        SCOPED_TRACE(rawValue(format).toStdString());
        // The whole file must pass first; otherwise the refusals below would prove nothing about
        // truncation.
        ASSERT_TRUE(hasValidStructure(format, bytes));
        // Runs from the empty file up to one byte short of the full one. The images are tiny
        // because each length is checked separately.
        for (qsizetype length = 0; length < bytes.size(); ++length)
            EXPECT_FALSE(hasValidStructure(format, QByteArrayView(bytes).first(length))) << length;
    }
}

TEST(MediaImageFormat, ReadsTheDeclaredSizeFromEachHeader)
{
    // Reading the size applies no limits, so a width of 100000 is reported as it stands. The PNG
    // cut to 20 bytes ends right after the width, before the height, and must give no size instead
    // of half of one.
    const std::pair<const char *, std::pair<QByteArray, std::optional<ImagePixelSize>>> cases[] = {
        {"png", {pngImage(1600, 1200), ImagePixelSize{1600, 1200}}},
        {"png beyond the limits", {pngImage(100000, 3), ImagePixelSize{100000, 3}}},
        {"jpeg", {jpegImage(640, 480), ImagePixelSize{640, 480}}},
        {"gif", {gifImage(320, 200), ImagePixelSize{320, 200}}},
        {"webp", {webpImage(300, 200), ImagePixelSize{300, 200}}},
        {"heif", {heifImage(4032, 3024), ImagePixelSize{4032, 3024}}},
        {"heif without ispe", {isoBox("ftyp", QByteArray("heic\0\0\0\0mif1", 12)) + isoBox("mdat", "x"), std::nullopt}},
        {"png cut short", {pngImage(10, 10).left(20), std::nullopt}},
        {"not an image", {QByteArray("plain text here"), std::nullopt}},
    };
    for (const auto &[name, c] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(mediaImageFormat::headerPixelSize(c.first), c.second);
    }
}

} // namespace
} // namespace tavrel
