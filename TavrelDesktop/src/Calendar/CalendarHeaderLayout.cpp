/*
 * Picks one of four fixed layouts for a width and turns a layout into a map.
 */
#include "Calendar/CalendarHeaderLayout.h"

namespace tavrel {

QVariantMap CalendarHeaderLayout::toVariantMap() const
{
    return {{QStringLiteral("titleKeepsFullWidth"), titleKeepsFullWidth},
            {QStringLiteral("titleMinimumWidth"), titleMinimumWidth.value_or(0)},
            {QStringLiteral("modeSwitchWidth"), modeSwitchWidth},
            {QStringLiteral("showsStreakPill"), showsStreakPill}};
}

CalendarHeaderLayout calendarHeaderLayout(double width)
{
    // Tested from the widest down, so the first match wins: 820 misses 960, passes 815 and gets a
    // 240 switch without the pill.
    if (width >= 960)
        return {true, 210, 240, true};
    if (width >= 815)
        return {true, 210, 240, false};
    if (width >= 740)
        return {true, std::nullopt, 190, false};
    return {false, std::nullopt, 150, false};
}

} // namespace tavrel
