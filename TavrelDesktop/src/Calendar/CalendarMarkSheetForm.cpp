/*
 * Holds the fields of a form for a new personal mark and turns them into an event on saving.
 * Loading resets every field to its default around a given day, the setters then change single
 * fields, and draft() assembles the event that performSave passes to the view model. The text
 * setters parse first and go through the typed setters, so both routes change a field in the same
 * way.
 */
#include "Calendar/CalendarMarkSheetForm.h"

#include "Calendar/CalendarSheetRequest.h"
#include "Foundation/TextEnum.h"
#include "ViewModels/Calendar/CalendarViewModel.h"

#include <QVariantMap>

namespace tavrel {

namespace {

QString markSheetKindTitle(PersonalCalendarEventType type)
{
    switch (type) {
    case PersonalCalendarEventType::general:
        return QStringLiteral("Mark");
    case PersonalCalendarEventType::deadline:
        return QStringLiteral("Deadline");
    case PersonalCalendarEventType::milestone:
        return QStringLiteral("Milestone");
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return {};
}

} // namespace

CalendarMarkSheetForm::CalendarMarkSheetForm(QObject *parent) : CalendarSheetForm(parent) {}

void CalendarMarkSheetForm::load(const LocalDate &day)
{
    m_title.clear();
    m_day = day;
    m_hasTime = false;
    // The time picker starts at the time of day now, in the calendar's (the device's) zone.
    m_time = LocalTime::of(now(), calendar() ? calendar()->timeZone() : QTimeZone::systemTimeZone());
    m_kind = PersonalCalendarEventType::general;
    m_colorToken = CalendarColorToken::blue;
    m_deckID.reset();
    m_folderID.reset();
    emit changed();
}

void CalendarMarkSheetForm::loadRequest()
{
    const std::optional<CalendarSheetRequestKey> key = calendarSheetRequestKey(request());
    // The fallback to today reads the calendar, so one must be set here, although load() itself
    // copes without one.
    load(key ? key->day : calendar()->today());
}

PersonalCalendarEvent CalendarMarkSheetForm::draft() const
{
    PersonalCalendarEvent event;
    event.id = QUuid::createUuid();
    event.title = m_title.trimmed();
    event.date = m_day;
    // Switched off, the mark is all day whatever the time picker last showed.
    event.time = m_hasTime ? std::optional(m_time) : std::nullopt;
    event.type = m_kind;
    event.colorToken = m_colorToken;
    event.deckID = m_deckID;
    event.folderID = m_folderID;
    return event;
}

bool CalendarMarkSheetForm::canSave() const
{
    // Trimmed as in draft(), so a title of spaces cannot be saved as an empty one.
    return !m_title.trimmed().isEmpty();
}

bool CalendarMarkSheetForm::performSave()
{
    // The view model's answer is passed on as the outcome of the save.
    return calendar()->savePersonalEvent(draft());
}

void CalendarMarkSheetForm::setDayText(const QString &text)
{
    // Unreadable text leaves the field as it was; the time, kind and colour setters below do the
    // same.
    if (const std::optional<LocalDate> day = calendarSheetDay(text))
        setDay(*day);
}

void CalendarMarkSheetForm::setTimeText(const QString &text)
{
    if (const std::optional<LocalTime> time = calendarSheetTime(text))
        setTime(*time);
}

void CalendarMarkSheetForm::setKindText(const QString &text)
{
    if (const auto type = fromRawValue<PersonalCalendarEventType>(text))
        setKind(*type);
}

QVariantList CalendarMarkSheetForm::kindChoices() const
{
    QVariantList rows;
    // The rows follow the enumeration, so a new type appears here by itself but needs its title in
    // markSheetKindTitle.
    for (const PersonalCalendarEventType type : allCases<PersonalCalendarEventType>())
        rows.append(QVariantMap{{QStringLiteral("value"), rawValue(type)}, {QStringLiteral("title"), markSheetKindTitle(type)}});
    return rows;
}

void CalendarMarkSheetForm::setColorTokenText(const QString &text)
{
    if (const auto token = fromRawValue<CalendarColorToken>(text))
        setColorToken(*token);
}

} // namespace tavrel
