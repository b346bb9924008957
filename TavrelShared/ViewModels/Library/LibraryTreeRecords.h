#pragma once

// The library tree, the card grid and the multi-selection as QML reads them: each record wraps the
// domain value the view model holds and reads its fields from it, so the value stays the one
// declaration. Identifiers are the UUIDs' text without braces; absent ones are empty texts.

#include "Library/LibraryEntities.h"

#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <variant>

namespace tavrel {

// The identifier text QML passes back to the view models.
[[nodiscard]] QString libraryRecordID(const QUuid &id);
[[nodiscard]] QString libraryRecordID(const std::optional<QUuid> &id);
// Nothing for a text that is no identifier.
[[nodiscard]] std::optional<QUuid> libraryRecordUUID(const QString &text);

// One folder of the tree: a tile, a page header, a move-menu entry.
struct LibraryFolderRecord {
    Q_GADGET
    Q_PROPERTY(QString id READ id)
    Q_PROPERTY(QString parentFolderId READ parentFolderId)
    Q_PROPERTY(QString name READ name)
    Q_PROPERTY(QString symbolName READ symbolName)
    // The accent's raw value ("blue", "teal", ...).
    Q_PROPERTY(QString accent READ accent)
    Q_PROPERTY(qint64 deckCount READ deckCount)
    Q_PROPERTY(qint64 cardCount READ cardCount)
    Q_PROPERTY(qint64 dueCount READ dueCount)
    // Whether the move menu shows it as a submenu.
    Q_PROPERTY(bool hasChildFolders READ hasChildFolders)

public:
    Folder value;
    bool childFolders = false;

    [[nodiscard]] QString id() const { return libraryRecordID(value.id); }
    [[nodiscard]] QString parentFolderId() const { return libraryRecordID(value.parentFolderId); }
    [[nodiscard]] QString name() const { return value.name; }
    [[nodiscard]] QString symbolName() const { return value.symbolName; }
    [[nodiscard]] QString accent() const;
    [[nodiscard]] qint64 deckCount() const { return value.deckCount(); }
    [[nodiscard]] qint64 cardCount() const { return value.cardCount(); }
    [[nodiscard]] qint64 dueCount() const { return value.dueCount(); }
    [[nodiscard]] bool hasChildFolders() const { return childFolders; }

    friend bool operator==(const LibraryFolderRecord &, const LibraryFolderRecord &) = default;
};

// One deck of the tree, with the counts its tile shows.
struct LibraryDeckRecord {
    Q_GADGET
    Q_PROPERTY(QString id READ id)
    Q_PROPERTY(QString folderId READ folderId)
    Q_PROPERTY(QString title READ title)
    Q_PROPERTY(QString subtitle READ subtitle)
    Q_PROPERTY(QString symbolName READ symbolName)
    Q_PROPERTY(QString accent READ accent)
    Q_PROPERTY(qint64 cardCount READ cardCount)
    Q_PROPERTY(qint64 dueCount READ dueCount)
    Q_PROPERTY(qint64 masteredCount READ masteredCount)
    Q_PROPERTY(qint64 learningCount READ learningCount)
    Q_PROPERTY(double progress READ progress)

public:
    Deck value;

    [[nodiscard]] QString id() const { return libraryRecordID(value.id); }
    [[nodiscard]] QString folderId() const { return libraryRecordID(value.folderId); }
    [[nodiscard]] QString title() const { return value.title; }
    [[nodiscard]] QString subtitle() const { return value.subtitle; }
    [[nodiscard]] QString symbolName() const { return value.symbolName; }
    [[nodiscard]] QString accent() const;
    [[nodiscard]] qint64 cardCount() const { return value.stats().cardCount; }
    [[nodiscard]] qint64 dueCount() const { return value.stats().dueCount; }
    [[nodiscard]] qint64 masteredCount() const { return value.stats().masteredCount; }
    [[nodiscard]] qint64 learningCount() const { return value.stats().learningCount; }
    [[nodiscard]] double progress() const { return value.progress(); }

    friend bool operator==(const LibraryDeckRecord &, const LibraryDeckRecord &) = default;
};

// One card of a deck's list or grid.
struct LibraryCardRecord {
    Q_GADGET
    Q_PROPERTY(QString id READ id)
    Q_PROPERTY(QString deckId READ deckId)
    // The type's raw value and its title ("basic", "Basic").
    Q_PROPERTY(QString type READ type)
    Q_PROPERTY(QString typeTitle READ typeTitle)
    // The sides' preview texts.
    Q_PROPERTY(QString front READ front)
    Q_PROPERTY(QString back READ back)
    Q_PROPERTY(QStringList tagNames READ tagNames)

public:
    Flashcard value;

    [[nodiscard]] QString id() const { return libraryRecordID(value.id); }
    [[nodiscard]] QString deckId() const { return libraryRecordID(value.deckId); }
    [[nodiscard]] QString type() const;
    [[nodiscard]] QString typeTitle() const;
    [[nodiscard]] QString front() const;
    [[nodiscard]] QString back() const;
    [[nodiscard]] QStringList tagNames() const;

    friend bool operator==(const LibraryCardRecord &, const LibraryCardRecord &) = default;
};

// One tag of a card grid's filter bar.
struct LibraryTagRecord {
    Q_GADGET
    Q_PROPERTY(QString id READ id)
    Q_PROPERTY(QString name READ name)
    // Whether it filters the grid now.
    Q_PROPERTY(bool isFiltering READ isFiltering)

public:
    CardTag value;
    bool filtering = false;

    [[nodiscard]] QString id() const { return libraryRecordID(value.id); }
    [[nodiscard]] QString name() const { return value.name; }
    [[nodiscard]] bool isFiltering() const { return filtering; }

    friend bool operator==(const LibraryTagRecord &, const LibraryTagRecord &) = default;
};

// The multi-selection: QML asks `contains` of a folder, deck or card id inside a binding on the
// selection property, so the binding follows every change of it.
struct LibrarySelectionRecord {
    Q_GADGET
    Q_PROPERTY(int folderCount READ folderCount)
    Q_PROPERTY(int deckCount READ deckCount)
    Q_PROPERTY(int cardCount READ cardCount)
    Q_PROPERTY(int count READ count)

public:
    QSet<QUuid> folderIds;
    QSet<QUuid> deckIds;
    QSet<QUuid> cardIds;

    [[nodiscard]] int folderCount() const { return int(folderIds.size()); }
    [[nodiscard]] int deckCount() const { return int(deckIds.size()); }
    [[nodiscard]] int cardCount() const { return int(cardIds.size()); }
    [[nodiscard]] int count() const { return folderCount() + deckCount() + cardCount(); }
    Q_INVOKABLE bool contains(const QString &id) const;

    friend bool operator==(const LibrarySelectionRecord &, const LibrarySelectionRecord &) = default;
};

// A folder or deck the user asked to delete (move to the archive), with the confirmation's texts.
struct LibraryDeleteRequest {
    Q_GADGET
    Q_PROPERTY(QString id READ id)
    Q_PROPERTY(bool isFolder READ isFolder)
    // "Delete folder?" or "Delete deck?".
    Q_PROPERTY(QString title READ title)
    // "<name> moves to the Archive with its 2 decks and 1 card. You can restore it, or delete it for
    // good, from there."
    Q_PROPERTY(QString message READ message)

public:
    std::variant<std::monostate, Folder, Deck> item;

    [[nodiscard]] static LibraryDeleteRequest forFolder(Folder folder) { return {std::move(folder)}; }
    [[nodiscard]] static LibraryDeleteRequest forDeck(Deck deck) { return {std::move(deck)}; }

    [[nodiscard]] QString id() const;
    [[nodiscard]] bool isFolder() const { return std::holds_alternative<Folder>(item); }
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString message() const;

    friend bool operator==(const LibraryDeleteRequest &, const LibraryDeleteRequest &) = default;
};

} // namespace tavrel

Q_DECLARE_METATYPE(tavrel::LibraryDeleteRequest)
Q_DECLARE_METATYPE(tavrel::LibraryFolderRecord)
Q_DECLARE_METATYPE(tavrel::LibraryDeckRecord)
Q_DECLARE_METATYPE(tavrel::LibraryCardRecord)
Q_DECLARE_METATYPE(tavrel::LibraryTagRecord)
Q_DECLARE_METATYPE(tavrel::LibrarySelectionRecord)
