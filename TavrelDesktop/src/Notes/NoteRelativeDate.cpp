#include "Notes/NoteRelativeDate.h"

#include "ViewModels/Calendar/CalendarDateFormatting.h"

namespace tavrel {

namespace {

// The locale's short time, its abbreviated date, and the two together as it joins them.
const QString noteDateTimeTemplate = QStringLiteral("jmm");
const QString noteDateDateTemplate = QStringLiteral("yMMMd");
const QString noteDateDateTimeTemplate = QStringLiteral("yMMMdjmm");

QString noteDateText(const QString &formatTemplate, const QDateTime &instant, const NoteDateContext &context)
{
    QString text = CalendarDateFormatting::formatter(formatTemplate, context.zone, context.locale).string(instant);
    // Recent locale data puts a narrow no-break space before "PM"; the rest of the interface (Qt's
    // own locale) writes a plain one, and so do these texts.
    text.replace(QChar(0x202F), QLatin1Char(' '));
    return text;
}

QString noteDateAt(const QString &day, const QString &time) { return day + QStringLiteral(" at ") + time; }

} // namespace

NoteDateContext NoteDateContext::current()
{
    return {QDateTime::currentDateTime(), QTimeZone::systemTimeZone(), QLocale()};
}

QString noteMediumDate(const QDateTime &instant, const NoteDateContext &context)
{
    return noteDateText(noteDateDateTemplate, instant, context);
}

QString noteRelativeDate(const QDateTime &instant, bool capitalized, const NoteDateContext &context)
{
    const QDateTime local = instant.toTimeZone(context.zone);
    const QDateTime now = context.now.toTimeZone(context.zone);
    const QString time = noteDateText(noteDateTimeTemplate, instant, context);
    const QDate today = now.date();
    if (local.date() == today)
        return noteDateAt(capitalized ? QStringLiteral("Today") : QStringLiteral("today"), time);
    if (local.date() == today.addDays(-1))
        return noteDateAt(capitalized ? QStringLiteral("Yesterday") : QStringLiteral("yesterday"), time);
    // Six calendar days back at the same time of day (an hour off across a change of clocks).
    if (instant > now.addDays(-6))
        return noteDateAt(context.locale.dayName(local.date().dayOfWeek(), QLocale::LongFormat), time);
    return noteDateText(noteDateDateTimeTemplate, instant, context);
}

QString noteRelativeDate(const QDateTime &instant, bool capitalized)
{
    return noteRelativeDate(instant, capitalized, NoteDateContext::current());
}

} // namespace tavrel
