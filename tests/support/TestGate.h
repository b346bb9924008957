#pragma once

// A gate that test doubles wait at until the test opens it: every coroutine waiting at that moment
// goes on at the event loop's next turn, and later waiters wait for the next opening. A gate that is
// destroyed unopened never resumes its waiters, so a test that ends with work still held leaves it
// held instead of resuming it into a finished test. (Awaiting a Qt private signal such as
// objectNameChanged instead binds a null QPrivateSignal reference.)

#include <QTimer>

#include <coroutine>
#include <utility>
#include <vector>

namespace tavrel::testing_support {

class TestGate {
public:
    class Wait {
    public:
        explicit Wait(TestGate &gate) : m_gate(gate) {}
        [[nodiscard]] bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) { m_gate.m_waiting.push_back(waiter); }
        void await_resume() const noexcept {}

    private:
        TestGate &m_gate;
    };

    [[nodiscard]] Wait next() { return Wait(*this); }

    void open()
    {
        for (std::coroutine_handle<> waiter : std::exchange(m_waiting, {}))
            QTimer::singleShot(0, [waiter] { waiter.resume(); });
    }

private:
    std::vector<std::coroutine_handle<>> m_waiting;
};

} // namespace tavrel::testing_support
