#pragma once

// The built-in study-pack catalogue with its category filter, and one pack's page that imports the
// pack into the library as a deck.

#include "StorePacks/StorePack.h"
#include "StorePacks/StorePackUseCases.h"

#include <QList>
#include <QObject>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tavrel {

class StoreViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the application container.")

public:
    // Reads the catalogue at once; it is built into the application and never re-read.
    explicit StoreViewModel(LoadStorePacksUseCase loadPacks, QObject *parent = nullptr);

    [[nodiscard]] const QList<StorePack> &packs() const { return m_packs; }
    [[nodiscard]] const std::optional<StorePackCategory> &selectedCategory() const { return m_selectedCategory; }
    void setSelectedCategory(std::optional<StorePackCategory> category);
    // The packs of the selected category (all without one), in catalogue order.
    [[nodiscard]] QList<StorePack> filteredPacks() const;

signals:
    void packsChanged();
    void selectedCategoryChanged();

private:
    LoadStorePacksUseCase m_loadPacks;
    QList<StorePack> m_packs;
    std::optional<StorePackCategory> m_selectedCategory;
};

class StorePackDetailViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the application container for one pack.")

public:
    // Reads the pack at once.
    StorePackDetailViewModel(QUuid packID, LoadStorePackDetailUseCase loadDetail, ImportStorePackUseCase importPack,
                             QObject *parent = nullptr);

    [[nodiscard]] const QUuid &packID() const { return m_packID; }
    [[nodiscard]] const std::optional<StorePack> &pack() const { return m_pack; }
    [[nodiscard]] const std::optional<StorePackImportResult> &importResult() const { return m_importResult; }

    // Publishes whatever the import use case answers, replacing the previous outcome.
    Q_INVOKABLE void importIntoLibrary();

signals:
    void packChanged();
    void importResultChanged();

private:
    QUuid m_packID;
    LoadStorePackDetailUseCase m_loadDetail;
    ImportStorePackUseCase m_importPack;
    std::optional<StorePack> m_pack;
    std::optional<StorePackImportResult> m_importResult;
};

} // namespace tavrel
