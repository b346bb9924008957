#pragma once

// The "FOLDERS" and "DECKS" sections of one library page as the rows of a lazily built list, so that
// a page of hundreds of folders makes only the tiles in view. Each tile's texts and mastery are worked
// out once per library snapshot; scrolling and rebinding read the stored values. The rows follow the
// snapshot, and are regrouped when the number of columns changes.

#include <QAbstractListModel>
#include <QList>
#include <QMetaType>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tavrel {

class FoldersViewModel;
struct Folder;
struct Deck;

// One folder or deck tile, as its grid cell shows it and its menu acts on it.
struct LibraryTileRecord {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(bool isFolder MEMBER isFolder)
    // The folder's name or the deck's title.
    Q_PROPERTY(QString title MEMBER title)
    // "3 decks · 40 cards" for a folder, "2 due · 40 cards" for a deck.
    Q_PROPERTY(QString countLine MEMBER countLine)
    Q_PROPERTY(QString symbolName MEMBER symbolName)
    // The accent's raw value ("blue", "teal", ...).
    Q_PROPERTY(QString accent MEMBER accent)
    // The mastered fraction, 0 to 1, and its percentage text ("13%").
    Q_PROPERTY(double mastery MEMBER mastery)
    Q_PROPERTY(QString masteryText MEMBER masteryText)

public:
    QString id;
    bool isFolder = true;
    QString title;
    QString countLine;
    QString symbolName;
    QString accent;
    double mastery = 0.0;
    QString masteryText;

    [[nodiscard]] static LibraryTileRecord ofFolder(const Folder &folder);
    [[nodiscard]] static LibraryTileRecord ofDeck(const Deck &deck);

    friend bool operator==(const LibraryTileRecord &, const LibraryTileRecord &) = default;
};

// Roles of each row:
// - `section` (QString): "folders" or "decks", the ListView section whose title heads the rows;
// - `isFolderSection` (bool): whether the row holds folder tiles;
// - `tiles` (QVariantList of LibraryTileRecord): the row's tiles, left to right, at most `columns`;
// - `isLastRow` (bool): the last row of its section.
class LibraryTileRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *folders READ foldersObject WRITE setFoldersObject NOTIFY foldersChanged)
    // The folder whose page this is; empty for the library root. An id that names no folder of the
    // snapshot gives no rows.
    Q_PROPERTY(QString folderId READ folderId WRITE setFolderId NOTIFY folderIdChanged)
    // Tiles per row, at least 1.
    Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY columnsChanged)
    Q_PROPERTY(int folderTileCount READ folderTileCount NOTIFY tilesChanged)
    Q_PROPERTY(int deckTileCount READ deckTileCount NOTIFY tilesChanged)

public:
    enum Role { sectionRole = Qt::UserRole + 1, isFolderSectionRole, tilesRole, isLastRowRole };

    explicit LibraryTileRows(QObject *parent = nullptr);

    [[nodiscard]] FoldersViewModel *folders() const { return m_folders; }
    void setFolders(FoldersViewModel *folders);
    [[nodiscard]] QString folderId() const { return m_folderId; }
    void setFolderId(const QString &folderId);
    [[nodiscard]] int columns() const { return m_columns; }
    void setColumns(int columns);

    [[nodiscard]] const QList<LibraryTileRecord> &folderTiles() const { return m_folderTiles; }
    [[nodiscard]] const QList<LibraryTileRecord> &deckTiles() const { return m_deckTiles; }
    [[nodiscard]] int folderTileCount() const { return int(m_folderTiles.size()); }
    [[nodiscard]] int deckTileCount() const { return int(m_deckTiles.size()); }

    [[nodiscard]] int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

signals:
    void foldersChanged();
    void folderIdChanged();
    void columnsChanged();
    void tilesChanged();

private:
    // A run of one section's tiles shown as one row.
    struct Row {
        bool isFolderSection = true;
        qsizetype first = 0;
        qsizetype count = 0;
        bool isLast = false;
    };

    [[nodiscard]] QObject *foldersObject() const;
    void setFoldersObject(QObject *folders);
    // Reads the page's tiles from the snapshot; the rows are made again only when they differ.
    void refreshTiles();
    void regroupRows();
    [[nodiscard]] QList<Row> groupedRows() const;

    QPointer<FoldersViewModel> m_folders;
    QMetaObject::Connection m_snapshotConnection;
    QString m_folderId;
    int m_columns = 1;
    QList<LibraryTileRecord> m_folderTiles;
    QList<LibraryTileRecord> m_deckTiles;
    QList<Row> m_rows;
};

} // namespace tavrel

Q_DECLARE_METATYPE(tavrel::LibraryTileRecord)
