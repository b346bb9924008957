#pragma once

// Two waits that coroutines share on the main thread's event loop:
// - SharedOutcome: one result (a value or a failure) that any number of coroutines await, such as the
//   one token refresh that every request of a session waits for. Settled once; later settles are
//   ignored, so a flight cancelled by a sign-out stays cancelled whatever its request answers after.
// - AsyncTurn: a first-come, first-served turn, so that writes of one keyring item happen in the order
//   they were asked for even though each waits on D-Bus.
// - settleWhenDone and unlessCancelled: a task that runs on by itself into a SharedOutcome, and a wait
//   for one that ends with OperationCancelled as soon as a token is set, leaving the work to finish
//   unobserved (its answer is dropped).
// Waiters resume at the event loop's next turn, never inside the code that settled or released, so a
// waiter that changes state cannot pull it from under its settler.

#include "Foundation/Cancellation.h"

#include <QCoro/QCoroTask>
#include <QTimer>

#include <functional>

#include <coroutine>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tavrel {

namespace asyncwaits {
inline void resumeSoon(std::coroutine_handle<> waiter)
{
    QTimer::singleShot(0, [waiter] { waiter.resume(); });
}
} // namespace asyncwaits

template <typename T>
class SharedOutcome {
    struct State {
        std::optional<T> value;
        std::exception_ptr failure;
        std::vector<std::coroutine_handle<>> waiters;
        [[nodiscard]] bool settled() const { return value.has_value() || failure != nullptr; }
    };

public:
    class Wait {
    public:
        explicit Wait(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        [[nodiscard]] bool await_ready() const noexcept { return m_state->settled(); }
        void await_suspend(std::coroutine_handle<> waiter) { m_state->waiters.push_back(waiter); }
        T await_resume() const
        {
            if (m_state->failure)
                std::rethrow_exception(m_state->failure);
            return *m_state->value;
        }

    private:
        std::shared_ptr<State> m_state; // kept by each waiter: the outcome may go before it resumes
    };

    [[nodiscard]] Wait wait() const { return Wait(m_state); }
    [[nodiscard]] bool isSettled() const { return m_state->settled(); }

    void resolve(T value)
    {
        if (m_state->settled())
            return;
        m_state->value = std::move(value);
        wake();
    }

    void reject(std::exception_ptr failure)
    {
        if (m_state->settled())
            return;
        m_state->failure = std::move(failure);
        wake();
    }

private:
    void wake()
    {
        for (std::coroutine_handle<> waiter : std::exchange(m_state->waiters, {}))
            asyncwaits::resumeSoon(waiter);
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

class AsyncTurn {
    struct State {
        bool held = false;
        std::deque<std::coroutine_handle<>> waiting;
    };

public:
    // Held while alive; the next waiter's turn starts when it goes.
    class Held {
    public:
        Held() = default;
        explicit Held(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        Held(Held &&other) noexcept : m_state(std::exchange(other.m_state, {})) {}
        Held &operator=(Held &&other) noexcept
        {
            if (this != &other) {
                release();
                m_state = std::exchange(other.m_state, {});
            }
            return *this;
        }
        Held(const Held &) = delete;
        Held &operator=(const Held &) = delete;
        ~Held() { release(); }

        void release()
        {
            if (!m_state)
                return;
            std::shared_ptr<State> state = std::exchange(m_state, {});
            if (state->waiting.empty()) {
                state->held = false;
                return;
            }
            // The turn passes straight to the first waiter: nobody can slip in before it resumes.
            std::coroutine_handle<> next = state->waiting.front();
            state->waiting.pop_front();
            asyncwaits::resumeSoon(next);
        }

    private:
        std::shared_ptr<State> m_state;
    };

    class Wait {
    public:
        explicit Wait(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        bool await_ready() noexcept
        {
            if (m_state->held)
                return false;
            m_state->held = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> waiter) { m_state->waiting.push_back(waiter); }
        [[nodiscard]] Held await_resume() const { return Held(m_state); }

    private:
        std::shared_ptr<State> m_state;
    };

    [[nodiscard]] Wait take() const { return Wait(m_state); }

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Runs `work` to its end and settles `outcome` with its value or failure. Started and let go, it owns
// the function (and whatever the function holds) until the work ends.
template <typename T>
QCoro::Task<void> settleWhenDone(std::function<QCoro::Task<T>()> work, SharedOutcome<T> outcome)
{
    try {
        QCoro::Task<T> running = work();
        T value = co_await running;
        outcome.resolve(std::move(value));
    } catch (...) {
        outcome.reject(std::current_exception());
    }
}

// The answer of `work`, or OperationCancelled once `cancellation` is set (at once when it already is,
// and then `work` is never started). A cancelled wait leaves `work` running to its own end, with the
// function kept alive for it, and drops what it answers.
template <typename T>
QCoro::Task<T> unlessCancelled(std::function<QCoro::Task<T>()> work, CancellationToken cancellation)
{
    cancellation.throwIfCancelled();
    SharedOutcome<T> outcome;
    const CancellationToken::Registration registration = cancellation.onCancel(
        [outcome]() mutable { outcome.reject(std::make_exception_ptr(OperationCancelled())); });
    {
        QCoro::Task<void> running = settleWhenDone<T>(std::move(work), outcome);
    }
    co_return co_await outcome.wait();
}

} // namespace tavrel
