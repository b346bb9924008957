#include "App/PoolFanOut.h"

#include <QLoggingCategory>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

namespace tavrel {

Q_LOGGING_CATEGORY(poolFanOutLog, "app.fanout")

namespace {

// What the calling thread and its helpers share; the helpers keep it alive past the call.
class FanOutState {
public:
    explicit FanOutState(qsizetype count) : m_count(count) {}

    [[nodiscard]] std::optional<qsizetype> take()
    {
        const qsizetype place = m_next.fetch_add(1, std::memory_order_relaxed);
        return place < m_count ? std::optional(place) : std::nullopt;
    }

    // A helper may use the caller's job maker only between entering and leaving, and enters only
    // while jobs are left: the caller returns once every job is done and nobody is inside.
    [[nodiscard]] bool enter()
    {
        const std::lock_guard lock(m_mutex);
        if (m_next.load(std::memory_order_relaxed) >= m_count)
            return false;
        ++m_inside;
        return true;
    }

    void leave()
    {
        const std::lock_guard lock(m_mutex);
        --m_inside;
        m_changed.notify_all();
    }

    void runFrom(std::optional<qsizetype> place, const PlacedJob &job)
    {
        for (; place; place = take()) {
            std::exception_ptr failure;
            try {
                job(*place);
            } catch (...) {
                failure = std::current_exception();
            }
            const std::lock_guard lock(m_mutex);
            if (failure && !m_failure)
                m_failure = failure;
            ++m_done;
            m_changed.notify_all();
        }
    }

    void waitForAll()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_done == m_count && m_inside == 0; });
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

private:
    const qsizetype m_count;
    std::atomic<qsizetype> m_next{0};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    qsizetype m_done = 0;
    int m_inside = 0;
    std::exception_ptr m_failure;
};

void helpOut(const std::shared_ptr<FanOutState> &state, const PlacedJobMaker &makeHelper)
{
    if (!state->enter())
        return;
    try {
        // Its job, and what it reads with, end on this thread before it leaves.
        const PlacedJob job = makeHelper();
        state->runFrom(state->take(), job);
    } catch (const std::exception &error) {
        qCWarning(poolFanOutLog) << "A helper could not start:" << error.what();
    } catch (...) {
        qCWarning(poolFanOutLog) << "A helper could not start";
    }
    state->leave();
}

} // namespace

void fanOutOnPool(QThreadPool &pool, int helperCount, qsizetype count, const PlacedJob &own,
                  const PlacedJobMaker &makeHelper)
{
    if (count <= 0)
        return;
    auto state = std::make_shared<FanOutState>(count);
    const qsizetype helpers = std::clamp<qsizetype>(count - 1, 0, helperCount);
    for (qsizetype h = 0; h < helpers; ++h)
        pool.start([state, &makeHelper] { helpOut(state, makeHelper); });
    state->runFrom(state->take(), own);
    state->waitForAll();
}

} // namespace tavrel
