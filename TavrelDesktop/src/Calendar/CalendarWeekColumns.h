#pragma once

// The week board's grid: as many day cards side by side as fit at 260 points or more with 16 points
// between them, each at most 420 wide; the day board's one card takes the whole width.

#include <QVariantMap>

namespace tavrel {

struct CalendarWeekColumns {
    static constexpr double minimumWidth = 260;
    static constexpr double maximumWidth = 420;
    static constexpr double spacing = 16;

    int count = 1;
    double width = 0;

    [[nodiscard]] QVariantMap toVariantMap() const;

    friend bool operator==(const CalendarWeekColumns &, const CalendarWeekColumns &) = default;
};

[[nodiscard]] CalendarWeekColumns calendarWeekColumns(double availableWidth, bool isDayMode);

} // namespace tavrel
