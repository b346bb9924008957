/*
 * Sorts note summaries, lays them out as rows with or without folder headers, and turns rows into
 * maps for QML. The flat and the grouped builder both sort through sortedNotes; the model takes
 * such a list in setRows and converts a row only when data() is asked for it. A new sort order has
 * to be added to rawValue, menuTitle, allNoteSortOrders and sortedNotes together, because parsing
 * a stored text runs over that list.
 */
#include "Notes/NoteNavigatorRows.h"

#include "ViewModels/Notes/NotesListViewModel.h"
#include "ViewModels/Notes/StudyNoteSummaryRecord.h"

#include <QCollator>
#include <QVariantMap>

#include <algorithm>

namespace tavrel {


QString rawValue(NoteSortOrder order)
{
    switch (order) {
    case NoteSortOrder::lastEdited: return QStringLiteral("lastEdited");
    case NoteSortOrder::firstEdited: return QStringLiteral("firstEdited");
    case NoteSortOrder::title: return QStringLiteral("title");
    }
    // Reached only by a value outside the enumerators, for instance one cast from an integer.
    return {};
}

std::optional<NoteSortOrder> noteSortOrderFromRawValue(QStringView text)
{
    // The match is exact, letter case included: "title" gives an order, "Title" gives none.
    for (NoteSortOrder order : allNoteSortOrders())
        if (rawValue(order) == text)
            return order;
    return std::nullopt;
}

QString menuTitle(NoteSortOrder order)
{
    switch (order) {
    case NoteSortOrder::lastEdited: return QStringLiteral("Last edited");
    case NoteSortOrder::firstEdited: return QStringLiteral("Oldest first");
    case NoteSortOrder::title: return QStringLiteral("Title");
    }
    return {};
}

const QList<NoteSortOrder> &allNoteSortOrders()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<NoteSortOrder> orders{NoteSortOrder::lastEdited, NoteSortOrder::firstEdited, NoteSortOrder::title};
    return orders;
}

QList<StudyNoteSummary> sortedNotes(QList<StudyNoteSummary> notes, NoteSortOrder order)
{
    switch (order) {
    // Both date orders go by updatedAt: notes edited on days 3, 1 and 2 come out as 3, 2, 1 here
    // and as 1, 2, 3 for firstEdited. The creation date plays no part.
    case NoteSortOrder::lastEdited:
        std::stable_sort(notes.begin(), notes.end(),
                         [](const StudyNoteSummary &a, const StudyNoteSummary &b) { return a.updatedAt > b.updatedAt; });
        break;
    case NoteSortOrder::firstEdited:
        std::stable_sort(notes.begin(), notes.end(),
                         [](const StudyNoteSummary &a, const StudyNoteSummary &b) { return a.updatedAt < b.updatedAt; });
        break;
    case NoteSortOrder::title: {
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // Each title is keyed once, not at every comparison; folded first, since a collator without
        // the system's collation library (the C locale's) would tell letter cases apart.
        QList<std::pair<QCollatorSortKey, qsizetype>> keys;
        keys.reserve(notes.size());
        for (qsizetype i = 0; i < notes.size(); ++i)
            keys.append({collator.sortKey(displayTitle(notes[i]).toCaseFolded()), i});
        // Only the sort key is compared, not the index, so stability decides between equal titles:
        // "beta", "Alpha", "alpha" give the indices 1, 2, 0.
        std::stable_sort(keys.begin(), keys.end(),
                         [](const auto &a, const auto &b) { return a.first.compare(b.first) < 0; });
        QList<StudyNoteSummary> sorted;
        sorted.reserve(notes.size());
        // Each index occurs once in `keys`, so no summary is moved from twice.
        for (const auto &key : keys)
            sorted.append(std::move(notes[key.second]));
        return sorted;
    }
    }
    return notes;
}

QString noteNavigatorCountText(qsizetype shown, qsizetype total, bool isNarrowed)
{
    // Shown 1 of 12 reads "1 of 12 notes", 0 of 1 reads "0 of 1 note"; when nothing narrows the
    // list, `shown` is not used.
    const QString noun = total == 1 ? QStringLiteral("note") : QStringLiteral("notes");
    if (isNarrowed)
        return QStringLiteral("%1 of %2 %3").arg(shown).arg(total).arg(noun);
    return QStringLiteral("%1 %2").arg(total).arg(noun);
}

QString noteFolderGroupKey(const std::optional<QUuid> &folderID)
{
    // A null QString equals an empty one, and a folder's id text is never empty, so the unfiled
    // group's key cannot meet a folder's.
    return folderID ? folderID->toString(QUuid::WithoutBraces) : QString();
}

QVariantMap noteNavigatorRowRecord(const NoteNavigatorRow &row, const NoteRowDateText &dateText)
{
    // The header decides what the row is; the `note` of a header row is only a default value and
    // is not read.
    if (row.header) {
        const NoteNavigatorRow::Header &header = *row.header;
        return QVariantMap{
            {QStringLiteral("kind"), QStringLiteral("header")},
            {QStringLiteral("key"), header.key},
            {QStringLiteral("name"), header.name},
            {QStringLiteral("count"), int(header.count)},
            {QStringLiteral("isCollapsed"), header.isCollapsed},
            {QStringLiteral("symbol"), header.isUnfiled ? QStringLiteral("tray") : QStringLiteral("folder")},
        };
    }
    const StudyNoteSummary &note = row.note;
    QStringList tags;
    for (const StudyNoteTag &tag : note.tags) {
        // A note tagged a, b and c gives "#a" and "#b".
        if (tags.size() == 2)
            break;
        tags.append(QLatin1Char('#') + tag.name);
    }
    const std::optional<StudyNoteKind> &kind = note.properties.kind;
    // `dateText` is tested before the call because calling an empty std::function throws; without
    // one the date is an empty text.
    return QVariantMap{
        {QStringLiteral("kind"), QStringLiteral("note")},
        {QStringLiteral("id"), note.id.toString(QUuid::WithoutBraces)},
        {QStringLiteral("title"), displayTitle(note)},
        {QStringLiteral("preview"), note.preview},
        {QStringLiteral("kindSymbol"), kind ? symbolName(*kind) : QString()},
        {QStringLiteral("kindTitle"), kind ? title(*kind) : QString()},
        {QStringLiteral("dateText"), dateText ? dateText(note.updatedAt) : QString()},
        {QStringLiteral("tags"), tags},
    };
}

QList<NoteNavigatorRow> noteNavigatorFlatRows(const QList<StudyNoteSummary> &notes, NoteSortOrder order)
{
    QList<NoteNavigatorRow> rows;
    rows.reserve(notes.size());
    // The loop runs over a sorted copy of its own, so its summaries can be moved into the rows.
    for (StudyNoteSummary &note : sortedNotes(notes, order))
        rows.append(NoteNavigatorRow{std::nullopt, std::move(note)});
    return rows;
}

QList<NoteNavigatorRow> noteNavigatorGroupedRows(const QList<NoteFolderGroup> &groups, NoteSortOrder order,
                                                 const QSet<QString> &collapsedKeys)
{
    QList<NoteNavigatorRow> rows;
    for (const NoteFolderGroup &group : groups) {
        const QString key = noteFolderGroupKey(group.id);
        const bool isCollapsed = collapsedKeys.contains(key);
        // The count is that of the whole group, collapsed or not: a group of 3 notes gives 4 rows
        // when open and a single row with count 3 when collapsed. A group without notes still gets
        // its header.
        rows.append(NoteNavigatorRow{NoteNavigatorRow::Header{key, group.name, group.notes.size(), isCollapsed, !group.id},
                                     StudyNoteSummary{}});
        if (isCollapsed)
            continue;
        for (StudyNoteSummary &note : sortedNotes(group.notes, order))
            rows.append(NoteNavigatorRow{std::nullopt, std::move(note)});
    }
    return rows;
}

NoteNavigatorRowModel::NoteNavigatorRowModel(NoteRowDateText dateText, QObject *parent)
    : QAbstractListModel(parent)
    , m_dateText(std::move(dateText))
{
}

void NoteNavigatorRowModel::setRows(QList<NoteNavigatorRow> rows)
{
    // m_rows may change only between these two calls, or attached views would keep indexes into
    // the old list.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int NoteNavigatorRowModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is one of the rows, and a row of a flat list has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant NoteNavigatorRowModel::data(const QModelIndex &index, int role) const
{
    if (role != rowRole || !index.isValid() || index.row() >= m_rows.size())
        return {};
    return noteNavigatorRowRecord(m_rows.at(index.row()), m_dateText);
}

QHash<int, QByteArray> NoteNavigatorRowModel::roleNames() const
{
    return {{rowRole, QByteArrayLiteral("row")}};
}

QVariantList NoteNavigatorRowModel::records() const
{
    // Converts all the rows at once, dates included, where data() converts one.
    QVariantList records;
    records.reserve(m_rows.size());
    for (const NoteNavigatorRow &row : m_rows)
        records.append(noteNavigatorRowRecord(row, m_dateText));
    return records;
}

} // namespace tavrel
