/*
 * Answers requests for attachment bytes from a bounded memory cache, falling back to the image
 * store. Concurrent requests for one attachment share a single load through a PendingLoad record,
 * and a generation number separates loads begun before a reset from later ones. Prefetching calls
 * the same lookup from a pool task and discards the result, so its only effect is a filled cache.
 * The queue has its own mutex, which is released before any image is loaded.
 */
#include "Editor/StudyMediaPrefetcher.h"

#include "CardContent/ImageStorage.h"
#include "Foundation/Uuid.h"

#include <QMutexLocker>
#include <QThreadPool>

namespace tavrel {

std::shared_ptr<StudyMediaPrefetcher> StudyMediaPrefetcher::create(std::shared_ptr<ImageStorage> imageStorage, QThreadPool &threadPool)
{
    // make_shared needs a public constructor; the private Token keeps outside code from naming
    // that argument. Shared ownership is required because prefetch calls weak_from_this.
    return std::make_shared<StudyMediaPrefetcher>(Token{}, std::move(imageStorage), threadPool);
}

StudyMediaPrefetcher::StudyMediaPrefetcher(Token, std::shared_ptr<ImageStorage> imageStorage, QThreadPool &threadPool)
    : m_imageStorage(std::move(imageStorage)), m_threadPool(threadPool), m_cache(cacheCostLimit)
{
}

StudyMediaPrefetcher::~StudyMediaPrefetcher() = default;

std::int64_t StudyMediaPrefetcher::generation() const
{
    QMutexLocker lock(&m_mutex);
    return m_generation;
}

int StudyMediaPrefetcher::waitingCallers() const
{
    QMutexLocker lock(&m_mutex);
    return m_waitingCallers;
}

std::optional<QByteArray> StudyMediaPrefetcher::loadFromStore(const QUuid &attachmentID) const
{
    try {
        return m_imageStorage->loadImage(uuidUpperText(attachmentID));
    } catch (const std::exception &) {
        // A missing or unreadable image is simply not there for the page.
        return std::nullopt;
    }
}

std::optional<QByteArray> StudyMediaPrefetcher::imageData(const QUuid &attachmentID)
{
    QMutexLocker lock(&m_mutex);
    if (const QByteArray *cached = m_cache.object(attachmentID))
        return *cached;

    const std::shared_ptr<PendingLoad> running = m_inFlight.value(attachmentID);
    if (running && running->generation == m_generation) {
        ++m_waitingCallers;
        // One condition serves every attachment, so a wake-up may belong to another load; the loop
        // checks this load's own flag again.
        while (!running->finished)
            m_loadFinished.wait(&m_mutex);
        --m_waitingCallers;
        // The shared load's bytes, unless a reset came in between (then the caller starts afresh
        // next time rather than seeing bytes of a generation that ended).
        if (running->generation != m_generation)
            return std::nullopt;
        return running->bytes;
    }

    auto load = std::make_shared<PendingLoad>();
    load->generation = m_generation;
    // May replace the record of a load from an earlier generation; that load's waiters keep their
    // own pointer to it.
    m_inFlight.insert(attachmentID, load);
    // The store is read without the mutex, so cache hits and loads of other attachments go on
    // meanwhile.
    lock.unlock();

    std::optional<QByteArray> bytes = loadFromStore(attachmentID);

    lock.relock();
    // A load begun in generation 4 that ends after a reset to 5 returns its bytes but does not
    // cache them. QCache deletes an entry costing more than the whole limit at once, so the answer
    // comes from the local bytes, not the cache.
    if (m_generation == load->generation && bytes)
        m_cache.insert(attachmentID, new QByteArray(*bytes), bytes->size());
    // After a reset, a newer load may have taken this slot; removing it blindly would let a third
    // caller start a duplicate load.
    if (m_inFlight.value(attachmentID) == load)
        m_inFlight.remove(attachmentID);
    load->bytes = bytes;
    load->finished = true;
    m_loadFinished.wakeAll();
    return bytes;
}

void StudyMediaPrefetcher::reset()
{
    QMutexLocker lock(&m_mutex);
    ++m_generation;
    m_cache.clear();
}

void StudyMediaPrefetcher::prefetch(std::vector<QUuid> attachmentIDs)
{
    if (attachmentIDs.empty())
        return;
    QMutexLocker lock(&m_queueMutex);
    m_queuedPrefetches.push_back(std::move(attachmentIDs));
    // Queueing and this flag share one lock with the drain's empty check, so a batch is either
    // seen by the running task or starts a new one.
    if (std::exchange(m_isDraining, true))
        return;
    std::weak_ptr<StudyMediaPrefetcher> prefetcher = weak_from_this();
    m_threadPool.start([prefetcher] { drainPrefetches(prefetcher); });
}

void StudyMediaPrefetcher::drainPrefetches(const std::weak_ptr<StudyMediaPrefetcher> &prefetcher)
{
    for (;;) {
        // Locked anew for each batch, so a queued task does not keep the prefetcher alive, though
        // a batch under way does. Declared before the queue lock so that the mutex is unlocked
        // before self lets go of its owner.
        const std::shared_ptr<StudyMediaPrefetcher> self = prefetcher.lock();
        if (!self)
            return;
        std::vector<QUuid> attachmentIDs;
        {
            QMutexLocker lock(&self->m_queueMutex);
            if (self->m_queuedPrefetches.empty()) {
                self->m_isDraining = false;
                return;
            }
            attachmentIDs = std::move(self->m_queuedPrefetches.front());
            self->m_queuedPrefetches.pop_front();
        }
        for (const QUuid &attachmentID : attachmentIDs)
            (void)self->imageData(attachmentID);
    }
}

} // namespace tavrel
