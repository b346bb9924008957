#pragma once

// The archive section: the archived folders and decks, restoring one, deleting one for good or
// emptying the archive, with one failure sentence and a callback after every successful change.

#include "Library/LibraryRecords.h"
#include "Library/UseCases/ArchiveUseCases.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tavrel {

class ArchiveViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the application container.")
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY itemsChanged)
    // Empty while there is nothing to report; the screen clears it when its alert closes.
    Q_PROPERTY(QString errorMessage READ errorMessageText WRITE setErrorMessageText NOTIFY errorMessageChanged)

public:
    // Reads the archive at once.
    ArchiveViewModel(LoadArchiveUseCase loadArchive, RestoreArchivedItemUseCase restoreItem,
                     PurgeArchivedItemUseCase purgeItem, EmptyArchiveUseCase emptyArchive,
                     std::function<void()> onLibraryChanged, QObject *parent = nullptr);

    [[nodiscard]] const QList<ArchivedItem> &items() const { return m_items; }
    [[nodiscard]] bool isEmpty() const { return m_items.isEmpty(); }
    [[nodiscard]] const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    void setErrorMessage(std::optional<QString> message);

    Q_INVOKABLE void reload();
    void restore(const ArchivedItem &item);
    void purge(const ArchivedItem &item);
    Q_INVOKABLE void emptyArchive();
    // "3 cards" for a deck; "2 decks · 3 cards" for a folder.
    [[nodiscard]] static QString itemDetail(const ArchivedItem &item);

signals:
    void itemsChanged();
    void errorMessageChanged();

private:
    void perform(const std::function<void()> &change);
    [[nodiscard]] QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    void setErrorMessageText(const QString &text);

    LoadArchiveUseCase m_loadArchive;
    RestoreArchivedItemUseCase m_restoreItem;
    PurgeArchivedItemUseCase m_purgeItem;
    EmptyArchiveUseCase m_emptyArchive;
    std::function<void()> m_onLibraryChanged;

    QList<ArchivedItem> m_items;
    std::optional<QString> m_errorMessage;
};

} // namespace tavrel
