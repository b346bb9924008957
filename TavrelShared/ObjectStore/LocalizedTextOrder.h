#pragma once

// The store's localized order of texts (SortDescriptor::Order::localizedStandard: the user's locale,
// case-insensitive, runs of digits compared by their value) for reads that take their rows in an
// index's order and order the rest themselves. It gives exactly the order of the store's sort key:
// the empty text first, then the collator's order.

#include <QByteArray>
#include <QStringView>

struct UCollator;

namespace tavrel::store {

class LocalizedTextOrder {
public:
    // The collator of the user's locale as it is now, as a connection opened now sorts.
    LocalizedTextOrder();
    ~LocalizedTextOrder();
    LocalizedTextOrder(const LocalizedTextOrder &) = delete;
    LocalizedTextOrder &operator=(const LocalizedTextOrder &) = delete;

    // Negative, zero or positive as `lhs` sorts before, with or after `rhs`.
    [[nodiscard]] int compare(QStringView lhs, QStringView rhs) const;
    [[nodiscard]] bool precedes(QStringView lhs, QStringView rhs) const { return compare(lhs, rhs) < 0; }
    // The store's sort key of a text: keys compare bytewise (as QByteArray orders them) as compare
    // orders their texts. Cheaper than comparing when each text meets several others.
    [[nodiscard]] QByteArray sortKey(QStringView text) const;

private:
    UCollator *m_collator;
};

} // namespace tavrel::store
