/*
 * Turns the system's zone identifiers into the list of choices and searches such a list by typed
 * words. The device's zone is normalised first, then put ahead of the sorted rest, and the result
 * is built once and shared. Searching does not sort again: it keeps the order of the list it is
 * given within each of its two groups.
 */
#include "Calendar/CalendarTimeZones.h"

#include <QDateTime>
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
    // Anchored at both ends: "UTC+01:00" and "UTC-03" match, while plain "UTC" does not and stays
    // a choice.
    static const QRegularExpression offsetName(QStringLiteral("^UTC[+-][0-9]{2}(:[0-9]{2})?$"));
    return offsetName.match(QString::fromLatin1(identifier)).hasMatch();
}

QByteArray calendarDeviceZone(const QByteArray &systemIdentifier)
{
    if (systemIdentifier.isEmpty() || QTimeZone::isTimeZoneIdAvailable(systemIdentifier))
        return systemIdentifier;
    const QTimeZone zone(systemIdentifier);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A zero offset now is not enough, since a zone with daylight time can stand at zero for part
    // of the year.
    if (zone.isValid() && zone.offsetFromUtc(now) == 0 && !zone.hasDaylightTime() &&
        QTimeZone::isTimeZoneIdAvailable(QByteArrayLiteral("UTC")))
        return QByteArrayLiteral("UTC");
    return systemIdentifier;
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
    // Prepended after the sort, which would otherwise move it in among the rest; the loop above
    // left it out so that it appears once.
    if (!deviceZone.isEmpty())
        others.prepend(QString::fromLatin1(deviceZone));
    return others;
}

QStringList calendarTimeZonesMatching(const QStringList &choices, const QString &query)
{
    const QStringList words = query.simplified().replace(u'_', u' ').split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return choices;
    QStringList starting;
    QStringList inside;
    for (const QString &choice : choices) {
        const QString name = QString(choice).replace(u'_', u' ');
        bool all = true;
        bool allStart = true;
        for (const QString &word : words) {
            qsizetype at = name.indexOf(word, 0, Qt::CaseInsensitive);
            if (at < 0) {
                all = false;
                break;
            }
            bool starts = false;
            // A word may first turn up inside a part and later begin one, so further hits are
            // tried. For "ca" in Africa/Cairo the hit at 4 lies inside "Africa", but the one at 7
            // follows the slash and counts as a start.
            for (; at >= 0 && !starts; at = name.indexOf(word, at + 1, Qt::CaseInsensitive))
                starts = at == 0 || name[at - 1] == u'/' || name[at - 1] == u' ' || name[at - 1] == u'-';
            allStart = allStart && starts;
        }
        if (all)
            (allStart ? starting : inside).append(choice);
    }
    return starting + inside;
}

const QStringList &CalendarTimeZones::sharedChoices()
{
    // The initialiser runs once even when threads arrive together. A zone change during the run
    // does not reach this list, whereas deviceZone asks the system on each call.
    static const QStringList choices = [] {
        ++calendarTimeZoneBuilds;
        return calendarTimeZoneChoices(QTimeZone::availableTimeZoneIds(), calendarDeviceZone(QTimeZone::systemTimeZoneId()));
    }();
    return choices;
}

QString CalendarTimeZones::deviceZone()
{
    return QString::fromLatin1(calendarDeviceZone(QTimeZone::systemTimeZoneId()));
}

int CalendarTimeZones::buildCount()
{
    return calendarTimeZoneBuilds.load();
}

} // namespace tavrel
