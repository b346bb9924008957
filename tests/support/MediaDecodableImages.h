#pragma once

// Real, decodable images made with QImage for the normaliser and media store tests.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>

namespace tavrel::mediatest {

// A gradient, so that encoders cannot shrink it to nothing.
inline QImage gradientImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb((x * 255) / std::max(width, 1), (y * 255) / std::max(height, 1), (x ^ y) & 0xFF);
    }
    return image;
}

inline QByteArray encodedImage(const QImage &image, const char *format, int quality = -1,
                               QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.setTransformation(transformation);
    writer.write(image);
    return bytes;
}

inline QByteArray decodablePng(int width, int height)
{
    return encodedImage(gradientImage(width, height), "png");
}

} // namespace tavrel::mediatest
