/*
 * Presents the days of a CalendarViewModel as list rows and keeps them current with as few change
 * notices as it can. Signals from the calendar lead to refresh, which builds new rows with rowsOf
 * and merges them into the old ones, or to refreshSelection, which only moves the selected flag.
 * m_rows, m_chipVariants and m_entryVariants run in parallel, one element per day. m_shownRows is
 * the row count views see and may exceed the number of days in month mode; the surplus rows at the
 * end are blank.
 */
#include "Calendar/CalendarDayListModel.h"

#include "Foundation/SentenceText.h"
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
    // Reached only by a value outside the enumerators. As the switch has no default case, a
    // compiler can warn when a new level is left out of it.
    return QStringLiteral("none");
}

QVariantList dayRowChipVariants(const QList<CalendarChipPresentation> &chips, qsizetype limit)
{
    QVariantList variants;
    // A limit of 2 on five chips gives the first two; a list shorter than the limit is given
    // whole.
    const qsizetype shown = std::min(limit, chips.size());
    variants.reserve(shown);
    for (qsizetype index = 0; index < shown; ++index)
        variants.append(chips.at(index).toVariantMap());
    return variants;
}

// The roles whose values differ between the two rows of one day cell; empty when none does.
QList<int> dayRowChangedRoles(const CalendarDayRow &before, const CalendarDayRow &after)
{
    using Model = CalendarDayListModel;
    // Roles computed from a field are reported together with it, such as the help text with the
    // review count. A field added to CalendarDayRow needs a comparison here too: with no role
    // reported, refresh skips the row and keeps its old value.
    QList<int> roles;
    if (before.date != after.date)
        roles << Model::DateRole << Model::DayNumberRole;
    if (before.reviewCount != after.reviewCount)
        roles << Model::ReviewCountRole << Model::ReviewHelpTextRole;
    if (before.heat != after.heat)
        roles << Model::HeatRole << Model::IsHeatHighRole;
    if (before.isToday != after.isToday)
        roles << Model::IsTodayRole;
    if (before.isSelected != after.isSelected)
        roles << Model::IsSelectedRole;
    if (before.isDimmed != after.isDimmed)
        roles << Model::IsDimmedRole;
    if (before.isInStreak != after.isInStreak)
        roles << Model::IsInStreakRole;
    if (before.title != after.title)
        roles << Model::TitleRole;
    if (before.entries != after.entries) {
        roles << Model::EntriesRole;
        // Chips are only the leading entries, so a change further down reports the entries role
        // alone and the chips of that cell stay as they are.
        const qsizetype shown = CalendarDayRow::visibleChipCount;
        if (before.entries.mid(0, shown) != after.entries.mid(0, shown))
            roles << Model::ChipsRole;
    }
    if (before.overflowCount != after.overflowCount)
        roles << Model::OverflowCountRole << Model::OverflowTextRole;
    return roles;
}

// What a blank row gives for each role: the types a day's row gives, holding nothing.
QVariant dayRowBlankData(int role)
{
    switch (role) {
    case CalendarDayListModel::DateRole:
    case CalendarDayListModel::HeatRole:
    case CalendarDayListModel::TitleRole:
    case CalendarDayListModel::OverflowTextRole:
    case CalendarDayListModel::ReviewHelpTextRole:
        // Heat is the one text with a word for "nothing", the same "none" a day without activity
        // gives.
        return role == CalendarDayListModel::HeatRole ? QStringLiteral("none") : QString();
    case CalendarDayListModel::DayNumberRole:
    case CalendarDayListModel::OverflowCountRole:
        return 0;
    case CalendarDayListModel::ReviewCountRole:
        return qint64(0);
    case CalendarDayListModel::ChipsRole:
    case CalendarDayListModel::EntriesRole:
        return QVariantList();
    case CalendarDayListModel::IsBlankRole:
        return true;
    case CalendarDayListModel::IsHeatHighRole:
    case CalendarDayListModel::IsTodayRole:
    case CalendarDayListModel::IsSelectedRole:
    case CalendarDayListModel::IsDimmedRole:
    case CalendarDayListModel::IsInStreakRole:
        return false;
    default:
        return {};
    }
}

} // namespace

QString CalendarDayRow::overflowText() const
{
    // Without surplus entries the text is empty, so "+0 more" is never shown; with two it is "+2
    // more".
    if (overflowCount < 1)
        return {};
    return QStringLiteral("+%1 more").arg(overflowCount);
}

QString CalendarDayRow::reviewHelpText() const
{
    if (reviewCount < 1)
        return {};
    return countedNoun(reviewCount, QStringLiteral("card")) + QStringLiteral(" reviewed");
}

CalendarDayListModel::CalendarDayListModel(QObject *parent) : QAbstractListModel(parent) {}

QObject *CalendarDayListModel::calendarObject() const
{
    return m_calendar.data();
}

void CalendarDayListModel::setCalendarObject(QObject *calendar)
{
    // An object of another type casts to null and therefore clears the calendar.
    setCalendar(qobject_cast<CalendarViewModel *>(calendar));
}

void CalendarDayListModel::setCalendar(CalendarViewModel *calendar)
{
    // Setting the same calendar again must stop here, or its signals would be connected twice and
    // each change handled twice.
    if (m_calendar == calendar)
        return;
    // Cuts every connection from the old calendar to this model, so its later changes no longer
    // reach the rows.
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
    // Listeners to this signal still see the previous rows; refresh replaces them next, or removes
    // them when the calendar is null.
    emit calendarChanged();
    refresh();
}

QList<CalendarDayRow> CalendarDayListModel::rowsOf(const CalendarViewModel &calendar)
{
    const bool isMonth = calendar.mode() == CalendarViewModel::Mode::month;
    // The day view also names the month. Month mode uses neither template, since its rows keep an
    // empty title.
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
        // Dimming marks the days of neighbouring months in a month grid; in the other modes no day
        // is dimmed.
        row.isDimmed = isMonth && !calendar.isInAnchorMonth(snapshot.date);
        row.isInStreak = calendar.isInStreak(snapshot.date);
        if (!isMonth)
            row.title = CalendarViewModel::selectedDayTitle(snapshot.date, calendar.today(), titleTemplate,
                                                            calendar.timeZone());
        const QList<CalendarEntry> entries = calendar.entries(snapshot.date);
        row.entries.reserve(entries.size());
        for (const CalendarEntry &entry : entries)
            row.entries.append(calendarChipPresentation(entry));
        // Clamped at zero, because a day with fewer entries than visible chips would otherwise
        // give a negative count.
        row.overflowCount = std::max<qsizetype>(0, snapshot.entryCount() - CalendarDayRow::visibleChipCount);
        rows.append(std::move(row));
    }
    return rows;
}

void CalendarDayListModel::appendDay(CalendarDayRow row)
{
    // Both variant lists are built before the row is moved into m_rows, as the move may leave its
    // entries empty. Appending to all three lists here keeps their indexes aligned.
    m_chipVariants.append(dayRowChipVariants(row.entries, CalendarDayRow::visibleChipCount));
    m_entryVariants.append(dayRowChipVariants(row.entries, row.entries.size()));
    m_rows.append(std::move(row));
}

void CalendarDayListModel::refresh()
{
    QList<CalendarDayRow> rows = m_calendar ? rowsOf(*m_calendar) : QList<CalendarDayRow>();
    const bool isMonth = m_calendar && m_calendar->mode() == CalendarViewModel::Mode::month;
    // Between calls m_rows never holds more days than m_shownRows; the shown rows past its end are
    // the blank ones. The steps below rely on this and run in order: drop surplus rows, update
    // kept days, convert between days and blanks, then insert.
    const qsizetype daysBefore = m_rows.size();
    // In month mode the list is padded: 35 days with a month row count of 42 show 42 rows, the
    // last 7 blank. In other modes the padding does not apply.
    const qsizetype shownAfter = std::max(rows.size(), isMonth ? m_monthRowCount : 0);
    // Rows past the new end go first; the cells of the rows kept are reused.
    if (shownAfter < m_shownRows) {
        beginRemoveRows({}, static_cast<int>(shownAfter), static_cast<int>(m_shownRows - 1));
        // Blank rows have no element in m_rows, so the cut may lie beyond the days. Going from 42
        // shown rows with 35 days to 40 keeps all 35, and resizing to 40 would create false days.
        const qsizetype days = std::min(m_rows.size(), shownAfter);
        m_rows.resize(days);
        m_chipVariants.resize(days);
        m_entryVariants.resize(days);
        m_shownRows = shownAfter;
        endRemoveRows();
    }
    // Only the days whose values changed are told, with the roles that changed, so their cells
    // alone redraw and only what shows those values.
    for (qsizetype index = 0; index < std::min(m_rows.size(), rows.size()); ++index) {
        const QList<int> roles = dayRowChangedRoles(m_rows.at(index), rows.at(index));
        if (roles.isEmpty())
            continue;
        // The new row is stored before dataChanged goes out, because views read data() in answer
        // to that signal.
        m_rows[index] = std::move(rows[index]);
        // The cached lists are rebuilt only when their role changed; otherwise the old ones still
        // match the row.
        if (roles.contains(ChipsRole))
            m_chipVariants[index] = dayRowChipVariants(m_rows.at(index).entries, CalendarDayRow::visibleChipCount);
        if (roles.contains(EntriesRole))
            m_entryVariants[index] = dayRowChipVariants(m_rows.at(index).entries, m_rows.at(index).entries.size());
        const QModelIndex changed = this->index(static_cast<int>(index));
        emit dataChanged(changed, changed, roles);
    }
    // Days that turn blank, or blank rows that turn days.
    if (m_rows.size() > rows.size()) {
        // With 42 shown rows, going from 42 days to 35 turns rows 35 to 41 blank. No roles are
        // named in the signal because nearly everything about such a row may change, and an empty
        // role list means all of them.
        const int first = static_cast<int>(rows.size());
        const int last = static_cast<int>(m_rows.size() - 1);
        m_rows.resize(rows.size());
        m_chipVariants.resize(rows.size());
        m_entryVariants.resize(rows.size());
        emit dataChanged(index(first), index(last));
    } else if (m_rows.size() < std::min(rows.size(), m_shownRows)) {
        // The reverse case: going from 35 days to 42 fills the blank rows 35 to 41 in place. Days
        // beyond m_shownRows wait for the insertion below, since views do not know those rows yet.
        const int first = static_cast<int>(m_rows.size());
        const int last = static_cast<int>(std::min(rows.size(), m_shownRows) - 1);
        for (int row = first; row <= last; ++row)
            appendDay(std::move(rows[row]));
        emit dataChanged(index(first), index(last));
    }
    if (shownAfter > m_shownRows) {
        beginInsertRows({}, static_cast<int>(m_shownRows), static_cast<int>(shownAfter - 1));
        // Starts where the days end. From an empty model, 35 days with 42 rows to show insert rows
        // 0 to 41, append 35 days and leave the other 7 blank.
        for (qsizetype row = m_rows.size(); row < rows.size(); ++row)
            appendDay(std::move(rows[row]));
        m_shownRows = shownAfter;
        endInsertRows();
    }
    // Compares days, not shown rows, so a change in the number of blank rows alone does not emit
    // it.
    if (m_rows.size() != daysBefore)
        emit countChanged();
}

void CalendarDayListModel::setMonthRowCount(int count)
{
    // A negative count is taken as 0, which means no padding.
    const qsizetype rows = std::max(0, count);
    if (rows == m_monthRowCount)
        return;
    m_monthRowCount = rows;
    emit monthRowCountChanged();
    // Outside month mode the new count does not alter the rows, but it is kept and applies when
    // the month is shown next.
    refresh();
}

void CalendarDayListModel::refreshSelection()
{
    if (!m_calendar)
        return;
    // At most the day that lost the selection and the day that gained it are reported. If the new
    // day is not among the rows, the old one is just deselected.
    const LocalDate &selected = m_calendar->selectedDay();
    for (qsizetype index = 0; index < m_rows.size(); ++index) {
        CalendarDayRow &row = m_rows[index];
        const bool isSelected = row.date == selected;
        if (row.isSelected == isSelected)
            continue;
        // Stored in the row as well, so the next refresh compares against the current flag and
        // does not report it again.
        row.isSelected = isSelected;
        const QModelIndex changed = this->index(static_cast<int>(index));
        emit dataChanged(changed, changed, {IsSelectedRole});
    }
}

int CalendarDayListModel::indexOf(const QString &day) const
{
    const std::optional<LocalDate> date = localDateFromText(day);
    // Text that is no date and a date outside the rows both give -1. Only m_rows is searched, so a
    // blank row is never found.
    if (!date)
        return -1;
    for (qsizetype index = 0; index < m_rows.size(); ++index)
        if (m_rows.at(index).date == *date)
            return static_cast<int>(index);
    return -1;
}

int CalendarDayListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent has no children. Blank rows are counted.
    return parent.isValid() ? 0 : static_cast<int>(m_shownRows);
}

QVariant CalendarDayListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_shownRows)
        return {};
    // This test has to precede the access below: a blank row is a valid index for the view but has
    // no element in m_rows.
    if (index.row() >= m_rows.size())
        return dayRowBlankData(role);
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
        // Served from the cache, so repeated reads by a view do not convert the chips again.
        return m_chipVariants.at(index.row());
    case EntriesRole:
        return m_entryVariants.at(index.row());
    case OverflowCountRole:
        return static_cast<int>(row.overflowCount);
    case OverflowTextRole:
        return row.overflowText();
    case ReviewHelpTextRole:
        return row.reviewHelpText();
    case IsBlankRole:
        return false;
    default:
        return {};
    }
}

QHash<int, QByteArray> CalendarDayListModel::roleNames() const
{
    // These names are how QML delegates address the roles, so renaming one breaks the bindings
    // that use it.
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
            {ReviewHelpTextRole, "reviewHelpText"},
            {IsBlankRole, "isBlank"}};
}

} // namespace tavrel
