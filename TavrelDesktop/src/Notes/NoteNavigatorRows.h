#pragma once

// What the notes list column shows of the list model: its sort orders, the notes sorted by one, the
// count line and the rows of the flat or folder-grouped list, sorted anew on every change (nothing
// sorted is cached).

#include "Notes/StudyNoteSummary.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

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

// One entry of the list column: a note, or the header of a folder group in the grouped list.
struct NoteNavigatorRow {
    struct Header {
        QString key; // noteFolderGroupKey of the group
        QString name;
        qsizetype count = 0;
        bool isCollapsed = false;
        bool isUnfiled = false;
        friend bool operator==(const Header &, const Header &) = default;
    };
    std::optional<Header> header; // none for a note
    StudyNoteSummary note;

    friend bool operator==(const NoteNavigatorRow &, const NoteNavigatorRow &) = default;
};

using NoteRowDateText = std::function<QString(const QDateTime &)>;

// The row as QML reads it, a map with `kind` "note" or "header":
// - note: id, title, preview, kindSymbol and kindTitle ("" without a kind), dateText, tags (at most
//   the first two, "#name");
// - header: key, name, count, isCollapsed, symbol ("tray" for the unfiled notes, else "folder").
[[nodiscard]] QVariantMap noteNavigatorRowRecord(const NoteNavigatorRow &row, const NoteRowDateText &dateText);

[[nodiscard]] QList<NoteNavigatorRow> noteNavigatorFlatRows(const QList<StudyNoteSummary> &notes, NoteSortOrder order);
// A collapsed group shows its header alone; the groups keep their order, their notes are sorted.
[[nodiscard]] QList<NoteNavigatorRow> noteNavigatorGroupedRows(const QList<NoteFolderGroup> &groups, NoteSortOrder order,
                                                               const QSet<QString> &collapsedKeys);

// The rows for the column's lazy list: each row's texts (its date above all) are made only when the
// list asks for that row, so a keystroke over thousands of notes formats only the rows in view.
// One role, "row", with the noteNavigatorRowRecord map.
class NoteNavigatorRowModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Role { rowRole = Qt::UserRole + 1 };

    explicit NoteNavigatorRowModel(NoteRowDateText dateText, QObject *parent = nullptr);

    void setRows(QList<NoteNavigatorRow> rows);
    [[nodiscard]] const QList<NoteNavigatorRow> &rows() const { return m_rows; }

    [[nodiscard]] int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    // Every row's map, in order.
    [[nodiscard]] QVariantList records() const;

private:
    NoteRowDateText m_dateText;
    QList<NoteNavigatorRow> m_rows;
};

} // namespace tavrel
