#pragma once

// Private to the object store: the identity map of one entity in one context, from row number
// to the loaded record. Open addressing with linear probing: a fetch of many rows makes no
// allocation per row. An erased entry keeps its row number with no record (a tombstone), so
// that erasing moves nothing; the same row reuses its slot, and tombstones go at the next rehash.

#include <cstdint>
#include <vector>

namespace tavrel::store::detail {

template <class T>
class RowMap {
public:
    [[nodiscard]] T *find(std::int64_t row) const
    {
        if (m_slots.empty())
            return nullptr;
        for (std::size_t i = home(row);; i = (i + 1) & mask()) {
            const Slot &s = m_slots[i];
            if (s.row == row)
                return s.value;
            if (s.row == 0)
                return nullptr;
        }
    }

    // The slot of a row, added when missing (then its value is null).
    T *&slot(std::int64_t row)
    {
        if ((m_used + 1) * 2 > m_slots.size())
            rehash();
        for (std::size_t i = home(row);; i = (i + 1) & mask()) {
            Slot &s = m_slots[i];
            if (s.row == row) {
                if (!s.value)
                    ++m_size;
                return s.value;
            }
            if (s.row == 0) {
                s.row = row;
                ++m_used;
                ++m_size;
                return s.value;
            }
        }
    }

    void insert(std::int64_t row, T *value) { slot(row) = value; }

    void erase(std::int64_t row)
    {
        if (m_slots.empty())
            return;
        for (std::size_t i = home(row);; i = (i + 1) & mask()) {
            Slot &s = m_slots[i];
            if (s.row == row) {
                if (s.value)
                    --m_size;
                s.value = nullptr;
                return;
            }
            if (s.row == 0)
                return;
        }
    }

    template <class F>
    void forEach(F &&f) const
    {
        for (const Slot &s : m_slots)
            if (s.value)
                f(s.value);
    }

    [[nodiscard]] std::size_t size() const { return m_size; }

private:
    struct Slot {
        std::int64_t row = 0; // 0: never used (row numbers start at 1)
        T *value = nullptr;   // null with a row: erased
    };

    [[nodiscard]] std::size_t mask() const { return m_slots.size() - 1; }
    [[nodiscard]] std::size_t home(std::int64_t row) const
    {
        return std::size_t((std::uint64_t(row) * 0x9e3779b97f4a7c15ull) >> m_shift);
    }
    // Drops tombstones; doubles the table only when the live entries need it.
    void rehash()
    {
        std::vector<Slot> old = std::move(m_slots);
        std::size_t capacity = 64;
        while ((m_size + 1) * 4 > capacity)
            capacity *= 2;
        m_slots.assign(capacity, Slot{});
        m_shift = 64;
        for (std::size_t n = capacity; n > 1; n >>= 1)
            --m_shift;
        m_used = 0;
        m_size = 0;
        for (const Slot &s : old)
            if (s.value)
                insert(s.row, s.value);
    }

    std::vector<Slot> m_slots;
    std::size_t m_size = 0; // live entries
    std::size_t m_used = 0; // live entries and tombstones
    int m_shift = 64;
};

} // namespace tavrel::store::detail
