#include "Notes/NoteRelativeDate.h"

#include <unicode/udat.h>
#include <unicode/ustring.h>

#include <array>

namespace tavrel {

namespace {

// One ICU formatting of the instant in the context's locale and zone; empty when ICU refuses.
QString noteDateIcuText(const QDateTime &instant, const NoteDateContext &context, UDateFormatStyle timeStyle,
                        UDateFormatStyle dateStyle)
{
    const QByteArray localeName = context.locale.name().toLatin1();
    const QString zoneID = QString::fromLatin1(context.zone.id());
    UErrorCode status = U_ZERO_ERROR;
    UDateFormat *format = udat_open(timeStyle, dateStyle, localeName.constData(),
                                    reinterpret_cast<const UChar *>(zoneID.utf16()),
                                    static_cast<int32_t>(zoneID.size()), nullptr, 0, &status);
    if (U_FAILURE(status))
        return {};
    std::array<UChar, 128> buffer{};
    const int32_t length = udat_format(format, static_cast<UDate>(instant.toMSecsSinceEpoch()), buffer.data(),
                                       static_cast<int32_t>(buffer.size()), nullptr, &status);
    udat_close(format);
    if (U_FAILURE(status))
        return {};
    QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer.data()), length);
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

QString noteRelativeDate(const QDateTime &instant, bool capitalized, const NoteDateContext &context)
{
    const QDateTime local = instant.toTimeZone(context.zone);
    const QDateTime now = context.now.toTimeZone(context.zone);
    const QString time = noteDateIcuText(instant, context, UDAT_SHORT, UDAT_NONE);
    const QDate today = now.date();
    if (local.date() == today)
        return noteDateAt(capitalized ? QStringLiteral("Today") : QStringLiteral("today"), time);
    if (local.date() == today.addDays(-1))
        return noteDateAt(capitalized ? QStringLiteral("Yesterday") : QStringLiteral("yesterday"), time);
    // Six calendar days back at the same time of day (an hour off across a change of clocks).
    if (instant > now.addDays(-6))
        return noteDateAt(context.locale.dayName(local.date().dayOfWeek(), QLocale::LongFormat), time);
    return noteDateIcuText(instant, context, UDAT_SHORT, UDAT_MEDIUM);
}

QString noteMediumDate(const QDateTime &instant, const NoteDateContext &context)
{
    return noteDateIcuText(instant, context, UDAT_NONE, UDAT_MEDIUM);
}

QString noteRelativeDate(const QDateTime &instant, bool capitalized)
{
    return noteRelativeDate(instant, capitalized, NoteDateContext::current());
}

} // namespace tavrel
