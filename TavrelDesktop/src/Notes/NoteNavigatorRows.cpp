#include "Notes/NoteNavigatorRows.h"

#include "ViewModels/Notes/NotesListViewModel.h"
#include "ViewModels/Notes/StudyNoteSummaryRecord.h"

#include <QCollator>
#include <QVariantMap>

#include <algorithm>

namespace tavrel {

namespace {

QVariantMap noteNavigatorNoteRow(const StudyNoteSummary &note, const NoteRowDateText &dateText)
{
    QStringList tags;
    for (const StudyNoteTag &tag : note.tags) {
        if (tags.size() == 2)
            break;
        tags.append(QLatin1Char('#') + tag.name);
    }
    const std::optional<StudyNoteKind> &kind = note.properties.kind;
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

} // namespace

QString rawValue(NoteSortOrder order)
{
    switch (order) {
    case NoteSortOrder::lastEdited: return QStringLiteral("lastEdited");
    case NoteSortOrder::firstEdited: return QStringLiteral("firstEdited");
    case NoteSortOrder::title: return QStringLiteral("title");
    }
    return {};
}

std::optional<NoteSortOrder> noteSortOrderFromRawValue(QStringView text)
{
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
    static const QList<NoteSortOrder> orders{NoteSortOrder::lastEdited, NoteSortOrder::firstEdited, NoteSortOrder::title};
    return orders;
}

QList<StudyNoteSummary> sortedNotes(QList<StudyNoteSummary> notes, NoteSortOrder order)
{
    switch (order) {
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
        std::stable_sort(keys.begin(), keys.end(),
                         [](const auto &a, const auto &b) { return a.first.compare(b.first) < 0; });
        QList<StudyNoteSummary> sorted;
        sorted.reserve(notes.size());
        for (const auto &key : keys)
            sorted.append(std::move(notes[key.second]));
        return sorted;
    }
    }
    return notes;
}

QString noteNavigatorCountText(qsizetype shown, qsizetype total, bool isNarrowed)
{
    const QString noun = total == 1 ? QStringLiteral("note") : QStringLiteral("notes");
    if (isNarrowed)
        return QStringLiteral("%1 of %2 %3").arg(shown).arg(total).arg(noun);
    return QStringLiteral("%1 %2").arg(total).arg(noun);
}

QString noteFolderGroupKey(const std::optional<QUuid> &folderID)
{
    return folderID ? folderID->toString(QUuid::WithoutBraces) : QString();
}

QVariantList noteNavigatorFlatRows(const QList<StudyNoteSummary> &notes, NoteSortOrder order,
                                   const NoteRowDateText &dateText)
{
    QVariantList rows;
    rows.reserve(notes.size());
    for (const StudyNoteSummary &note : sortedNotes(notes, order))
        rows.append(noteNavigatorNoteRow(note, dateText));
    return rows;
}

QVariantList noteNavigatorGroupedRows(const QList<NoteFolderGroup> &groups, NoteSortOrder order,
                                      const QSet<QString> &collapsedKeys, const NoteRowDateText &dateText)
{
    QVariantList rows;
    for (const NoteFolderGroup &group : groups) {
        const QString key = noteFolderGroupKey(group.id);
        const bool isCollapsed = collapsedKeys.contains(key);
        rows.append(QVariantMap{
            {QStringLiteral("kind"), QStringLiteral("header")},
            {QStringLiteral("key"), key},
            {QStringLiteral("name"), group.name},
            {QStringLiteral("count"), int(group.notes.size())},
            {QStringLiteral("isCollapsed"), isCollapsed},
            {QStringLiteral("symbol"), group.id ? QStringLiteral("folder") : QStringLiteral("tray")},
        });
        if (isCollapsed)
            continue;
        for (const StudyNoteSummary &note : sortedNotes(group.notes, order))
            rows.append(noteNavigatorNoteRow(note, dateText));
    }
    return rows;
}

} // namespace tavrel
