#pragma once

// When a note was edited, as the notes screens write it: "Today at 3:45 PM" (or "today at …"
// inside a sentence), "Yesterday at …", the weekday within the last six days ("Monday at …"), else
// the medium date with the short time. Times and dates are the locale's own, in the given zone.

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>

namespace tavrel {

// What the text depends on besides the instant: the moment it is read, the zone and the locale.
struct NoteDateContext {
    QDateTime now;
    QTimeZone zone;
    QLocale locale;

    // Now, in the system's zone and the default locale.
    [[nodiscard]] static NoteDateContext current();
};

[[nodiscard]] QString noteRelativeDate(const QDateTime &instant, bool capitalized, const NoteDateContext &context);
[[nodiscard]] QString noteRelativeDate(const QDateTime &instant, bool capitalized);
// The instant's date alone in the locale's abbreviated style ("Mar 3, 2026").
[[nodiscard]] QString noteMediumDate(const QDateTime &instant, const NoteDateContext &context);

// noteRelativeDate for QML: `NoteDates.relative(date, true)`.
class NoteDates : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit NoteDates(QObject *parent = nullptr) : QObject(parent) {}
    [[nodiscard]] Q_INVOKABLE QString relative(const QDateTime &instant, bool capitalized) const
    {
        return noteRelativeDate(instant, capitalized);
    }
};

} // namespace tavrel
