/*
 * Assembles the engine from its stages, client and injected time sources, and holds the checks
 * that guard a cycle. runPermission() decides beforehand whether a cycle may start, while
 * checkEpoch() is repeated during it and throws once the selection has changed or the cycle's
 * token is set. nextTurn() and report() wrap that check around points where other code can run.
 */
#include "Sync/Engine/PersonalSyncEngine.h"

#include "Foundation/AsyncWaits.h"
#include "Sync/Engine/LocalOnlyPersonalSyncClient.h"
#include "Sync/Engine/PersonalSyncPersistence.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

namespace tavrel {

// The clock is copied into m_now because the runner takes the original by move afterwards. The
// runner's epoch callback holds a bare pointer to the status persistence, which stays valid
// because m_status is declared before m_runner and so outlives it. The empty progress handler lets
// events be sent before a listener is set.
PersonalSyncEngine::PersonalSyncEngine(PersonalSyncStages persistence,
                                       std::shared_ptr<PersonalSyncClient> client, AccountState accountState, Clock now,
                                       Sleep sleep, RandomDelay randomDelay, PersonalSyncBatchLimits batchLimits)
    : m_status(std::move(persistence.status)), m_outgoing(std::move(persistence.outgoing)),
      m_incoming(std::move(persistence.incoming)), m_client(std::move(client)), m_accountState(std::move(accountState)),
      m_now(now), m_limits(batchLimits),
      m_runner(PersonalSyncRequestRunner::Dependencies{
          [status = m_status.get()] { return status->scopeEpoch(); }, std::move(now), std::move(sleep),
          std::move(randomDelay)}),
      m_onProgress([](const SyncProgressEvent &) {})
{
}

PersonalSyncEngine::~PersonalSyncEngine() = default;

std::unique_ptr<PersonalSyncEngine> PersonalSyncEngine::localOnly()
{
    return std::make_unique<PersonalSyncEngine>(
        PersonalSyncStages(std::make_shared<LocalOnlyPersonalSyncPersistence>()),
        std::make_shared<LocalOnlyPersonalSyncClient>(),
        [] { return SyncAccountState::signedOut; }, [] { return QDateTime::currentDateTimeUtc(); }, defaultSleep(),
        defaultRandomDelay(), PersonalSyncBatchLimits::defaultValue());
}

namespace {

QCoro::Task<void> cancellableSleep(double seconds, CancellationToken cancellation)
{
    cancellation.throwIfCancelled();
    // Whole nanoseconds, as milliseconds for the timer; a NaN or negative wait is no wait.
    const double clamped = std::isfinite(seconds) ? std::max(seconds, 0.0) : (seconds > 0 ? 86'400.0 * 365 : 0.0);
    // The cap keeps the product inside 64 bits: 9.0e9 seconds give 9e18 nanoseconds, just under
    // the limit of about 9.22e18.
    const auto nanoseconds = static_cast<std::int64_t>(std::min(clamped, 9.0e9) * 1e9);
    SharedOutcome<bool> woken;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [woken]() mutable { woken.resolve(true); });
    const CancellationToken::Registration registration = cancellation.onCancel(
        [woken]() mutable { woken.reject(std::make_exception_ptr(OperationCancelled())); });
    // Rounds up so that the wait is not cut short: 0.0015 s is 1,500,000 ns and becomes 2 ms.
    timer.start(std::chrono::ceil<std::chrono::milliseconds>(std::chrono::nanoseconds(nanoseconds)));
    co_await woken.wait();
}

} // namespace

PersonalSyncEngine::Sleep PersonalSyncEngine::defaultSleep()
{
    return [](double seconds, CancellationToken cancellation) { return cancellableSleep(seconds, std::move(cancellation)); };
}

PersonalSyncEngine::RandomDelay PersonalSyncEngine::defaultRandomDelay()
{
    return [](double lower, double upper) {
        // Written as a negation so that a NaN bound, like an empty or reversed range, answers
        // lower instead of reaching the distribution.
        if (!(upper > lower))
            return lower;
        std::random_device source;
        // The closed range: the half-open one stretched to include its upper end.
        std::uniform_real_distribution<double> distribution(lower, std::nextafter(upper, upper + 1.0));
        return std::min(distribution(source), upper);
    };
}

SyncRunPermission PersonalSyncEngine::runPermission() const
{
    if (m_accountState() == SyncAccountState::signedOut)
        return SyncRunPermission::signedOut();
    if (m_status->awaitsOwnershipDecision())
        return SyncRunPermission::scopeSelectionRequired();
    const std::optional<QDateTime> next = m_status->nextAllowedAt();
    if (!next)
        return SyncRunPermission::allowed();
    // A cooldown that ends exactly now no longer blocks; only a strictly later time does.
    if (*next > m_now())
        return SyncRunPermission::cooldown(*next);
    return SyncRunPermission::allowed();
}

SyncPersistenceStatus PersonalSyncEngine::status() const
{
    return m_status->status();
}

std::optional<QDateTime> PersonalSyncEngine::lastSyncedAt() const
{
    return m_status->lastSyncedAt();
}

void PersonalSyncEngine::checkEpoch(const PersonalSyncScopeEpoch &epoch) const
{
    // The selection is compared first, so a cycle that is both stale and cancelled fails with
    // ScopeEpochChanged.
    if (!(m_status->scopeEpoch() == epoch))
        throw ScopeEpochChanged();
    m_cycleCancellation.throwIfCancelled();
}

// Takes the epoch by value, since a reference could dangle while the coroutine is suspended.
QCoro::Task<void> PersonalSyncEngine::nextTurn(PersonalSyncScopeEpoch epoch)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    checkEpoch(epoch);
}

void PersonalSyncEngine::report(const SyncProgressEvent &event, const PersonalSyncScopeEpoch &epoch)
{
    checkEpoch(epoch);
    m_onProgress(event);
    // The handler may itself change the selection or cancel the cycle, so the step after it must
    // not rely on the first check.
    checkEpoch(epoch);
}

} // namespace tavrel
