#pragma once

// A gate that test doubles wait at until the test opens it: every coroutine waiting at that moment
// goes on, through the event loop, and later waiters wait for the next opening. (Awaiting a Qt
// private signal such as objectNameChanged instead binds a null QPrivateSignal reference.)

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <memory>
#include <utility>

namespace tavrel::testing_support {

class TestGate {
public:
    [[nodiscard]] QFuture<void> next() const { return m_promise->future(); }

    void open() { std::exchange(m_promise, started())->finish(); }

private:
    static std::shared_ptr<QPromise<void>> started()
    {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        return promise;
    }

    std::shared_ptr<QPromise<void>> m_promise = started();
};

} // namespace tavrel::testing_support
