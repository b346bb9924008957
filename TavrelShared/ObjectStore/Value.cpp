/*
 * Converts between Instant and Qt's date type, checks whether values may be stored, and names the
 * property types. fits looks only at which alternative a Value holds, while isValidText and
 * isStorableReal look at the content, so passing one check says nothing about the other.
 */
#include "ObjectStore/Value.h"

#include <QDateTime>

#include <cmath>

namespace tavrel::store {

Instant instantNow()
{
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

Instant instantFromDateTime(const QDateTime &dateTime)
{
    return Instant(std::chrono::milliseconds(dateTime.toMSecsSinceEpoch()));
}

QDateTime dateTimeFromInstant(Instant instant)
{
    // Rounds down before 1970 too: -1500 microseconds become -2 milliseconds, where duration_cast
    // would give -1.
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(instant.time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(ms.count(), Qt::UTC);
}

bool Value::fits(PropertyType type) const
{
    switch (type) {
    case PropertyType::text: return isNull() || getIf<QString>();
    case PropertyType::uuid: return isNull() || getIf<QUuid>();
    case PropertyType::int64: return isNull() || getIf<std::int64_t>();
    // An integer fits a real property as it is, but a double does not fit an int64 one.
    case PropertyType::real: return isNull() || getIf<double>() || getIf<std::int64_t>();
    case PropertyType::boolean: return isNull() || getIf<bool>();
    case PropertyType::instant: return isNull() || getIf<Instant>();
    case PropertyType::bytes: return isNull() || getIf<QByteArray>();
    case PropertyType::int64Array: return isNull() || getIf<std::vector<std::int64_t>>();
    // A relationship end takes no Value, not even an absent one.
    case PropertyType::toOne:
    case PropertyType::toMany: return false;
    }
    return false;
}

QString typeName(PropertyType type)
{
    switch (type) {
    case PropertyType::text: return QStringLiteral("text");
    case PropertyType::uuid: return QStringLiteral("uuid");
    case PropertyType::int64: return QStringLiteral("int64");
    case PropertyType::real: return QStringLiteral("real");
    case PropertyType::boolean: return QStringLiteral("bool");
    case PropertyType::instant: return QStringLiteral("instant");
    case PropertyType::bytes: return QStringLiteral("bytes");
    case PropertyType::int64Array: return QStringLiteral("int64Array");
    case PropertyType::toOne: return QStringLiteral("toOne");
    case PropertyType::toMany: return QStringLiteral("toMany");
    }
    return {};
}

bool isValidText(QStringView text)
{
    const char16_t *p = text.utf16();
    const char16_t *end = p + text.size();
    while (p != end) {
        const char16_t c = *p++;
        if (c < 0xD800 || c > 0xDFFF)
            continue;
        // A high surrogate needs a low one right after it: D83D DE00 passes, while D83D at the end
        // or DE00 on its own fails. The test for the end comes before *p is read.
        if (c > 0xDBFF || p == end || *p < 0xDC00 || *p > 0xDFFF)
            return false;
        ++p;
    }
    return true;
}

bool isStorableReal(double value, bool allowsInfinity)
{
    return !std::isnan(value) && (allowsInfinity || std::isfinite(value));
}

} // namespace tavrel::store
