#pragma once

// What every calendar editor sheet's form shares: the calendar view model it saves through, the
// request it was opened for, the pickers' rows from the view model's deck and folder lists, and the
// failure text. Days and times are held as LocalDate and LocalTime and cross to QML as "yyyy-MM-dd"
// and "HH:mm" texts, so no time zone ever moves a picked day or time.
//
// A save the view model refuses (its validation) keeps the sheet open without a word; one the store
// fails keeps it open with the view model's failure text above the buttons, for as long as the view
// model keeps it.

#include "Calendar/LocalDate.h"
#include "Calendar/CalendarFormFields.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <utility>

namespace tavrel {

class CalendarViewModel;

class CalendarSheetForm : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_MOC_INCLUDE("ViewModels/Calendar/CalendarViewModel.h")
    Q_PROPERTY(tavrel::CalendarViewModel *calendar READ calendar WRITE setCalendar NOTIFY changed)
    // The sheet request's id ("new-mark:2025-03-14", "class:<UUID>", ...); the form loads as it is set.
    Q_PROPERTY(QString request READ request WRITE setRequest NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(QString sheetTitle READ sheetTitle NOTIFY changed)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY changed)
    // [{value, title}]: "None" ("") first, then the view model's decks (folders) in its order.
    Q_PROPERTY(QVariantList deckChoices READ deckChoices NOTIFY changed)
    Q_PROPERTY(QVariantList folderChoices READ folderChoices NOTIFY changed)

public:
    explicit CalendarSheetForm(QObject *parent = nullptr);
    ~CalendarSheetForm() override;

    [[nodiscard]] CalendarViewModel *calendar() const { return m_calendar; }
    void setCalendar(CalendarViewModel *calendar);
    [[nodiscard]] const QString &request() const { return m_request; }
    void setRequest(const QString &request);

    // The view model's failure text after a save of this sheet failed in the store; empty otherwise.
    [[nodiscard]] QString errorMessage() const;
    [[nodiscard]] virtual bool canSave() const = 0;
    [[nodiscard]] virtual QString sheetTitle() const = 0;
    [[nodiscard]] virtual QString confirmTitle() const = 0;
    [[nodiscard]] QVariantList deckChoices() const;
    [[nodiscard]] QVariantList folderChoices() const;

    // Runs the confirm action; true when the sheet should close.
    Q_INVOKABLE bool save();

signals:
    void changed();

protected:
    // Fills the fields for the request (called once both the view model and the request are set).
    virtual void loadRequest() = 0;
    // Performs the save; true when it went through. A false with the view model's message set is
    // taken as a store failure.
    virtual bool performSave() = 0;

    // Runs a change through the view model; true when it went through. A false with the view model's
    // message set is taken as a store failure, whose message the sheet then shows.
    template <typename Action>
    bool runAction(Action &&action)
    {
        const bool done = action();
        noteOutcome(done);
        return done;
    }

    // Sets the field and notifies when it changed.
    template <typename T>
    void assign(T &field, T value)
    {
        if (assignChanged(field, std::move(value)))
            emit changed();
    }

private:
    void loadWhenReady();
    void noteOutcome(bool done);

    QPointer<CalendarViewModel> m_calendar;
    QString m_request;
    bool m_saveFailed = false;
};

// Texts of the fields as QML reads and writes them.
[[nodiscard]] QString calendarSheetUuidText(const std::optional<QUuid> &id);
// None for "" or a text that is no identifier.
[[nodiscard]] std::optional<QUuid> calendarSheetUuid(const QString &text);
// The day (time) the text reads as; none for one that does not read or is no real day.
[[nodiscard]] std::optional<LocalDate> calendarSheetDay(const QString &text);
[[nodiscard]] std::optional<LocalTime> calendarSheetTime(const QString &text);

} // namespace tavrel
