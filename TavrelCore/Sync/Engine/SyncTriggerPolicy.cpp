/*
 * Turns sync requests into cycles so that at most one chain of cycles runs at a time. A request
 * passes through handle to decide, which delays local edits behind a movable deadline, folds
 * requests into a running chain, or asks for permission and starts one. runChain repeats the cycle
 * while a request is queued, then clears the chain and hands its last outcome to those waiting in
 * handleAndWait. A cooldown, whether from a refusal or an outcome, schedules a resume that comes
 * back through handle. The tasks outlive the calls that start them, so they recheck generation,
 * deadline or token after sleeping.
 */
#include "Sync/Engine/SyncTriggerPolicy.h"

#include <QCoro/QCoroTimer>

#include <chrono>
#include <cmath>

namespace tavrel {

namespace {

// A new task starts on a later turn of the event loop, so that whoever started it has reported its
// decision before the task reports anything.
QCoro::Task<void> policyNextTurn()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

QDateTime policyAfter(const QDateTime &start, double seconds)
{
    return start.addMSecs(std::llround(seconds * 1000.0));
}

// Negative when `to` lies before `from`; the debounce loop treats that as due, and the resume
// raises it to 0.
double policySecondsBetween(const QDateTime &from, const QDateTime &to)
{
    return static_cast<double>(from.msecsTo(to)) / 1000.0;
}

std::optional<QDateTime> policyCooldownEnd(const SyncOutcome &outcome)
{
    if (outcome.outcomeCase() == SyncOutcome::Case::cooldown)
        return outcome.until();
    return std::nullopt;
}

} // namespace

// The tasks are started with shared_from_this and weak_from_this, which need an object already
// owned by a shared_ptr, so the policy is created through here.
std::shared_ptr<SyncTriggerPolicy> SyncTriggerPolicy::make(Dependencies dependencies)
{
    return std::shared_ptr<SyncTriggerPolicy>(new SyncTriggerPolicy(std::move(dependencies)));
}

SyncTriggerPolicy::SyncTriggerPolicy(Dependencies dependencies) : m_deps(std::move(dependencies)) {}

void SyncTriggerPolicy::report(const SyncTriggerEvent &event) const
{
    // The observer may be left unset; the other dependencies are called without such a test.
    if (m_deps.observer)
        m_deps.observer(event);
}

SyncTriggerDecision SyncTriggerPolicy::handle(const SyncTriggerSource &source)
{
    // The decision is reported after decide returns. A chain started inside it waits for a later
    // turn first, so the observer sees "started" before SyncCycleStarted.
    const SyncTriggerDecision decision = decide(source);
    report(SyncTriggerObserved{source, decision});
    return decision;
}

QCoro::Task<SyncOutcome> SyncTriggerPolicy::handleAndWait(SyncTriggerSource source)
{
    // Holds the policy alive while this coroutine is suspended, as `this` alone would not.
    const std::shared_ptr<SyncTriggerPolicy> self = shared_from_this();
    const SyncTriggerDecision decision = self->handle(source);
    switch (decision.kind) {
    case SyncTriggerDecision::Kind::skipped:
        co_return decision.permission.outcome().value_or(SyncOutcome::synced());
    case SyncTriggerDecision::Kind::debounced:
        // The delayed cycle is not waited for: the caller gets "synced" at once, although the edit
        // goes out later.
        co_return SyncOutcome::synced();
    case SyncTriggerDecision::Kind::started:
    case SyncTriggerDecision::Kind::coalesced:
        break;
    }
    // A copy of the pointer is kept because runChain resets m_chain before it resolves the
    // outcome. A coalesced caller gets the outcome of the chain's last cycle, the same as the one
    // who started it.
    const std::shared_ptr<ChainOutcome> chain = self->m_chain;
    if (!chain)
        co_return SyncOutcome::synced();
    co_return co_await chain->wait();
}

void SyncTriggerPolicy::cancelPending()
{
    // A running chain and its queued request are left alone; only the delayed edit and the resume
    // are dropped.
    cancelDebounce();
    cancelResume();
}

void SyncTriggerPolicy::queue(const SyncTriggerSource &source)
{
    // The first request queued during a chain wins; later ones only count as coalesced.
    if (!m_queued)
        m_queued = source;
}

SyncTriggerDecision SyncTriggerPolicy::decide(const SyncTriggerSource &source)
{
    if (source.is(SyncTriggerReason::localMutation)) {
        if (m_chain) {
            queue(source);
            return SyncTriggerDecision::coalesced();
        }
        scheduleDebounce();
        return SyncTriggerDecision::debounced();
    }
    // Any other request takes the pending local edits along, even when its own cycle is refused.
    cancelDebounce();
    if (m_chain) {
        queue(source);
        return SyncTriggerDecision::coalesced();
    }
    return startChain(source);
}

void SyncTriggerPolicy::scheduleDebounce()
{
    // Each edit pushes the deadline back without starting a second task. With an interval of 3 s,
    // edits at 0 s and 2 s make it 5 s: the task wakes at 3 s, finds 2 s left and sleeps again.
    m_debounceDeadline = policyAfter(m_deps.now(), m_deps.debounceInterval);
    if (m_debounceTask)
        return; // the running task reads the moved deadline after its sleep
    ++m_debounceGeneration;
    const CancellationToken cancellation;
    m_debounceTask = cancellation;
    debounceLoop(shared_from_this(), m_debounceGeneration, cancellation);
}

void SyncTriggerPolicy::cancelDebounce()
{
    // The generation stops a task that is between two checks; the cancellation ends its sleep.
    ++m_debounceGeneration;
    m_debounceDeadline.reset();
    if (m_debounceTask)
        m_debounceTask->cancel();
    m_debounceTask.reset();
}

QCoro::Task<void> SyncTriggerPolicy::debounceLoop(std::shared_ptr<SyncTriggerPolicy> self, std::int64_t generation,
                                                  CancellationToken cancellation)
{
    co_await policyNextTurn();
    for (;;) {
        // Checked on every pass, since the debounce may have been cancelled, or replaced by a
        // newer one with its own generation, while this task was suspended.
        if (self->m_debounceGeneration != generation || !self->m_debounceDeadline)
            co_return;
        const double remaining = policySecondsBetween(self->m_deps.now(), *self->m_debounceDeadline);
        if (remaining <= 0)
            break;
        bool slept = true;
        try {
            co_await self->m_deps.sleep(remaining, cancellation);
        } catch (...) {
            slept = false;
        }
        if (!slept)
            co_return;
    }
    if (self->m_debounceGeneration != generation)
        co_return;
    // Cleared before the chain starts, so that the next scheduleDebounce starts a new task instead
    // of relying on this one, which is ending.
    self->m_debounceTask.reset();
    self->m_debounceDeadline.reset();
    const SyncTriggerSource source = SyncTriggerSource::lifecycle(SyncTriggerReason::localMutation);
    SyncTriggerDecision decision = SyncTriggerDecision::coalesced();
    if (self->m_chain)
        self->queue(source);
    else
        decision = self->startChain(source);
    // This path does not go through handle, so it reports its own decision; the edit itself was
    // reported as debounced earlier.
    self->report(SyncTriggerObserved{source, decision});
}

SyncTriggerDecision SyncTriggerPolicy::startChain(const SyncTriggerSource &source)
{
    const SyncRunPermission permission = m_deps.permission();
    if (permission.isAllowed()) {
        auto chain = std::make_shared<ChainOutcome>();
        // Set before the chain's first cycle runs, so a request arriving in between is queued
        // rather than starting a second chain.
        m_chain = chain;
        runChain(shared_from_this(), source, std::move(chain));
        return SyncTriggerDecision::started();
    }
    // Only a cooldown has a known end to come back at. After any other refusal nothing is
    // scheduled here.
    if (permission.kind == SyncRunPermission::Kind::cooldown)
        scheduleResume(permission.until);
    return SyncTriggerDecision::skipped(permission);
}

// If B and C arrive while A's cycle runs, B is queued and C is folded into it, so two cycles serve
// three requests.
QCoro::Task<void> SyncTriggerPolicy::runChain(std::shared_ptr<SyncTriggerPolicy> self, SyncTriggerSource source,
                                              std::shared_ptr<ChainOutcome> chain)
{
    co_await policyNextTurn();
    SyncOutcome result = SyncOutcome::synced();
    SyncTriggerSource current = std::move(source);
    bool trailing = false;
    for (;;) {
        self->report(SyncCycleStarted{current, trailing});
        const QDateTime start = self->m_deps.now();
        SyncOutcome outcome = SyncOutcome::offline();
        try {
            outcome = co_await self->m_deps.runCycle();
        } catch (...) {
            // A cycle answers its failures as outcomes; one that throws anyway must not leave the
            // chain running for ever, which would fold every later request into nothing.
            outcome = SyncOutcome::offline();
        }
        result = outcome;
        self->report(SyncCycleFinished{current, outcome, trailing, policySecondsBetween(start, self->m_deps.now())});
        if (!self->m_queued)
            break;
        // The slot is emptied before the next cycle, so a request arriving during that cycle can
        // queue again and get one of its own.
        const SyncTriggerSource next = *std::exchange(self->m_queued, std::nullopt);
        // Permission is asked again for each trailing cycle, because the one given at the start
        // may no longer hold.
        const SyncRunPermission permission = self->m_deps.permission();
        if (permission.isAllowed()) {
            current = next;
            trailing = true; // its request was reported as coalesced already
            continue;
        }
        if (permission.kind == SyncRunPermission::Kind::cooldown)
            self->scheduleResume(permission.until);
        // The queued request was reported as coalesced; this second report tells the observer that
        // it did not run after all.
        self->report(SyncTriggerObserved{next, SyncTriggerDecision::skipped(permission)});
        break;
    }
    // Reset before resolve: a waiter that resumes and asks for another sync must start a new
    // chain, not queue into one that no longer reads its queue.
    self->m_chain.reset();
    if (const std::optional<QDateTime> end = policyCooldownEnd(result))
        self->scheduleResume(*end);
    chain->resolve(result);
}

void SyncTriggerPolicy::scheduleResume(const QDateTime &instant)
{
    if (m_resumeTask) {
        // The earliest resume wins. With one pending for 12:00:30, a call for 12:00:45 changes
        // nothing, while a call for 12:00:10 cancels it and takes its place.
        if (m_resumeDeadline && *m_resumeDeadline <= instant)
            return; // the earlier resume stays
        m_resumeTask->cancel();
    }
    m_resumeDeadline = instant;
    const CancellationToken cancellation;
    m_resumeTask = cancellation;
    // Passed weakly, so a long cooldown does not keep the policy alive; debounceLoop and runChain
    // hold it strongly.
    resumeAfterCooldown(weak_from_this(), instant, cancellation);
}

void SyncTriggerPolicy::cancelResume()
{
    if (m_resumeTask)
        m_resumeTask->cancel();
    m_resumeTask.reset();
    m_resumeDeadline.reset();
}

QCoro::Task<void> SyncTriggerPolicy::resumeAfterCooldown(std::weak_ptr<SyncTriggerPolicy> policy, QDateTime instant,
                                                         CancellationToken cancellation)
{
    co_await policyNextTurn();
    double seconds = 0;
    std::function<QCoro::Task<void>(double, CancellationToken)> sleep;
    {
        const std::shared_ptr<SyncTriggerPolicy> self = policy.lock();
        if (!self)
            co_return;
        seconds = std::max(policySecondsBetween(self->m_deps.now(), instant), 0.0);
        // The sleep function is copied out so that the strong reference ends with this block,
        // before the wait begins.
        sleep = self->m_deps.sleep;
    }
    try {
        co_await sleep(seconds, cancellation);
    } catch (...) {
        // A failed sleep still ends in the checks below: only a cancellation or a newer deadline
        // stops the resume.
    }
    if (cancellation.isCancelled())
        co_return;
    const std::shared_ptr<SyncTriggerPolicy> self = policy.lock();
    if (!self || self->m_resumeDeadline != instant)
        co_return;
    // Both are cleared before handle. If permission is still refused with a later cooldown,
    // scheduleResume would otherwise find this past deadline, take it for an earlier resume and
    // schedule nothing.
    self->m_resumeDeadline.reset();
    self->m_resumeTask.reset();
    self->handle(SyncTriggerSource::lifecycle(SyncTriggerReason::periodicRefresh));
}

} // namespace tavrel
