#pragma once

// The days of the calendar's visible period as the boards draw them: every value a day cell or a day
// column shows is computed here once per change of the view model, so that no binding reads the
// view model's entries per day. A change that leaves the number of days alone updates only the
// days whose values differ. In month mode the rows can run on past the last day as blank rows, so
// that the month board keeps its cells from a month of four or five weeks to one of six.

#include "Calendar/CalendarChipPresentation.h"
#include "Calendar/LocalDate.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tavrel {

class CalendarViewModel;

struct CalendarDayRow {
    // A month cell shows at most this many chips, then "+N more".
    static constexpr qsizetype visibleChipCount = 3;

    LocalDate date;
    qint64 reviewCount = 0;
    // "none", "low", "medium" or "high".
    QString heat;
    bool isToday = false;
    bool isSelected = false;
    // Outside the displayed month (month mode only).
    bool isDimmed = false;
    bool isInStreak = false;
    // The week board's column title; empty in month mode.
    QString title;
    // Every entry of the day in display order.
    QList<CalendarChipPresentation> entries;
    // The day's entry count beyond the first three chips.
    qsizetype overflowCount = 0;

    [[nodiscard]] QString overflowText() const;
    // "N cards reviewed", empty without reviews.
    [[nodiscard]] QString reviewHelpText() const;

    // A new field also needs its roles among those a change of it tells (CalendarDayListModel.cpp).
    friend bool operator==(const CalendarDayRow &, const CalendarDayRow &) = default;
};

class CalendarDayListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *calendar READ calendarObject WRITE setCalendarObject NOTIFY calendarChanged)
    // The days of the period; rowCount() adds the blank rows.
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // In month mode, the rows at the least: blank past the month's last week. 0: none.
    Q_PROPERTY(int monthRowCount READ monthRowCount WRITE setMonthRowCount NOTIFY monthRowCountChanged)

public:
    enum Role {
        DateRole = Qt::UserRole + 1,
        DayNumberRole,
        ReviewCountRole,
        HeatRole,
        IsHeatHighRole,
        IsTodayRole,
        IsSelectedRole,
        IsDimmedRole,
        IsInStreakRole,
        TitleRole,
        ChipsRole,
        EntriesRole,
        OverflowCountRole,
        OverflowTextRole,
        ReviewHelpTextRole,
        // A row past the period's last day: no date, nothing to show.
        IsBlankRole,
    };
    Q_ENUM(Role)

    explicit CalendarDayListModel(QObject *parent = nullptr);

    [[nodiscard]] QObject *calendarObject() const;
    void setCalendarObject(QObject *calendar);
    void setCalendar(CalendarViewModel *calendar);

    [[nodiscard]] int count() const { return static_cast<int>(m_rows.size()); }
    [[nodiscard]] int monthRowCount() const { return static_cast<int>(m_monthRowCount); }
    void setMonthRowCount(int count);
    [[nodiscard]] const QList<CalendarDayRow> &rows() const { return m_rows; }
    // The row of the day, or -1.
    Q_INVOKABLE int indexOf(const QString &day) const;

    [[nodiscard]] int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    // The rows the view model's current state gives.
    [[nodiscard]] static QList<CalendarDayRow> rowsOf(const CalendarViewModel &calendar);

signals:
    void calendarChanged();
    void countChanged();
    void monthRowCountChanged();

private:
    void refresh();
    void refreshSelection();
    void appendDay(CalendarDayRow row);

    QPointer<CalendarViewModel> m_calendar;
    QList<CalendarDayRow> m_rows;
    // The chips as QML reads them, built with the rows.
    QList<QVariantList> m_chipVariants;
    QList<QVariantList> m_entryVariants;
    qsizetype m_monthRowCount = 0;
    // The rows shown: the days, then blank rows.
    qsizetype m_shownRows = 0;
};

} // namespace tavrel
