/*
 * Entries are queued in call order by chained calls and nothing is checked on the way in, so
 * repeated or odd names reach the archive as given. Building then walks the queue once, writing
 * each local header with its data to one buffer and the matching directory record to a second,
 * which is appended after the last entry and closed by the end record. Values an entry leaves
 * unset are computed from its data; values it sets are written as they are, even when they
 * contradict the data.
 */
#pragma once

// Builds ZIP archives byte by byte, so tests can make the archives a writer never would: names with
// NUL bytes, headers that understate or overstate sizes, symbolic links, repeated paths, bad CRCs.

#include "MediaTestImages.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <optional>

namespace tavrel::ziptest {

// The raw deflate stream of the bytes (qCompress's zlib stream without its framing).
inline QByteArray rawDeflate(const QByteArray &data)
{
    const QByteArray framed = qCompress(data, 9);
    // qCompress puts a 4-byte length and the 2-byte zlib header in front and a 4-byte Adler-32
    // behind: 6 bytes go from the start, 10 in all. ZIP method 8 wants only what lies between.
    return framed.mid(6, framed.size() - 10);
}

// The optional fields count as set by presence, not by value: a declared size of 0 or a CRC of 0
// is written as such.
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

    // Leaves the queue untouched, so more entries can be added and the archive built again. With
    // no entries the result is just the 22-byte end record.
    [[nodiscard]] QByteArray build() const
    {
        using mediatest::appendLE16;
        using mediatest::appendLE32;
        QByteArray out;
        QByteArray central;
        for (const RawZipEntry &entry : m_entries) {
            const QByteArray stored = entry.deflate ? rawDeflate(entry.data) : entry.data;
            const std::uint64_t size = entry.declaredSize.value_or(static_cast<std::uint64_t>(entry.data.size()));
            // The declared size alone decides this. Declaring 5000000000 for 3 stored bytes puts
            // 0xFFFFFFFF in both 32-bit size fields and the real pair, 5000000000 and 3, in the
            // extra field.
            const bool zip64 = size >= 0xFFFFFFFFULL;
            QByteArray extra;
            if (zip64) {
                appendLE16(extra, 0x0001);
                // Length of the two 64-bit sizes that follow; the format fixes their order as
                // uncompressed, then compressed.
                appendLE16(extra, 16);
                appendLE64(extra, size);
                appendLE64(extra, static_cast<std::uint64_t>(stored.size()));
            }
            // Taken over the uncompressed bytes, also for a deflated entry, as ZIP requires.
            const std::uint32_t crc = entry.crc.value_or(mediatest::testCrc32(entry.data));
            // Must be read before the local header is appended, since the directory points at the
            // header's first byte. After a first entry named "a.txt" with 3 stored bytes, the
            // second starts at 30 + 5 + 3 = 38.
            const auto offset = static_cast<std::uint32_t>(out.size());
            const std::uint16_t method = entry.deflate ? 8 : 0;
            const std::uint16_t needed = zip64 ? 45 : 20;

            appendLE32(out, 0x04034b50);
            appendLE16(out, needed);
            appendLE16(out, 0);
            appendLE16(out, method);
            appendLE32(out, 0); // DOS time and date
            appendLE32(out, crc);
            appendLE32(out, zip64 ? 0xFFFFFFFFU : static_cast<std::uint32_t>(stored.size()));
            appendLE32(out, zip64 ? 0xFFFFFFFFU : static_cast<std::uint32_t>(size));
            appendLE16(out, static_cast<std::uint16_t>(entry.name.size()));
            appendLE16(out, static_cast<std::uint16_t>(extra.size()));
            out.append(entry.name);
            out.append(extra);
            out.append(stored);

            appendLE32(central, 0x02014b50);
            // The high byte names the system that made the entry; 3 is Unix, which tells readers
            // to look for a file mode in the external attributes.
            appendLE16(central, static_cast<std::uint16_t>((entry.unixMode ? 3U << 8 : 0U) | needed));
            appendLE16(central, needed);
            appendLE16(central, 0);
            appendLE16(central, method);
            appendLE32(central, 0);
            appendLE32(central, crc);
            appendLE32(central, zip64 ? 0xFFFFFFFFU : static_cast<std::uint32_t>(stored.size()));
            appendLE32(central, zip64 ? 0xFFFFFFFFU : static_cast<std::uint32_t>(size));
            appendLE16(central, static_cast<std::uint16_t>(entry.name.size()));
            appendLE16(central, static_cast<std::uint16_t>(extra.size()));
            appendLE16(central, 0); // comment
            appendLE16(central, 0); // disk
            appendLE16(central, 0); // internal attributes
            // The Unix mode sits in the upper 16 bits: 0120777 becomes 0xA1FF0000.
            appendLE32(central, entry.unixMode ? *entry.unixMode << 16 : 0U);
            appendLE32(central, offset);
            central.append(entry.name);
            central.append(extra);
        }
        // Taken before the directory is appended, so it is where the directory begins.
        const auto centralOffset = static_cast<std::uint32_t>(out.size());
        out.append(central);
        appendLE32(out, 0x06054b50);
        appendLE16(out, 0);
        appendLE16(out, 0);
        appendLE16(out, static_cast<std::uint16_t>(m_entries.size()));
        appendLE16(out, static_cast<std::uint16_t>(m_entries.size()));
        appendLE32(out, static_cast<std::uint32_t>(central.size()));
        appendLE32(out, centralOffset);
        appendLE16(out, 0);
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
    static void appendLE64(QByteArray &out, std::uint64_t value)
    {
        // Low half first, which keeps the whole value little-endian.
        mediatest::appendLE32(out, static_cast<std::uint32_t>(value & 0xFFFFFFFFULL));
        mediatest::appendLE32(out, static_cast<std::uint32_t>(value >> 32));
    }

    QList<RawZipEntry> m_entries;
};

} // namespace tavrel::ziptest
