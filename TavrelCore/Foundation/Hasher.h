#pragma once

#include <QStringView>
#include <QUuid>

#include <cstddef>
#include <cstdint>

namespace tavrel {

// A small order-sensitive 64-bit hasher, deterministic across runs, used to
// hash the value types field by field. It is a value: copying it forks the
// state, which order-independent digests (object members, sets) rely on.
class Hasher {
public:
    explicit Hasher(std::uint64_t seed = 0) noexcept : m_state(mix(seed ^ 0x6a09e667f3bcc908ULL)) {}

    void add(std::uint64_t value) noexcept { m_state = mix(m_state ^ value); }
    void addSigned(std::int64_t value) noexcept { add(static_cast<std::uint64_t>(value)); }
    void addBool(bool value) noexcept { add(value ? 1U : 0U); }
    void addDouble(double value) noexcept;
    void add(QStringView text) noexcept;
    void add(const QUuid &uuid) noexcept;

    [[nodiscard]] std::uint64_t finalize() const noexcept { return mix(m_state + 0x9e3779b97f4a7c15ULL); }

private:
    static std::uint64_t mix(std::uint64_t x) noexcept
    {
        x += 0x9e3779b97f4a7c15ULL;
        x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
        x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
        return x ^ (x >> 31);
    }

    std::uint64_t m_state;
};

// The qHash of a value type that offers hashInto(Hasher &, const T &).
template <typename T>
[[nodiscard]] std::size_t hashWithSeed(const T &value, std::size_t seed) noexcept
{
    Hasher hasher(seed);
    hashInto(hasher, value);
    return static_cast<std::size_t>(hasher.finalize());
}

} // namespace tavrel
