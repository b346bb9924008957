#pragma once

// The stored columns of the calendar rows that a day-range read needs, for reads that stream them
// without loading each row as a record; converted exactly as toDomain converts the rows. The short
// texts (days, times, kinds) are views, valid for the conversion only, so a read need not make a
// string of each.

#include "Calendar/CalendarRecords.h"

#include <QString>
#include <QStringView>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <vector>

namespace tavrel::persistence {

struct CalendarEventColumns {
    QUuid id;
    QString title;
    QStringView dateISO;
    std::optional<QStringView> timeISO;
    QStringView typeRaw;
    QStringView colorTokenRaw;
    std::optional<QUuid> deckId;
    std::optional<QUuid> folderId;
};

// None when the day text does not convert.
[[nodiscard]] std::optional<PersonalCalendarEvent> toDomain(const CalendarEventColumns &columns);

struct CalendarExceptionColumns {
    QUuid id;
    QUuid scheduleId;
    QStringView originalDateISO;
    QStringView kindRaw;
    std::optional<QStringView> newDateISO;
    std::optional<QStringView> newStartTimeISO;
    std::optional<QStringView> newEndTimeISO;
};

// None when the original day text does not convert or the kind names neither kind.
[[nodiscard]] std::optional<ClassScheduleException> toDomain(const CalendarExceptionColumns &columns);

struct ClassScheduleColumns {
    QUuid id;
    QString title;
    const std::vector<std::int64_t> *weekdaysRaw = nullptr; // none: no weekdays
    QStringView startTimeISO;
    QStringView endTimeISO;
    QStringView startDateISO;
    QStringView endDateISO;
    QString timeZoneIdentifier;
    QStringView colorTokenRaw;
    std::optional<QUuid> deckId;
    std::optional<QUuid> folderId;
};

// None when a time or day text does not convert.
[[nodiscard]] std::optional<ClassSchedule> toDomain(const ClassScheduleColumns &columns);

} // namespace tavrel::persistence
