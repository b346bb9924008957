/*
 * Plays the store's part in a sync cycle without a database, keeping its state in public fields
 * that a test sets up beforehand and reads afterwards. A non-const requirement first goes through
 * called(), which records its name and runs the hook; those that can be scripted to fail then
 * consult failures before they change anything else, so a failed call leaves the lists as they
 * were. The const readers answer from the fields and are not recorded in calls. Committed pages
 * raise the incoming count and applyNextIncoming lowers it, while outgoing items stay until
 * results name them.
 */
#pragma once

// Every requirement of the sync persistence over in-memory lists that a test fills and reads: each
// call is recorded by its requirement's name, each write is kept, and any requirement that may fail
// fails once with the error a test puts under its name. `duringCall` runs inside every call, before
// it answers (to change the epoch mid-cycle, for one).

#include "LearningHistory/LearningEventEnvelope.h"
#include "Sync/Engine/PersonalSyncPersistence.h"
#include "Sync/Protocol/CloudSyncStatus.h"
#include "Sync/Protocol/IncomingJournalRecords.h"
#include "Sync/Protocol/SyncIncomingPages.h"
#include "Sync/Protocol/SyncOutgoingMessages.h"

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tavrel::testing {

class ScriptedSyncPersistence final : public SyncStatusPersistence,
                                      public OutgoingSyncPersistence,
                                      public IncomingSyncPersistence {
public:
    // What the requirements answer.
    PersonalSyncScopeEpoch epoch = PersonalSyncScopeEpoch::fresh();
    bool ownershipDecisionPending = false;
    // Offered oldest first; an item leaves once a result names it.
    std::vector<SyncContentMutationV2> pendingContent;
    std::vector<LearningEventEnvelope> pendingLearning;
    std::deque<std::int64_t> mediaPreparations; // prepareMedia's answers in turn, then 0
    // While this is true, bootstrapResumePoint hides resumePoint; set it to false to test a
    // resumed snapshot.
    bool bootstrapped = true;
    std::optional<QString> storedCursor;
    std::optional<SyncBootstrapResumePoint> resumePoint;
    bool reStagedByRewind = false;
    std::deque<bool> incomingMediaAnswers; // prepareIncomingMedia's answers in turn, then false
    bool incomingMediaAtOnce = false;      // prepareIncomingMedia answers without waiting for a turn
    std::int64_t pendingIncoming = 0;      // applyNextIncoming answers true this many times
    std::int64_t parkedIncoming = 0;
    // Counters of the status besides the pending outgoing items, which are counted from the lists.
    SyncPersistenceStatus counters;
    std::optional<QDateTime> storedLastSyncedAt;
    std::optional<QDateTime> storedNextAllowedAt;

    // What was written.
    std::vector<std::vector<SyncResultV2DTO>> appliedContentResults;
    std::vector<std::vector<SyncResultV2DTO>> appliedLearningResults;
    std::vector<SyncBootstrapPageV2> committedBootstrapPages;
    std::vector<std::pair<std::vector<RawSyncEnvelope>, QString>> committedDeltaPages;
    std::vector<std::int64_t> rewoundBootstraps;
    std::vector<std::optional<QDateTime>> nextAllowedWrites;
    std::vector<QDateTime> lastSyncedWrites;
    std::vector<QString> calls;
    // How often the status was read (a const requirement, so not among the calls).
    mutable std::int64_t statusReads = 0;
    // Every status read fails while set, as a store that cannot be read fails it.
    bool statusUnreadable = false;

    // The error the named requirement fails with, once.
    std::map<QString, std::exception_ptr> failures;
    std::function<void(const QString &requirement)> duringCall;

    [[nodiscard]] std::int64_t callCount(const QString &requirement) const
    {
        return std::count(calls.begin(), calls.end(), requirement);
    }

    [[nodiscard]] PersonalSyncScopeEpoch scopeEpoch() const override { return epoch; }
    [[nodiscard]] bool awaitsOwnershipDecision() const override { return ownershipDecisionPending; }

    // Offers copies and removes nothing, so a second call gives the same batch until
    // applyContentResults drops items. It does not consult failures, so an error put under this
    // name is not thrown.
    [[nodiscard]] std::vector<SyncContentMutationV2> nextContentBatch(std::int64_t limit) override
    {
        called(QStringLiteral("nextContentBatch"));
        return firstOf(pendingContent, limit);
    }

    [[nodiscard]] QCoro::Task<std::int64_t> prepareMedia(std::int64_t, CancellationToken) override
    {
        called(QStringLiteral("prepareMedia"));
        // The call is already recorded here; the zero-length sleep gives the event loop a turn, so
        // the caller really suspends. The error and the answer are looked up after that turn, so a
        // test may still change them in between.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        failIfScripted(QStringLiteral("prepareMedia"));
        co_return takeFront(mediaPreparations, std::int64_t(0));
    }

    [[nodiscard]] std::vector<LearningEventEnvelope> nextLearningBatch(std::int64_t limit) override
    {
        called(QStringLiteral("nextLearningBatch"));
        return firstOf(pendingLearning, limit);
    }

    void reconcileContentOutbox() override { calledOrFails(QStringLiteral("reconcileContentOutbox")); }
    void reconcileLearningOutbox() override { calledOrFails(QStringLiteral("reconcileLearningOutbox")); }
    void requeueParkedContent() override { calledOrFails(QStringLiteral("requeueParkedContent")); }
    void checkLearningClocks() override { calledOrFails(QStringLiteral("checkLearningClocks")); }

    // A scripted error comes first and leaves both the kept results and the pending items
    // untouched. The status of a result is not looked at: a rejected item leaves the list just
    // like an accepted one.
    void applyContentResults(const std::vector<SyncResultV2DTO> &results) override
    {
        calledOrFails(QStringLiteral("applyContentResults"));
        appliedContentResults.push_back(results);
        dropAnswered(pendingContent, results);
    }

    void applyLearningResults(const std::vector<SyncResultV2DTO> &results) override
    {
        calledOrFails(QStringLiteral("applyLearningResults"));
        appliedLearningResults.push_back(results);
        dropAnswered(pendingLearning, results);
    }

    [[nodiscard]] bool isBootstrapped() const override { return bootstrapped; }
    // An empty stored cursor counts as none.
    [[nodiscard]] std::optional<QString> cursor() const override
    {
        return storedCursor && !storedCursor->isEmpty() ? storedCursor : std::nullopt;
    }

    // A page with a next token moves the resume point; the last page clears it, stores the resume
    // cursor and marks the store bootstrapped. From 0, pages of 3 and 2 changes bring
    // pendingIncoming to 3 and then 5, and the cursor is written only with the second.
    void commitBootstrapPage(const SyncBootstrapPageV2 &page) override
    {
        calledOrFails(QStringLiteral("commitBootstrapPage"));
        committedBootstrapPages.push_back(page);
        pendingIncoming += static_cast<std::int64_t>(page.changes.size());
        if (page.nextPageToken) {
            resumePoint = SyncBootstrapResumePoint{page.snapshotID, *page.nextPageToken};
        } else {
            resumePoint.reset();
            storedCursor = page.resumeCursor;
            bootstrapped = true;
        }
    }

    // The cursor advances even when the page holds no changes.
    void commitDeltaPage(const std::vector<RawSyncEnvelope> &changes, const QString &nextCursor) override
    {
        calledOrFails(QStringLiteral("commitDeltaPage"));
        committedDeltaPages.emplace_back(changes, nextCursor);
        pendingIncoming += static_cast<std::int64_t>(changes.size());
        storedCursor = nextCursor;
    }

    // Leaves pendingIncoming alone, so changes already committed can still be applied.
    void discardBootstrapProgress() override
    {
        called(QStringLiteral("discardBootstrapProgress"));
        resumePoint.reset();
        storedCursor.reset();
        bootstrapped = false;
    }

    void beginRewoundBootstrap(std::int64_t restoreEpoch) override
    {
        called(QStringLiteral("beginRewoundBootstrap"));
        rewoundBootstraps.push_back(restoreEpoch);
        // This counts as a call of its own, so calls gains both names, the rewind first, and the
        // hook runs twice.
        discardBootstrapProgress();
    }

    [[nodiscard]] bool takeReStagedFlag() override
    {
        called(QStringLiteral("takeReStagedFlag"));
        // Reading clears the flag, so it answers true once for each time it is set.
        return std::exchange(reStagedByRewind, false);
    }

    [[nodiscard]] std::optional<SyncBootstrapResumePoint> bootstrapResumePoint() const override
    {
        return bootstrapped ? std::nullopt : resumePoint;
    }

    // Answers the whole pending count, not the number moved: 2 pending and 3 parked give 5, and
    // nothing stays parked.
    std::int64_t requeueParkedIncoming() override
    {
        calledOrFails(QStringLiteral("requeueParkedIncoming"));
        pendingIncoming += std::exchange(parkedIncoming, 0);
        return pendingIncoming;
    }

    [[nodiscard]] QCoro::Task<bool> prepareIncomingMedia(bool, CancellationToken) override
    {
        called(QStringLiteral("prepareIncomingMedia"));
        // With the flag set the coroutine runs to its end inside the call, so awaiting it does not
        // suspend.
        if (!incomingMediaAtOnce)
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        failIfScripted(QStringLiteral("prepareIncomingMedia"));
        co_return takeFront(incomingMediaAnswers, false);
    }

    // Only the count matters here; the committed pages are not read. With pendingIncoming at 1,
    // the first call answers true and the next false.
    [[nodiscard]] bool applyNextIncoming() override
    {
        calledOrFails(QStringLiteral("applyNextIncoming"));
        if (pendingIncoming <= 0)
            return false;
        --pendingIncoming;
        return true;
    }

    [[nodiscard]] SyncPersistenceStatus status() const override
    {
        ++statusReads;
        if (statusUnreadable)
            throw std::runtime_error("the counters cannot be read");
        // Starts from the test's counters and then overwrites the fields this class tracks itself,
        // so a value put into counters for one of those is lost. Two content items and one
        // learning event give an outgoingPending of 3.
        SyncPersistenceStatus status = counters;
        status.outgoingPending = static_cast<std::int64_t>(pendingContent.size() + pendingLearning.size());
        status.incomingPending = pendingIncoming;
        status.isBootstrapped = bootstrapped;
        status.nextAllowedAt = storedNextAllowedAt;
        status.lastSyncedAt = storedLastSyncedAt;
        return status;
    }

    [[nodiscard]] std::optional<QDateTime> lastSyncedAt() const override { return storedLastSyncedAt; }

    void setLastSyncedAt(const QDateTime &date) override
    {
        called(QStringLiteral("setLastSyncedAt"));
        lastSyncedWrites.push_back(date);
        storedLastSyncedAt = date;
    }

    void setNextAllowedAt(const std::optional<QDateTime> &date) override
    {
        called(QStringLiteral("setNextAllowedAt"));
        // Clearing the date is a write too, so nullopt is kept in the list.
        nextAllowedWrites.push_back(date);
        storedNextAllowedAt = date;
    }

    [[nodiscard]] std::optional<QDateTime> nextAllowedAt() const override { return storedNextAllowedAt; }

    using IncomingSyncPersistence::prepareIncomingMedia;
    using OutgoingSyncPersistence::prepareMedia;

private:
    template <typename Item>
    static std::vector<Item> firstOf(const std::vector<Item> &items, std::int64_t limit)
    {
        // The clamp keeps the end iterator within the vector: a limit of 10 over 3 items takes 3,
        // and a negative limit takes none.
        const auto count = static_cast<std::size_t>(std::clamp<std::int64_t>(limit, 0, std::int64_t(items.size())));
        return {items.begin(), items.begin() + static_cast<std::ptrdiff_t>(count)};
    }

    // Works for any item with a clientMutationID. Result ids that match no item, or that repeat,
    // have no further effect.
    template <typename Item>
    static void dropAnswered(std::vector<Item> &items, const std::vector<SyncResultV2DTO> &results)
    {
        std::set<QUuid> answered;
        for (const SyncResultV2DTO &result : results)
            answered.insert(result.clientMutationID);
        std::erase_if(items, [&answered](const Item &item) { return answered.contains(item.clientMutationID); });
    }

    template <typename T>
    static T takeFront(std::deque<T> &answers, T otherwise)
    {
        if (answers.empty())
            return otherwise;
        T front = answers.front();
        answers.pop_front();
        return front;
    }

    // The name is recorded before the hook runs, so the hook finds its own call in the list, and
    // the rest of the requirement sees whatever the hook changed.
    void called(const QString &requirement)
    {
        calls.push_back(requirement);
        if (duringCall)
            duringCall(requirement);
    }

    void failIfScripted(const QString &requirement)
    {
        const auto found = failures.find(requirement);
        if (found == failures.end())
            return;
        // The pointer is copied because erase destroys the entry, and the entry is erased before
        // the throw because nothing after it runs. Together this makes the error occur once.
        const std::exception_ptr failure = found->second;
        failures.erase(found);
        std::rethrow_exception(failure);
    }

    // The hook runs before the lookup, so it can script an error for the very call it is in.
    void calledOrFails(const QString &requirement)
    {
        called(requirement);
        failIfScripted(requirement);
    }
};

} // namespace tavrel::testing
