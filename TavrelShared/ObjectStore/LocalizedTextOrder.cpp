#include "ObjectStore/LocalizedTextOrder.h"

#include "ObjectStore/StoreInternals.h"

#include <unicode/ucol.h>

namespace tavrel::store {

LocalizedTextOrder::LocalizedTextOrder() : m_collator(detail::openLocalizedCollator()) {}

LocalizedTextOrder::~LocalizedTextOrder()
{
    if (m_collator)
        ucol_close(m_collator);
}

int LocalizedTextOrder::compare(QStringView lhs, QStringView rhs) const
{
    // The sort key gives every non-empty text a leading byte, so the empty text comes first even
    // before a text whose characters the collator ignores.
    if (lhs.isEmpty() || rhs.isEmpty())
        return int(!lhs.isEmpty()) - int(!rhs.isEmpty());
    if (!m_collator)
        return lhs.compare(rhs);
    static_assert(sizeof(UChar) == sizeof(char16_t));
    switch (ucol_strcoll(m_collator, reinterpret_cast<const UChar *>(lhs.utf16()), int32_t(lhs.size()),
                         reinterpret_cast<const UChar *>(rhs.utf16()), int32_t(rhs.size()))) {
    case UCOL_LESS: return -1;
    case UCOL_GREATER: return 1;
    default: return 0;
    }
}

QByteArray LocalizedTextOrder::sortKey(QStringView text) const
{
    if (text.isEmpty())
        return {};
    if (!m_collator)
        return QByteArray(1, '\1') + text.toUtf8();
    const auto *units = reinterpret_cast<const UChar *>(text.utf16());
    char stack[256];
    stack[0] = 1;
    // The length counts the key's terminating zero byte, left out of the key.
    int32_t length = ucol_getSortKey(m_collator, units, int32_t(text.size()), reinterpret_cast<uint8_t *>(stack + 1),
                                     int32_t(sizeof stack - 1));
    if (length <= int32_t(sizeof stack - 1))
        return QByteArray(stack, length);
    QByteArray key(length + 1, Qt::Uninitialized);
    key[0] = 1;
    length = ucol_getSortKey(m_collator, units, int32_t(text.size()), reinterpret_cast<uint8_t *>(key.data() + 1), length);
    key.truncate(length);
    return key;
}

} // namespace tavrel::store
