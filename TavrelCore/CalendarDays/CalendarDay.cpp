/*
 * Fills class meetings from their schedules, turns their wall-clock starts into instants, and
 * gives meetings, exam markers and day snapshots their text identities and hashes. A meeting's day
 * and start time become an instant through the class's own zone, or through the caller's zone when
 * the identifier names none. The snapshot hash folds in the hashes of the exams, events and
 * meetings it holds, so it depends on theirs.
 */
#include "CalendarDays/CalendarDay.h"

#include "Foundation/Uuid.h"

#include <QDateTime>
#include <QTimeZone>

namespace tavrel {

ClassOccurrence ClassOccurrence::fromSchedule(const ClassSchedule &schedule, const LocalDate &originalDate,
                                              const std::optional<LocalDate> &date,
                                              const std::optional<LocalTime> &startTime,
                                              const std::optional<LocalTime> &endTime,
                                              const std::optional<QUuid> &exceptionID, Status status)
{
    // The values meet the fields by position, so their order must follow the declaration. Two days
    // and two times stand side by side, and swapping either pair would still compile.
    return ClassOccurrence{schedule.id,
                           schedule.title,
                           originalDate,
                           date.value_or(originalDate),
                           startTime.value_or(schedule.startTime),
                           endTime.value_or(schedule.endTime),
                           schedule.timeZoneIdentifier,
                           schedule.colorToken,
                           schedule.deckID,
                           schedule.folderID,
                           exceptionID,
                           status};
}

QString ClassOccurrence::id() const
{
    return uuidUpperText(scheduleID) + QLatin1Char(':') + originalDate.isoString();
}

QDateTime ClassOccurrence::startInstant(const QTimeZone &fallbackTimeZone) const
{
    return date.instant(startTime, timeZoneNamed(timeZoneIdentifier).value_or(fallbackTimeZone));
}

std::optional<LocalDateTime> ClassOccurrence::inViewerTimeZone(const QTimeZone &viewerTimeZone) const
{
    const QTimeZone classZone = timeZoneNamed(timeZoneIdentifier).value_or(viewerTimeZone);
    const QDateTime start = date.instant(startTime, classZone);
    // Offsets are compared at the start instant because two zones can agree for only part of the
    // year. A Europe/Berlin class at 09:00 on 2025-03-12 starts at 08:00 UTC, and New York, then
    // at UTC-4, reads 04:00. An unknown class zone has already become the viewer's, so the offsets
    // match and nothing is returned.
    if (classZone.offsetFromUtc(start) == viewerTimeZone.offsetFromUtc(start))
        return std::nullopt;
    return LocalDateTime::of(start, viewerTimeZone);
}

QString ExamMarker::id() const
{
    return rawValue(scope.kind) + QLatin1Char(':') + uuidUpperText(scope.id);
}

namespace {

template <typename T>
size_t calendarDayOptionalHash(const std::optional<T> &value, size_t seed)
{
    // The flag is hashed ahead of the value, so an empty optional still feeds the seed passed on
    // to the next one.
    return value ? qHashMulti(seed, true, *value) : qHashMulti(seed, false);
}

} // namespace

size_t qHash(const ClassOccurrence &occurrence, size_t seed) noexcept
{
    seed = qHashMulti(seed, occurrence.scheduleID, occurrence.title, occurrence.originalDate, occurrence.date,
                      occurrence.startTime, occurrence.endTime, occurrence.timeZoneIdentifier,
                      static_cast<int>(occurrence.colorToken), static_cast<int>(occurrence.status));
    seed = calendarDayOptionalHash(occurrence.deckID, seed);
    seed = calendarDayOptionalHash(occurrence.folderID, seed);
    return calendarDayOptionalHash(occurrence.exceptionID, seed);
}

size_t qHash(const ExamMarker &marker, size_t seed) noexcept
{
    return qHashMulti(seed, marker.scope, marker.title, marker.coversName, marker.date, marker.isPlanEnabled);
}

size_t qHash(const CalendarDaySnapshot &snapshot, size_t seed) noexcept
{
    seed = qHashMulti(seed, snapshot.date, snapshot.reviewCount);
    // qHashRange depends on element order, as list equality does: the same exams in another order
    // make a different snapshot.
    seed = qHashRange(snapshot.exams.begin(), snapshot.exams.end(), seed);
    seed = qHashRange(snapshot.personalEvents.begin(), snapshot.personalEvents.end(), seed);
    return qHashRange(snapshot.classOccurrences.begin(), snapshot.classOccurrences.end(), seed);
}

QString rawValue(ClassOccurrence::Status status)
{
    switch (status) {
    case ClassOccurrence::Status::scheduled:
        return QStringLiteral("scheduled");
    case ClassOccurrence::Status::rescheduled:
        return QStringLiteral("rescheduled");
    case ClassOccurrence::Status::cancelled:
        return QStringLiteral("cancelled");
    }
    // Reached only by a value outside the three enumerators; it gives a null string.
    return {};
}

} // namespace tavrel
