#include "Calendar/LocalDate.h"

namespace tavrel {

QString LocalDate::isoString() const
{
    return QString::asprintf("%04lld-%02lld-%02lld", static_cast<long long>(year), static_cast<long long>(month),
                             static_cast<long long>(day));
}

QString LocalTime::isoString() const
{
    return QString::asprintf("%02lld:%02lld", static_cast<long long>(m_hour), static_cast<long long>(m_minute));
}

} // namespace tavrel
