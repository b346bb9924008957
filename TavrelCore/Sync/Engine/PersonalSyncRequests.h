#pragma once

// The sync engine's request side: the one retry loop every sync request runs through, the size
// limits of outgoing batches and request bodies, the local rejection of items that can never be
// sent, the two predicates on server failures the stages branch on, and the engine's small errors.
// Main thread only.

#include "Foundation/Cancellation.h"
#include "Foundation/Error.h"
#include "LibraryLocation/ScopeValues.h"
#include "Sync/Protocol/SyncErrors.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace tavrel {

struct LearningEventEnvelope;
struct SyncContentMutationV2;
struct SyncResultV2DTO;

// Four limits, each above 0: rows per push batch, bytes per request body, bytes per content payload
// and per learning payload. A limit of 0 or less is a programming error and stops the process.
struct PersonalSyncBatchLimits {
    std::int64_t maxItems;
    std::int64_t maxRequestBytes;
    std::int64_t maxContentPayloadBytes;
    std::int64_t maxLearningPayloadBytes;

    PersonalSyncBatchLimits(std::int64_t items, std::int64_t requestBytes, std::int64_t contentPayloadBytes,
                            std::int64_t learningPayloadBytes);

    // 500 items, 8 MiB per request, 256 KiB per content payload, 1 MiB per learning payload.
    [[nodiscard]] static const PersonalSyncBatchLimits &defaultValue();

    friend bool operator==(const PersonalSyncBatchLimits &, const PersonalSyncBatchLimits &) = default;
};

// The data scope the running cycle works for is no longer selected. Seen only inside the engine.
class ScopeEpochChanged : public Error {
public:
    ScopeEpochChanged() : Error("the selected data scope changed during the sync cycle") {}
};

// Whether a failure ends sync work as a cancellation (the scope moved on, or the work was cancelled)
// rather than as a failure of the item at hand.
[[nodiscard]] bool isSyncCancellation(const std::exception_ptr &failure);

// Images of incoming changes cannot be fetched now; `underlying` is why.
class IncomingMediaDeferred : public Error {
public:
    explicit IncomingMediaDeferred(std::exception_ptr underlying)
        : Error("incoming images were deferred: " + describeError(underlying)), m_underlying(std::move(underlying))
    {
    }
    [[nodiscard]] const std::exception_ptr &underlying() const { return m_underlying; }

private:
    std::exception_ptr m_underlying;
};

// 413 with the code "batch_too_large".
[[nodiscard]] bool isBatchTooLarge(const SyncError &error);
// 400 "invalid_cursor", or 410 "sync_cursor_expired" or "legacy_cursor_requires_bootstrap".
[[nodiscard]] bool needsCursorRecovery(const SyncError &error);

// The longest leading run of the items whose request body ({"mutations":[...]} or {"events":[...]})
// stays within maxRequestBytes; the first item always, even alone over the limit. Each item is
// encoded once, on its own, up to the first that no longer fits; one that cannot be encoded counts
// 0 bytes. The measure equals the length of the body the client writes for the run.
[[nodiscard]] std::vector<SyncContentMutationV2> splitIntoRequests(const std::vector<SyncContentMutationV2> &items,
                                                                   std::int64_t maxRequestBytes);
[[nodiscard]] std::vector<LearningEventEnvelope> splitIntoRequests(const std::vector<LearningEventEnvelope> &items,
                                                                   std::int64_t maxRequestBytes);
// The same measure over lengths taken beforehand, each item's own encoding (0 for one that did not
// encode), for a body keyed `key` ("mutations" or "events"): how many leading items fit, at least one
// of a non-empty list.
[[nodiscard]] std::size_t requestPrefixCount(const std::vector<std::int64_t> &itemBytes, std::int64_t maxRequestBytes,
                                             std::string_view key);

class PersonalSyncRequestRunner {
public:
    struct Dependencies {
        // The persistence's epoch of the selected scope, read afresh at every check.
        std::function<PersonalSyncScopeEpoch()> currentEpoch;
        std::function<QDateTime()> now;
        // Waits that many seconds; fails with OperationCancelled when the token is cancelled.
        std::function<QCoro::Task<void>(double seconds, CancellationToken cancellation)> sleep;
        // A value inside the closed range [lower, upper].
        std::function<double(double lower, double upper)> randomDelay;
    };

    // A request is tried at most this many times.
    static constexpr int maximumAttempts = 6;
    // The longest Retry-After that is still waited for, and the cap of the jitter.
    static constexpr double maximumWait = 30.0;

    explicit PersonalSyncRequestRunner(Dependencies dependencies) : m_deps(std::move(dependencies)) {}

    // Sends one request through `operation` until it succeeds, fails in a way that is not worth
    // retrying, or has been tried six times; between tries it waits the larger of the server's
    // Retry-After and a growing jitter. Throws the last failure unchanged, ScopeEpochChanged when
    // the scope changed (checked before every try, after every answer or failure and after every
    // wait: no request goes out after the change, and an answer arriving after it is dropped), or
    // the sleep's OperationCancelled.
    template <typename T>
    [[nodiscard]] QCoro::Task<T> withRetry(PersonalSyncScopeEpoch epoch, std::function<QCoro::Task<T>()> operation,
                                           CancellationToken cancellation);

    // Set when a request got a successful answer since the last reset (the start of each cycle).
    [[nodiscard]] bool serverAnswered() const { return m_serverAnswered; }
    void resetServerAnswered() { m_serverAnswered = false; }

    // Throws ScopeEpochChanged when the selected scope is no longer `epoch`.
    void checkEpoch(const PersonalSyncScopeEpoch &epoch) const;

    // Answers items that can never be sent as the server answers a refused one ("rejected",
    // "payload_too_large" and the sentence the user reads), in input order, through `apply`: the
    // persistence's result application of their kind. A failing apply is SyncError
    // localApplicationFailed (its own failure is not passed on).
    using ApplyResults = std::function<void(const std::vector<SyncResultV2DTO> &)>;
    void rejectOversized(const std::vector<SyncContentMutationV2> &items, const PersonalSyncScopeEpoch &epoch,
                         const ApplyResults &apply) const;
    void rejectOversized(const std::vector<LearningEventEnvelope> &items, const PersonalSyncScopeEpoch &epoch,
                         const ApplyResults &apply) const;

    // The least wait before trying again after `failure`, or none when it is not retried: a server
    // answer 408 or 500 and above (no least wait), a rate limit whose Retry-After is at most 30 s
    // away (the time until then, 0 when absent or past), a transport failure unless `cancellation`
    // was set (a cancelled load). Everything else, a cancellation included, surfaces.
    [[nodiscard]] std::optional<double> retryWait(const std::exception_ptr &failure,
                                                  const CancellationToken &cancellation) const;

    // The jitter bound of a try: 0.5 s doubled per try, at most 30 s.
    [[nodiscard]] static double jitterBound(int attempt)
    {
        return std::min(0.5 * std::pow(2.0, attempt), maximumWait);
    }

private:
    void rejectLocally(const std::vector<QUuid> &clientMutationIDs, const PersonalSyncScopeEpoch &epoch,
                       const ApplyResults &apply) const;

    Dependencies m_deps;
    bool m_serverAnswered = false;
};

template <typename T>
QCoro::Task<T> PersonalSyncRequestRunner::withRetry(PersonalSyncScopeEpoch epoch,
                                                    std::function<QCoro::Task<T>()> operation,
                                                    CancellationToken cancellation)
{
    for (int attempt = 0;; ++attempt) {
        checkEpoch(epoch);
        std::optional<T> answer;
        std::exception_ptr failure;
        try {
            answer.emplace(co_await operation());
        } catch (...) {
            failure = std::current_exception();
        }
        // A scope change wins over the answer and over every failure.
        checkEpoch(epoch);
        if (answer) {
            m_serverAnswered = true;
            co_return std::move(*answer);
        }
        const std::optional<double> leastWait = retryWait(failure, cancellation);
        if (!leastWait || attempt + 1 >= maximumAttempts)
            std::rethrow_exception(failure);
        const double jitter = m_deps.randomDelay(0.0, jitterBound(attempt));
        co_await m_deps.sleep(std::max(*leastWait, jitter), cancellation);
        checkEpoch(epoch);
    }
}

} // namespace tavrel
