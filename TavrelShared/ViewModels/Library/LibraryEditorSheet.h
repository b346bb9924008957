#pragma once

// The state of the folder and deck editor sheets: a new folder or deck in a given place, or one
// existing item restyled. The sheet edits a name (or title), a symbol and an accent, counts the name
// as the library counts it, and hands the trimmed name to the caller's save action; it closes only
// when that action reports the change stored. It never writes the library itself.

#include "Library/LibraryEntities.h"
#include "Library/LibraryEnumerations.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace tavrel {

class LibraryEditorSheet : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the library view model for one request.")
    // "create-root", "create-<parent id>", "edit-<id>" (folders); "create-unfiled", ... (decks).
    Q_PROPERTY(QString requestID READ requestID CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString confirmTitle READ confirmTitle CONSTANT)
    Q_PROPERTY(QString namePlaceholder READ namePlaceholder CONSTANT)
    Q_PROPERTY(int maxLength READ maxLength CONSTANT)
    Q_PROPERTY(QStringList symbolChoices READ symbolChoices CONSTANT)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString symbolName READ symbolName WRITE setSymbolName NOTIFY symbolNameChanged)
    // The accent's raw value.
    Q_PROPERTY(QString accent READ accentText WRITE setAccentText NOTIFY accentChanged)
    // The trimmed name's length in user-perceived characters, and "12/80".
    Q_PROPERTY(int nameLength READ nameLength NOTIFY nameChanged)
    Q_PROPERTY(QString counterText READ counterText NOTIFY nameChanged)
    Q_PROPERTY(bool isNameTooLong READ isNameTooLong NOTIFY nameChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY nameChanged)

public:
    enum class ItemKind { folder, deck };
    // (trimmed name, symbol name, accent) -> whether the change was stored.
    using SaveAction = std::function<bool(const QString &name, const QString &symbolName, DeckAccent accent)>;

    static inline const QString folderSymbolDefault = QStringLiteral("folder.fill");
    static inline const QString deckSymbolDefault = QStringLiteral("square.stack.3d.up.fill");

    // A new folder or deck inside `place` (none: the top level, or unfiled).
    [[nodiscard]] static std::unique_ptr<LibraryEditorSheet> creating(ItemKind kind, const std::optional<QUuid> &place,
                                                                      SaveAction onSave);
    [[nodiscard]] static std::unique_ptr<LibraryEditorSheet> editing(const Folder &folder, SaveAction onSave);
    [[nodiscard]] static std::unique_ptr<LibraryEditorSheet> editing(const Deck &deck, SaveAction onSave);

    [[nodiscard]] ItemKind kind() const { return m_kind; }
    [[nodiscard]] bool isCreating() const { return m_isCreating; }
    [[nodiscard]] const QString &requestID() const { return m_requestID; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString confirmTitle() const;
    [[nodiscard]] QString namePlaceholder() const;
    [[nodiscard]] int maxLength() const { return maximumLibraryNameLength; }
    [[nodiscard]] QStringList symbolChoices() const;

    [[nodiscard]] const QString &name() const { return m_name; }
    void setName(const QString &name);
    [[nodiscard]] const QString &symbolName() const { return m_symbolName; }
    void setSymbolName(const QString &symbolName);
    [[nodiscard]] DeckAccent accent() const { return m_accent; }
    void setAccent(DeckAccent accent);

    [[nodiscard]] QString trimmedName() const;
    [[nodiscard]] int nameLength() const;
    [[nodiscard]] QString counterText() const;
    [[nodiscard]] bool isNameTooLong() const { return nameLength() > maxLength(); }
    [[nodiscard]] bool canSave() const;

    // Does nothing unless canSave. Hands the trimmed name, the symbol and the accent to the save
    // action; on true emits dismissRequested, on false keeps every field as typed.
    Q_INVOKABLE bool save();

signals:
    void nameChanged();
    void symbolNameChanged();
    void accentChanged();
    // The change was stored: the sheet closes.
    void dismissRequested();

private:
    LibraryEditorSheet(ItemKind kind, bool isCreating, QString requestID, QString name, QString symbolName,
                       DeckAccent accent, SaveAction onSave);
    [[nodiscard]] QString accentText() const { return rawValue(m_accent); }
    void setAccentText(const QString &text);

    ItemKind m_kind;
    bool m_isCreating;
    QString m_requestID;
    QString m_name;
    QString m_symbolName;
    DeckAccent m_accent;
    SaveAction m_onSave;
};

} // namespace tavrel
