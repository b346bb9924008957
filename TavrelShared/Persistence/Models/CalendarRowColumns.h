#pragma once

// The stored columns of the calendar rows that a day-range read needs, for reads that stream them
// without loading each row as a record; converted exactly as toDomain converts the rows.

#include "Calendar/CalendarRecords.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace tavrel::persistence {

struct CalendarEventColumns {
    QUuid id;
    QString title;
    QString dateISO;
    std::optional<QString> timeISO;
    QString typeRaw;
    QString colorTokenRaw;
    std::optional<QUuid> deckId;
    std::optional<QUuid> folderId;
};

// None when the day text does not convert.
[[nodiscard]] std::optional<PersonalCalendarEvent> toDomain(const CalendarEventColumns &columns);

struct CalendarExceptionColumns {
    QUuid id;
    QUuid scheduleId;
    QString originalDateISO;
    QString kindRaw;
    std::optional<QString> newDateISO;
    std::optional<QString> newStartTimeISO;
    std::optional<QString> newEndTimeISO;
};

// None when the original day text does not convert or the kind names neither kind.
[[nodiscard]] std::optional<ClassScheduleException> toDomain(const CalendarExceptionColumns &columns);

} // namespace tavrel::persistence
