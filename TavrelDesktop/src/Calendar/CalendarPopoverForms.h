#pragma once

// The state of the calendar's entry popovers, one small form per kind of entry: a personal mark, an
// exam (the study plan of a deck or folder) and one sitting of a weekly class. Each is loaded from an
// entry of the calendar view model, holds the edited days and times as wall-clock values (never an
// instant, so no time zone can move a day or a time on the way in or out) and hands every change to
// the view model in one call.
//
// The actions answer whether the popover may close: true once the change went through (or there was
// nothing to change), false when the view model refused it or its store failed. A failed store leaves
// the view model's persistenceErrorMessage set, which the popover shows while it stays open.
//
// Main thread only; each form lives as long as its popover.

#include "ViewModels/Calendar/CalendarViewModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

namespace tavrel {

// A daily limit's stepper: one step from the value (not from a grid), stopping at the ends.
struct CalendarPopoverStepper {
    std::int64_t lowerBound;
    std::int64_t upperBound;
    std::int64_t step;

    [[nodiscard]] std::int64_t clamped(std::int64_t value) const;
    [[nodiscard]] std::int64_t stepped(std::int64_t value, int direction) const;
};

// Edits one personal mark (a mark, deadline or milestone): title, day, optional time, kind, colour.
class PersonalEventPopoverForm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavrel::CalendarViewModel *calendar READ calendar WRITE setCalendar NOTIFY calendarChanged)
    // The entry shown: once both are set, the form loads it from the calendar.
    Q_PROPERTY(QString entryId READ entryId WRITE setEntryId NOTIFY entryIdChanged)
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY changed)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
    // "yyyy-MM-dd"; a text that is no day is ignored.
    Q_PROPERTY(QString day READ dayText WRITE setDayText NOTIFY changed)
    Q_PROPERTY(bool hasTime READ hasTime WRITE setHasTime NOTIFY changed)
    // "HH:mm"; a text that is no time is ignored.
    Q_PROPERTY(QString time READ timeText WRITE setTimeText NOTIFY changed)
    // The raw kind ("general", "deadline", "milestone") and colour ("blue" ... "gray").
    Q_PROPERTY(QString type READ typeText WRITE setTypeText NOTIFY changed)
    Q_PROPERTY(QString colorToken READ colorTokenText WRITE setColorTokenText NOTIFY changed)
    // The header's subtitle: the kind's title ("Mark", "Deadline", "Milestone").
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    // [{value, title}] in the kinds' order.
    Q_PROPERTY(QVariantList typeChoices READ typeChoices CONSTANT)

public:
    // Switching "Set a time" on for a mark without one offers this time.
    static constexpr LocalTime offeredTime{9, 0};

    explicit PersonalEventPopoverForm(QObject *parent = nullptr);

    [[nodiscard]] CalendarViewModel *calendar() const { return m_calendar; }
    void setCalendar(CalendarViewModel *calendar);
    [[nodiscard]] const QString &entryId() const { return m_entryID; }
    void setEntryId(const QString &entryID);

    // Fills the fields from the mark; its id and deck and folder links go with every save unchanged.
    void load(const PersonalCalendarEvent &event);
    // The mark among the calendar's loaded entries; false (and nothing loaded) for any other id.
    Q_INVOKABLE bool load(const QString &entryID);

    [[nodiscard]] bool isLoaded() const { return m_event.has_value(); }
    [[nodiscard]] const QString &title() const { return m_title; }
    void setTitle(const QString &title);
    [[nodiscard]] const LocalDate &day() const { return m_day; }
    void setDay(const LocalDate &day);
    [[nodiscard]] QString dayText() const { return m_day.isoString(); }
    void setDayText(const QString &text);
    [[nodiscard]] bool hasTime() const { return m_hasTime; }
    void setHasTime(bool hasTime);
    [[nodiscard]] const LocalTime &time() const { return m_time; }
    void setTime(const LocalTime &time);
    [[nodiscard]] QString timeText() const { return m_time.isoString(); }
    void setTimeText(const QString &text);
    [[nodiscard]] PersonalCalendarEventType type() const { return m_type; }
    void setType(PersonalCalendarEventType type);
    [[nodiscard]] QString typeText() const { return rawValue(m_type); }
    void setTypeText(const QString &text);
    [[nodiscard]] CalendarColorToken colorToken() const { return m_colorToken; }
    void setColorToken(CalendarColorToken token);
    [[nodiscard]] QString colorTokenText() const { return rawValue(m_colorToken); }
    void setColorTokenText(const QString &text);

    [[nodiscard]] QString subtitle() const;
    // A loaded mark with a title that is not blank.
    [[nodiscard]] bool canSave() const;
    [[nodiscard]] static QVariantList typeChoices();

    // The mark as edited: the title trimmed, the time only while "Set a time" is on.
    [[nodiscard]] std::optional<PersonalCalendarEvent> editedEvent() const;

    // True once stored; false when the title is refused (too long) or the store failed.
    Q_INVOKABLE bool save();
    Q_INVOKABLE bool remove();

signals:
    void calendarChanged();
    void entryIdChanged();
    void changed();

private:
    QPointer<CalendarViewModel> m_calendar;
    QString m_entryID;
    std::optional<PersonalCalendarEvent> m_event;
    QString m_title;
    LocalDate m_day;
    bool m_hasTime = false;
    LocalTime m_time = offeredTime;
    PersonalCalendarEventType m_type = PersonalCalendarEventType::general;
    CalendarColorToken m_colorToken = CalendarColorToken::blue;
};

// Edits the exam of a deck's or folder's study plan: its own name, its day, the plan's switch and its
// two daily limits, all saved together in one change of the plan.
class ExamPopoverForm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavrel::CalendarViewModel *calendar READ calendar WRITE setCalendar NOTIFY calendarChanged)
    // The entry shown: once both are set, the form loads it from the calendar.
    Q_PROPERTY(QString entryId READ entryId WRITE setEntryId NOTIFY entryIdChanged)
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY changed)
    // The exam's own name as typed; empty means the exam goes by its deck's or folder's name.
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString day READ dayText WRITE setDayText NOTIFY changed)
    Q_PROPERTY(bool isPlanEnabled READ isPlanEnabled WRITE setPlanEnabled NOTIFY changed)
    // Kept within the steppers' ranges.
    Q_PROPERTY(int newCardsPerDay READ newCardsPerDay WRITE setNewCardsPerDay NOTIFY changed)
    Q_PROPERTY(int reviewsPerDay READ reviewsPerDay WRITE setReviewsPerDay NOTIFY changed)
    Q_PROPERTY(bool canDecreaseNewCards READ canDecreaseNewCards NOTIFY changed)
    Q_PROPERTY(bool canIncreaseNewCards READ canIncreaseNewCards NOTIFY changed)
    Q_PROPERTY(bool canDecreaseReviews READ canDecreaseReviews NOTIFY changed)
    Q_PROPERTY(bool canIncreaseReviews READ canIncreaseReviews NOTIFY changed)
    Q_PROPERTY(QString headerTitle READ headerTitle NOTIFY changed)
    Q_PROPERTY(QString headerSubtitle READ headerSubtitle NOTIFY changed)
    // The name field's placeholder: the covered deck's or folder's name.
    Q_PROPERTY(QString namePlaceholder READ namePlaceholder NOTIFY changed)
    // "deck" or "folder".
    Q_PROPERTY(QString scopeKind READ scopeKind NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)

public:
    static constexpr CalendarPopoverStepper newCardsStepper{0, 200, 5};
    static constexpr CalendarPopoverStepper reviewsStepper{1, 999, 25};

    explicit ExamPopoverForm(QObject *parent = nullptr);

    [[nodiscard]] CalendarViewModel *calendar() const { return m_calendar; }
    void setCalendar(CalendarViewModel *calendar);
    [[nodiscard]] const QString &entryId() const { return m_entryID; }
    void setEntryId(const QString &entryID);

    // The marker's values, and the name, switch and limits of the scope's plan (20 and 200 without
    // one); the plan is read through the calendar, so set that first.
    void load(const ExamMarker &marker);
    Q_INVOKABLE bool load(const QString &entryID);

    [[nodiscard]] bool isLoaded() const { return m_marker.has_value(); }
    [[nodiscard]] const QString &name() const { return m_name; }
    void setName(const QString &name);
    [[nodiscard]] const LocalDate &day() const { return m_day; }
    void setDay(const LocalDate &day);
    [[nodiscard]] QString dayText() const { return m_day.isoString(); }
    void setDayText(const QString &text);
    [[nodiscard]] bool isPlanEnabled() const { return m_isPlanEnabled; }
    void setPlanEnabled(bool isEnabled);
    [[nodiscard]] int newCardsPerDay() const { return static_cast<int>(m_newCardsPerDay); }
    void setNewCardsPerDay(int value);
    [[nodiscard]] int reviewsPerDay() const { return static_cast<int>(m_reviewsPerDay); }
    void setReviewsPerDay(int value);
    [[nodiscard]] bool canDecreaseNewCards() const { return m_newCardsPerDay > newCardsStepper.lowerBound; }
    [[nodiscard]] bool canIncreaseNewCards() const { return m_newCardsPerDay < newCardsStepper.upperBound; }
    [[nodiscard]] bool canDecreaseReviews() const { return m_reviewsPerDay > reviewsStepper.lowerBound; }
    [[nodiscard]] bool canIncreaseReviews() const { return m_reviewsPerDay < reviewsStepper.upperBound; }
    // One step up (+1) or down (-1).
    Q_INVOKABLE void stepNewCards(int direction);
    Q_INVOKABLE void stepReviews(int direction);

    [[nodiscard]] QString headerTitle() const;
    [[nodiscard]] QString headerSubtitle() const;
    [[nodiscard]] QString namePlaceholder() const;
    [[nodiscard]] QString scopeKind() const;
    [[nodiscard]] QString note() const;

    // Everything the editor changes, as one change of the plan.
    [[nodiscard]] CalendarExamChanges changes() const;

    // One save of the plan; true when stored, or when the plan is gone and there is nothing to save.
    Q_INVOKABLE bool save();
    // Deletes the plan, and with it the exam, without asking.
    Q_INVOKABLE bool remove();

signals:
    void calendarChanged();
    void entryIdChanged();
    void changed();

private:
    QPointer<CalendarViewModel> m_calendar;
    QString m_entryID;
    std::optional<ExamMarker> m_marker;
    QString m_name;
    LocalDate m_day;
    bool m_isPlanEnabled = true;
    std::int64_t m_newCardsPerDay = DeckStudyPlan::Defaults::maximumNewCardsPerDay;
    std::int64_t m_reviewsPerDay = DeckStudyPlan::Defaults::maximumReviewsPerDay;
};

// Shows one sitting of a weekly class (its times in the class's zone and, when it differs, the start
// on the viewer's clock) and changes that sitting alone: cancel it, put it back, or ask for the class.
class ClassOccurrencePopoverForm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavrel::CalendarViewModel *calendar READ calendar WRITE setCalendar NOTIFY calendarChanged)
    // The entry shown: once both are set, the form loads it from the calendar.
    Q_PROPERTY(QString entryId READ entryId WRITE setEntryId NOTIFY entryIdChanged)
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString colorToken READ colorTokenText NOTIFY changed)
    // "scheduled", "rescheduled" or "cancelled".
    Q_PROPERTY(QString status READ statusText NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    // "HH:mm" in the class's own zone.
    Q_PROPERTY(QString startTime READ startTime NOTIFY changed)
    Q_PROPERTY(QString endTime READ endTime NOTIFY changed)
    Q_PROPERTY(QString timeZoneIdentifier READ timeZoneIdentifier NOTIFY changed)
    // The start on the viewer's clock ("HH:mm"); empty when the viewer's zone has the class's offset.
    Q_PROPERTY(QString viewerStartTime READ viewerStartTime NOTIFY changed)
    // Empty unless the sitting was moved.
    Q_PROPERTY(QString movedNote READ movedNote NOTIFY changed)
    Q_PROPERTY(bool offersRestore READ offersRestore NOTIFY changed)
    Q_PROPERTY(bool offersReset READ offersReset NOTIFY changed)

public:
    explicit ClassOccurrencePopoverForm(QObject *parent = nullptr);

    [[nodiscard]] CalendarViewModel *calendar() const { return m_calendar; }
    void setCalendar(CalendarViewModel *calendar);
    [[nodiscard]] const QString &entryId() const { return m_entryID; }
    void setEntryId(const QString &entryID);

    // The viewer's zone is the calendar's, so set that first.
    void load(const ClassOccurrence &occurrence);
    Q_INVOKABLE bool load(const QString &entryID);

    [[nodiscard]] bool isLoaded() const { return m_occurrence.has_value(); }
    [[nodiscard]] const std::optional<ClassOccurrence> &occurrence() const { return m_occurrence; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString colorTokenText() const;
    [[nodiscard]] QString statusText() const;
    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] QString startTime() const;
    [[nodiscard]] QString endTime() const;
    [[nodiscard]] QString timeZoneIdentifier() const;
    [[nodiscard]] QString viewerStartTime() const;
    [[nodiscard]] QString movedNote() const;
    // A cancelled sitting offers "Restore" in place of "Cancel this class".
    [[nodiscard]] bool offersRestore() const;
    // Only a moved sitting offers "Reset".
    [[nodiscard]] bool offersReset() const;

    // "Cancel this class"; a sitting already cancelled changes nothing.
    Q_INVOKABLE bool cancel();
    // "Restore" and "Reset": the sitting's exception goes, so it is where and when its series has it.
    Q_INVOKABLE bool restore();
    // The class to edit as its upper-case identifier; empty when it no longer exists.
    Q_INVOKABLE QString scheduleToEdit() const;

signals:
    void calendarChanged();
    void entryIdChanged();
    void changed();

private:
    QPointer<CalendarViewModel> m_calendar;
    QString m_entryID;
    std::optional<ClassOccurrence> m_occurrence;
    std::optional<LocalDateTime> m_viewerStart;
};

} // namespace tavrel
