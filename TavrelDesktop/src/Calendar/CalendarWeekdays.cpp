/*
 * Builds the weekday rows for QML and flips single days in a set of picked ones.
 */
#include "Calendar/CalendarWeekdays.h"

#include <QVariantMap>

namespace tavrel {

QList<WeekdaySymbol> mondayFirstWeekdaySymbols(const QLocale &locale)
{
    QList<WeekdaySymbol> symbols;
    for (const Weekday day : allCases<Weekday>()) {
        // QLocale counts the days of the week from Monday 1, as Weekday does.
        const int number = rawValue(day);
        symbols.append({day, locale.standaloneDayName(number, QLocale::NarrowFormat),
                        locale.standaloneDayName(number, QLocale::LongFormat)});
    }
    return symbols;
}

std::set<Weekday> togglingWeekday(std::set<Weekday> days, Weekday day)
{
    // erase answers how many elements it removed, so zero means the day was not in the set. The
    // set is a copy: the caller's own stays as it was until the result is assigned.
    if (!days.erase(day))
        days.insert(day);
    return days;
}

QVariantList CalendarWeekdays::symbols() const
{
    QVariantList rows;
    // The default locale is read on each call, so a later change shows in the next rows.
    for (const WeekdaySymbol &symbol : mondayFirstWeekdaySymbols(QLocale()))
        rows.append(QVariantMap{{QStringLiteral("day"), rawValue(symbol.day)},
                                {QStringLiteral("narrowName"), symbol.narrowName},
                                {QStringLiteral("fullName"), symbol.fullName}});
    return rows;
}

} // namespace tavrel
