#pragma once

// Thumbnails kept in memory, bounded by their total bytes: the least recently used go first. Not
// locked; the media store guards it with its own lock.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <list>
#include <optional>

namespace tavrel {

class ThumbnailCache {
public:
    // 32 MiB: a few hundred card-sized thumbnails.
    static constexpr qsizetype defaultByteLimit = 32 * 1024 * 1024;

    explicit ThumbnailCache(qsizetype byteLimit = defaultByteLimit) : m_byteLimit(byteLimit) {}

    // The cached bytes, now the most recently used.
    [[nodiscard]] std::optional<QByteArray> find(const QString &key);
    // Stores or replaces; an entry larger than the whole limit is not kept.
    void insert(const QString &key, QByteArray bytes);
    // Every entry whose key begins with `prefix`.
    void removePrefixed(const QString &prefix);

    [[nodiscard]] qsizetype byteCount() const noexcept { return m_byteCount; }
    [[nodiscard]] qsizetype size() const noexcept { return m_entries.size(); }
    [[nodiscard]] bool contains(const QString &key) const { return m_entries.contains(key); }

private:
    struct Entry {
        QString key;
        QByteArray bytes;
    };
    void erase(std::list<Entry>::iterator position);

    qsizetype m_byteLimit;
    qsizetype m_byteCount = 0;
    // Most recently used first.
    std::list<Entry> m_order;
    QHash<QString, std::list<Entry>::iterator> m_entries;
};

} // namespace tavrel
