#pragma once

// What the calendar shows for a day: the meetings of weekly classes after their exceptions, the exam
// days of study plans, and both gathered per day with the day's review count. Built afresh by the day
// snapshot provider for every range; never stored or sent.

#include "Calendar/CalendarRecords.h"
#include "Calendar/LocalDate.h"
#include "Study/DeckStudyPlan.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

class QDateTime;
class QTimeZone;

namespace tavrel {

// One meeting of a weekly class on one day, any exception of it applied. Its times are the class's
// wall-clock times in the class's own zone.
struct ClassOccurrence {
    // A cancelled meeting is still listed, on its own day with its schedule's times.
    enum class Status { scheduled, rescheduled, cancelled };

    QUuid scheduleID;
    QString title;
    // Where the weekly pattern places the meeting; `date` is where it takes place after a move.
    LocalDate originalDate;
    LocalDate date;
    LocalTime startTime;
    LocalTime endTime;
    QString timeZoneIdentifier;
    CalendarColorToken colorToken = CalendarColorToken::blue;
    std::optional<QUuid> deckID{};
    std::optional<QUuid> folderID{};
    std::optional<QUuid> exceptionID{};
    Status status = Status::scheduled;

    // A meeting of the schedule: its identity, title, zone, colour and links; `date` the given day or
    // else the original one; the times the given ones or else the schedule's.
    [[nodiscard]] static ClassOccurrence fromSchedule(const ClassSchedule &schedule, const LocalDate &originalDate,
                                                      const std::optional<LocalDate> &date,
                                                      const std::optional<LocalTime> &startTime,
                                                      const std::optional<LocalTime> &endTime,
                                                      const std::optional<QUuid> &exceptionID, Status status);

    // The schedule's upper-case identifier, ":", the original day ("<UUID>:2025-03-03"): a moved or
    // cancelled meeting keeps the identity of its place in the weekly pattern.
    [[nodiscard]] QString id() const;
    [[nodiscard]] bool isRescheduled() const { return status == Status::rescheduled; }
    [[nodiscard]] bool isCancelled() const { return status == Status::cancelled; }

    // The instant the meeting starts: `date` at `startTime` in the class's zone, or in the fallback zone
    // when the class's identifier names no known zone.
    [[nodiscard]] QDateTime startInstant(const QTimeZone &fallbackTimeZone) const;
    // The start as the viewer's clock shows it; none when the viewer's zone has the class's offset at
    // that instant (whatever the zones' names), so the class's own times are what the viewer sees. An
    // unknown class zone is the viewer's. The day may differ from `date` when the shift crosses midnight.
    [[nodiscard]] std::optional<LocalDateTime> inViewerTimeZone(const QTimeZone &viewerTimeZone) const;

    friend bool operator==(const ClassOccurrence &, const ClassOccurrence &) = default;
};

// "scheduled", "rescheduled" or "cancelled": how a meeting's state reads where a text is wanted.
[[nodiscard]] QString rawValue(ClassOccurrence::Status status);

// The exam day of a study plan.
struct ExamMarker {
    StudyPlanScope scope;
    // The plan's title, or the covered deck's title or folder's name when the plan has none.
    QString title;
    QString coversName;
    LocalDate date;
    bool isPlanEnabled = true;

    // "deck:" or "folder:" and the scope's upper-case identifier: it names the plan's scope, not a day.
    [[nodiscard]] QString id() const;
    [[nodiscard]] std::optional<QUuid> deckID() const { return scope.deckID(); }
    [[nodiscard]] bool isFolderScope() const { return scope.isFolder(); }

    friend bool operator==(const ExamMarker &, const ExamMarker &) = default;
};

// Everything on one day, with the reviews done that day. The date is the identity.
struct CalendarDaySnapshot {
    LocalDate date;
    std::int64_t reviewCount = 0;
    QList<ExamMarker> exams;
    QList<PersonalCalendarEvent> personalEvents;
    // The meetings held on the day after any move, cancelled ones included.
    QList<ClassOccurrence> classOccurrences;

    [[nodiscard]] const LocalDate &id() const { return date; }
    [[nodiscard]] CalendarActivityLevel activityLevel() const { return calendarActivityLevel(reviewCount); }
    // Exams, personal entries and meetings (cancelled ones count); reviews are no entries.
    [[nodiscard]] qsizetype entryCount() const
    {
        return exams.size() + personalEvents.size() + classOccurrences.size();
    }
    [[nodiscard]] bool hasEntries() const { return entryCount() > 0; }

    friend bool operator==(const CalendarDaySnapshot &, const CalendarDaySnapshot &) = default;
};

[[nodiscard]] size_t qHash(const ClassOccurrence &occurrence, size_t seed = 0) noexcept;
[[nodiscard]] size_t qHash(const ExamMarker &marker, size_t seed = 0) noexcept;
[[nodiscard]] size_t qHash(const CalendarDaySnapshot &snapshot, size_t seed = 0) noexcept;

} // namespace tavrel
