#pragma once

// Private to the object store: the identity map of one entity in one context, from row number
// to the loaded record. Open addressing with linear probing: a fetch of many rows makes no
// allocation per row.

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

    void insert(std::int64_t row, T *value)
    {
        if ((m_size + 1) * 2 > m_slots.size())
            grow();
        for (std::size_t i = home(row);; i = (i + 1) & mask()) {
            Slot &s = m_slots[i];
            if (s.row == row) {
                s.value = value;
                return;
            }
            if (s.row == 0) {
                s = {row, value};
                ++m_size;
                return;
            }
        }
    }

    void erase(std::int64_t row)
    {
        if (m_slots.empty())
            return;
        std::size_t i = home(row);
        while (m_slots[i].row != row) {
            if (m_slots[i].row == 0)
                return;
            i = (i + 1) & mask();
        }
        m_slots[i] = {};
        --m_size;
        // Shift later entries of the same probe run back so that lookups never stop early.
        for (std::size_t j = (i + 1) & mask(); m_slots[j].row != 0; j = (j + 1) & mask()) {
            const std::size_t k = home(m_slots[j].row);
            const bool between = i <= j ? (i < k && k <= j) : (i < k || k <= j);
            if (!between) {
                m_slots[i] = m_slots[j];
                m_slots[j] = {};
                i = j;
            }
        }
    }

    template <class F>
    void forEach(F &&f) const
    {
        for (const Slot &s : m_slots)
            if (s.row != 0)
                f(s.value);
    }

    [[nodiscard]] std::size_t size() const { return m_size; }

private:
    struct Slot {
        std::int64_t row = 0; // 0: empty (row numbers start at 1)
        T *value = nullptr;
    };

    [[nodiscard]] std::size_t mask() const { return m_slots.size() - 1; }
    [[nodiscard]] std::size_t home(std::int64_t row) const
    {
        return std::size_t((std::uint64_t(row) * 0x9e3779b97f4a7c15ull) >> m_shift);
    }
    void grow()
    {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(old.empty() ? 64 : old.size() * 2, Slot{});
        m_shift = 64;
        for (std::size_t n = m_slots.size(); n > 1; n >>= 1)
            --m_shift;
        m_size = 0;
        for (const Slot &s : old)
            if (s.row != 0)
                insert(s.row, s.value);
    }

    std::vector<Slot> m_slots;
    std::size_t m_size = 0;
    int m_shift = 64;
};

} // namespace tavrel::store::detail
