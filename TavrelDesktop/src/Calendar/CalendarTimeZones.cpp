#include "Calendar/CalendarTimeZones.h"

#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <atomic>

namespace tavrel {

namespace {

std::atomic<int> calendarTimeZoneBuilds{0};

} // namespace

bool isOffsetZoneName(const QByteArray &identifier)
{
    static const QRegularExpression offsetName(QStringLiteral("^UTC[+-][0-9]{2}(:[0-9]{2})?$"));
    return offsetName.match(QString::fromLatin1(identifier)).hasMatch();
}

QStringList calendarTimeZoneChoices(const QList<QByteArray> &available, const QByteArray &deviceZone)
{
    QStringList others;
    others.reserve(available.size());
    QSet<QByteArray> seen;
    for (const QByteArray &identifier : available) {
        if (identifier.isEmpty() || identifier == deviceZone || isOffsetZoneName(identifier) || seen.contains(identifier))
            continue;
        seen.insert(identifier);
        others.append(QString::fromLatin1(identifier));
    }
    std::sort(others.begin(), others.end());
    if (!deviceZone.isEmpty())
        others.prepend(QString::fromLatin1(deviceZone));
    return others;
}

const QStringList &CalendarTimeZones::sharedChoices()
{
    static const QStringList choices = [] {
        ++calendarTimeZoneBuilds;
        return calendarTimeZoneChoices(QTimeZone::availableTimeZoneIds(), QTimeZone::systemTimeZoneId());
    }();
    return choices;
}

int CalendarTimeZones::buildCount()
{
    return calendarTimeZoneBuilds.load();
}

} // namespace tavrel
