#include "Media/ImageNormalizer.h"

#include "MediaDecodableImages.h"
#include "MediaTestImages.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

namespace tavrel {
namespace {

using namespace mediatest;

// A decodable 1600 x 1200 PNG padded with an ancillary chunk to exactly `size` bytes.
QByteArray paddedPngOfSize(qsizetype size)
{
    const QByteArray png = decodablePng(1600, 1200);
    const QByteArray end = png.right(12);
    const qsizetype padding = size - png.size() - 12;
    return png.chopped(12) + pngChunk("zzZz", QByteArray(padding, 'p')) + end;
}

TEST(ImageNormalizer, KeepsBytesWithinBothLimitsAndReencodesTheRest)
{
    const QByteArray atLimit = paddedPngOfSize(2'000'000);
    ASSERT_EQ(atLimit.size(), 2'000'000);
    EXPECT_EQ(normalizedImageData(atLimit), atLimit);

    const QByteArray overLimit = paddedPngOfSize(2'000'001);
    const QByteArray reencoded = normalizedImageData(overLimit);
    EXPECT_EQ(mediaImageFormat::detect(reencoded), MediaImageFormat::jpeg);
    EXPECT_EQ(imagePixelSize(reencoded), (ImagePixelSize{1600, 1200}));

    const QByteArray wide = decodablePng(1601, 10);
    const QByteArray narrowed = normalizedImageData(wide);
    EXPECT_EQ(mediaImageFormat::detect(narrowed), MediaImageFormat::jpeg);
    EXPECT_EQ(imagePixelSize(narrowed)->width, 1600);

    const QByteArray square = decodablePng(1600, 1600);
    EXPECT_EQ(normalizedImageData(square), square);

    const QByteArray largeText(3'000'000, 'x');
    EXPECT_EQ(normalizedImageData(largeText), largeText);
    EXPECT_EQ(normalizedImageData(QByteArray("abc")), QByteArray("abc"));
}

// A JPEG with an EXIF orientation tag (6: shown turned a quarter clockwise) right after its start.
QByteArray withOrientationTag(const QByteArray &jpeg)
{
    QByteArray exif("Exif\0\0MM\0*\0\0\0\x08", 14);
    exif.append("\0\x01", 2);                              // one entry
    exif.append("\x01\x12\0\x03\0\0\0\x01\0\x06\0\0", 12); // Orientation, SHORT, 1, 6
    exif.append("\0\0\0\0", 4);                          // no next directory
    QByteArray segment("\xFF\xE1", 2);
    appendBE16(segment, std::uint32_t(exif.size() + 2));
    return jpeg.left(2) + segment + exif + jpeg.mid(2);
}

TEST(ImageNormalizer, ReencodedPhotographsComeOutUpright)
{
    // Stored 2000 x 1000, tagged to be shown turned a quarter: upright it is 1000 x 2000.
    const QByteArray tagged = withOrientationTag(encodedImage(gradientImage(2000, 1000), "jpeg", 90));
    ASSERT_TRUE(mediaImageFormat::isWellFormed(tagged, u"image/jpeg"));
    const QByteArray upright = normalizedImageData(tagged);
    EXPECT_EQ(imagePixelSize(upright), (ImagePixelSize{800, 1600}));
    // Within both limits the tag, and so the bytes, stay as they are.
    const QByteArray small = withOrientationTag(encodedImage(gradientImage(200, 100), "jpeg", 90));
    EXPECT_EQ(normalizedImageData(small), small);
}

TEST(ImageNormalizer, NeverDecodesBeyondTheDecodingLimits)
{
    // Real, tiny, decodable files whose headers ask for too many pixels are kept as they came.
    const std::pair<const char *, QByteArray> bombs[] = {
        {"8193 x 1", decodablePng(8193, 1)},
        {"4100 x 4000", encodedImage(QImage(4100, 4000, QImage::Format_Mono), "png")},
    };
    for (const auto &[name, bytes] : bombs) {
        SCOPED_TRACE(name);
        EXPECT_EQ(downscaledImageData(bytes, 256), std::nullopt);
        EXPECT_EQ(normalizedImageData(bytes), bytes);
    }
    // A header that cannot be read is not decoded either.
    EXPECT_EQ(downscaledImageData(QByteArray("not an image"), 256), std::nullopt);
}

TEST(ImageNormalizer, KeepsFormatsQtCannotDecodeAsTheyCame)
{
    const QByteArray heif = heifImage(4032, 3024);
    EXPECT_EQ(imagePixelSize(heif), (ImagePixelSize{4032, 3024}));
    EXPECT_EQ(normalizedImageData(heif), heif);
}

TEST(ImageNormalizer, ReencodesLargeWebP)
{
    if (!QImageReader::supportedImageFormats().contains("webp"))
        GTEST_SKIP() << "no WebP plugin";
    const QByteArray webp = encodedImage(gradientImage(2400, 1200), "webp", 80);
    ASSERT_EQ(mediaImageFormat::detect(webp), MediaImageFormat::webp);
    EXPECT_EQ(imagePixelSize(webp), (ImagePixelSize{2400, 1200}));
    const QByteArray normalized = normalizedImageData(webp);
    EXPECT_EQ(mediaImageFormat::detect(normalized), MediaImageFormat::jpeg);
    EXPECT_EQ(imagePixelSize(normalized), (ImagePixelSize{1600, 800}));
}

TEST(ImageNormalizer, ThumbnailsAreNeverEnlarged)
{
    const QByteArray small = decodablePng(100, 50);
    const auto thumbnail = downscaledImageData(small, 256);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(imagePixelSize(*thumbnail), (ImagePixelSize{100, 50}));
    EXPECT_EQ(downscaledImageData(small, 0), std::nullopt);
}

} // namespace
} // namespace tavrel
