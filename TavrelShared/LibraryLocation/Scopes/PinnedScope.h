#pragma once

// Background work that must see one data scope from start to end. Each run takes a snapshot of the
// selection (scope, epoch, ownership flag) under the provider's lock, runs the operation on a pool
// thread with a fresh store context (its own connection) and a provider pinned to that scope, and
// compares the selection again once it is back on the awaiting thread: a changed selection drops the
// result, failure included, and the operation runs again in the new scope. The main context is never
// touched off the main thread.
//
// The awaiting thread needs a running event loop: the result comes back through it. The operation
// runs on a pool thread, so it may use only what it is given and values it owns.

#include "Foundation/Cancellation.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class QThreadPool;

namespace tavrel {

class LocalDataScopeProvider;

namespace store {
class ModelContainer;
class ModelContext;
} // namespace store

// What an operation is given on the pool thread; valid only during the call.
struct PinnedScope {
    store::ModelContext &context;
    LocalDataScopeProvider &provider; // pinned: reports the snapshot's scope and moves no rows
    const CancellationToken &cancellation; // long operations may stop early once it is set
    // For work shared with more threads of the pool: each makes a context of its own from the
    // container, read with a provider pinned to the same scope.
    const std::shared_ptr<store::ModelContainer> &container;
    QThreadPool &pool;
};

using PinnedScopeJob = std::function<void(PinnedScope &)>;

class PinnedScopeRunner {
public:
    // The runner outlives every run it starts; the store container is kept alive by each run, and
    // the selection is only read (from the awaiting thread).
    PinnedScopeRunner(std::shared_ptr<store::ModelContainer> container, const LocalDataScopeProvider &selection,
                      QThreadPool &pool);

    // The operation's result in the scope selected when it last started. Throws OperationCancelled
    // when the token is set before the first run or by the time a run ends; otherwise rethrows the
    // failure of the run that was kept.
    template <typename T>
    [[nodiscard]] QCoro::Task<T> performInPinnedScope(CancellationToken cancellation,
                                                      std::function<T(PinnedScope &)> operation);

    // One run only: nothing when the token is set before or by the end of the run, or when the
    // selection changed meanwhile; otherwise the result, or the run's failure rethrown.
    template <typename T>
    [[nodiscard]] QCoro::Task<std::optional<T>> performOnceInPinnedScope(CancellationToken cancellation,
                                                                         std::function<T(PinnedScope &)> operation);

    // How many runs were started, dropped ones included.
    [[nodiscard]] int runsStarted() const { return m_runsStarted; }
    // The live selection runs are pinned from; its snapshot may be read from any thread, so that a
    // run can stop before it writes into a scope no longer selected.
    [[nodiscard]] const LocalDataScopeProvider &selection() const { return m_selection; }

private:
    enum class Outcome { kept, selectionChanged, cancelled };

    // Runs until a run is kept (or only once), each to its end. A kept run's failure is rethrown.
    QCoro::Task<Outcome> performPinned(CancellationToken cancellation, std::shared_ptr<const PinnedScopeJob> job,
                                       bool rerunWhenSelectionChanges);
    QCoro::Task<void> keptOrCancelled(CancellationToken cancellation, std::shared_ptr<const PinnedScopeJob> job);
    template <typename T>
    QCoro::Task<T> keptResultOrCancelled(std::shared_ptr<std::optional<T>> result, CancellationToken cancellation,
                                         std::shared_ptr<const PinnedScopeJob> job);
    template <typename T>
    QCoro::Task<std::optional<T>> keptResultOrNothing(std::shared_ptr<std::optional<T>> result,
                                                      CancellationToken cancellation,
                                                      std::shared_ptr<const PinnedScopeJob> job);
    // The job writes the operation's result into the slot the caller reads once the run is kept.
    template <typename T>
    [[nodiscard]] static std::shared_ptr<const PinnedScopeJob> storingInto(std::shared_ptr<std::optional<T>> result,
                                                                         std::function<T(PinnedScope &)> operation);

    std::shared_ptr<store::ModelContainer> m_container;
    const LocalDataScopeProvider &m_selection;
    QThreadPool &m_pool;
    int m_runsStarted = 0;
};

// The operations are wrapped outside any coroutine, so no lambda type lives in a coroutine frame.
// Every `co_await` result is bound to a name before it is tested: GCC 12 resumes into a destroyed
// frame when a task is awaited inside an `if` condition.

template <typename T>
std::shared_ptr<const PinnedScopeJob> PinnedScopeRunner::storingInto(std::shared_ptr<std::optional<T>> result,
                                                                     std::function<T(PinnedScope &)> operation)
{
    return std::make_shared<const PinnedScopeJob>(
        [result = std::move(result), operation = std::move(operation)](PinnedScope &scope) {
            result->reset();
            result->emplace(operation(scope));
        });
}

template <typename T>
QCoro::Task<T> PinnedScopeRunner::performInPinnedScope(CancellationToken cancellation,
                                                       std::function<T(PinnedScope &)> operation)
{
    if constexpr (std::is_void_v<T>) {
        return keptOrCancelled(std::move(cancellation), std::make_shared<const PinnedScopeJob>(std::move(operation)));
    } else {
        auto result = std::make_shared<std::optional<T>>();
        auto job = storingInto<T>(result, std::move(operation));
        return keptResultOrCancelled<T>(std::move(result), std::move(cancellation), std::move(job));
    }
}

template <typename T>
QCoro::Task<std::optional<T>> PinnedScopeRunner::performOnceInPinnedScope(CancellationToken cancellation,
                                                                          std::function<T(PinnedScope &)> operation)
{
    auto result = std::make_shared<std::optional<T>>();
    auto job = storingInto<T>(result, std::move(operation));
    return keptResultOrNothing<T>(std::move(result), std::move(cancellation), std::move(job));
}

template <typename T>
QCoro::Task<T> PinnedScopeRunner::keptResultOrCancelled(std::shared_ptr<std::optional<T>> result,
                                                        CancellationToken cancellation,
                                                        std::shared_ptr<const PinnedScopeJob> job)
{
    const Outcome outcome = co_await performPinned(std::move(cancellation), std::move(job), true);
    if (outcome != Outcome::kept)
        throw OperationCancelled();
    co_return std::move(**result);
}

template <typename T>
QCoro::Task<std::optional<T>> PinnedScopeRunner::keptResultOrNothing(std::shared_ptr<std::optional<T>> result,
                                                                      CancellationToken cancellation,
                                                                      std::shared_ptr<const PinnedScopeJob> job)
{
    const Outcome outcome = co_await performPinned(std::move(cancellation), std::move(job), false);
    if (outcome != Outcome::kept)
        co_return std::nullopt;
    co_return std::move(*result);
}

} // namespace tavrel
