/*
 * Turns instants into fixed-width UTC text and parses such text back. Both writers try integer
 * arithmetic on the epoch milliseconds first and hand whatever that declines to Qt's formatter, so
 * they agree on the text and differ only in the container returned. The parser moves one position
 * through the text from left to right, and a failed step ends it with nullopt. Nothing is shared
 * between calls.
 */
#include "Foundation/Rfc3339.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <cstdint>

namespace tavrel {

namespace {

// Reads exactly count digits. pos and out change only on success, so a failed call leaves both as
// they were.
bool readDigits(QStringView text, qsizetype &pos, int count, int &out)
{
    if (pos + count > text.size())
        return false;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = text[pos + i];
        // Compares with ASCII bounds because QChar::isDigit would also accept the decimal digits
        // of other scripts.
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c.unicode() - u'0');
    }
    pos += count;
    out = value;
    return true;
}

bool expect(QStringView text, qsizetype &pos, char16_t c)
{
    if (pos >= text.size() || text[pos] != c)
        return false;
    ++pos;
    return true;
}

constexpr std::size_t rfc3339TextLength = 24; // "yyyy-MM-ddTHH:mm:ss.zzzZ"
using Rfc3339Text = std::array<char, rfc3339TextLength>;
// rfc3339Utf8 copies the whole fast text into bytes without a length check of its own; this
// assertion is what guarantees the room.
static_assert(rfc3339TextLength <= std::tuple_size_v<decltype(Rfc3339Utf8::bytes)>);

// The instants of years 1 to 9999, the ones with four-digit years.
constexpr std::int64_t rfc3339FirstMsecs = -62135596800000;   // 0001-01-01T00:00:00.000Z
constexpr std::int64_t rfc3339LastMsecs = 253402300799999;    // 9999-12-31T23:59:59.999Z

// Fills from the last digit backwards, which pads with leading zeros: 7 with count 3 gives "007".
// The value must be non-negative and fit in count digits, since higher digits would be dropped.
void rfc3339PutDigits(char *at, std::int64_t value, int count)
{
    for (int i = count - 1; i >= 0; --i) {
        at[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

// Writes the text from the instant's milliseconds, proleptic Gregorian as Qt counts (Howard Hinnant's
// civil_from_days). Qt's own formatting goes through the locale machinery and takes most of the time
// of encoding a large batch of instants; false outside years 1 to 9999, left to Qt.
bool rfc3339FastText(const QDateTime &instant, Rfc3339Text &text)
{
    if (!instant.isValid())
        return false;
    const std::int64_t msecs = instant.toMSecsSinceEpoch();
    if (msecs < rfc3339FirstMsecs || msecs > rfc3339LastMsecs)
        return false;
    constexpr std::int64_t msecsPerDay = 86400000;
    // Floor division: instants before 1970 count back from the day they fall in.
    std::int64_t days = msecs / msecsPerDay;
    std::int64_t ofDay = msecs % msecsPerDay;
    // C++ division truncates toward zero, so -1 ms gives day 0 and remainder -1; the correction
    // makes it day -1 and 86399999, which is 1969-12-31T23:59:59.999.
    if (ofDay < 0) {
        ofDay += msecsPerDay;
        --days;
    }
    // Days are recounted from 0000-03-01, so a leap day falls at the end of its shifted year and
    // the month lengths follow one formula. For 1970-01-01, z is 719468, era 4, dayOfEra 135080,
    // yearOfEra 369, dayOfYear 306 and shiftedMonth 10, giving day 1 and month 1.
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t dayOfEra = z - era * 146097;                                                 // [0, 146096]
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365; // [0, 399]
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);  // [0, 365]
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;                                     // [0, 11], March first
    const std::int64_t day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const std::int64_t month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    // January and February close the shifted year that began the March before, so they take one
    // more: 369 + 1600 + 1 = 1970.
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    char *out = text.data();
    rfc3339PutDigits(out, year, 4);
    out[4] = '-';
    rfc3339PutDigits(out + 5, month, 2);
    out[7] = '-';
    rfc3339PutDigits(out + 8, day, 2);
    out[10] = 'T';
    rfc3339PutDigits(out + 11, ofDay / 3600000, 2);
    out[13] = ':';
    rfc3339PutDigits(out + 14, ofDay / 60000 % 60, 2);
    out[16] = ':';
    rfc3339PutDigits(out + 17, ofDay / 1000 % 60, 2);
    out[19] = '.';
    rfc3339PutDigits(out + 20, ofDay % 1000, 3);
    out[23] = 'Z';
    return true;
}

QString rfc3339QtText(const QDateTime &instant)
{
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

} // namespace

QString formatRfc3339(const QDateTime &instant)
{
    Rfc3339Text text;
    if (rfc3339FastText(instant, text))
        return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    return rfc3339QtText(instant);
}

Rfc3339Utf8 rfc3339Utf8(const QDateTime &instant)
{
    Rfc3339Utf8 utf8;
    Rfc3339Text text;
    if (rfc3339FastText(instant, text)) {
        std::copy(text.begin(), text.end(), utf8.bytes.begin());
        utf8.size = text.size();
        return utf8;
    }
    const QByteArray qtText = rfc3339QtText(instant).toUtf8();
    // Clamped to the buffer, so the copy below cannot run past bytes whatever length Qt returns.
    utf8.size = std::min(static_cast<std::size_t>(qtText.size()), utf8.bytes.size());
    std::copy_n(qtText.constData(), utf8.size, utf8.bytes.begin());
    return utf8;
}

std::optional<QDateTime> parseRfc3339(QStringView text)
{
    qsizetype pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!readDigits(text, pos, 4, year) || !expect(text, pos, u'-') || !readDigits(text, pos, 2, month)
        || !expect(text, pos, u'-') || !readDigits(text, pos, 2, day))
        return std::nullopt;
    if (pos >= text.size() || (text[pos] != u'T' && text[pos] != u't' && text[pos] != u' '))
        return std::nullopt;
    ++pos;
    if (!readDigits(text, pos, 2, hour) || !expect(text, pos, u':') || !readDigits(text, pos, 2, minute)
        || !expect(text, pos, u':') || !readDigits(text, pos, 2, second))
        return std::nullopt;
    int milliseconds = 0;
    if (pos < text.size() && text[pos] == u'.') {
        ++pos;
        int digits = 0;
        while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
            // Digits after the third are stepped over but not accumulated, which truncates and
            // keeps a long fraction from overflowing the int: ".123987" gives 123.
            if (digits < 3)
                milliseconds = milliseconds * 10 + (text[pos].unicode() - u'0');
            ++digits;
            ++pos;
        }
        if (digits == 0)
            return std::nullopt;
        // Scales a short fraction up to milliseconds: ".5" is read as 5 and becomes 500.
        for (int i = digits; i < 3; ++i)
            milliseconds *= 10;
    }
    int offsetSeconds = 0;
    if (pos < text.size() && (text[pos] == u'Z' || text[pos] == u'z')) {
        ++pos;
    } else if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-')) {
        const int sign = text[pos] == u'-' ? -1 : 1;
        ++pos;
        int offsetHours = 0, offsetMinutes = 0;
        if (!readDigits(text, pos, 2, offsetHours) || !expect(text, pos, u':') || !readDigits(text, pos, 2, offsetMinutes)
            || offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        // The sign covers hours and minutes together: "-03:30" is -(10800 + 1800) = -12600
        // seconds.
        offsetSeconds = sign * (offsetHours * 3600 + offsetMinutes * 60);
    } else {
        // A time without "Z" or an offset names no single instant, so it is refused instead of
        // being taken as local or UTC.
        return std::nullopt;
    }
    // Trailing characters, even a blank, make the whole text invalid.
    if (pos != text.size())
        return std::nullopt;
    // A leap second (":60") is not representable; refuse it rather than shift the instant.
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, milliseconds);
    // readDigits checks only the digit count, so values such as month 13, 30 February or hour 24
    // are caught here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime local(date, time, Qt::OffsetFromUTC, offsetSeconds);
    if (!local.isValid())
        return std::nullopt;
    // "10:00:00+02:00" comes back as 08:00:00 UTC; the offset that was written is not kept.
    return local.toUTC();
}

} // namespace tavrel
