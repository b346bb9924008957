#include "Calendar/CalendarRecords.h"

#include "Foundation/DomainValidationError.h"
#include "Foundation/NameRule.h"

#include <QTimeZone>

namespace tavrel {

QString rawValue(PersonalCalendarEventType type)
{
    switch (type) {
    case PersonalCalendarEventType::general: return QStringLiteral("general");
    case PersonalCalendarEventType::deadline: return QStringLiteral("deadline");
    case PersonalCalendarEventType::milestone: return QStringLiteral("milestone");
    }
    return {};
}

QString rawValue(CalendarColorToken token)
{
    switch (token) {
    case CalendarColorToken::blue: return QStringLiteral("blue");
    case CalendarColorToken::green: return QStringLiteral("green");
    case CalendarColorToken::orange: return QStringLiteral("orange");
    case CalendarColorToken::red: return QStringLiteral("red");
    case CalendarColorToken::purple: return QStringLiteral("purple");
    case CalendarColorToken::pink: return QStringLiteral("pink");
    case CalendarColorToken::teal: return QStringLiteral("teal");
    case CalendarColorToken::gray: return QStringLiteral("gray");
    }
    return {};
}

using VCase = DomainValidationError::Case;

void PersonalCalendarEvent::validate() const
{
    validateName(title, VCase::emptyCalendarEventTitle);
}

bool PersonalCalendarEvent::isValid() const
{
    try {
        validate();
        return true;
    } catch (const DomainValidationError &) {
        return false;
    }
}

void ClassSchedule::validate() const
{
    validateName(title, VCase::emptyCalendarEventTitle);
    if (weekdays.empty())
        throw DomainValidationError(VCase::noWeekdaysSelected);
    // Strictly before: a class cannot be empty or run past midnight.
    if (startTime.minutesSinceMidnight() >= endTime.minutesSinceMidnight())
        throw DomainValidationError(VCase::invalidTimeRange);
    if (endDate < startDate)
        throw DomainValidationError(VCase::invalidDateRange);
    // The identifier exactly as stored: a stray blank is not silently accepted.
    const QByteArray zoneId = timeZoneIdentifier.toUtf8();
    if (zoneId.isEmpty() || !QTimeZone::isTimeZoneIdAvailable(zoneId))
        throw DomainValidationError::unknownTimeZone(timeZoneIdentifier);
}

bool ClassSchedule::isValid() const
{
    try {
        validate();
        return true;
    } catch (const DomainValidationError &) {
        return false;
    }
}

void ClassScheduleException::validate() const
{
    const auto *rescheduled = std::get_if<Rescheduled>(&kind);
    if (!rescheduled)
        return; // a cancellation is always valid
    if (!rescheduled->newDate && !rescheduled->newStartTime && !rescheduled->newEndTime)
        throw DomainValidationError(VCase::emptyScheduleException);
    if (rescheduled->newStartTime && rescheduled->newEndTime &&
        rescheduled->newStartTime->minutesSinceMidnight() >= rescheduled->newEndTime->minutesSinceMidnight())
        throw DomainValidationError(VCase::invalidTimeRange);
}

bool ClassScheduleException::isValid() const
{
    try {
        validate();
        return true;
    } catch (const DomainValidationError &) {
        return false;
    }
}

} // namespace tavrel
