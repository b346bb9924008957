#pragma once

// The weekday row of the class sheet: always Monday to Sunday, whatever day the locale starts its
// week on, labelled with the locale's narrow standalone names (M T W T F S S in English).

#include "Calendar/LocalDate.h"

#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <set>

namespace tavrel {

struct WeekdaySymbol {
    Weekday day = Weekday::monday;
    // The very short standalone name ("M"); the full standalone name ("Monday") is its tooltip.
    QString narrowName;
    QString fullName;
    friend bool operator==(const WeekdaySymbol &, const WeekdaySymbol &) = default;
};

[[nodiscard]] QList<WeekdaySymbol> mondayFirstWeekdaySymbols(const QLocale &locale);

// The set with the day taken out when it is in, put in otherwise; an empty set is allowed.
[[nodiscard]] std::set<Weekday> togglingWeekday(std::set<Weekday> days, Weekday day);

class CalendarWeekdays : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // [{day: 1 (Monday) ... 7, narrowName, fullName}] in the default locale.
    Q_INVOKABLE [[nodiscard]] QVariantList symbols() const;
};

} // namespace tavrel
