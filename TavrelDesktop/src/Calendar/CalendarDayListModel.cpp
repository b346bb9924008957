#include "Calendar/CalendarDayListModel.h"

#include "ViewModels/Calendar/CalendarViewModel.h"

namespace tavrel {

namespace {

QString dayRowHeat(CalendarActivityLevel level)
{
    switch (level) {
    case CalendarActivityLevel::none:
        return QStringLiteral("none");
    case CalendarActivityLevel::low:
        return QStringLiteral("low");
    case CalendarActivityLevel::medium:
        return QStringLiteral("medium");
    case CalendarActivityLevel::high:
        return QStringLiteral("high");
    }
    return QStringLiteral("none");
}

QVariantList dayRowChipVariants(const QList<CalendarChipPresentation> &chips, qsizetype limit)
{
    QVariantList variants;
    const qsizetype shown = std::min(limit, chips.size());
    variants.reserve(shown);
    for (qsizetype index = 0; index < shown; ++index)
        variants.append(chips.at(index).toVariantMap());
    return variants;
}

} // namespace

QString CalendarDayRow::overflowText() const
{
    if (overflowCount < 1)
        return {};
    return QStringLiteral("+%1 more").arg(overflowCount);
}

QString CalendarDayRow::reviewHelpText() const
{
    if (reviewCount < 1)
        return {};
    return QStringLiteral("%1 cards reviewed").arg(reviewCount);
}

CalendarDayListModel::CalendarDayListModel(QObject *parent) : QAbstractListModel(parent) {}

QObject *CalendarDayListModel::calendarObject() const
{
    return m_calendar.data();
}

void CalendarDayListModel::setCalendarObject(QObject *calendar)
{
    setCalendar(qobject_cast<CalendarViewModel *>(calendar));
}

void CalendarDayListModel::setCalendar(CalendarViewModel *calendar)
{
    if (m_calendar == calendar)
        return;
    if (m_calendar)
        disconnect(m_calendar, nullptr, this, nullptr);
    m_calendar = calendar;
    if (calendar) {
        // A new mode or anchor always brings new snapshots, so the rows follow those; a new selected
        // day alone only moves the selection.
        connect(calendar, &CalendarViewModel::snapshotsChanged, this, &CalendarDayListModel::refresh);
        connect(calendar, &CalendarViewModel::streakSpanChanged, this, &CalendarDayListModel::refresh);
        connect(calendar, &CalendarViewModel::selectedDayChanged, this, &CalendarDayListModel::refreshSelection);
    }
    emit calendarChanged();
    refresh();
}

QList<CalendarDayRow> CalendarDayListModel::rowsOf(const CalendarViewModel &calendar)
{
    const bool isMonth = calendar.mode() == CalendarViewModel::Mode::month;
    const QString titleTemplate =
        calendar.mode() == CalendarViewModel::Mode::day ? QStringLiteral("EEEEdMMMM") : QStringLiteral("EEEEd");
    QList<CalendarDayRow> rows;
    rows.reserve(calendar.snapshots().size());
    for (const CalendarDaySnapshot &snapshot : calendar.snapshots()) {
        CalendarDayRow row;
        row.date = snapshot.date;
        row.reviewCount = snapshot.reviewCount;
        row.heat = dayRowHeat(snapshot.activityLevel());
        row.isToday = snapshot.date == calendar.today();
        row.isSelected = snapshot.date == calendar.selectedDay();
        row.isDimmed = isMonth && !calendar.isInAnchorMonth(snapshot.date);
        row.isInStreak = calendar.isInStreak(snapshot.date);
        if (!isMonth)
            row.title = CalendarViewModel::selectedDayTitle(snapshot.date, calendar.today(), titleTemplate,
                                                            calendar.timeZone());
        const QList<CalendarEntry> entries = calendar.entries(snapshot.date);
        row.entries.reserve(entries.size());
        for (const CalendarEntry &entry : entries)
            row.entries.append(calendarChipPresentation(entry));
        row.overflowCount = std::max<qsizetype>(0, snapshot.entryCount() - CalendarDayRow::visibleChipCount);
        rows.append(std::move(row));
    }
    return rows;
}

void CalendarDayListModel::refresh()
{
    QList<CalendarDayRow> rows = m_calendar ? rowsOf(*m_calendar) : QList<CalendarDayRow>();
    const qsizetype before = m_rows.size();
    const qsizetype kept = std::min(rows.size(), before);
    // Days past the new period's end go first; the cells of the days kept are reused.
    if (rows.size() < m_rows.size()) {
        beginRemoveRows({}, static_cast<int>(rows.size()), static_cast<int>(m_rows.size() - 1));
        m_rows.resize(rows.size());
        m_chipVariants.resize(rows.size());
        m_entryVariants.resize(rows.size());
        endRemoveRows();
    }
    // Only the days whose values changed are told, so their cells alone redraw.
    for (qsizetype index = 0; index < kept; ++index) {
        if (rows.at(index) == m_rows.at(index))
            continue;
        m_rows[index] = std::move(rows[index]);
        m_chipVariants[index] = dayRowChipVariants(m_rows.at(index).entries, CalendarDayRow::visibleChipCount);
        m_entryVariants[index] = dayRowChipVariants(m_rows.at(index).entries, m_rows.at(index).entries.size());
        const QModelIndex changed = this->index(static_cast<int>(index));
        emit dataChanged(changed, changed);
    }
    if (rows.size() > m_rows.size()) {
        beginInsertRows({}, static_cast<int>(m_rows.size()), static_cast<int>(rows.size() - 1));
        for (qsizetype index = m_rows.size(); index < rows.size(); ++index) {
            m_chipVariants.append(dayRowChipVariants(rows.at(index).entries, CalendarDayRow::visibleChipCount));
            m_entryVariants.append(dayRowChipVariants(rows.at(index).entries, rows.at(index).entries.size()));
            m_rows.append(std::move(rows[index]));
        }
        endInsertRows();
    }
    if (m_rows.size() != before)
        emit countChanged();
}

void CalendarDayListModel::refreshSelection()
{
    if (!m_calendar)
        return;
    const LocalDate &selected = m_calendar->selectedDay();
    for (qsizetype index = 0; index < m_rows.size(); ++index) {
        CalendarDayRow &row = m_rows[index];
        const bool isSelected = row.date == selected;
        if (row.isSelected == isSelected)
            continue;
        row.isSelected = isSelected;
        const QModelIndex changed = this->index(static_cast<int>(index));
        emit dataChanged(changed, changed, {IsSelectedRole});
    }
}

int CalendarDayListModel::indexOf(const QString &day) const
{
    const std::optional<LocalDate> date = localDateFromText(day);
    if (!date)
        return -1;
    for (qsizetype index = 0; index < m_rows.size(); ++index)
        if (m_rows.at(index).date == *date)
            return static_cast<int>(index);
    return -1;
}

int CalendarDayListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant CalendarDayListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const CalendarDayRow &row = m_rows.at(index.row());
    switch (role) {
    case DateRole:
        return row.date.isoString();
    case DayNumberRole:
        return static_cast<int>(row.date.day);
    case ReviewCountRole:
        return row.reviewCount;
    case HeatRole:
        return row.heat;
    case IsHeatHighRole:
        return row.heat == QLatin1String("high");
    case IsTodayRole:
        return row.isToday;
    case IsSelectedRole:
        return row.isSelected;
    case IsDimmedRole:
        return row.isDimmed;
    case IsInStreakRole:
        return row.isInStreak;
    case TitleRole:
        return row.title;
    case ChipsRole:
        return m_chipVariants.at(index.row());
    case EntriesRole:
        return m_entryVariants.at(index.row());
    case OverflowCountRole:
        return static_cast<int>(row.overflowCount);
    case OverflowTextRole:
        return row.overflowText();
    case ReviewHelpTextRole:
        return row.reviewHelpText();
    default:
        return {};
    }
}

QHash<int, QByteArray> CalendarDayListModel::roleNames() const
{
    return {{DateRole, "date"},
            {DayNumberRole, "dayNumber"},
            {ReviewCountRole, "reviewCount"},
            {HeatRole, "heat"},
            {IsHeatHighRole, "isHeatHigh"},
            {IsTodayRole, "isToday"},
            {IsSelectedRole, "isSelected"},
            {IsDimmedRole, "isDimmed"},
            {IsInStreakRole, "isInStreak"},
            {TitleRole, "title"},
            {ChipsRole, "chips"},
            {EntriesRole, "entries"},
            {OverflowCountRole, "overflowCount"},
            {OverflowTextRole, "overflowText"},
            {ReviewHelpTextRole, "reviewHelpText"}};
}

} // namespace tavrel
