#include "Media/ImageNormalizer.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace tavrel {

namespace {

// The largest image the decoder may allocate, in megabytes: 16,000,000 pixels of four bytes with
// room for the decoder's own buffers. QImageReader keeps this limit for the whole process, so it
// is set once, before the first decode.
constexpr int normalizerAllocationLimitMB = 96;

void limitNormalizerAllocations()
{
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(normalizerAllocationLimitMB); });
}

} // namespace

std::optional<ImagePixelSize> imagePixelSize(QByteArrayView data)
{
    return mediaImageFormat::headerPixelSize(data);
}

std::optional<QByteArray> encodedImageData(const QImage &image, double quality)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return std::nullopt;
    QImageWriter writer(&buffer, QByteArrayLiteral("jpeg"));
    writer.setQuality(int(std::lround(std::clamp(quality, 0.0, 1.0) * 100.0)));
    if (!writer.write(image))
        return std::nullopt;
    return bytes;
}

std::optional<QByteArray> downscaledImageData(QByteArrayView data, int maxPixelSize)
{
    if (maxPixelSize < 1)
        return std::nullopt;
    // A decompression bomb is refused from its header, before any pixel is allocated.
    const auto declared = imagePixelSize(data);
    if (!declared || !mediaImageFormat::isAcceptableSize(declared->width, declared->height))
        return std::nullopt;
    limitNormalizerAllocations();

    QByteArray bytes = data.toByteArray();
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid())
        return std::nullopt;
    // Scaling happens before the orientation is applied; a turn keeps the longer side.
    if (std::max(stored.width(), stored.height()) > maxPixelSize) {
        const QSize target = stored.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio);
        // A thin strip keeps at least one pixel across.
        reader.setScaledSize(QSize(std::max(target.width(), 1), std::max(target.height(), 1)));
    }
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return encodedImageData(image, imageNormalizer::jpegQuality);
}

QByteArray normalizedImageData(const QByteArray &data)
{
    if (data.size() <= imageNormalizer::byteLimit) {
        const auto size = imagePixelSize(data);
        if (!size || std::max(size->width, size->height) <= imageNormalizer::pixelLimit)
            return data;
    }
    if (auto downscaled = downscaledImageData(data, imageNormalizer::pixelLimit))
        return std::move(*downscaled);
    return data;
}

} // namespace tavrel
