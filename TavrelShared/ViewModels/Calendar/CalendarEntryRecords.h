#pragma once

// The calendar's values as QML reads them: days as "yyyy-MM-dd", times as "HH:mm" (empty when none),
// identifiers as upper-case UUID texts, colours and kinds as their raw texts.

#include "ViewModels/Calendar/CalendarEntry.h"

#include "Calendar/StreakSpan.h"

#include <QString>
#include <QVariantList>

#include <optional>

namespace tavrel {

struct CalendarEntryRecord {
    Q_GADGET
    Q_PROPERTY(QString id READ id)
    // "exam", "personal" or "classOccurrence".
    Q_PROPERTY(QString kind READ kind)
    Q_PROPERTY(QString title READ title)
    Q_PROPERTY(QString date READ date)
    Q_PROPERTY(QString startTime READ startTime)
    // A meeting's end; empty for the other kinds.
    Q_PROPERTY(QString endTime READ endTime)
    Q_PROPERTY(QString colorToken READ colorToken)
    // An exam's scope ("deck:<UUID>" or "folder:<UUID>") and covered name; empty for the other kinds.
    Q_PROPERTY(QString scope READ scope)
    Q_PROPERTY(QString coversName READ coversName)
    Q_PROPERTY(bool isPlanEnabled READ isPlanEnabled)
    // A meeting's "scheduled", "rescheduled" or "cancelled"; empty for the other kinds.
    Q_PROPERTY(QString status READ status)
    Q_PROPERTY(QString originalDate READ originalDate)
    // A personal event's kind ("general", "deadline", "milestone"); empty for the other kinds.
    Q_PROPERTY(QString eventType READ eventType)

public:
    CalendarEntry value;

    [[nodiscard]] QString id() const { return value.id(); }
    [[nodiscard]] QString kind() const { return rawValue(value.kind()); }
    [[nodiscard]] QString title() const { return value.title(); }
    [[nodiscard]] QString date() const { return value.date().isoString(); }
    [[nodiscard]] QString startTime() const;
    [[nodiscard]] QString endTime() const;
    [[nodiscard]] QString colorToken() const { return rawValue(value.colorToken()); }
    [[nodiscard]] QString scope() const;
    [[nodiscard]] QString coversName() const;
    [[nodiscard]] bool isPlanEnabled() const;
    [[nodiscard]] QString status() const;
    [[nodiscard]] QString originalDate() const;
    [[nodiscard]] QString eventType() const;

    friend bool operator==(const CalendarEntryRecord &, const CalendarEntryRecord &) = default;
};

struct CalendarDayRecord {
    Q_GADGET
    Q_PROPERTY(QString date READ date)
    Q_PROPERTY(qint64 reviewCount READ reviewCount)
    // 0 none, 1 low, 2 medium, 3 high.
    Q_PROPERTY(int activityLevel READ activityLevel)
    Q_PROPERTY(int entryCount READ entryCount)
    // CalendarEntryRecord values in display order.
    Q_PROPERTY(QVariantList entries READ entries)

public:
    CalendarDaySnapshot snapshot;
    QList<CalendarEntry> dayEntries;

    [[nodiscard]] QString date() const { return snapshot.date.isoString(); }
    [[nodiscard]] qint64 reviewCount() const { return snapshot.reviewCount; }
    [[nodiscard]] int activityLevel() const;
    [[nodiscard]] int entryCount() const { return static_cast<int>(dayEntries.size()); }
    [[nodiscard]] QVariantList entries() const;

    friend bool operator==(const CalendarDayRecord &, const CalendarDayRecord &) = default;
};

struct CalendarStreakRecord {
    Q_GADGET
    Q_PROPERTY(bool exists READ exists)
    // Empty texts and 0 without a streak.
    Q_PROPERTY(QString start READ start)
    Q_PROPERTY(QString end READ end)
    Q_PROPERTY(qint64 length READ length)

public:
    std::optional<StreakSpan> value;

    [[nodiscard]] bool exists() const { return value.has_value(); }
    [[nodiscard]] QString start() const { return value ? value->start.isoString() : QString(); }
    [[nodiscard]] QString end() const { return value ? value->end.isoString() : QString(); }
    [[nodiscard]] qint64 length() const { return value ? value->length : 0; }

    friend bool operator==(const CalendarStreakRecord &, const CalendarStreakRecord &) = default;
};

[[nodiscard]] QVariantList calendarEntryRecords(const QList<CalendarEntry> &entries);

} // namespace tavrel

