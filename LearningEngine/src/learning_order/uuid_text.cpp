/*
 * Turns UUID text into 16 bytes, so ids written with different letter case or dashes compare as
 * equal.
 */
#include "learning_order/uuid_text.h"

#include <string>

namespace tavrel::engine {

namespace {

int hexDigitValue(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

EngineError notAUuid(std::string_view text)
{
    return EngineError::invalidRequest(std::string(text) + " is not a UUID");
}

} // namespace

EngineResult<UuidBytes> parse_uuid_text(std::string_view text)
{
    UuidBytes bytes{};
    std::size_t digits = 0;
    for (const char c : text) {
        if (c == '-')
            continue;
        const int value = hexDigitValue(c);
        // Checked before the byte is addressed, which keeps digits / 2 within the 16 bytes.
        if (value < 0 || digits >= 32)
            return notAUuid(text);
        std::uint8_t &byte = bytes[digits / 2];
        // The first digit of a pair fills the high half and the second joins it: "a7" gives 0xA0,
        // then 0xA7.
        byte = static_cast<std::uint8_t>(digits % 2 == 0 ? value << 4 : byte | value);
        ++digits;
    }
    // Catches texts that are too short, the empty one included.
    if (digits != 32)
        return notAUuid(text);
    return bytes;
}

} // namespace tavrel::engine
