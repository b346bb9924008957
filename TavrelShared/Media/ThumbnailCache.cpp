/*
 * Pairs a list in order of use with a hash of iterators into it, so lookup, promotion and eviction
 * need no search; list iterators stay valid while other entries move or go.
 */
#include "Media/ThumbnailCache.h"

namespace tavrel {

std::optional<QByteArray> ThumbnailCache::find(const QString &key)
{
    const auto found = m_entries.constFind(key);
    if (found == m_entries.cend())
        return std::nullopt;
    m_order.splice(m_order.begin(), m_order, *found);
    return m_order.front().bytes;
}

void ThumbnailCache::insert(const QString &key, QByteArray bytes)
{
    // Removed before the size check, so an oversized replacement leaves the key absent, not stale.
    if (const auto found = m_entries.constFind(key); found != m_entries.cend())
        erase(*found);
    if (bytes.size() > m_byteLimit)
        return;
    m_byteCount += bytes.size();
    m_order.push_front(Entry{key, std::move(bytes)});
    m_entries.insert(key, m_order.begin());
    // With a limit of 100, entries of 60 (oldest) and 30 plus a new 50 make 140; dropping the 60
    // leaves 80.
    while (m_byteCount > m_byteLimit)
        erase(std::prev(m_order.end()));
}

void ThumbnailCache::removePrefixed(const QString &prefix)
{
    for (auto it = m_order.begin(); it != m_order.end();) {
        const auto next = std::next(it);
        if (it->key.startsWith(prefix))
            erase(it);
        it = next;
    }
}

void ThumbnailCache::erase(std::list<Entry>::iterator position)
{
    m_byteCount -= position->bytes.size();
    m_entries.remove(position->key);
    m_order.erase(position);
}

} // namespace tavrel
