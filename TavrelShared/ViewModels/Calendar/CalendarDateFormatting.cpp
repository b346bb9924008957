/*
 * Turns a field template into localized text through ICU: the template is resolved to the locale's
 * best pattern, wrapped in a format bound to one time zone, and cached under a key of template,
 * zone and locale. One lock guards the cache and is held while a missing formatter is built;
 * another sits in each formatter and is held while it formats. Cache entries are not evicted, so
 * the references handed out stay valid as long as the cache lives.
 */
#include "ViewModels/Calendar/CalendarDateFormatting.h"

#include <unicode/dtptngen.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <QHash>

#include <mutex>

namespace tavrel {

static_assert(sizeof(UChar) == sizeof(char16_t), "QString and ICU share UTF-16 code units");

struct CalendarDateFormatter::Parts {
    QString pattern;
    std::unique_ptr<icu::SimpleDateFormat> format;
    // ICU formats are not promised to be safe for concurrent use; each call takes this.
    mutable std::mutex formatLock;
};

namespace {

// The ICU constructor copies the code units, so the result does not depend on the QString's
// lifetime.
icu::UnicodeString calendarFormattingUnicode(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), static_cast<int32_t>(text.size()));
}

QString calendarFormattingQString(const icu::UnicodeString &text)
{
    // The length is passed because getBuffer does not promise a terminating null.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

QLocale calendarFormattingLocale(const QLocale &locale)
{
    return locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale;
}

// The caller owns the returned zone; makeCalendarFormatterParts hands it to adoptTimeZone, which
// takes it over.
icu::TimeZone *calendarFormattingZone(const QTimeZone &zone)
{
    if (!zone.isValid())
        return icu::TimeZone::getGMT()->clone();
    const QString identifier = QString::fromUtf8(zone.id());
    icu::TimeZone *named = icu::TimeZone::createTimeZone(calendarFormattingUnicode(identifier));
    // An unrecognised name does not give null but ICU's unknown zone, which behaves like GMT, so
    // without this test a fixed offset would be lost.
    if (*named != icu::TimeZone::getUnknown())
        return named;
    delete named;
    const int offsetSeconds = zone.standardTimeOffset(QDateTime::currentDateTimeUtc());
    // ICU counts offsets in milliseconds: a zone two hours ahead gives 7200 seconds, passed as
    // 7200000. No daylight rule is set, so the offset holds for every instant formatted.
    return new icu::SimpleTimeZone(offsetSeconds * 1000, calendarFormattingUnicode(identifier));
}

std::unique_ptr<CalendarDateFormatter::Parts> makeCalendarFormatterParts(const QString &formatTemplate,
                                                                        const QTimeZone &zone, const QLocale &locale)
{
    auto parts = std::make_unique<CalendarDateFormatter::Parts>();
    const icu::Locale icuLocale(locale.name().toLatin1().constData());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icuLocale, status));
    icu::UnicodeString pattern = calendarFormattingUnicode(formatTemplate);
    if (U_SUCCESS(status) && generator) {
        // If this fails, pattern keeps the raw template, which is then tried as a pattern itself.
        const icu::UnicodeString best = generator->getBestPattern(pattern, status);
        if (U_SUCCESS(status))
            pattern = best;
    }
    // ICU calls do nothing when handed a failing status, so it is cleared before the next one.
    status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, icuLocale, status);
    if (U_FAILURE(status)) {
        // A template ICU refuses as a pattern still gives a formatter: the locale's medium date.
        status = U_ZERO_ERROR;
        format = std::make_unique<icu::SimpleDateFormat>(status);
    }
    format->adoptTimeZone(calendarFormattingZone(zone));
    icu::UnicodeString resolved;
    // Read back from the format, so pattern() tells what is in use even after the fallback.
    format->toPattern(resolved);
    parts->pattern = calendarFormattingQString(resolved);
    parts->format = std::move(format);
    return parts;
}

struct CalendarFormatterCache {
    std::mutex formatterLock;
    QHash<QString, std::shared_ptr<const CalendarDateFormatter>> formatterCache;
};

CalendarFormatterCache &calendarFormatterCache()
{
    static CalendarFormatterCache cache;
    return cache;
}

} // namespace

CalendarDateFormatter::CalendarDateFormatter(std::unique_ptr<Parts> parts) : m_parts(std::move(parts)) {}

CalendarDateFormatter::~CalendarDateFormatter() = default;

QString CalendarDateFormatter::string(const QDateTime &instant) const
{
    if (!instant.isValid())
        return {};
    icu::UnicodeString text;
    {
        const std::lock_guard lock(m_parts->formatLock);
        // UDate counts milliseconds since the Unix epoch, as Qt does here, so the zone carried by
        // the instant has no influence on the text.
        m_parts->format->format(static_cast<UDate>(instant.toMSecsSinceEpoch()), text);
    }
    return calendarFormattingQString(text);
}

const QString &CalendarDateFormatter::pattern() const
{
    return m_parts->pattern;
}

namespace CalendarDateFormatting {

const CalendarDateFormatter &formatter(const QString &formatTemplate, const QTimeZone &zone)
{
    return formatter(formatTemplate, zone, QLocale());
}

const CalendarDateFormatter &formatter(const QString &formatTemplate, const QTimeZone &zone, const QLocale &locale)
{
    const QLocale used = calendarFormattingLocale(locale);
    // Mirrors the GMT fallback of calendarFormattingZone, so an invalid zone shares its entry with
    // UTC.
    const QString zoneName = zone.isValid() ? QString::fromUtf8(zone.id()) : QStringLiteral("UTC");
    // The locale joins the key so that a changed user locale gets formatters of its own.
    const QString key = formatTemplate + QLatin1Char('|') + zoneName + QLatin1Char('|') + used.name();
    CalendarFormatterCache &cache = calendarFormatterCache();
    // Held through construction, so two threads missing the same key cannot both build it.
    const std::lock_guard lock(cache.formatterLock);
    auto found = cache.formatterCache.constFind(key);
    if (found != cache.formatterCache.constEnd())
        return **found;
    auto made = std::make_shared<const CalendarDateFormatter>(makeCalendarFormatterParts(formatTemplate, zone, used));
    cache.formatterCache.insert(key, made);
    // The formatter lives behind the shared pointer, so a rehash of the table does not move it.
    return *made;
}

QString format(const QString &formatTemplate, const QTimeZone &zone, const QDateTime &instant)
{
    return formatter(formatTemplate, zone).string(instant);
}

} // namespace CalendarDateFormatting

} // namespace tavrel
