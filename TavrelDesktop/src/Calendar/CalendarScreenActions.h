#pragma once

// The calendar screen's C++ side for QML: the chip menus and their actions, the drop handler of the
// days, the header layout, the week board's columns and the weekday titles, over the screen's one
// calendar view model. Main thread only.

#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tavrel {

class CalendarViewModel;

class CalendarScreenActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *calendar READ calendarObject WRITE setCalendarObject NOTIFY calendarChanged)
    // Monday first whatever the locale: the locale's short standalone names, upper-cased, read once
    // per run.
    Q_PROPERTY(QStringList weekdaySymbols READ weekdaySymbols CONSTANT)

public:
    explicit CalendarScreenActions(QObject *parent = nullptr);

    [[nodiscard]] QObject *calendarObject() const;
    void setCalendarObject(QObject *calendar);
    [[nodiscard]] static QStringList weekdaySymbols();
    [[nodiscard]] static QStringList weekdaySymbolsFor(const QLocale &locale);

    // The chips of a day's entries in display order, as the day panel lists them.
    Q_INVOKABLE QVariantList chipsOn(const QString &day) const;
    // {label, action, isDestructive, isDivider} for the loaded entry; empty for an unknown one.
    Q_INVOKABLE QVariantList menuItems(const QString &entryID) const;
    // "Edit Schedule…" asks for the class sheet through sheetRequested; an unknown entry does nothing.
    Q_INVOKABLE void perform(const QString &entryID, const QString &action);
    // Whether a drag carrying this text may drop here: only the id of a loaded entry.
    Q_INVOKABLE bool acceptsDrop(const QString &text) const;
    // The drop's answer: false when refused.
    Q_INVOKABLE bool drop(const QString &text, const QString &day);
    // The arrow keys on the boards: the selected day moves that many days (a week's row is 7) and the
    // period follows it, so the week board turns to the week it lands in. A day past the last one
    // that can be stored is not reached. Answers the selected day's text.
    Q_INVOKABLE QString moveSelection(int days);
    Q_INVOKABLE static QVariantMap headerLayout(double width);
    Q_INVOKABLE static QVariantMap weekColumns(double width, bool isDayMode);

    // The sheet identities the screen opens: "new-mark:<day>", "new-class:<day>", "new-exam:<day>",
    // "class:<UPPER-CASE-ID>".
    Q_INVOKABLE static QString newSheetID(const QString &kind, const QString &day);

signals:
    void calendarChanged();
    void sheetRequested(const QString &sheetID);

private:
    QPointer<CalendarViewModel> m_calendar;
};

} // namespace tavrel
