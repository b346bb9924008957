/*
 * Tries the units from the smallest up and returns at the first whose rounded count stays below
 * its limit.
 */
#include "Study/RatingIntervalHint.h"

#include <cmath>

namespace tavrel {

QString ratingIntervalHint(const QDateTime &reviewedAt, const std::optional<QDateTime> &dueAt)
{
    constexpr double minute = 60;
    constexpr double hour = 60 * minute;
    constexpr double day = 24 * hour;
    // A missing due date counts as 0 seconds and so ends in the first branch.
    const double seconds = dueAt ? static_cast<double>(reviewedAt.msecsTo(*dueAt)) / 1000.0 : 0.0;
    if (seconds < minute)
        return QStringLiteral("<1m");
    // Each unit takes over once the smaller one would round to a whole one of it.
    if (const double minutes = std::round(seconds / minute); minutes < 60)
        return QStringLiteral("%1m").arg(minutes);
    // 3570 seconds are 59.5 minutes, which round to 60 and fall through to "1h".
    if (const double hours = std::round(seconds / hour); hours < 24)
        return QStringLiteral("%1h").arg(hours);
    if (const double days = std::round(seconds / day); days < 30)
        return QStringLiteral("%1d").arg(days);
    if (const double months = std::round(seconds / (30 * day)); months < 12)
        return QStringLiteral("%1mo").arg(months);
    // Keeps one decimal: 548 days give 1.5, and 730 days print as "2y".
    const double years = std::round(seconds / (365 * day) * 10) / 10;
    return QStringLiteral("%1y").arg(years);
}

} // namespace tavrel
