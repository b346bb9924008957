#pragma once

// Random (version 4) identifiers made in bulk. The system's random source is asked once, for the
// key of a ChaCha20 keystream whose bytes make the identifiers: a reader that names every block of
// 100,000 cards would otherwise wait on that source for each of them. The keystream is as hard to
// predict as the system source itself.
//
// An object its owner passes to whatever makes identifiers; it keeps no state anywhere else and
// is not locked, so each thread uses a generator of its own.

#include <QUuid>

#include <array>
#include <cstdint>

namespace tavrel {

class UuidGenerator {
public:
    using Key = std::array<std::uint32_t, 8>;

    // Keyed from the system's random source.
    UuidGenerator();
    // A copy would repeat every identifier of the original; a generator moved from is keyed afresh.
    UuidGenerator(const UuidGenerator &) = delete;
    UuidGenerator &operator=(const UuidGenerator &) = delete;
    UuidGenerator(UuidGenerator &&other) noexcept;
    UuidGenerator &operator=(UuidGenerator &&other) noexcept;
    ~UuidGenerator() = default;
    // Keyed with `key`, so the same key gives the same identifiers: for tests only.
    [[nodiscard]] static UuidGenerator keyed(const Key &key);

    // The next identifier: 122 bits of keystream with the version 4 and RFC 4122 variant bits set.
    [[nodiscard]] QUuid next();

private:
    explicit UuidGenerator(const Key &key);
    void rekeyFromSystem() noexcept;
    void refill();

    Key m_key{};
    std::uint64_t m_block = 0;
    // One keystream block: four identifiers.
    std::array<std::uint8_t, 64> m_stream{};
    std::size_t m_used = 64;
};

} // namespace tavrel
