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
    const QByteArray bytes = uuid.toRfc4122();
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    for (int i = 0; i < 8; ++i) {
        high = (high << 8) | static_cast<std::uint8_t>(bytes[i]);
        low = (low << 8) | static_cast<std::uint8_t>(bytes[i + 8]);
    }
    add(high);
    add(low);
}

} // namespace tavrel
