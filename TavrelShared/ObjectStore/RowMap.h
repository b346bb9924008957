#pragma once

// Private to the object store: the identity map of one entity in one context, from row number
// to the loaded record. Row numbers are small dense integers in practice, so most of them index
// pages of a direct table: a fetch of many rows makes no allocation per row and one lookup is
// a single memory access into a table a fraction of the size of a hash table. Rows past the
// direct range go to an open-addressing hash table (linear probing). There, an erased entry
// keeps its row number with no record (a tombstone), so that erasing moves nothing; the same
// row reuses its slot, and tombstones go at the next rehash.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace tavrel::store::detail {

template <class T>
class RowHash {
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

    [[gnu::always_inline]] void prefetch(std::int64_t row) const
    {
        if (!m_slots.empty())
            __builtin_prefetch(&m_slots[home(row)]);
    }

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

template <class T>
class RowMap {
public:
    [[nodiscard]] T *find(std::int64_t row) const
    {
        if (!direct(row))
            return m_hashed.find(row);
        const std::size_t page = std::size_t(row) >> pageBits;
        if (page >= m_pages.size() || !m_pages[page])
            return nullptr;
        return (*m_pages[page])[std::size_t(row) & pageMask];
    }

    // The slot of a row, added when missing (then its value is null).
    T *&slot(std::int64_t row)
    {
        if (!direct(row))
            return m_hashed.slot(row);
        const std::size_t page = std::size_t(row) >> pageBits;
        if (page >= m_pages.size())
            m_pages.resize(std::max(page + 1, m_pages.size() * 2));
        if (!m_pages[page])
            m_pages[page] = std::make_unique<Page>();
        return (*m_pages[page])[std::size_t(row) & pageMask];
    }

    void insert(std::int64_t row, T *value) { slot(row) = value; }

    // Asks for the row's slot ahead of its lookup. Rows read in another order than their
    // numbers (a sorted fetch) land all over the table, so the lookup would wait for memory.
    // Always inlined: as a call of its own GCC takes it for one without effect and drops it.
    [[gnu::always_inline]] void prefetch(std::int64_t row) const
    {
        if (!direct(row)) {
            m_hashed.prefetch(row);
            return;
        }
        const std::size_t page = std::size_t(row) >> pageBits;
        if (page < m_pages.size() && m_pages[page])
            __builtin_prefetch(&(*m_pages[page])[std::size_t(row) & pageMask]);
    }

    void erase(std::int64_t row)
    {
        if (!direct(row)) {
            m_hashed.erase(row);
            return;
        }
        const std::size_t page = std::size_t(row) >> pageBits;
        if (page < m_pages.size() && m_pages[page])
            (*m_pages[page])[std::size_t(row) & pageMask] = nullptr;
    }

    template <class F>
    void forEach(F &&f) const
    {
        for (const auto &page : m_pages)
            if (page)
                for (T *value : *page)
                    if (value)
                        f(value);
        m_hashed.forEach(f);
    }

private:
    static constexpr int pageBits = 9;
    static constexpr std::size_t pageMask = (std::size_t(1) << pageBits) - 1;
    // Rows below this index the direct table (at most 256 KiB of page pointers).
    static constexpr std::int64_t directLimit = std::int64_t(1) << 24;
    using Page = std::array<T *, std::size_t(1) << pageBits>;

    [[nodiscard]] static bool direct(std::int64_t row) { return row > 0 && row < directLimit; }

    std::vector<std::unique_ptr<Page>> m_pages;
    RowHash<T> m_hashed;
};

} // namespace tavrel::store::detail
