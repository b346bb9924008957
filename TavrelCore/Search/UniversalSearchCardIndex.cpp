#include "Search/UniversalSearchCardIndex.h"

#include <QSet>

namespace tavrel {

std::shared_ptr<const UniversalSearchIndexedDeck> UniversalSearchCardIndex::find(const QUuid &deckID,
                                                                                 std::int64_t revision) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_decks.constFind(deckID);
    if (found == m_decks.cend() || !*found || (*found)->revision != revision)
        return nullptr;
    return *found;
}

void UniversalSearchCardIndex::store(const QUuid &deckID, std::shared_ptr<const UniversalSearchIndexedDeck> deck)
{
    const std::lock_guard lock(m_mutex);
    m_decks.insert(deckID, std::move(deck));
}

void UniversalSearchCardIndex::keepOnly(const QList<QUuid> &deckIDs)
{
    const QSet<QUuid> kept(deckIDs.cbegin(), deckIDs.cend());
    const std::lock_guard lock(m_mutex);
    m_decks.removeIf([&](const auto &entry) { return !kept.contains(entry.key()); });
}

qsizetype UniversalSearchCardIndex::deckCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_decks.size();
}

} // namespace tavrel
