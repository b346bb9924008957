#pragma once

// The class sheet's form: adds a weekly class, or edits or deletes one. The times are the class's own
// wall-clock times in its own zone, held as they are stored, so a class kept in another zone shows
// and saves its own hours; the zone is only its `timeZoneIdentifier`.

#include "Calendar/CalendarRecords.h"
#include "Calendar/CalendarSheetForm.h"

#include <set>

namespace tavrel {

class CalendarClassSheetForm : public CalendarSheetForm {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isEditing READ isEditing NOTIFY changed)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
    // The chosen days as numbers 1 (Monday) to 7, Monday first.
    Q_PROPERTY(QVariantList weekdays READ weekdayNumbers NOTIFY changed)
    Q_PROPERTY(QString startTime READ startTimeText WRITE setStartTimeText NOTIFY changed)
    Q_PROPERTY(QString endTime READ endTimeText WRITE setEndTimeText NOTIFY changed)
    Q_PROPERTY(QString firstDay READ firstDayText WRITE setFirstDayText NOTIFY changed)
    Q_PROPERTY(QString lastDay READ lastDayText WRITE setLastDayText NOTIFY changed)
    Q_PROPERTY(QString timeZoneIdentifier READ timeZoneIdentifier WRITE setTimeZoneIdentifier NOTIFY changed)
    // The device's zone first, built once per run (CalendarTimeZones).
    Q_PROPERTY(QStringList timeZoneChoices READ timeZoneChoices CONSTANT)
    Q_PROPERTY(QString colorToken READ colorTokenText WRITE setColorTokenText NOTIFY changed)
    Q_PROPERTY(QString deckID READ deckIDText WRITE setDeckIDText NOTIFY changed)
    Q_PROPERTY(QString folderID READ folderIDText WRITE setFolderIDText NOTIFY changed)

public:
    static constexpr auto timeFooter = "Times are kept in the class's own zone. On a device elsewhere the local "
                                       "reading is shown alongside them, never instead of them.";
    static constexpr auto deleteFooter = "Removes the class from every week of the term.";

    explicit CalendarClassSheetForm(QObject *parent = nullptr);

    // Adding on a day: only its weekday, 10:00 to 11:30, the term from the day to four months later
    // (the last day of a shorter month), the device's zone, blue, no links.
    void loadNew(const LocalDate &day);
    // Editing: every field from the class.
    void loadSchedule(const ClassSchedule &schedule);

    [[nodiscard]] bool isEditing() const { return m_editedID.has_value(); }
    [[nodiscard]] const QString &title() const { return m_title; }
    void setTitle(const QString &title) { assign(m_title, title); }
    [[nodiscard]] const std::set<Weekday> &weekdays() const { return m_weekdays; }
    void setWeekdays(const std::set<Weekday> &days) { assign(m_weekdays, days); }
    Q_INVOKABLE void toggleWeekday(int day);
    [[nodiscard]] const LocalTime &startTime() const { return m_startTime; }
    void setStartTime(const LocalTime &time) { assign(m_startTime, time); }
    [[nodiscard]] const LocalTime &endTime() const { return m_endTime; }
    void setEndTime(const LocalTime &time) { assign(m_endTime, time); }
    [[nodiscard]] const LocalDate &firstDay() const { return m_firstDay; }
    void setFirstDay(const LocalDate &day) { assign(m_firstDay, day); }
    [[nodiscard]] const LocalDate &lastDay() const { return m_lastDay; }
    void setLastDay(const LocalDate &day) { assign(m_lastDay, day); }
    [[nodiscard]] const QString &timeZoneIdentifier() const { return m_timeZoneIdentifier; }
    void setTimeZoneIdentifier(const QString &identifier) { assign(m_timeZoneIdentifier, identifier); }
    [[nodiscard]] CalendarColorToken colorToken() const { return m_colorToken; }
    void setColorToken(CalendarColorToken token) { assign(m_colorToken, token); }
    [[nodiscard]] const std::optional<QUuid> &deckID() const { return m_deckID; }
    void setDeckID(const std::optional<QUuid> &id) { assign(m_deckID, id); }
    [[nodiscard]] const std::optional<QUuid> &folderID() const { return m_folderID; }
    void setFolderID(const std::optional<QUuid> &id) { assign(m_folderID, id); }
    [[nodiscard]] QStringList timeZoneChoices() const;

    // The class a save would store: the edited id or a new one, the title trimmed.
    [[nodiscard]] ClassSchedule draft() const;

    // A title, a day, and a start strictly before the end; the term, the title's length and the zone are
    // left to the view model's validation.
    [[nodiscard]] bool canSave() const override;
    [[nodiscard]] QString sheetTitle() const override;
    [[nodiscard]] QString confirmTitle() const override;

    // Deletes the edited class at once, without asking; true when the sheet should close.
    Q_INVOKABLE bool deleteSchedule();

    [[nodiscard]] QVariantList weekdayNumbers() const;
    [[nodiscard]] QString startTimeText() const { return m_startTime.isoString(); }
    void setStartTimeText(const QString &text);
    [[nodiscard]] QString endTimeText() const { return m_endTime.isoString(); }
    void setEndTimeText(const QString &text);
    [[nodiscard]] QString firstDayText() const { return m_firstDay.isoString(); }
    void setFirstDayText(const QString &text);
    [[nodiscard]] QString lastDayText() const { return m_lastDay.isoString(); }
    void setLastDayText(const QString &text);
    [[nodiscard]] QString colorTokenText() const { return rawValue(m_colorToken); }
    void setColorTokenText(const QString &text);
    [[nodiscard]] QString deckIDText() const { return calendarSheetUuidText(m_deckID); }
    void setDeckIDText(const QString &text) { setDeckID(calendarSheetUuid(text)); }
    [[nodiscard]] QString folderIDText() const { return calendarSheetUuidText(m_folderID); }
    void setFolderIDText(const QString &text) { setFolderID(calendarSheetUuid(text)); }

protected:
    void loadRequest() override;
    bool performSave() override;

private:
    std::optional<QUuid> m_editedID;
    QString m_title;
    std::set<Weekday> m_weekdays;
    LocalTime m_startTime;
    LocalTime m_endTime;
    LocalDate m_firstDay;
    LocalDate m_lastDay;
    QString m_timeZoneIdentifier;
    CalendarColorToken m_colorToken = CalendarColorToken::blue;
    std::optional<QUuid> m_deckID;
    std::optional<QUuid> m_folderID;
};

} // namespace tavrel
