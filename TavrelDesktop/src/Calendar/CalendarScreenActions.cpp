/*
 * Answers QML calls by turning their texts into typed values, asking the view model, and handing
 * back lists, maps or texts. Only the guarded view model pointer is kept between calls; days and
 * entries are looked up anew each time. Before a view model is set, and again once it is
 * destroyed, the calls that need it answer empty or false and change nothing. The static helpers
 * for titles, layout and sheet ids work without one.
 */
#include "Calendar/CalendarScreenActions.h"

#include "Calendar/CalendarChipPresentation.h"
#include "Calendar/CalendarDrop.h"
#include "Calendar/CalendarHeaderLayout.h"
#include "Calendar/CalendarMenu.h"
#include "Calendar/CalendarWeekColumns.h"
#include "Foundation/Uuid.h"
#include "ViewModels/Calendar/CalendarViewModel.h"


namespace tavrel {

CalendarScreenActions::CalendarScreenActions(QObject *parent) : QObject(parent) {}

QObject *CalendarScreenActions::calendarObject() const
{
    return m_calendar.data();
}

void CalendarScreenActions::setCalendarObject(QObject *calendar)
{
    // An object of another type casts to null, so it clears the view model just as passing null
    // does.
    auto *typed = qobject_cast<CalendarViewModel *>(calendar);
    if (m_calendar == typed)
        return;
    m_calendar = typed;
    emit calendarChanged();
}

QStringList CalendarScreenActions::weekdaySymbols()
{
    // Holds the names of the default locale at the first call; a later change of that locale does
    // not reach them, which is what the CONSTANT property promises to QML.
    static const QStringList symbols = weekdaySymbolsFor(QLocale());
    return symbols;
}

QStringList CalendarScreenActions::weekdaySymbolsFor(const QLocale &locale)
{
    QStringList names;
    // Qt counts weekdays from Monday (1) to Sunday (7), whatever the locale's first day.
    for (int day = 1; day <= 7; ++day)
        names.append(locale.standaloneDayName(day, QLocale::ShortFormat).toUpper());
    return names;
}

QVariantList CalendarScreenActions::chipsOn(const QString &day) const
{
    const std::optional<LocalDate> date = localDateFromText(day);
    if (!m_calendar || !date)
        return {};
    QVariantList chips;
    for (const CalendarEntry &entry : m_calendar->entries(*date))
        chips.append(calendarChipPresentation(entry).toVariantMap());
    return chips;
}

QString CalendarScreenActions::moveSelection(int days)
{
    if (!m_calendar)
        return {};
    const LocalDate from = m_calendar->selectedDay();
    const LocalDate to = from.adding(days);
    // Zero days or a target outside the storable range leave both the selection and the board
    // alone.
    if (days == 0 || !isWithin(to, LocalDate::distantPast(), LocalDate::distantFuture()))
        return from.isoString();
    // Month and day boards follow a selected day themselves; the week board is turned to it.
    if (m_calendar->mode() == CalendarViewModel::Mode::week && !m_calendar->isInVisiblePeriod(to)) {
        // From a selected day in the shown week, a move of up to 7 days crosses at most one week
        // edge, so a single step in the direction of the sign is enough.
        if (days > 0)
            m_calendar->showNext();
        else
            m_calendar->showPrevious();
    }
    // Selecting after the turn gives the target day the last word, whatever the turn does to the
    // selection.
    m_calendar->select(to);
    // The day board shows the selected day, whose snapshot is read anew.
    if (m_calendar->mode() == CalendarViewModel::Mode::day)
        m_calendar->refreshVisiblePeriod();
    // Read back from the view model, so QML gets the day that is selected now and not merely the
    // one asked for.
    return m_calendar->selectedDay().isoString();
}

QVariantList CalendarScreenActions::menuItems(const QString &entryID) const
{
    if (!m_calendar)
        return {};
    const std::optional<CalendarEntry> entry = m_calendar->entry(entryID);
    if (!entry)
        return {};
    QVariantList items;
    for (const CalendarMenuItem &item : calendarMenuItems(*entry))
        items.append(item.toVariantMap());
    return items;
}

void CalendarScreenActions::perform(const QString &entryID, const QString &action)
{
    if (!m_calendar)
        return;
    const std::optional<CalendarEntry> entry = m_calendar->entry(entryID);
    if (!entry)
        return;
    // Editing a class needs a sheet, so the callback passes the wish on as a signal. The sheet
    // works on the whole schedule, which is why the occurrence is left unnamed. The text must keep
    // the "class:" prefix that calendarSheetRequestKey looks for.
    performCalendarMenuAction(*m_calendar, *entry, calendarMenuActionFromText(action),
                              [this](const ClassSchedule &schedule, const ClassOccurrence &) {
                                  emit sheetRequested(QStringLiteral("class:") + uuidUpperText(schedule.id));
                              });
}

bool CalendarScreenActions::acceptsDrop(const QString &text) const
{
    return m_calendar && calendarDropEntry(*m_calendar, text).has_value();
}

bool CalendarScreenActions::drop(const QString &text, const QString &day)
{
    const std::optional<LocalDate> target = localDateFromText(day);
    if (!m_calendar || !target)
        return false;
    return handleCalendarEntryDrop(*m_calendar, text, *target);
}

QVariantMap CalendarScreenActions::headerLayout(double width)
{
    return calendarHeaderLayout(width).toVariantMap();
}

QVariantMap CalendarScreenActions::weekColumns(double width, bool isDayMode)
{
    return calendarWeekColumns(width, isDayMode).toVariantMap();
}

QString CalendarScreenActions::newSheetID(const QString &kind, const QString &day)
{
    // Neither text is checked: "mark" with "2025-03-14" gives "new-mark:2025-03-14", while a bad
    // day is only noticed when the id is read back. Passing both to one arg call fills the places
    // in a single pass, so a "%2" inside kind is not replaced.
    return QStringLiteral("new-%1:%2").arg(kind, day);
}

} // namespace tavrel
