#pragma once

// A memory cache of attachment bytes in front of the image store, shared by the review readers'
// media requests (any thread) and prefetches of the coming cards' images (run one after another on
// the given thread pool). At most one load per attachment and generation runs; other callers wait
// for it. A reset starts a new generation: loads begun earlier still answer their own callers but
// never fill the new generation's cache, and new callers do not wait for them.

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QMutex>
#include <QUuid>
#include <QWaitCondition>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

class QThreadPool;

namespace tavrel {

class ImageStorage;

class StudyMediaPrefetcher final : public std::enable_shared_from_this<StudyMediaPrefetcher> {
    struct Token {};

public:
    // Total cost of the cache, an entry costing its byte count.
    static constexpr qsizetype cacheCostLimit = 64 * 1024 * 1024;

    // The store is read on any thread; prefetches run on `threadPool`, which must outlive the
    // prefetcher. Shared, so that a queued prefetch holds it only weakly.
    [[nodiscard]] static std::shared_ptr<StudyMediaPrefetcher> create(std::shared_ptr<ImageStorage> imageStorage, QThreadPool &threadPool);
    StudyMediaPrefetcher(Token, std::shared_ptr<ImageStorage> imageStorage, QThreadPool &threadPool);
    ~StudyMediaPrefetcher();

    StudyMediaPrefetcher(const StudyMediaPrefetcher &) = delete;
    StudyMediaPrefetcher &operator=(const StudyMediaPrefetcher &) = delete;

    // The attachment's bytes, or nothing when the store has none. Any thread; may block while
    // another thread loads the same attachment.
    [[nodiscard]] std::optional<QByteArray> imageData(const QUuid &attachmentID);
    // Empties the cache and starts a new generation; loads under way are not cancelled.
    void reset();
    // Loads the attachments in order on the pool, after every earlier prefetch; nothing for an
    // empty list. Results are kept only in the cache.
    void prefetch(std::vector<QUuid> attachmentIDs);

    [[nodiscard]] std::int64_t generation() const;
    // Callers waiting for another caller's load of the same attachment.
    [[nodiscard]] int waitingCallers() const;

private:
    struct PendingLoad {
        std::int64_t generation = 0;
        bool finished = false;
        std::optional<QByteArray> bytes;
    };

    [[nodiscard]] std::optional<QByteArray> loadFromStore(const QUuid &attachmentID) const;
    static void drainPrefetches(const std::weak_ptr<StudyMediaPrefetcher> &prefetcher);

    std::shared_ptr<ImageStorage> m_imageStorage;
    QThreadPool &m_threadPool;

    // Guards the generation, the loads under way and the cache (QCache is not thread-safe).
    mutable QMutex m_mutex;
    QWaitCondition m_loadFinished;
    std::int64_t m_generation = 0;
    int m_waitingCallers = 0;
    QHash<QUuid, std::shared_ptr<PendingLoad>> m_inFlight;
    QCache<QUuid, QByteArray> m_cache;

    // Guards the prefetch queue, drained by one pool task at a time.
    QMutex m_queueMutex;
    std::deque<std::vector<QUuid>> m_queuedPrefetches;
    bool m_isDraining = false;
};

} // namespace tavrel
