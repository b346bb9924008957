/*
 * Holds the editable copy of one weekly class between opening the sheet and saving or deleting it.
 * loadRequest fills the fields from the sheet's request, through loadSchedule for an existing
 * class or loadNew otherwise, and draft gathers them back into a ClassSchedule for performSave.
 * Whether m_editedID holds a value decides between editing and adding, and with it the titles, the
 * saved id and whether deletion is possible. The text setters parse what the sheet passes in and
 * drop what they cannot read.
 */
#include "Calendar/CalendarClassSheetForm.h"

#include "Calendar/CalendarSheetRequest.h"
#include "Calendar/CalendarTimeZones.h"
#include "Calendar/CalendarWeekdays.h"
#include "Foundation/TextEnum.h"
#include "ViewModels/Calendar/CalendarViewModel.h"

#include <QTimeZone>

namespace tavrel {

CalendarClassSheetForm::CalendarClassSheetForm(QObject *parent)
    : CalendarSheetForm(parent), m_timeZoneIdentifier(CalendarTimeZones::deviceZone())
{
}

// Writes the members directly and emits changed once at the end, so listeners do not see a
// half-loaded form. A field added to the class needs a line here and in loadSchedule, or it keeps
// the value of the form's previous use.
void CalendarClassSheetForm::loadNew(const LocalDate &day)
{
    m_editedID.reset();
    m_title.clear();
    m_weekdays = {weekday(day)};
    m_startTime = LocalTime(10, 0);
    m_endTime = LocalTime(11, 30);
    m_firstDay = day;
    m_lastDay = day.addingMonths(4);
    m_timeZoneIdentifier = CalendarTimeZones::deviceZone();
    m_colorToken = CalendarColorToken::blue;
    m_deckID.reset();
    m_folderID.reset();
    emit changed();
}

void CalendarClassSheetForm::loadSchedule(const ClassSchedule &schedule)
{
    m_editedID = schedule.id;
    m_title = schedule.title;
    m_weekdays = schedule.weekdays;
    m_startTime = schedule.startTime;
    m_endTime = schedule.endTime;
    m_firstDay = schedule.startDate;
    m_lastDay = schedule.endDate;
    m_timeZoneIdentifier = schedule.timeZoneIdentifier;
    m_colorToken = schedule.colorToken;
    m_deckID = schedule.deckID;
    m_folderID = schedule.folderID;
    emit changed();
}

void CalendarClassSheetForm::loadRequest()
{
    // Without a key the new class starts on today; a key of a kind other than editClass supplies
    // its own day.
    const std::optional<CalendarSheetRequestKey> key = calendarSheetRequestKey(request());
    if (key && key->kind == CalendarSheetRequestKey::Kind::editClass) {
        // The class is looked up by id at this moment, so the form starts from what the calendar
        // holds now.
        if (const std::optional<ClassSchedule> schedule = calendar()->schedule(key->scheduleID)) {
            loadSchedule(*schedule);
            return;
        }
    }
    // A class that has gone since the request was made is offered as a new one on today.
    loadNew(key && key->kind != CalendarSheetRequestKey::Kind::editClass ? key->day : calendar()->today());
}

void CalendarClassSheetForm::toggleWeekday(int day)
{
    // A number that names no weekday is ignored.
    if (const std::optional<Weekday> parsed = weekdayFromRawValue(day))
        setWeekdays(togglingWeekday(m_weekdays, *parsed));
}

QStringList CalendarClassSheetForm::timeZoneChoices() const
{
    return CalendarTimeZones::sharedChoices();
}

ClassSchedule CalendarClassSheetForm::draft() const
{
    ClassSchedule schedule;
    // While adding, each call makes a fresh id that is not kept in the form, so two drafts of the
    // same new class differ in their ids.
    schedule.id = m_editedID.value_or(QUuid::createUuid());
    schedule.title = m_title.trimmed();
    schedule.weekdays = m_weekdays;
    schedule.startTime = m_startTime;
    schedule.endTime = m_endTime;
    schedule.startDate = m_firstDay;
    schedule.endDate = m_lastDay;
    schedule.timeZoneIdentifier = m_timeZoneIdentifier;
    schedule.colorToken = m_colorToken;
    schedule.deckID = m_deckID;
    schedule.folderID = m_folderID;
    return schedule;
}

bool CalendarClassSheetForm::canSave() const
{
    // Compared within a single day: 10:00 to 10:00 is 600 against 600 and refused, and so is 22:00
    // to 01:00, 1320 against 60.
    return !m_title.trimmed().isEmpty() && !m_weekdays.empty() &&
           m_startTime.minutesSinceMidnight() < m_endTime.minutesSinceMidnight();
}

QString CalendarClassSheetForm::sheetTitle() const
{
    return isEditing() ? QStringLiteral("Class") : QStringLiteral("New Class");
}

QString CalendarClassSheetForm::confirmTitle() const
{
    return isEditing() ? QStringLiteral("Save") : QStringLiteral("Add Class");
}

bool CalendarClassSheetForm::performSave()
{
    return calendar()->saveClassSchedule(draft());
}

bool CalendarClassSheetForm::deleteSchedule()
{
    // The action dereferences m_editedID, so a form that is adding a class has to leave before it.
    if (!m_editedID || !calendar())
        return false;
    return runAction([&] { return calendar()->deleteClassSchedule(*m_editedID); });
}

QVariantList CalendarClassSheetForm::weekdayNumbers() const
{
    QVariantList days;
    // The set yields each day once and in ascending order, whatever order the days were picked in.
    for (const Weekday day : m_weekdays)
        days.append(rawValue(day));
    return days;
}

void CalendarClassSheetForm::setStartTimeText(const QString &text)
{
    // Unreadable text leaves the previous time in place; the end time and the two days below are
    // treated the same way.
    if (const std::optional<LocalTime> time = calendarSheetTime(text))
        setStartTime(*time);
}

void CalendarClassSheetForm::setEndTimeText(const QString &text)
{
    if (const std::optional<LocalTime> time = calendarSheetTime(text))
        setEndTime(*time);
}

void CalendarClassSheetForm::setFirstDayText(const QString &text)
{
    if (const std::optional<LocalDate> day = calendarSheetDay(text))
        setFirstDay(*day);
}

void CalendarClassSheetForm::setLastDayText(const QString &text)
{
    if (const std::optional<LocalDate> day = calendarSheetDay(text))
        setLastDay(*day);
}

void CalendarClassSheetForm::setColorTokenText(const QString &text)
{
    // An unknown colour name keeps the current colour.
    if (const auto token = fromRawValue<CalendarColorToken>(text))
        setColorToken(*token);
}

} // namespace tavrel
