/*
 * Backs the store list and the page of one pack through use cases passed in and kept as members.
 * Both constructors load their data at once, so it is ready before the first read, and filtering
 * works on that loaded list without asking the use case again.
 */
#include "ViewModels/Library/StoreViewModels.h"

#include "Foundation/PublishedValue.h"

#include <utility>

namespace tavrel {

StoreViewModel::StoreViewModel(LoadStorePacksUseCase loadPacks, QObject *parent)
    : QObject(parent), m_loadPacks(std::move(loadPacks))
{
    m_packs = m_loadPacks.execute();
}

void StoreViewModel::setSelectedCategory(std::optional<StorePackCategory> category)
{
    publishValue(this, m_selectedCategory, category, &StoreViewModel::selectedCategoryChanged);
}

// No category means all packs; otherwise the matches keep their loaded order, and the list is
// empty when none match.
QList<StorePack> StoreViewModel::filteredPacks() const
{
    if (!m_selectedCategory)
        return m_packs;
    QList<StorePack> kept;
    for (const StorePack &pack : m_packs) {
        if (pack.category == *m_selectedCategory)
            kept.append(pack);
    }
    return kept;
}

StorePackDetailViewModel::StorePackDetailViewModel(QUuid packID, LoadStorePackDetailUseCase loadDetail,
                                                   ImportStorePackUseCase importPack, QObject *parent)
    : QObject(parent), m_packID(packID), m_loadDetail(std::move(loadDetail)), m_importPack(std::move(importPack))
{
    m_pack = m_loadDetail.execute(m_packID);
}

void StorePackDetailViewModel::importIntoLibrary()
{
    // The result must be stored before the signal, so that a slot reading it sees this import's
    // outcome.
    m_importResult = m_importPack.execute(m_packID);
    emit importResultChanged(); // every import is shown, also one with the same outcome as before
}

} // namespace tavrel
