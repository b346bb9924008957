/*
 * Builds the per-day calendar snapshots of a range by gathering review counts, exam markers,
 * personal events and class meetings, grouping them by day and sorting each day's lists. The range
 * is walked once, and each day takes its own groups out of the hashes. Class meetings come from
 * weekly patterns overlaid with exceptions, which are first reduced to one per schedule and
 * original day. Day boundaries for review counts use the provider's zone, which also stands in for
 * a plan's unknown zone.
 */
#include "CalendarDays/CalendarDaySnapshotProvider.h"

#include "Library/CalendarRepository.h"
#include "Library/DeckRepository.h"
#include "Progress/ProgressRepository.h"
#include "Study/DeckStudyPlanStore.h"

#include <QDateTime>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <tuple>

namespace tavrel {

namespace {

// Titles compare as plain text: the code points of their canonical (NFC) forms, case first, so the
// order is the same in every language.
using TitleKey = QList<uint>;

// Composed and decomposed spellings of an accented letter give the same key. Code points decide
// the order, so "Zoo" (Z is 90) comes before "apple" (a is 97).
TitleKey snapshotTitleKey(const QString &title)
{
    return title.normalized(QString::NormalizationForm_C).toUcs4();
}

// Stable sort by a key computed once per element.
template <typename T, typename KeyOf>
void sortSnapshotList(QList<T> &list, KeyOf keyOf)
{
    if (list.size() < 2)
        return;
    using Key = decltype(keyOf(list.front()));
    std::vector<std::pair<Key, qsizetype>> keyed;
    keyed.reserve(static_cast<size_t>(list.size()));
    for (qsizetype index = 0; index < list.size(); ++index)
        keyed.emplace_back(keyOf(list.at(index)), index);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &left, const auto &right) { return left.first < right.first; });
    QList<T> sorted;
    sorted.reserve(list.size());
    // Each index occurs once in the keyed list, so no element is moved out twice; the emptied list
    // is then replaced as a whole.
    for (const auto &entry : keyed)
        sorted.push_back(std::move(list[entry.second]));
    list = std::move(sorted);
}

// The order of identifiers' 16 bytes, which is the order of their upper-case hyphenated text.
bool uuidTextLess(const QUuid &left, const QUuid &right)
{
    // The first three parts are integers, so they are compared as numbers: on a little-endian
    // machine their bytes in memory do not follow the text order. The last eight bytes do, which
    // is why memcmp serves for them.
    if (std::tie(left.data1, left.data2, left.data3) != std::tie(right.data1, right.data2, right.data3))
        return std::tie(left.data1, left.data2, left.data3) < std::tie(right.data1, right.data2, right.data3);
    return std::memcmp(left.data4, right.data4, sizeof left.data4) < 0;
}

// The meeting of the schedule on the meeting date with the exception applied, when it shows in the range.
std::optional<ClassOccurrence> occurrenceOf(const ClassSchedule &schedule, const LocalDate &meetingDate,
                                            const ClassScheduleException *exception, const LocalDate &from,
                                            const LocalDate &to)
{
    using Status = ClassOccurrence::Status;
    // There is no range check here or for a cancellation, since both keep the meeting date: the
    // pattern dates passed in already lie in the range, and classOccurrences skips cancellations
    // from outside it.
    if (!exception)
        return ClassOccurrence::fromSchedule(schedule, meetingDate, std::nullopt, std::nullopt, std::nullopt,
                                             std::nullopt, Status::scheduled);
    const auto *moved = std::get_if<ClassScheduleException::Rescheduled>(&exception->kind);
    if (!moved)
        return ClassOccurrence::fromSchedule(schedule, meetingDate, std::nullopt, std::nullopt, std::nullopt,
                                             exception->id, Status::cancelled);
    // An exception without a new date changes only the times, so the meeting stays on its day but
    // still counts as rescheduled. A meeting of 2025-03-03 moved to 2025-03-05 is left out of the
    // range 2025-03-03 to 2025-03-04.
    const LocalDate newDay = moved->newDate.value_or(meetingDate);
    if (!isWithin(newDay, from, to))
        return std::nullopt; // moved out of the range
    return ClassOccurrence::fromSchedule(schedule, meetingDate, newDay, moved->newStartTime, moved->newEndTime,
                                         exception->id, Status::rescheduled);
}

template <typename T>
void groupByDate(QHash<LocalDate, QList<T>> &groups, QList<T> values, const LocalDate T::*date)
{
    // The list is taken by value so its elements can be moved on. Within a day they keep their
    // incoming order, which the later stable sorts fall back on for equal keys.
    for (T &value : values)
        groups[value.*date].push_back(std::move(value));
}

} // namespace

QList<CalendarDaySnapshot> CalendarDaySnapshotProvider::snapshots(const LocalDate &from, const LocalDate &to) const
{
    const std::vector<LocalDate> days = LocalDate::days(from, to);
    if (days.empty())
        return {};

    // The bounds are the midnight that starts the first day and the midnight after the last one,
    // so the last day is covered whole: for March 2025 the end is the start of 2025-04-01. Both
    // are taken in the provider's zone, so a day with a clock change may be 23 or 25 hours long.
    const QList<std::int64_t> counts = progressRepository->reviewCounts(
        days.front().instant(std::nullopt, timeZone), days.back().adding(1).instant(std::nullopt, timeZone));

    QHash<LocalDate, QList<ExamMarker>> examsByDay;
    groupByDate(examsByDay, examMarkers(from, to), &ExamMarker::date);
    QHash<LocalDate, QList<PersonalCalendarEvent>> eventsByDay;
    groupByDate(eventsByDay, calendarRepository->personalEvents(from, to), &PersonalCalendarEvent::date);
    QHash<LocalDate, QList<ClassOccurrence>> occurrencesByDay;
    groupByDate(occurrencesByDay, classOccurrences(from, to), &ClassOccurrence::date);

    QList<CalendarDaySnapshot> result;
    result.reserve(static_cast<qsizetype>(days.size()));
    for (size_t index = 0; index < days.size(); ++index) {
        const LocalDate &day = days[index];
        // Counts are paired with days by position, and a day beyond the end of the counts gets 0.
        // take gives an empty list for a day without entries; anything grouped under a day outside
        // the range is never taken and so never shown.
        CalendarDaySnapshot snapshot{day, index < static_cast<size_t>(counts.size()) ? counts.at(qsizetype(index)) : 0,
                                     examsByDay.take(day), eventsByDay.take(day), occurrencesByDay.take(day)};
        sortSnapshotList(snapshot.exams, [](const ExamMarker &marker) { return snapshotTitleKey(marker.title); });
        // Whole-day events first (-1), then by minutes since midnight; equal places by title.
        sortSnapshotList(snapshot.personalEvents, [](const PersonalCalendarEvent &event) {
            return std::pair(event.time ? event.time->minutesSinceMidnight() : std::int64_t{-1},
                             snapshotTitleKey(event.title));
        });
        sortSnapshotList(snapshot.classOccurrences, [](const ClassOccurrence &occurrence) {
            return std::pair(occurrence.startTime.minutesSinceMidnight(), snapshotTitleKey(occurrence.title));
        });
        result.push_back(std::move(snapshot));
    }
    return result;
}

CalendarDaySnapshot CalendarDaySnapshotProvider::snapshot(const LocalDate &on) const
{
    // Going through the range form gives a single day the same grouping and sorting as a longer
    // range.
    QList<CalendarDaySnapshot> days = snapshots(on, on);
    if (days.isEmpty())
        return CalendarDaySnapshot{on, 0, {}, {}, {}};
    return std::move(days.front());
}

QList<ExamMarker> CalendarDaySnapshotProvider::examMarkers(const LocalDate &from, const LocalDate &to) const
{
    const QList<DeckStudyPlan> plans = studyPlanStore->allPlans();
    if (plans.isEmpty())
        return {};
    // The scope kinds are checked first so that deck or folder summaries are read only when some
    // plan needs them.
    const bool needsDecks = std::any_of(plans.begin(), plans.end(), [](const DeckStudyPlan &plan) { return !plan.scope.isFolder(); });
    const bool needsFolders = std::any_of(plans.begin(), plans.end(), [](const DeckStudyPlan &plan) { return plan.scope.isFolder(); });
    QHash<QUuid, QString> deckTitles;
    if (needsDecks) {
        for (const Deck &deck : deckRepository->deckSummaries())
            if (!deckTitles.contains(deck.id)) // the first deck of an identifier wins
                deckTitles.insert(deck.id, deck.title);
    }
    QHash<QUuid, QString> folderNames;
    if (needsFolders) {
        for (const Folder &folder : deckRepository->folderSummaries())
            if (!folderNames.contains(folder.id))
                folderNames.insert(folder.id, folder.name);
    }

    QList<ExamMarker> markers;
    for (const DeckStudyPlan &plan : plans) {
        const QHash<QUuid, QString> &names = plan.scope.isFolder() ? folderNames : deckTitles;
        const auto covered = names.constFind(plan.scope.id);
        if (covered == names.constEnd())
            continue; // deleted, archived or otherwise not listed
        const QTimeZone planZone = timeZoneNamed(plan.timezoneID).value_or(timeZone);
        // The exam instant is read in the plan's zone, so the exam keeps its day wherever the
        // viewer is. An exam at 2025-05-09 22:00 UTC in a Europe/Berlin plan falls on 2025-05-10,
        // though it is still the 9th in New York.
        const LocalDate examDay = LocalDate::of(plan.examDate, planZone);
        if (!isWithin(examDay, from, to))
            continue;
        markers.push_back(ExamMarker{plan.scope, plan.title.value_or(*covered), *covered, examDay, plan.isEnabled});
    }
    return markers;
}

CalendarDaySnapshotProvider::ExceptionIndex CalendarDaySnapshotProvider::exceptionIndex(const LocalDate &from,
                                                                                        const LocalDate &to) const
{
    QList<ClassScheduleException> exceptions = calendarRepository->scheduleExceptions(from, to);
    // This must come before the index is filled: an exception that changes nothing could otherwise
    // replace an effective one for the same schedule and day.
    exceptions.removeIf([](const ClassScheduleException &exception) { return !changesOccurrence(exception.kind); });
    // Sorting by identifier makes the winner among exceptions for the same meeting independent of
    // the order the repository returns them in.
    std::stable_sort(exceptions.begin(), exceptions.end(),
                     [](const ClassScheduleException &left, const ClassScheduleException &right) {
                         return uuidTextLess(left.id, right.id);
                     });
    ExceptionIndex index;
    for (ClassScheduleException &exception : exceptions) {
        ScheduleExceptions &ofSchedule = index[exception.scheduleID];
        // The key is copied out first, so it does not refer into the exception being handed over
        // in the same call.
        const LocalDate originalDate = exception.originalDate;
        ofSchedule.insert(originalDate, std::move(exception)); // a greater identifier replaces a lesser
    }
    return index;
}

// Each schedule is handled in two passes: the pattern dates inside the range with their exceptions
// applied, then the exceptions whose original day lies outside it. The result is not in day order;
// snapshots groups and sorts it.
QList<ClassOccurrence> CalendarDaySnapshotProvider::classOccurrences(const LocalDate &from, const LocalDate &to) const
{
    const QList<ClassSchedule> schedules = calendarRepository->classSchedules();
    if (schedules.isEmpty())
        return {};
    const ExceptionIndex index = exceptionIndex(from, to);
    // Stands in for a schedule without exceptions so that both passes need no special case. It is
    // bound by reference below and must outlive the loop.
    const ScheduleExceptions none;

    QList<ClassOccurrence> occurrences;
    for (const ClassSchedule &schedule : schedules) {
        const auto found = index.constFind(schedule.id);
        const ScheduleExceptions &exceptions = found == index.constEnd() ? none : *found;
        for (const LocalDate &date : classDates(schedule, from, to)) {
            const auto exception = exceptions.constFind(date);
            if (auto occurrence = occurrenceOf(schedule, date, exception == exceptions.constEnd() ? nullptr : &*exception,
                                               from, to))
                occurrences.push_back(std::move(*occurrence));
        }
        // Meetings moved in from outside the range, when they were real meetings of the schedule.
        for (const ClassScheduleException &exception : exceptions) {
            const LocalDate &original = exception.originalDate;
            // An original day inside the range was handled by the first pass and would appear
            // twice. The schedule's bounds and weekdays are checked again because an exception may
            // name a day the schedule does not meet on. With a Monday class and the range
            // 2025-03-10 to 2025-03-16, the meeting of 2025-03-03 moved to 2025-03-12 enters here.
            if (isWithin(original, from, to) || std::holds_alternative<ClassScheduleException::Cancelled>(exception.kind) ||
                !isWithin(original, schedule.startDate, schedule.endDate) || !schedule.weekdays.contains(weekday(original)))
                continue;
            if (auto occurrence = occurrenceOf(schedule, original, &exception, from, to))
                occurrences.push_back(std::move(*occurrence));
        }
    }
    return occurrences;
}

// Cuts the range down to the schedule's own run, then steps week by week for each meeting weekday.
// Dates therefore come out grouped by weekday, not in calendar order.
std::vector<LocalDate> CalendarDaySnapshotProvider::classDates(const ClassSchedule &schedule, const LocalDate &from,
                                                               const LocalDate &to)
{
    const LocalDate lower = std::max(from, schedule.startDate);
    const LocalDate upper = std::min(to, schedule.endDate);
    std::vector<LocalDate> dates;
    if (upper < lower)
        return dates;
    dates.reserve(6 * schedule.weekdays.size());
    const int lowerWeekday = rawValue(weekday(lower));
    for (const Weekday meetingDay : schedule.weekdays) {
        // The first such weekday on or after the lower bound. From Thursday 2025-03-06 (4) to
        // Monday (1) it is (1 - 4 + 7) % 7 = 4 days, giving 2025-03-10. Adding 7 keeps the
        // remainder from going negative.
        LocalDate date = lower.adding((rawValue(meetingDay) - lowerWeekday + 7) % 7);
        while (date <= upper) {
            dates.push_back(date);
            const LocalDate next = date.adding(7);
            // adding returns the day unchanged when the result is out of reach, so without this
            // check the loop would push the same date forever.
            if (!(date < next))
                break; // the calendar cannot go further
            date = next;
        }
    }
    return dates;
}

} // namespace tavrel
