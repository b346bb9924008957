/*
 * Measures how many pending items fit into one request body, classifies failures, and answers
 * items that cannot be sent. Both splitIntoRequests overloads go through requestPrefix, which adds
 * up encoded lengths on top of the empty body; requestPrefixCount does the same sum over lengths
 * already known. The runner's rejectOversized overloads reduce items to their ids and hand them to
 * rejectLocally, which checks the epoch before applying anything. The retry loop withRetry passes
 * each failure to retryWait, where a number means another try and no value means the failure
 * surfaces.
 */
#include "Sync/Engine/PersonalSyncRequests.h"

#include "Accounts/AuthModel.h"
#include "LearningHistory/LearningEventEnvelope.h"
#include "Sync/Protocol/SyncJSON.h"
#include "Sync/Protocol/SyncOutgoingMessages.h"

#include <QtGlobal>

#include <nlohmann/json.hpp>

namespace tavrel {

PersonalSyncBatchLimits::PersonalSyncBatchLimits(std::int64_t items, std::int64_t requestBytes,
                                                 std::int64_t contentPayloadBytes, std::int64_t learningPayloadBytes)
    : maxItems(items), maxRequestBytes(requestBytes), maxContentPayloadBytes(contentPayloadBytes),
      maxLearningPayloadBytes(learningPayloadBytes)
{
    if (items <= 0 || requestBytes <= 0 || contentPayloadBytes <= 0 || learningPayloadBytes <= 0)
        qFatal("PersonalSyncBatchLimits: every limit must be above 0");
}

const PersonalSyncBatchLimits &PersonalSyncBatchLimits::defaultValue()
{
    static const PersonalSyncBatchLimits limits(500, 8'388'608, 262'144, 1'048'576);
    return limits;
}

bool isBatchTooLarge(const SyncError &error)
{
    // Status and code must both match: a 413 with another code, or with none, is not treated as a
    // batch problem.
    return error.kind() == SyncError::Kind::server && error.status() == 413 &&
           error.code() == QStringLiteral("batch_too_large");
}

bool needsCursorRecovery(const SyncError &error)
{
    // The code is optional, so its absence is ruled out here before it is dereferenced below.
    if (error.kind() != SyncError::Kind::server || !error.code())
        return false;
    const QString &code = *error.code();
    if (error.status() == 400)
        return code == QStringLiteral("invalid_cursor");
    if (error.status() == 410)
        return code == QStringLiteral("sync_cursor_expired") || code == QStringLiteral("legacy_cursor_requires_bootstrap");
    return false;
}

namespace {

// The length of {"<key>":[]}, where the running total of a request body starts; 0 when it cannot be encoded.
std::int64_t emptyRequestBodyBytes(std::string_view key)
{
    try {
        // The inner pair starts with a string, so nlohmann builds an object with one key rather
        // than nested arrays. The result is 16 bytes for "mutations" and 13 for "events".
        const nlohmann::json body = {{std::string(key), nlohmann::json::array()}};
        return static_cast<std::int64_t>(SyncJSON::encoder().encode(body).size());
    } catch (const std::exception &) {
        return 0;
    }
}

template <typename Item>
std::vector<Item> requestPrefix(const std::vector<Item> &items, std::int64_t maxRequestBytes, std::string_view key)
{
    if (items.empty())
        return {};
    const SyncJSON::Encoder encoder = SyncJSON::encoder();
    std::int64_t total = emptyRequestBodyBytes(key);
    // One pass that stops at the first item that no longer fits: items after it are never encoded.
    for (std::size_t index = 0; index < items.size(); ++index) {
        std::int64_t bytes = 0;
        try {
            bytes = static_cast<std::int64_t>(encoder.encode(items[index]).size());
        } catch (const std::exception &) {
            bytes = 0;
        }
        // The extra byte is the comma before every item but the first. With key "events", items of
        // 40 and 50 bytes give 13 + 40 = 53, then 53 + 1 + 50 = 104: a limit of 104 takes both, a
        // limit of 103 only the first.
        total += bytes + (index > 0 ? 1 : 0);
        // The first item is exempt from the limit, so a non-empty list never yields an empty run
        // and a caller working through its items always moves forward.
        if (index > 0 && total > maxRequestBytes)
            return {items.begin(), items.begin() + static_cast<std::ptrdiff_t>(index)};
    }
    return items;
}

} // namespace

std::size_t requestPrefixCount(const std::vector<std::int64_t> &itemBytes, std::int64_t maxRequestBytes,
                               std::string_view key)
{
    // This sum has to stay in step with requestPrefix, comma and exempt first item included, or
    // the two would cut the same list at different places. An empty list gives 0.
    std::int64_t total = emptyRequestBodyBytes(key);
    for (std::size_t index = 0; index < itemBytes.size(); ++index) {
        total += itemBytes[index] + (index > 0 ? 1 : 0);
        if (index > 0 && total > maxRequestBytes)
            return index;
    }
    return itemBytes.size();
}

std::vector<SyncContentMutationV2> splitIntoRequests(const std::vector<SyncContentMutationV2> &items,
                                                     std::int64_t maxRequestBytes)
{
    return requestPrefix(items, maxRequestBytes, "mutations");
}

std::vector<LearningEventEnvelope> splitIntoRequests(const std::vector<LearningEventEnvelope> &items,
                                                     std::int64_t maxRequestBytes)
{
    return requestPrefix(items, maxRequestBytes, "events");
}

// Only the client mutation ids are needed to build the results, so both item kinds share
// rejectLocally from here on.
void PersonalSyncRequestRunner::rejectOversized(const std::vector<SyncContentMutationV2> &items,
                                                const PersonalSyncScopeEpoch &epoch, const ApplyResults &apply) const
{
    std::vector<QUuid> ids;
    ids.reserve(items.size());
    for (const SyncContentMutationV2 &item : items)
        ids.push_back(item.clientMutationID);
    rejectLocally(ids, epoch, apply);
}

void PersonalSyncRequestRunner::rejectOversized(const std::vector<LearningEventEnvelope> &items,
                                                const PersonalSyncScopeEpoch &epoch, const ApplyResults &apply) const
{
    std::vector<QUuid> ids;
    ids.reserve(items.size());
    for (const LearningEventEnvelope &item : items)
        ids.push_back(item.clientMutationID);
    rejectLocally(ids, epoch, apply);
}

void PersonalSyncRequestRunner::rejectLocally(const std::vector<QUuid> &clientMutationIDs,
                                              const PersonalSyncScopeEpoch &epoch, const ApplyResults &apply) const
{
    // Checked outside the try below, so ScopeEpochChanged reaches the caller as itself and
    // isSyncCancellation can still recognise it. Nothing is applied for a scope that is no longer
    // selected.
    checkEpoch(epoch);
    std::vector<SyncResultV2DTO> results;
    results.reserve(clientMutationIDs.size());
    for (const QUuid &id : clientMutationIDs)
        results.push_back(SyncResultV2DTO::payloadTooLarge(id));
    try {
        apply(results);
    } catch (const std::exception &) {
        throw SyncError::localApplicationFailed();
    }
}

void PersonalSyncRequestRunner::checkEpoch(const PersonalSyncScopeEpoch &epoch) const
{
    if (m_deps.currentEpoch() != epoch)
        throw ScopeEpochChanged();
}

std::optional<double> PersonalSyncRequestRunner::retryWait(const std::exception_ptr &failure,
                                                           const CancellationToken &cancellation) const
{
    try {
        // Rethrowing is how the stored failure is sorted by type. The pointer must hold an
        // exception; withRetry calls this only after its catch has stored one.
        std::rethrow_exception(failure);
    } catch (const SyncError &error) {
        switch (error.kind()) {
        case SyncError::Kind::server:
            // 0.0 still means a retry: withRetry then waits for the jitter alone. Other statuses,
            // such as 400 or 413, surface at once.
            if (error.status() == 408 || error.status() >= 500)
                return 0.0;
            return std::nullopt;
        case SyncError::Kind::rateLimited: {
            double wait = 0.0;
            // An instant 12.5 s ahead gives 12.5, and one already past is raised to 0. withRetry
            // takes the larger of this and the jitter, so on the first try, where the jitter is at
            // most 0.5 s, the 12.5 s decide.
            if (error.retryAfter())
                wait = std::max(static_cast<double>(m_deps.now().msecsTo(*error.retryAfter())) / 1000.0, 0.0);
            // Exactly 30 s is still waited for; anything longer surfaces instead of holding the
            // cycle up.
            if (wait > maximumWait)
                return std::nullopt;
            return wait;
        }
        default: return std::nullopt;
        }
    } catch (const AuthError &error) {
        // Every transport failure reaches us as AuthError::network. A load cancelled with the cycle is
        // not worth another try; a time-out, a dropped connection or a missing host is.
        if (error.kind() == AuthError::Kind::network && !cancellation.isCancelled())
            return 0.0;
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

bool isSyncCancellation(const std::exception_ptr &failure)
{
    // As in retryWait, the pointer must not be null. A SyncError or AuthError ends in the last
    // handler and counts as a failure of the item.
    try {
        std::rethrow_exception(failure);
    } catch (const ScopeEpochChanged &) {
        return true;
    } catch (const OperationCancelled &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace tavrel
