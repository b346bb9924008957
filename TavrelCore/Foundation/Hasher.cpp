/*
 * Reduces doubles, text and UUIDs to 64-bit words for the one-word add, so the order of calls
 * shapes the result.
 */
#include "Foundation/Hasher.h"

#include <QHash>

#include <bit>

namespace tavrel {

void Hasher::addDouble(double value) noexcept
{
    // 0.0 and -0.0 compare equal, so they must hash alike.
    if (value == 0.0)
        value = 0.0;
    add(std::bit_cast<std::uint64_t>(value));
}

void Hasher::add(QStringView text) noexcept
{
    add(static_cast<std::uint64_t>(text.size()));
    add(static_cast<std::uint64_t>(qHash(text, 0)));
}

void Hasher::add(const QUuid &uuid) noexcept
{
    std::uint64_t low = 0;
    // The eight bytes fill low exactly, first byte highest, so no bits are lost.
    for (const uchar byte : uuid.data4)
        low = (low << 8) | byte;
    add((static_cast<std::uint64_t>(uuid.data1) << 32) | (static_cast<std::uint64_t>(uuid.data2) << 16) | uuid.data3);
    add(low);
}

} // namespace tavrel
