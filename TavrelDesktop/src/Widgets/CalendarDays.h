#pragma once

// Calendar days for QML, where they travel as "yyyy-MM-dd" texts and months count from 0 as the month
// grid counts them: the parts of a day and the steps between days, done on the domain's calendar.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tavrel {

class CalendarDays : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The text of a day given by its year, month from 0 and day.
    Q_INVOKABLE [[nodiscard]] QString isoDate(int year, int month, int day) const;
    // A day's year, month from 0 and day of the month; 0 for a text that is no day.
    Q_INVOKABLE [[nodiscard]] int yearOf(const QString &iso) const;
    Q_INVOKABLE [[nodiscard]] int monthOf(const QString &iso) const;
    Q_INVOKABLE [[nodiscard]] int dayOf(const QString &iso) const;
    // The day that many days or months away (negative counts back), a month step ending on the last
    // day of a shorter month; a text that is no real day comes back as given.
    Q_INVOKABLE [[nodiscard]] QString addingDays(const QString &iso, int days) const;
    Q_INVOKABLE [[nodiscard]] QString addingMonths(const QString &iso, int months) const;
};

} // namespace tavrel
