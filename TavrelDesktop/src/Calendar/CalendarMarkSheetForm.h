#pragma once

// The new-mark sheet's form: a personal mark (mark, deadline or milestone) on a day, all day or at a
// time, with a colour and an optional deck and folder link. Every save makes a new mark; existing
// marks are edited in their popover.

#include "Calendar/CalendarRecords.h"
#include "Calendar/CalendarSheetForm.h"

#include <QDateTime>

#include <functional>

namespace tavrel {

class CalendarMarkSheetForm : public CalendarSheetForm {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
    Q_PROPERTY(QString day READ dayText WRITE setDayText NOTIFY changed)
    Q_PROPERTY(bool hasTime READ hasTime WRITE setHasTime NOTIFY changed)
    Q_PROPERTY(QString time READ timeText WRITE setTimeText NOTIFY changed)
    // "general", "deadline" or "milestone".
    Q_PROPERTY(QString kind READ kindText WRITE setKindText NOTIFY changed)
    // [{value, title}]: Mark, Deadline, Milestone.
    Q_PROPERTY(QVariantList kindChoices READ kindChoices CONSTANT)
    Q_PROPERTY(QString colorToken READ colorTokenText WRITE setColorTokenText NOTIFY changed)
    // Upper-case identifiers; "" for none.
    Q_PROPERTY(QString deckID READ deckIDText WRITE setDeckIDText NOTIFY changed)
    Q_PROPERTY(QString folderID READ folderIDText WRITE setFolderIDText NOTIFY changed)

public:
    static constexpr auto linkFooter = "A link is a shortcut only — it never changes how that deck is scheduled.";

    explicit CalendarMarkSheetForm(QObject *parent = nullptr);

    // Where the time picker starts: the time of day now (the clock can be replaced in tests).
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };

    // For a day given directly, as the request "new-mark:<day>" does.
    void load(const LocalDate &day);

    [[nodiscard]] const QString &title() const { return m_title; }
    void setTitle(const QString &title) { assign(m_title, title); }
    [[nodiscard]] const LocalDate &day() const { return m_day; }
    void setDay(const LocalDate &day) { assign(m_day, day); }
    [[nodiscard]] bool hasTime() const { return m_hasTime; }
    void setHasTime(bool hasTime) { assign(m_hasTime, hasTime); }
    [[nodiscard]] const LocalTime &time() const { return m_time; }
    void setTime(const LocalTime &time) { assign(m_time, time); }
    [[nodiscard]] PersonalCalendarEventType kind() const { return m_kind; }
    void setKind(PersonalCalendarEventType kind) { assign(m_kind, kind); }
    [[nodiscard]] CalendarColorToken colorToken() const { return m_colorToken; }
    void setColorToken(CalendarColorToken token) { assign(m_colorToken, token); }
    [[nodiscard]] const std::optional<QUuid> &deckID() const { return m_deckID; }
    void setDeckID(const std::optional<QUuid> &id) { assign(m_deckID, id); }
    [[nodiscard]] const std::optional<QUuid> &folderID() const { return m_folderID; }
    void setFolderID(const std::optional<QUuid> &id) { assign(m_folderID, id); }

    // The mark a save would store (with a fresh identifier each time).
    [[nodiscard]] PersonalCalendarEvent draft() const;

    [[nodiscard]] bool canSave() const override;
    [[nodiscard]] QString sheetTitle() const override { return QStringLiteral("New Mark"); }
    [[nodiscard]] QString confirmTitle() const override { return QStringLiteral("Add Mark"); }

    [[nodiscard]] QString dayText() const { return m_day.isoString(); }
    void setDayText(const QString &text);
    [[nodiscard]] QString timeText() const { return m_time.isoString(); }
    void setTimeText(const QString &text);
    [[nodiscard]] QString kindText() const { return rawValue(m_kind); }
    void setKindText(const QString &text);
    [[nodiscard]] QVariantList kindChoices() const;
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
    QString m_title;
    LocalDate m_day;
    bool m_hasTime = false;
    LocalTime m_time;
    PersonalCalendarEventType m_kind = PersonalCalendarEventType::general;
    CalendarColorToken m_colorToken = CalendarColorToken::blue;
    std::optional<QUuid> m_deckID;
    std::optional<QUuid> m_folderID;
};

} // namespace tavrel
