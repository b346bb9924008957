#pragma once

// The image formats media files may have, recognised and checked from their bytes alone. Nothing
// here decodes an image: detection looks at the leading bytes, the structural checks walk chunks,
// segments, blocks or boxes with every read bounds-checked, and the header size reader takes the
// pixel size the header declares. None of them throws.

#include "Foundation/Enumerations.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>

namespace tavrel {

enum class MediaImageFormat { png, jpeg, gif, webp, heif };

[[nodiscard]] QString rawValue(MediaImageFormat format);
template <>
inline std::span<const MediaImageFormat> allCases<MediaImageFormat>()
{
    using F = MediaImageFormat;
    static constexpr std::array values{F::png, F::jpeg, F::gif, F::webp, F::heif};
    return values;
}

// Every MIME type the format is accepted under; the first is the one stored bytes are given.
[[nodiscard]] QStringList mimeTypes(MediaImageFormat format);
[[nodiscard]] QString mimeType(MediaImageFormat format);

// Whether the bytes pass the format's structural check; the format is taken as given, not detected.
[[nodiscard]] bool hasValidStructure(MediaImageFormat format, QByteArrayView data);

// A pixel size as an image header declares it.
struct ImagePixelSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
    friend bool operator==(const ImagePixelSize &, const ImagePixelSize &) = default;
};

namespace mediaImageFormat {

// The limits of every structural check: a side lies in 1...maxDimension, and width × height is at
// most maxPixelCount.
inline constexpr std::int64_t maxDimension = 8192;
inline constexpr std::int64_t maxPixelCount = 16'000'000;

[[nodiscard]] constexpr bool isAcceptableSize(std::int64_t width, std::int64_t height)
{
    return width >= 1 && width <= maxDimension && height >= 1 && height <= maxDimension
        && width * height <= maxPixelCount;
}

// The format recognised from the leading bytes, or nothing.
[[nodiscard]] std::optional<MediaImageFormat> detect(QByteArrayView data);

// The check applied to bytes this system did not write itself: the declared MIME type (trimmed,
// any letter case) must be one of the detected format's, and the bytes must pass its structural check.
[[nodiscard]] bool isWellFormed(QByteArrayView data, QStringView declaredMimeType);

// The pixel size the header of a detected format declares (for HEIF the largest "ispe" property),
// without checking the rest of the file or the limits; nothing when no size can be read.
[[nodiscard]] std::optional<ImagePixelSize> headerPixelSize(QByteArrayView data);

} // namespace mediaImageFormat

} // namespace tavrel
