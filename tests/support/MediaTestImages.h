#pragma once

// Hand-made image bytes for the media tests: the smallest files that pass (or, edited, fail) the
// structural checks of each format, with any declared pixel size. They carry no decodable pixels.

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

namespace tavrel::mediatest {

inline void appendBE32(QByteArray &out, std::uint32_t v)
{
    out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}
inline void appendBE16(QByteArray &out, std::uint32_t v)
{
    out.append(char(v >> 8)).append(char(v));
}
inline void appendLE16(QByteArray &out, std::uint32_t v)
{
    out.append(char(v)).append(char(v >> 8));
}
inline void appendLE32(QByteArray &out, std::uint32_t v)
{
    appendLE16(out, v & 0xFFFF);
    appendLE16(out, v >> 16);
}

inline std::uint32_t testCrc32(QByteArrayView bytes)
{
    std::uint32_t c = 0xFFFFFFFFu;
    for (char ch : bytes) {
        c ^= std::uint8_t(ch);
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

inline QByteArray pngChunk(const char (&type)[5], const QByteArray &data)
{
    QByteArray out;
    appendBE32(out, std::uint32_t(data.size()));
    QByteArray typed = QByteArray(type, 4) + data;
    out += typed;
    appendBE32(out, testCrc32(typed));
    return out;
}

inline QByteArray pngSignature()
{
    return QByteArray("\x89PNG\r\n\x1a\n", 8);
}

inline QByteArray pngHeaderChunk(std::uint32_t width, std::uint32_t height)
{
    QByteArray ihdr;
    appendBE32(ihdr, width);
    appendBE32(ihdr, height);
    ihdr.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0));
    return pngChunk("IHDR", ihdr);
}

inline QByteArray pngImage(std::uint32_t width, std::uint32_t height)
{
    return pngSignature() + pngHeaderChunk(width, height) + pngChunk("IDAT", QByteArray("\x78\x9c\x03\x00", 4))
        + pngChunk("IEND", {});
}

inline QByteArray jpegImage(std::uint32_t width, std::uint32_t height)
{
    QByteArray out("\xFF\xD8", 2);
    out.append("\xFF\xC0", 2);
    appendBE16(out, 11);
    out.append(char(8));
    appendBE16(out, height);
    appendBE16(out, width);
    out.append(char(1)).append(char(1)).append(char(0x11)).append(char(0));
    out.append("\xFF\xDA", 2);
    appendBE16(out, 8);
    out.append(char(1)).append(char(1)).append(char(0)).append(char(0)).append(char(0x3F)).append(char(0));
    out.append("\x12\x34\xFF\x00\x56", 5);
    out.append("\xFF\xD9", 2);
    return out;
}

inline QByteArray gifImage(std::uint32_t width, std::uint32_t height, bool globalTable = true)
{
    QByteArray out("GIF89a", 6);
    appendLE16(out, width);
    appendLE16(out, height);
    out.append(char(globalTable ? 0x80 : 0x00)).append(char(0)).append(char(0));
    if (globalTable)
        out.append(QByteArray(6, '\0'));
    out.append(char(0x21)).append(char(0xF9)).append(char(4)).append(QByteArray(4, '\0')).append(char(0));
    out.append(char(0x2C));
    out.append(QByteArray(8, '\0')).append(char(0));
    out.append(char(2)).append(char(2)).append("\x4C\x01", 2).append(char(0));
    out.append(char(0x3B));
    return out;
}

inline QByteArray webpChunk(const char (&code)[5], const QByteArray &payload)
{
    QByteArray out(code, 4);
    appendLE32(out, std::uint32_t(payload.size()));
    out += payload;
    if (payload.size() % 2)
        out.append(char(0));
    return out;
}

inline QByteArray webpFile(const QByteArray &chunks)
{
    QByteArray out("RIFF", 4);
    appendLE32(out, std::uint32_t(4 + chunks.size()));
    out.append("WEBP", 4);
    return out + chunks;
}

inline QByteArray webpLossyChunk(std::uint32_t width, std::uint32_t height)
{
    QByteArray payload("\x10\x02\x00\x9D\x01\x2A", 6);
    appendLE16(payload, width);
    appendLE16(payload, height);
    return webpChunk("VP8 ", payload);
}

inline QByteArray webpImage(std::uint32_t width, std::uint32_t height)
{
    return webpFile(webpLossyChunk(width, height));
}

inline QByteArray isoBox(const char (&type)[5], const QByteArray &content)
{
    QByteArray out;
    appendBE32(out, std::uint32_t(8 + content.size()));
    return out + QByteArray(type, 4) + content;
}

inline QByteArray heifImage(std::uint32_t width, std::uint32_t height, const char (&major)[5] = "heic")
{
    QByteArray ftyp = QByteArray(major, 4) + QByteArray(4, '\0') + QByteArray("mif1", 4);
    QByteArray ispe(4, '\0');
    appendBE32(ispe, width);
    appendBE32(ispe, height);
    const QByteArray meta = isoBox("meta", QByteArray(4, '\0') + isoBox("iprp", isoBox("ipco", isoBox("ispe", ispe))));
    return isoBox("ftyp", ftyp) + meta + isoBox("mdat", QByteArray(8, '\x55'));
}

} // namespace tavrel::mediatest
