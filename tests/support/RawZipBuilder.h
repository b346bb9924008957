#pragma once

// Builds ZIP archives byte by byte, so tests can make the archives a writer never would: names with
// NUL bytes, headers that understate or overstate sizes, symbolic links, repeated paths, bad CRCs.

#include <QByteArray>
#include <QList>

#include <array>
#include <cstdint>
#include <optional>

namespace tavrel::ziptest {

inline std::uint32_t crc32Of(const QByteArray &data)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> values{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1U) ? 0xEDB88320U ^ (c >> 1) : c >> 1;
            values[n] = c;
        }
        return values;
    }();
    std::uint32_t crc = 0xFFFFFFFFU;
    for (char byte : data)
        crc = table[(crc ^ static_cast<std::uint8_t>(byte)) & 0xFFU] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFU;
}

// The raw deflate stream of the bytes (qCompress's zlib stream without its framing).
inline QByteArray rawDeflate(const QByteArray &data)
{
    const QByteArray framed = qCompress(data, 9);
    return framed.mid(6, framed.size() - 10);
}

struct RawZipEntry {
    QByteArray name;
    QByteArray data;                              // the uncompressed bytes
    bool deflate = false;
    std::optional<std::uint64_t> declaredSize;    // else the data's size
    std::optional<std::uint32_t> crc;             // else the data's CRC-32
    std::optional<std::uint32_t> unixMode;        // e.g. 0120777 for a symbolic link
};

class RawZipBuilder {
public:
    RawZipBuilder &add(RawZipEntry entry)
    {
        m_entries.append(std::move(entry));
        return *this;
    }
    RawZipBuilder &file(QByteArray name, QByteArray data) { return add(entry(std::move(name), std::move(data))); }
    // An entry made by a Unix system with this file mode (0120777 is a symbolic link).
    RawZipBuilder &unixEntry(QByteArray name, QByteArray data, std::uint32_t mode)
    {
        RawZipEntry made = entry(std::move(name), std::move(data));
        made.unixMode = mode;
        return add(std::move(made));
    }
    RawZipBuilder &withCrc(QByteArray name, QByteArray data, std::uint32_t crc)
    {
        RawZipEntry made = entry(std::move(name), std::move(data));
        made.crc = crc;
        return add(std::move(made));
    }
    // An entry whose headers declare `size` uncompressed bytes whatever the data holds.
    RawZipBuilder &declaring(QByteArray name, QByteArray data, std::uint64_t size, bool deflate = false)
    {
        RawZipEntry made = entry(std::move(name), std::move(data));
        made.declaredSize = size;
        made.deflate = deflate;
        return add(std::move(made));
    }

    [[nodiscard]] QByteArray build() const
    {
        QByteArray out;
        QByteArray central;
        for (const RawZipEntry &entry : m_entries) {
            const QByteArray stored = entry.deflate ? rawDeflate(entry.data) : entry.data;
            const std::uint64_t size = entry.declaredSize.value_or(static_cast<std::uint64_t>(entry.data.size()));
            const bool zip64 = size >= 0xFFFFFFFFULL;
            QByteArray extra;
            if (zip64) {
                put16(extra, 0x0001);
                put16(extra, 16);
                put64(extra, size);
                put64(extra, static_cast<std::uint64_t>(stored.size()));
            }
            const std::uint32_t crc = entry.crc.value_or(crc32Of(entry.data));
            const auto offset = static_cast<std::uint32_t>(out.size());
            const std::uint16_t method = entry.deflate ? 8 : 0;
            const std::uint16_t needed = zip64 ? 45 : 20;

            put32(out, 0x04034b50);
            put16(out, needed);
            put16(out, 0);
            put16(out, method);
            put32(out, 0); // DOS time and date
            put32(out, crc);
            put32(out, zip64 ? 0xFFFFFFFFU : static_cast<std::uint32_t>(stored.size()));
            put32(out, zip64 ? 0xFFFFFFFFU : static_cast<std::uint32_t>(size));
            put16(out, static_cast<std::uint16_t>(entry.name.size()));
            put16(out, static_cast<std::uint16_t>(extra.size()));
            out.append(entry.name);
            out.append(extra);
            out.append(stored);

            put32(central, 0x02014b50);
            put16(central, static_cast<std::uint16_t>((entry.unixMode ? 3U << 8 : 0U) | needed));
            put16(central, needed);
            put16(central, 0);
            put16(central, method);
            put32(central, 0);
            put32(central, crc);
            put32(central, zip64 ? 0xFFFFFFFFU : static_cast<std::uint32_t>(stored.size()));
            put32(central, zip64 ? 0xFFFFFFFFU : static_cast<std::uint32_t>(size));
            put16(central, static_cast<std::uint16_t>(entry.name.size()));
            put16(central, static_cast<std::uint16_t>(extra.size()));
            put16(central, 0); // comment
            put16(central, 0); // disk
            put16(central, 0); // internal attributes
            put32(central, entry.unixMode ? *entry.unixMode << 16 : 0U);
            put32(central, offset);
            central.append(entry.name);
            central.append(extra);
        }
        const auto centralOffset = static_cast<std::uint32_t>(out.size());
        out.append(central);
        put32(out, 0x06054b50);
        put16(out, 0);
        put16(out, 0);
        put16(out, static_cast<std::uint16_t>(m_entries.size()));
        put16(out, static_cast<std::uint16_t>(m_entries.size()));
        put32(out, static_cast<std::uint32_t>(central.size()));
        put32(out, centralOffset);
        put16(out, 0);
        return out;
    }

private:
    static RawZipEntry entry(QByteArray name, QByteArray data)
    {
        RawZipEntry made;
        made.name = std::move(name);
        made.data = std::move(data);
        return made;
    }
    static void put16(QByteArray &out, std::uint16_t value)
    {
        out.append(static_cast<char>(value & 0xFFU));
        out.append(static_cast<char>(value >> 8));
    }
    static void put32(QByteArray &out, std::uint32_t value)
    {
        put16(out, static_cast<std::uint16_t>(value & 0xFFFFU));
        put16(out, static_cast<std::uint16_t>(value >> 16));
    }
    static void put64(QByteArray &out, std::uint64_t value)
    {
        put32(out, static_cast<std::uint32_t>(value & 0xFFFFFFFFULL));
        put32(out, static_cast<std::uint32_t>(value >> 32));
    }

    QList<RawZipEntry> m_entries;
};

} // namespace tavrel::ziptest
