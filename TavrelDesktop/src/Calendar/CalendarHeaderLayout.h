#pragma once

// The calendar header's layout by the band's width: whether the period title keeps its full width,
// its minimum width, the mode switch's width and whether the streak pill shows. Each layout applies
// from its lower bound on: 960, 815, 740, and below.

#include <QVariantMap>

#include <optional>

namespace tavrel {

struct CalendarHeaderLayout {
    bool titleKeepsFullWidth = true;
    std::optional<double> titleMinimumWidth;
    double modeSwitchWidth = 240;
    bool showsStreakPill = false;

    // titleMinimumWidth reads 0 when there is none.
    [[nodiscard]] QVariantMap toVariantMap() const;

    friend bool operator==(const CalendarHeaderLayout &, const CalendarHeaderLayout &) = default;
};

[[nodiscard]] CalendarHeaderLayout calendarHeaderLayout(double width);

} // namespace tavrel
