#include "Foundation/Cancellation.h"

#include <atomic>
#include <map>
#include <mutex>

namespace tavrel {

// Callbacks run under the mutex: a registration that ends takes it too, so it cannot end while its
// callback runs on another thread. The mutex is recursive because a callback may end registrations.
struct CancellationToken::Registration::State {
    std::recursive_mutex mutex;
    std::atomic_bool cancelled = false; // read without the mutex: long loops ask often
    std::uint64_t nextID = 0;
    std::map<std::uint64_t, std::function<void()>> callbacks;
};

CancellationToken::CancellationToken() : m_state(std::make_shared<Registration::State>()) {}

void CancellationToken::cancel() const
{
    const std::lock_guard lock(m_state->mutex);
    if (m_state->cancelled.exchange(true))
        return;
    // A callback may end its own or another registration meanwhile: take each out before it runs.
    while (!m_state->callbacks.empty()) {
        auto first = m_state->callbacks.begin();
        std::function<void()> callback = std::move(first->second);
        m_state->callbacks.erase(first);
        callback();
    }
}

bool CancellationToken::isCancelled() const
{
    return m_state->cancelled.load();
}

void CancellationToken::throwIfCancelled() const
{
    if (isCancelled())
        throw OperationCancelled();
}

CancellationToken::Registration CancellationToken::onCancel(std::function<void()> callback) const
{
    const std::lock_guard lock(m_state->mutex);
    if (m_state->cancelled) {
        callback();
        return {};
    }
    const std::uint64_t id = ++m_state->nextID;
    m_state->callbacks.emplace(id, std::move(callback));
    return Registration(m_state, id);
}

CancellationToken::Registration::Registration(Registration &&other) noexcept
    : m_state(std::move(other.m_state))
    , m_id(other.m_id)
{
    other.m_id = 0;
}

CancellationToken::Registration &CancellationToken::Registration::operator=(Registration &&other) noexcept
{
    if (this != &other) {
        end();
        m_state = std::move(other.m_state);
        m_id = other.m_id;
        other.m_id = 0;
    }
    return *this;
}

CancellationToken::Registration::~Registration() { end(); }

void CancellationToken::Registration::end()
{
    if (!m_state)
        return;
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->callbacks.erase(m_id);
    }
    m_state.reset();
    m_id = 0;
}

} // namespace tavrel
