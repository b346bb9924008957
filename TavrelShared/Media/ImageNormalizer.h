#pragma once

// What an image looks like when it is stored: measured from its header, downscaled and re-encoded
// as JPEG when it is too large. Pure functions that never fail and may run on any thread.
//
// Nothing is decoded whose header is unreadable or declares more than 8192 pixels a side or
// 16,000,000 pixels: such bytes are kept as they came. Formats Qt cannot decode (HEIF on Debian)
// are measured and kept as they came too.

#include "Media/MediaImageFormat.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

class QImage;

namespace tavrel {

namespace imageNormalizer {
// Bytes above it are always downscaled and re-encoded.
inline constexpr qsizetype byteLimit = 2'000'000;
// An image whose longer side exceeds it is downscaled to it.
inline constexpr int pixelLimit = 1600;
// The lossy quality of every re-encoding (normaliser and thumbnails).
inline constexpr double jpegQuality = 0.82;
} // namespace imageNormalizer

// The pixel size the header declares, without decoding; nothing when it cannot be read.
[[nodiscard]] std::optional<ImagePixelSize> imagePixelSize(QByteArrayView data);
// JPEG bytes of a decoded image at a quality between 0 and 1; nothing when encoding fails.
[[nodiscard]] std::optional<QByteArray> encodedImageData(const QImage &image, double quality);
// The first image of the bytes decoded upright (orientation applied), its longer side at most
// `maxPixelSize` (never enlarged), as JPEG at the normaliser's quality; nothing when the bytes are
// not a decodable image within the decoding limits.
[[nodiscard]] std::optional<QByteArray> downscaledImageData(QByteArrayView data, int maxPixelSize);
// The bytes themselves when within both limits (format, metadata and orientation tag unchanged),
// else their downscaled re-encoding, else the bytes themselves.
[[nodiscard]] QByteArray normalizedImageData(const QByteArray &data);

} // namespace tavrel
