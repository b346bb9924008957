/*
 * Turns one key into a run of version 4 identifiers by cutting a ChaCha20 keystream into 16-byte
 * pieces. Construction sets the key and leaves the buffer marked as spent, so the first request
 * computes a block, and a further block follows whenever the 64 bytes run out. Key, block counter,
 * buffer and read position are the whole state, which a move hands over before the source gets a
 * new key.
 */
#include "Foundation/UuidGenerator.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <bit>

namespace tavrel {

namespace {

void chachaQuarterRound(std::array<std::uint32_t, 16> &x, int a, int b, int c, int d)
{
    x[a] += x[b];
    x[d] = std::rotl(x[d] ^ x[a], 16);
    x[c] += x[d];
    x[b] = std::rotl(x[b] ^ x[c], 12);
    x[a] += x[b];
    x[d] = std::rotl(x[d] ^ x[a], 8);
    x[c] += x[d];
    x[b] = std::rotl(x[b] ^ x[c], 7);
}

} // namespace

UuidGenerator::UuidGenerator()
{
    rekeyFromSystem();
}

UuidGenerator::UuidGenerator(UuidGenerator &&other) noexcept
    : m_key(other.m_key), m_block(other.m_block), m_stream(other.m_stream), m_used(other.m_used)
{
    other.rekeyFromSystem();
}

UuidGenerator &UuidGenerator::operator=(UuidGenerator &&other) noexcept
{
    // A self-move keeps its place in the stream; without this test the generator would be rekeyed.
    if (this != &other) {
        m_key = other.m_key;
        m_block = other.m_block;
        m_stream = other.m_stream;
        m_used = other.m_used;
        other.rekeyFromSystem();
    }
    return *this;
}

void UuidGenerator::rekeyFromSystem() noexcept
{
    QRandomGenerator::system()->fillRange(m_key.data(), m_key.size());
    m_block = 0;
    // Marks the buffer as spent, so no byte made under the previous key is handed out.
    m_used = m_stream.size();
}

UuidGenerator::UuidGenerator(const Key &key) : m_key(key) {}

UuidGenerator UuidGenerator::keyed(const Key &key)
{
    return UuidGenerator(key);
}

// The ChaCha20 block of the key, a 64-bit block counter and a zero nonce (the original layout, so
// the counter never runs out), as little-endian bytes.
void UuidGenerator::refill()
{
    const std::array<std::uint32_t, 16> input{0x61707865U, 0x3320646eU, 0x79622d32U, 0x6b206574U,
                                              m_key[0], m_key[1], m_key[2], m_key[3],
                                              m_key[4], m_key[5], m_key[6], m_key[7],
                                              static_cast<std::uint32_t>(m_block),
                                              static_cast<std::uint32_t>(m_block >> 32), 0U, 0U};
    std::array<std::uint32_t, 16> x = input;
    for (int round = 0; round < 10; ++round) {
        chachaQuarterRound(x, 0, 4, 8, 12);
        chachaQuarterRound(x, 1, 5, 9, 13);
        chachaQuarterRound(x, 2, 6, 10, 14);
        chachaQuarterRound(x, 3, 7, 11, 15);
        chachaQuarterRound(x, 0, 5, 10, 15);
        chachaQuarterRound(x, 1, 6, 11, 12);
        chachaQuarterRound(x, 2, 7, 8, 13);
        chachaQuarterRound(x, 3, 4, 9, 14);
    }
    for (std::size_t word = 0; word < x.size(); ++word) {
        // Adding the input back keeps the rounds from being run in reverse to recover the key.
        const std::uint32_t value = x[word] + input[word];
        for (std::size_t byte = 0; byte < 4; ++byte)
            m_stream[word * 4 + byte] = static_cast<std::uint8_t>(value >> (8 * byte));
    }
    ++m_block;
    m_used = 0;
}

QUuid UuidGenerator::next()
{
    // Equality is enough: the position moves 0, 16, 32, 48, 64 and so meets the size exactly.
    if (m_used == m_stream.size())
        refill();
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = m_stream[m_used + i];
    m_used += bytes.size();
    // The two masks fix six bits: 0xAB becomes 0x4B here, and 0xFF becomes 0xBF in byte 8.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return QUuid::fromRfc4122(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

} // namespace tavrel
