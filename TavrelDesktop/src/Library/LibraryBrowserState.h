#pragma once

// The library browser's route path and page identity: the root, a folder or a deck page, and the
// pages a back action returns to. Opening or leaving a page ends the selection mode; a pending deck
// or folder from another section replaces the whole path with the way down to it.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tavrel {

class FoldersViewModel;

class LibraryBrowserState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *folders READ foldersObject WRITE setFoldersObject NOTIFY foldersChanged)
    // [{kind: "folder" | "deck", id}], the last one being the current page.
    Q_PROPERTY(QVariantList path READ path NOTIFY pathChanged)
    // "library", "folder-<id>" or "deck-<id>".
    Q_PROPERTY(QString pageID READ pageID NOTIFY pathChanged)
    Q_PROPERTY(QString pageKind READ pageKind NOTIFY pathChanged)
    Q_PROPERTY(QString pageItemId READ pageItemId NOTIFY pathChanged)
    Q_PROPERTY(bool isNavigatingBack READ isNavigatingBack NOTIFY pathChanged)

public:
    struct Route {
        enum class Kind { folder, deck } kind = Kind::folder;
        QUuid id;
        friend bool operator==(const Route &, const Route &) = default;
    };

    explicit LibraryBrowserState(QObject *parent = nullptr);

    [[nodiscard]] FoldersViewModel *folders() const { return m_folders; }
    void setFolders(FoldersViewModel *folders);
    [[nodiscard]] const QList<Route> &routes() const { return m_path; }
    [[nodiscard]] QVariantList path() const;
    [[nodiscard]] QString pageID() const;
    [[nodiscard]] QString pageKind() const;
    [[nodiscard]] QString pageItemId() const;
    [[nodiscard]] bool isNavigatingBack() const { return m_isNavigatingBack; }

    Q_INVOKABLE void openFolder(const QString &folderId);
    Q_INVOKABLE void openDeck(const QString &deckId);
    void openRoute(const Route &route);
    // Does nothing at the root.
    Q_INVOKABLE void navigateBack();
    // The way down to a deck (through its folders) or a folder; false when the id is no identifier.
    Q_INVOKABLE bool showDeck(const QString &deckId);
    Q_INVOKABLE bool showFolder(const QString &folderId);
    // The most folder levels a path to a folder holds.
    static constexpr qsizetype maxRouteDepth = 64;
    // The folder routes from the top level down to the folder: empty when the folder is not in the
    // snapshot, and only its `maxRouteDepth` innermost levels when it lies deeper.
    [[nodiscard]] QList<Route> routePathToFolder(const QUuid &folderID) const;
    // Whether the current page is the page of that item.
    Q_INVOKABLE bool isCurrentPage(const QString &id) const;

    // Texts of the pages and tiles, with the singular for a count of one ("1 folder · 1 deck").
    // "2 folders · 5 decks": root folders, and their decks with the unfiled ones.
    Q_INVOKABLE QString librarySubtitle() const;
    // "Select folders or decks to move", or "3 selected".
    Q_INVOKABLE QString selectionSubtitle() const;
    // "[2 folders · ]3 decks · 40 cards".
    Q_INVOKABLE QString folderSubtitle(const QString &folderId) const;
    // The folder's mastery fraction (0 when it is not in the snapshot).
    Q_INVOKABLE double folderMastery(const QString &folderId) const;
    // "13%": 100 from 1 on, otherwise the fraction (0 below 0) rounded half away from zero.
    Q_INVOKABLE static QString masteryPercent(double fraction);

    // Moves one tile's item; an empty target is the top level. False with the view model's text.
    Q_INVOKABLE bool moveFolder(const QString &folderId, const QString &targetFolderId);
    Q_INVOKABLE bool moveDeck(const QString &deckId, const QString &targetFolderId);
    // Archives the requested item; its page is left only when it went to the archive, so a failed
    // delete stays on its page with the view model's text.
    Q_INVOKABLE bool confirmDelete(const QVariant &request);

signals:
    void foldersChanged();
    void pathChanged();

private:
    [[nodiscard]] QObject *foldersObject() const;
    void setFoldersObject(QObject *folders);
    void endSelection();
    void replacePath(QList<Route> path, bool back);

    FoldersViewModel *m_folders = nullptr;
    QList<Route> m_path;
    bool m_isNavigatingBack = false;
};

} // namespace tavrel
