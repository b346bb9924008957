#pragma once

// Localized date texts for the calendar screens. A format template names the fields wanted
// ("LLLLyyyy", "EEEEdMMMM", "dMMM"); the locale decides their order, separators and spelling.
// Building a formatter is costly, so one is made per template, zone and locale and shared by the
// whole process for its life, behind one lock.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <memory>

namespace tavrel {

// One localized pattern in one zone and locale. Immutable once made; safe to use from any thread.
class CalendarDateFormatter {
public:
    struct Parts;

    explicit CalendarDateFormatter(std::unique_ptr<Parts> parts);
    ~CalendarDateFormatter();
    CalendarDateFormatter(const CalendarDateFormatter &) = delete;
    CalendarDateFormatter &operator=(const CalendarDateFormatter &) = delete;

    // The instant's text in the formatter's zone; empty for an invalid instant.
    [[nodiscard]] QString string(const QDateTime &instant) const;
    // The locale's pattern the template resolved to ("MMMM y" for "LLLLyyyy" in en_GB).
    [[nodiscard]] const QString &pattern() const;

private:
    std::unique_ptr<Parts> m_parts;
};

namespace CalendarDateFormatting {

// The shared formatter of a template in a zone, in the user's current locale (the C locale reads as
// American English). An invalid zone reads as UTC; a zone the date library does not know by name (a
// fixed offset) keeps its standard offset at now.
[[nodiscard]] const CalendarDateFormatter &formatter(const QString &formatTemplate, const QTimeZone &zone);
// The same in a given locale.
[[nodiscard]] const CalendarDateFormatter &formatter(const QString &formatTemplate, const QTimeZone &zone,
                                                     const QLocale &locale);
// formatter(formatTemplate, zone).string(instant).
[[nodiscard]] QString format(const QString &formatTemplate, const QTimeZone &zone, const QDateTime &instant);

} // namespace CalendarDateFormatting

} // namespace tavrel
