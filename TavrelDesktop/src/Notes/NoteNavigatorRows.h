#pragma once

// What the notes list column shows of the list model: its sort orders, the notes sorted by one, the
// count line and the rows of the flat or folder-grouped list, worked out on every change as the
// column draws them (nothing sorted is cached).

#include "Notes/StudyNoteSummary.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>
#include <QVariantList>

#include <functional>
#include <optional>

namespace tavrel {

struct NoteFolderGroup;

enum class NoteSortOrder { lastEdited, firstEdited, title };

[[nodiscard]] QString rawValue(NoteSortOrder order);
[[nodiscard]] std::optional<NoteSortOrder> noteSortOrderFromRawValue(QStringView text);
// "Last edited", "Oldest first", "Title".
[[nodiscard]] QString menuTitle(NoteSortOrder order);
[[nodiscard]] const QList<NoteSortOrder> &allNoteSortOrders();

// A sorted copy; notes that compare equal keep the order they came in. Titles compare as the user's
// locale orders them, letter case aside, untitled notes as "Untitled note".
[[nodiscard]] QList<StudyNoteSummary> sortedNotes(QList<StudyNoteSummary> notes, NoteSortOrder order);

// "12 notes", or "3 of 12 notes" while a search or a filter narrows the list; the noun follows the total.
[[nodiscard]] QString noteNavigatorCountText(qsizetype shown, qsizetype total, bool isNarrowed);

// The collapsed-group key of a group: its folder id, or "" for the unfiled notes.
[[nodiscard]] QString noteFolderGroupKey(const std::optional<QUuid> &folderID);

// Rows of the list column, each a map with `kind` "note" or "header":
// - note: id, title, preview, kindSymbol and kindTitle ("" without a kind), dateText, tags (at most
//   the first two, "#name");
// - header: key, name, count, isCollapsed, symbol ("tray" for the unfiled notes, else "folder").
using NoteRowDateText = std::function<QString(const QDateTime &)>;
[[nodiscard]] QVariantList noteNavigatorFlatRows(const QList<StudyNoteSummary> &notes, NoteSortOrder order,
                                                 const NoteRowDateText &dateText);
// A collapsed group shows its header alone; the groups keep their order, their notes are sorted.
[[nodiscard]] QVariantList noteNavigatorGroupedRows(const QList<NoteFolderGroup> &groups, NoteSortOrder order,
                                                    const QSet<QString> &collapsedKeys, const NoteRowDateText &dateText);

} // namespace tavrel
