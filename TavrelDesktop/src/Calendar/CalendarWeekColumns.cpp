/*
 * Splits a board's width into a number of equal day cards and the width of each.
 */
#include "Calendar/CalendarWeekColumns.h"

#include <algorithm>
#include <cmath>

namespace tavrel {

QVariantMap CalendarWeekColumns::toVariantMap() const
{
    return {{QStringLiteral("count"), count}, {QStringLiteral("width"), width}};
}

CalendarWeekColumns calendarWeekColumns(double availableWidth, bool isDayMode)
{
    const double available = std::max(0.0, availableWidth);
    if (isDayMode)
        return {1, available};
    // Cards have one gap fewer than their count, so one gap is added to the width before dividing:
    // 1000 gives 1016 / 276, so 3 cards of (1000 - 32) / 3, about 322.7.
    const auto fitting = static_cast<int>(std::floor((available + CalendarWeekColumns::spacing) /
                                                     (CalendarWeekColumns::minimumWidth + CalendarWeekColumns::spacing)));
    // Below 260 one card remains, narrower than the minimum.
    const int count = std::max(1, fitting);
    const double share = (available - CalendarWeekColumns::spacing * (count - 1)) / count;
    return {count, std::max(0.0, std::min(CalendarWeekColumns::maximumWidth, share))};
}

} // namespace tavrel
