/*
 * Takes a sheet from its two inputs, the view model and the request, to loaded fields, and then
 * through a save whose outcome decides the failure text. The inputs may arrive in either order:
 * loading waits for both and runs again when either changes. Subclasses supply the loading and the
 * saving, while this base keeps the flag that lets the view model's message through.
 */
#include "Calendar/CalendarSheetForm.h"

#include "Foundation/Uuid.h"
#include "ViewModels/Calendar/CalendarViewModel.h"

#include <QVariantMap>

namespace tavrel {

namespace {

QVariantMap calendarSheetChoice(const QString &value, const QString &title)
{
    return {{QStringLiteral("value"), value}, {QStringLiteral("title"), title}};
}

} // namespace

CalendarSheetForm::CalendarSheetForm(QObject *parent) : QObject(parent) {}

CalendarSheetForm::~CalendarSheetForm() = default;

void CalendarSheetForm::setCalendar(CalendarViewModel *calendar)
{
    if (m_calendar == calendar)
        return;
    // Without this the form would go on announcing message changes of a view model it has left.
    if (m_calendar)
        disconnect(m_calendar, nullptr, this, nullptr);
    m_calendar = calendar;
    if (m_calendar)
        connect(m_calendar, &CalendarViewModel::persistenceErrorMessageChanged, this, &CalendarSheetForm::changed);
    emit changed();
    loadWhenReady();
}

void CalendarSheetForm::setRequest(const QString &request)
{
    if (m_request == request)
        return;
    m_request = request;
    emit changed();
    loadWhenReady();
}

void CalendarSheetForm::loadWhenReady()
{
    if (!m_calendar || m_request.isEmpty())
        return;
    // A failure belongs to the request it happened on, so a newly loaded sheet starts without the
    // old text.
    m_saveFailed = false;
    loadRequest();
    emit changed();
}

QString CalendarSheetForm::errorMessage() const
{
    if (!m_saveFailed || !m_calendar)
        return {};
    // Read live and not stored, so the text goes away once the view model drops its message; the
    // connection made in setCalendar tells QML to look again.
    return m_calendar->persistenceErrorMessage().value_or(QString());
}

QVariantList CalendarSheetForm::deckChoices() const
{
    QVariantList rows{calendarSheetChoice(QString(), QStringLiteral("None"))};
    if (m_calendar)
        for (const CalendarViewModel::DeckOption &option : m_calendar->deckOptions())
            rows.append(calendarSheetChoice(uuidUpperText(option.id), option.title));
    return rows;
}

QVariantList CalendarSheetForm::folderChoices() const
{
    QVariantList rows{calendarSheetChoice(QString(), QStringLiteral("None"))};
    if (m_calendar)
        for (const CalendarViewModel::FolderOption &option : m_calendar->folderOptions())
            rows.append(calendarSheetChoice(uuidUpperText(option.id), option.name));
    return rows;
}

bool CalendarSheetForm::save()
{
    if (!m_calendar || !canSave())
        return false;
    return runAction([this] { return performSave(); });
}

void CalendarSheetForm::noteOutcome(bool done)
{
    // A refusal that leaves no message counts as not failed, which also resets the flag of an
    // earlier failed save.
    const bool failed = !done && m_calendar && m_calendar->persistenceErrorMessage().has_value();
    if (failed != m_saveFailed) {
        m_saveFailed = failed;
        emit changed();
    }
}

QString calendarSheetUuidText(const std::optional<QUuid> &id)
{
    return id ? uuidUpperText(*id) : QString();
}

std::optional<QUuid> calendarSheetUuid(const QString &text)
{
    return parseUuidText(text);
}

std::optional<LocalDate> calendarSheetDay(const QString &text)
{
    const std::optional<LocalDate> day = localDateFromText(text);
    if (!day || !day->isValid())
        return std::nullopt;
    return day;
}

std::optional<LocalTime> calendarSheetTime(const QString &text)
{
    return localTimeFromText(text);
}

} // namespace tavrel
