#include "LibraryLocation/Scopes/PinnedScope.h"

#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "ObjectStore/ModelContainer.h"
#include "ObjectStore/ModelContext.h"

#include <QCoro/QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace tavrel {

namespace {

// One run on a pool thread. Everything it uses is its own (copies and shared owners), so it does not
// depend on the awaiting coroutine. A failure comes back as a value: it must not escape the pool
// thread, and the awaiting side decides whether the run is kept.
std::exception_ptr runPinnedScopeJob(std::shared_ptr<store::ModelContainer> container, QThreadPool *pool,
                                     LocalDataScope scope, CancellationToken cancellation,
                                     std::shared_ptr<const PinnedScopeJob> job)
{
    // Queued behind other work and cancelled meanwhile: its result would be dropped anyway.
    if (cancellation.isCancelled())
        return {};
    try {
        LocalDataScopeProvider pinned(std::move(scope));
        store::ModelContext context = container->newContext();
        PinnedScope given{context, pinned, cancellation, container, *pool};
        (*job)(given);
        return {}; // the context ends here, and with it anything the operation left unsaved
    } catch (...) {
        return std::current_exception();
    }
}

} // namespace

PinnedScopeRunner::PinnedScopeRunner(std::shared_ptr<store::ModelContainer> container,
                                     const LocalDataScopeProvider &selection, QThreadPool &pool)
    : m_container(std::move(container))
    , m_selection(selection)
    , m_pool(pool)
{
}

QCoro::Task<void> PinnedScopeRunner::keptOrCancelled(CancellationToken cancellation,
                                                     std::shared_ptr<const PinnedScopeJob> job)
{
    const Outcome outcome = co_await performPinned(std::move(cancellation), std::move(job), true);
    if (outcome != Outcome::kept)
        throw OperationCancelled();
}

QCoro::Task<PinnedScopeRunner::Outcome> PinnedScopeRunner::performPinned(CancellationToken cancellation,
                                                                        std::shared_ptr<const PinnedScopeJob> job,
                                                                        bool rerunWhenSelectionChanges)
{
    if (cancellation.isCancelled())
        co_return Outcome::cancelled;
    for (;;) {
        const SyncScopeSnapshot started = m_selection.syncSnapshot();
        ++m_runsStarted;
        QFuture<std::exception_ptr> run =
            QtConcurrent::run(&m_pool, &runPinnedScopeJob, m_container, &m_pool, started.scope, cancellation, job);
        // Resumes on this thread's event loop once the run has ended.
        const std::exception_ptr failure = co_await run;
        if (cancellation.isCancelled())
            co_return Outcome::cancelled;
        const SyncScopeSnapshot now = m_selection.syncSnapshot();
        if (now != started) {
            if (rerunWhenSelectionChanges)
                continue;
            co_return Outcome::selectionChanged;
        }
        if (failure)
            std::rethrow_exception(failure);
        co_return Outcome::kept;
    }
}

} // namespace tavrel
