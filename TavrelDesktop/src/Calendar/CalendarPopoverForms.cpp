/*
 * Loads a calendar entry into one of three popover forms, keeps the edited values there, and hands
 * them back to the calendar view model when the popover saves, deletes, cancels or restores. An
 * entry is read once both the calendar and the entry id are set, in either order, because
 * whichever setter runs second triggers the load. Setters change only the form's own fields and
 * signal a real difference, so nothing reaches the store before an action is called. Actions need
 * a loaded entry and a live calendar and answer false without them. Some take their answer from
 * the view model's return value, others from the error message it leaves behind, which must
 * therefore be read after the change.
 */
#include "Calendar/CalendarPopoverForms.h"

#include "Calendar/CalendarFormFields.h"
#include "Foundation/TextEnum.h"
#include "Foundation/Uuid.h"
#include "Theme/Presentation.h"

#include <QVariantMap>

#include <algorithm>

namespace tavrel {

namespace {

// After a change the view model tried to store: it clears its message on success and sets it when
// the store failed.
bool calendarPopoverChangeWentThrough(const CalendarViewModel *calendar)
{
    // A calendar that is gone counts as a failure, so the popover stays open.
    return calendar && !calendar->persistenceErrorMessage().has_value();
}

// Starts with a space because note() appends it straight after a finished sentence.
const QString kCalendarPopoverPlanOffSentence =
    QStringLiteral(" The plan is switched off, so nothing is being planned against the date.");

} // namespace

std::int64_t CalendarPopoverStepper::clamped(std::int64_t value) const
{
    // std::clamp needs lowerBound to be no greater than upperBound; any new stepper must keep that
    // order.
    return std::clamp(value, lowerBound, upperBound);
}

// Only the sign of direction counts, so 3 moves as far as 1. With the new-card stepper (0 to 200
// by 5), 198 steps up to 203 and is held at 200; the next step down gives 195, not 198. With the
// review stepper (1 to 999 by 25), 20 steps down to -5 and is held at 1.
std::int64_t CalendarPopoverStepper::stepped(std::int64_t value, int direction) const
{
    if (direction == 0)
        return clamped(value);
    return clamped(value + (direction > 0 ? step : -step));
}

// The mark

PersonalEventPopoverForm::PersonalEventPopoverForm(QObject *parent) : QObject(parent) {}

void PersonalEventPopoverForm::setCalendar(CalendarViewModel *calendar)
{
    if (m_calendar == calendar)
        return;
    // Has to be stored before the load below, which looks the entry up through m_calendar.
    m_calendar = calendar;
    // Until a mark is loaded the day is today's, as the calendar sees it.
    if (calendar && !m_event)
        m_day = calendar->today();
    emit calendarChanged();
    // The day may just have become today's, and the load below may not happen or may find nothing,
    // so the change is announced here as well.
    emit changed();
    // Covers the case where the entry id was set first and had no calendar to be looked up in.
    if (calendar && !m_entryID.isEmpty())
        load(m_entryID);
}

void PersonalEventPopoverForm::setEntryId(const QString &entryID)
{
    if (m_entryID == entryID)
        return;
    m_entryID = entryID;
    emit entryIdChanged();
    if (m_calendar)
        load(entryID);
}

// Writes the fields directly instead of through the setters, so listeners get one signal, after
// the fields agree with each other, and never see half of the old mark and half of the new.
void PersonalEventPopoverForm::load(const PersonalCalendarEvent &event)
{
    m_event = event;
    m_title = event.title;
    m_day = event.date;
    m_hasTime = event.time.has_value();
    // A mark without a time still gets 09:00 here; it stays out of the saved mark while m_hasTime
    // is false.
    m_time = event.time.value_or(offeredTime);
    m_type = event.type;
    m_colorToken = event.colorToken;
    emit changed();
}

// When the id is unknown or belongs to another kind of entry, the fields keep what they held and
// no signal goes out.
bool PersonalEventPopoverForm::load(const QString &entryID)
{
    const std::optional<CalendarEntry> entry = m_calendar ? m_calendar->entry(entryID) : std::nullopt;
    if (!entry || !entry->personalEvent())
        return false;
    load(*entry->personalEvent());
    return true;
}

void PersonalEventPopoverForm::setTitle(const QString &title)
{
    // Kept exactly as typed, so spaces are not eaten while the user is writing; editedEvent()
    // trims.
    if (assignChanged(m_title, title))
        emit changed();
}

void PersonalEventPopoverForm::setDay(const LocalDate &day)
{
    if (m_day == day || !day.isValid())
        return;
    m_day = day;
    emit changed();
}

void PersonalEventPopoverForm::setDayText(const QString &text)
{
    if (const std::optional<LocalDate> day = localDateFromText(text))
        setDay(*day);
}

void PersonalEventPopoverForm::setHasTime(bool hasTime)
{
    // Leaves m_time alone, so switching the time off and on again brings back the time chosen
    // before.
    if (assignChanged(m_hasTime, hasTime))
        emit changed();
}

void PersonalEventPopoverForm::setTime(const LocalTime &time)
{
    if (assignChanged(m_time, time))
        emit changed();
}

void PersonalEventPopoverForm::setTimeText(const QString &text)
{
    if (const std::optional<LocalTime> time = localTimeFromText(text))
        setTime(*time);
}

void PersonalEventPopoverForm::setType(PersonalCalendarEventType type)
{
    if (assignChanged(m_type, type))
        emit changed();
}

void PersonalEventPopoverForm::setTypeText(const QString &text)
{
    if (const auto type = fromRawValue<PersonalCalendarEventType>(text))
        setType(*type);
}

void PersonalEventPopoverForm::setColorToken(CalendarColorToken token)
{
    if (assignChanged(m_colorToken, token))
        emit changed();
}

void PersonalEventPopoverForm::setColorTokenText(const QString &text)
{
    if (const auto token = fromRawValue<CalendarColorToken>(text))
        setColorToken(*token);
}

QString PersonalEventPopoverForm::subtitle() const
{
    return personalEventTypeTitle(m_type);
}

bool PersonalEventPopoverForm::canSave() const
{
    return m_event && !m_title.trimmed().isEmpty();
}

// Each value is the raw text that setTypeText() accepts back, so a picker can pass the chosen
// value on unchanged.
QVariantList PersonalEventPopoverForm::typeChoices()
{
    QVariantList choices;
    for (const PersonalCalendarEventType type : allCases<PersonalCalendarEventType>())
        choices.append(QVariantMap{{QStringLiteral("value"), rawValue(type)},
                                   {QStringLiteral("title"), personalEventTypeTitle(type)}});
    return choices;
}

// Starts from the loaded mark and overwrites only what the popover edits, so a field added to the
// mark later survives a save without being named here. It does not check the title; save() does
// that through canSave().
std::optional<PersonalCalendarEvent> PersonalEventPopoverForm::editedEvent() const
{
    if (!m_event)
        return std::nullopt;
    // The id and the deck and folder links stay as they were: the popover does not show the links.
    PersonalCalendarEvent edited = *m_event;
    edited.title = m_title.trimmed();
    edited.date = m_day;
    // Switching the time off removes it from the saved mark, even though m_time still holds a
    // value.
    edited.time = m_hasTime ? std::optional<LocalTime>(m_time) : std::nullopt;
    edited.type = m_type;
    edited.colorToken = m_colorToken;
    return edited;
}

bool PersonalEventPopoverForm::save()
{
    const std::optional<PersonalCalendarEvent> edited = editedEvent();
    if (!m_calendar || !edited || !canSave())
        return false;
    return m_calendar->savePersonalEvent(*edited);
}

bool PersonalEventPopoverForm::remove()
{
    if (!m_calendar || !m_event)
        return false;
    // Goes by the loaded mark's own id, so unsaved edits play no part.
    return m_calendar->deletePersonalEvent(m_event->id);
}

// The exam

ExamPopoverForm::ExamPopoverForm(QObject *parent) : QObject(parent) {}

void ExamPopoverForm::setCalendar(CalendarViewModel *calendar)
{
    if (m_calendar == calendar)
        return;
    m_calendar = calendar;
    if (calendar && !m_marker)
        m_day = calendar->today();
    emit calendarChanged();
    emit changed();
    if (calendar && !m_entryID.isEmpty())
        load(m_entryID);
}

void ExamPopoverForm::setEntryId(const QString &entryID)
{
    if (m_entryID == entryID)
        return;
    m_entryID = entryID;
    emit entryIdChanged();
    if (m_calendar)
        load(entryID);
}

// The plan is looked up first because it decides the name, switch and limits, while the day comes
// from the marker. Without a calendar or a plan, the name is empty and the limits are the
// defaults.
void ExamPopoverForm::load(const ExamMarker &marker)
{
    const std::optional<DeckStudyPlan> plan = m_calendar ? m_calendar->loadPlan(marker.scope) : std::nullopt;
    m_marker = marker;
    // Only the plan's own title goes into the name field. The marker's title appears in the header
    // instead, so an exam without its own name shows an empty field with the placeholder.
    m_name = plan ? plan->title.value_or(QString()) : QString();
    m_day = marker.date;
    m_isPlanEnabled = plan ? plan->isEnabled : marker.isPlanEnabled;
    // Stored limits are taken over without clamping, so opening and saving an exam does not alter
    // them. A stored 300 new cards stays 300 until the limit is set or stepped; then a step down
    // gives 295, held at 200.
    m_newCardsPerDay = plan ? plan->maximumNewCardsPerDay : DeckStudyPlan::Defaults::maximumNewCardsPerDay;
    m_reviewsPerDay = plan ? plan->maximumReviewsPerDay : DeckStudyPlan::Defaults::maximumReviewsPerDay;
    emit changed();
}

bool ExamPopoverForm::load(const QString &entryID)
{
    const std::optional<CalendarEntry> entry = m_calendar ? m_calendar->entry(entryID) : std::nullopt;
    if (!entry || !entry->exam())
        return false;
    load(*entry->exam());
    return true;
}

void ExamPopoverForm::setName(const QString &name)
{
    if (assignChanged(m_name, name))
        emit changed();
}

void ExamPopoverForm::setDay(const LocalDate &day)
{
    if (m_day == day || !day.isValid())
        return;
    m_day = day;
    emit changed();
}

void ExamPopoverForm::setDayText(const QString &text)
{
    if (const std::optional<LocalDate> day = localDateFromText(text))
        setDay(*day);
}

void ExamPopoverForm::setPlanEnabled(bool isEnabled)
{
    if (assignChanged(m_isPlanEnabled, isEnabled))
        emit changed();
}

void ExamPopoverForm::setNewCardsPerDay(int value)
{
    // Clamped before the comparison, so asking for 250 when the limit is already 200 changes
    // nothing and sends no signal.
    const std::int64_t next = newCardsStepper.clamped(value);
    if (assignChanged(m_newCardsPerDay, next))
        emit changed();
}

void ExamPopoverForm::setReviewsPerDay(int value)
{
    const std::int64_t next = reviewsStepper.clamped(value);
    if (assignChanged(m_reviewsPerDay, next))
        emit changed();
}

void ExamPopoverForm::stepNewCards(int direction)
{
    // The stepped value already lies within the stepper's bounds, so narrowing it to int loses
    // nothing.
    setNewCardsPerDay(static_cast<int>(newCardsStepper.stepped(m_newCardsPerDay, direction)));
}

void ExamPopoverForm::stepReviews(int direction)
{
    setReviewsPerDay(static_cast<int>(reviewsStepper.stepped(m_reviewsPerDay, direction)));
}

QString ExamPopoverForm::headerTitle() const
{
    // Shows the title as loaded; it does not follow the name while it is being typed.
    return m_marker ? m_marker->title : QString();
}

QString ExamPopoverForm::headerSubtitle() const
{
    if (!m_marker)
        return {};
    // A folder named Biology reads "Exam · Biology folder", a deck of that name "Exam · Biology".
    const QString subtitle = QStringLiteral("Exam \u00b7 ") + m_marker->coversName;
    return m_marker->isFolderScope() ? subtitle + QStringLiteral(" folder") : subtitle;
}

QString ExamPopoverForm::namePlaceholder() const
{
    return m_marker ? m_marker->coversName : QString();
}

QString ExamPopoverForm::scopeKind() const
{
    return m_marker && m_marker->isFolderScope() ? QStringLiteral("folder") : QStringLiteral("deck");
}

QString ExamPopoverForm::note() const
{
    const QString base = m_marker && m_marker->isFolderScope()
                             ? QStringLiteral("This exam plans every deck in the folder together, including its subfolders.")
                             : QStringLiteral("Moving the exam recalculates what to study each day. The time of day is kept.");
    // Follows the switch as edited, so the extra sentence comes and goes before anything is saved.
    return m_isPlanEnabled ? base : base + kCalendarPopoverPlanOffSentence;
}

CalendarExamChanges ExamPopoverForm::changes() const
{
    // The limits go with the save even while the plan is off and their steppers are hidden.
    return CalendarExamChanges{m_name, m_day, m_isPlanEnabled, m_newCardsPerDay, m_reviewsPerDay};
}

bool ExamPopoverForm::save()
{
    if (!m_calendar || !m_marker)
        return false;
    if (m_calendar->saveExamChanges(changes(), m_marker->scope))
        return true;
    // Not saved: either the plan is gone (nothing to save, and no message) or the store failed.
    return calendarPopoverChangeWentThrough(m_calendar);
}

bool ExamPopoverForm::remove()
{
    if (!m_calendar || !m_marker)
        return false;
    // The outcome is read from the error message on the next line, so nothing that could change
    // that message belongs in between.
    m_calendar->deleteExamPlan(m_marker->scope);
    return calendarPopoverChangeWentThrough(m_calendar);
}

// The class sitting

ClassOccurrencePopoverForm::ClassOccurrencePopoverForm(QObject *parent) : QObject(parent) {}

void ClassOccurrencePopoverForm::setCalendar(CalendarViewModel *calendar)
{
    if (m_calendar == calendar)
        return;
    m_calendar = calendar;
    // The viewer's start depends on the calendar's zone, so it is worked out again before the
    // signals make readers fetch it.
    if (m_occurrence && calendar)
        m_viewerStart = m_occurrence->inViewerTimeZone(calendar->timeZone());
    emit calendarChanged();
    emit changed();
    if (calendar && !m_entryID.isEmpty())
        load(m_entryID);
}

void ClassOccurrencePopoverForm::setEntryId(const QString &entryID)
{
    if (m_entryID == entryID)
        return;
    m_entryID = entryID;
    emit entryIdChanged();
    if (m_calendar)
        load(entryID);
}

void ClassOccurrencePopoverForm::load(const ClassOccurrence &occurrence)
{
    m_occurrence = occurrence;
    // The viewer's clock is the calendar's zone, fixed for its life.
    m_viewerStart = m_calendar ? occurrence.inViewerTimeZone(m_calendar->timeZone()) : std::nullopt;
    emit changed();
}

bool ClassOccurrencePopoverForm::load(const QString &entryID)
{
    const std::optional<CalendarEntry> entry = m_calendar ? m_calendar->entry(entryID) : std::nullopt;
    if (!entry || !entry->classOccurrence())
        return false;
    load(*entry->classOccurrence());
    return true;
}

QString ClassOccurrencePopoverForm::title() const
{
    return m_occurrence ? m_occurrence->title : QString();
}

QString ClassOccurrencePopoverForm::colorTokenText() const
{
    // Falls back to blue while no sitting is loaded, so the view always gets a valid colour name.
    return rawValue(m_occurrence ? m_occurrence->colorToken : CalendarColorToken::blue);
}

QString ClassOccurrencePopoverForm::statusText() const
{
    if (!m_occurrence)
        return {};
    return rawValue(m_occurrence->status);
}

QString ClassOccurrencePopoverForm::subtitle() const
{
    if (!m_occurrence)
        return {};
    switch (m_occurrence->status) {
    case ClassOccurrence::Status::scheduled:
        return QStringLiteral("Class");
    case ClassOccurrence::Status::rescheduled:
        return QStringLiteral("Class \u00b7 moved");
    case ClassOccurrence::Status::cancelled:
        return QStringLiteral("Cancelled this week");
    }
    // Reached only by a value outside the enum. With no default case, compilers can warn when a
    // new status is left out of the switch.
    return {};
}

QString ClassOccurrencePopoverForm::startTime() const
{
    return m_occurrence ? m_occurrence->startTime.isoString() : QString();
}

QString ClassOccurrencePopoverForm::endTime() const
{
    return m_occurrence ? m_occurrence->endTime.isoString() : QString();
}

QString ClassOccurrencePopoverForm::timeZoneIdentifier() const
{
    return m_occurrence ? m_occurrence->timeZoneIdentifier : QString();
}

QString ClassOccurrencePopoverForm::viewerStartTime() const
{
    // Only the time: the viewer's day may differ from the class's, and the line does not say so.
    return m_viewerStart ? m_viewerStart->time.isoString() : QString();
}

QString ClassOccurrencePopoverForm::movedNote() const
{
    if (!m_occurrence || !m_occurrence->isRescheduled())
        return {};
    // Names the date the series gave the sitting, not the one it was moved to.
    return QStringLiteral("Moved from ") + m_occurrence->originalDate.isoString() +
           QStringLiteral(". The rest of the series is unchanged.");
}

bool ClassOccurrencePopoverForm::offersRestore() const
{
    return m_occurrence && m_occurrence->isCancelled();
}

bool ClassOccurrencePopoverForm::offersReset() const
{
    return m_occurrence && m_occurrence->isRescheduled();
}

bool ClassOccurrencePopoverForm::cancel()
{
    if (!m_calendar || !m_occurrence)
        return false;
    // Answers before the view model is asked, so an error message left by an earlier change cannot
    // hold the popover open when there is nothing to do.
    if (m_occurrence->isCancelled())
        return true;
    m_calendar->cancelOccurrence(*m_occurrence);
    return calendarPopoverChangeWentThrough(m_calendar);
}

// Tests for an exception rather than a status, so the same call undoes both a cancellation and a
// move.
bool ClassOccurrencePopoverForm::restore()
{
    if (!m_calendar || !m_occurrence)
        return false;
    // A sitting the series places unchanged has nothing to restore.
    if (!m_occurrence->exceptionID)
        return true;
    m_calendar->restoreOccurrence(*m_occurrence);
    return calendarPopoverChangeWentThrough(m_calendar);
}

QString ClassOccurrencePopoverForm::scheduleToEdit() const
{
    // The class is looked up at the time of the call, since it may have been deleted after the
    // sitting was loaded.
    if (!m_calendar || !m_occurrence || !m_calendar->schedule(m_occurrence->scheduleID))
        return {};
    return uuidUpperText(m_occurrence->scheduleID);
}

} // namespace tavrel
