#pragma once

// The archive section's screen state over its view model: the archived items as the board's cards
// read them, the count line and the confirmation texts. A restore, purge or empty that fails keeps the
// view model's sentence for the board's alert and reads the archive again, so the board never shows a
// list that the failed change may have left stale.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace tavrel {

class AppContainer;
class ArchiveViewModel;
struct ArchivedItem;

class ArchiveBoard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made for the archive section by its owner.")
    // [{id, kind, kindTitle, name, symbolName, accent, detail, deletedLine, restoreHelp, purgeHelp}]
    Q_PROPERTY(QVariantList items READ items NOTIFY itemsChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY itemsChanged)
    // "Nothing deleted", or "2 items · 37 cards".
    Q_PROPERTY(QString countLine READ countLine NOTIFY itemsChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY itemsChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage WRITE setErrorMessage NOTIFY errorMessageChanged)

public:
    explicit ArchiveBoard(std::unique_ptr<ArchiveViewModel> viewModel, QObject *parent = nullptr);
    ~ArchiveBoard() override;
    // The board over the container's archive; successful changes are reported through onLibraryChanged.
    [[nodiscard]] static std::unique_ptr<ArchiveBoard> make(const AppContainer &container,
                                                            std::function<void()> onLibraryChanged);

    [[nodiscard]] ArchiveViewModel &viewModel() const { return *m_viewModel; }
    [[nodiscard]] QVariantList items() const;
    [[nodiscard]] bool isEmpty() const;
    [[nodiscard]] QString countLine() const;
    [[nodiscard]] QString emptyMessage() const;
    [[nodiscard]] QString errorMessage() const;
    void setErrorMessage(const QString &text);

    Q_INVOKABLE void reload();
    Q_INVOKABLE void restore(const QString &id);
    Q_INVOKABLE void purge(const QString &id);
    Q_INVOKABLE void emptyArchive();
    // The "Delete forever?" message of one item (empty when it is no longer archived).
    Q_INVOKABLE QString purgeMessage(const QString &id) const;

signals:
    void itemsChanged();
    void errorMessageChanged();

private:
    [[nodiscard]] const ArchivedItem *find(const QString &id) const;
    void reloadAfterFailure();

    std::unique_ptr<ArchiveViewModel> m_viewModel;
};

} // namespace tavrel
