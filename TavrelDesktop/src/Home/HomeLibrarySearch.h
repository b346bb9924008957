#pragma once

// The home dashboard's search over folder and deck names: matches recomputed from the library
// snapshot on every change of the query (no debounce), folders before decks, at most eight.

#include "Library/LibraryRecords.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tavrel {

class FoldersViewModel;
struct FolderLibrarySnapshot;

// One hit: what was found and what opening it opens.
struct LibrarySearchResult {
    enum class TargetKind { folder, deck };
    struct Target {
        TargetKind kind = TargetKind::deck;
        QUuid id;

        friend bool operator==(const Target &, const Target &) = default;
    };

    QUuid id;
    QString name;
    QString symbolName;
    DeckAccent accent = DeckAccent::blue;
    QString kindLabel; // "Folder" or "Deck"
    Target target;

    friend bool operator==(const LibrarySearchResult &, const LibrarySearchResult &) = default;
};

inline constexpr qsizetype librarySearchResultLimit = 8;

// Plain name order: Unicode scalar values after canonical composition, no locale and no case
// folding, so "Zebra" sorts before "apple".
[[nodiscard]] bool librarySearchNameLess(const QString &a, const QString &b);

// The query trimmed of white space and newlines; an empty one finds nothing. Names contain it
// ignoring case but not accents. Folders (sorted), then decks of every folder and the unfiled decks
// (sorted), cut to the first eight.
[[nodiscard]] QList<LibrarySearchResult> librarySearchResults(const FolderLibrarySnapshot &snapshot,
                                                              const QString &query);

// The search field's state for QML: the query, the trimmed query and the matches of the shown
// library, and opening a match (which empties the query).
class HomeLibrarySearch : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *folders READ foldersObject WRITE setFoldersObject NOTIFY foldersChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString trimmedQuery READ trimmedQuery NOTIFY queryChanged)
    Q_PROPERTY(bool hasQuery READ hasQuery NOTIFY queryChanged)
    // [{id, name, symbolName, accent, kindLabel, targetKind ("folder" or "deck")}], in list order.
    Q_PROPERTY(QVariantList results READ resultItems NOTIFY resultsChanged)
    // "Nothing matches “q”." for the trimmed query.
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY queryChanged)

public:
    explicit HomeLibrarySearch(QObject *parent = nullptr);

    [[nodiscard]] QObject *foldersObject() const;
    void setFoldersObject(QObject *folders);
    void setFolders(FoldersViewModel *folders);
    [[nodiscard]] const QString &query() const { return m_query; }
    void setQuery(const QString &query);
    [[nodiscard]] QString trimmedQuery() const { return m_query.trimmed(); }
    [[nodiscard]] bool hasQuery() const { return !trimmedQuery().isEmpty(); }
    [[nodiscard]] const QList<LibrarySearchResult> &results() const { return m_results; }
    [[nodiscard]] QVariantList resultItems() const;
    [[nodiscard]] QString emptyMessage() const;

    // Empties the query, then asks for the folder or deck at that place of the list to open.
    Q_INVOKABLE void openResult(int index);
    // Return in the field: the first match opens; without matches nothing happens.
    Q_INVOKABLE void submit();

signals:
    void foldersChanged();
    void queryChanged();
    void resultsChanged();
    // Identifiers in their lower-case text form.
    void folderOpened(const QString &folderId);
    void deckOpened(const QString &deckId);

private:
    void recompute();

    QPointer<FoldersViewModel> m_folders;
    QString m_query;
    QList<LibrarySearchResult> m_results;
};

} // namespace tavrel
