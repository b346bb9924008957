// The media and push stages.
#include "Sync/Engine/PersonalSyncEngine.h"

#include "LearningHistory/LearningEventEnvelope.h"
#include "Sync/Engine/PersonalSyncPersistence.h"
#include "Sync/Protocol/PersonalSyncClient.h"
#include "Sync/Protocol/SyncJSON.h"
#include "Sync/Protocol/SyncOutgoingMessages.h"

#include <QSet>
#include <QUuid>

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <variant>

namespace tavrel {

QCoro::Task<void> PersonalSyncEngine::prepareMedia(PersonalSyncScopeEpoch epoch)
{
    checkEpoch(epoch);
    std::int64_t total = 0;
    for (;;) {
        const std::int64_t prepared = co_await m_persistence->prepareMedia(mediaPreparationStep);
        checkEpoch(epoch);
        if (prepared <= 0)
            co_return;
        total += prepared;
        report(SyncProgressEvent::preparingMedia(total), epoch);
        checkEpoch(epoch);
    }
}

// Named rather than anonymous: the coroutine frames below hold these types.
namespace personalsyncpush {

// The bytes of an item's payload in the sync encoding; 0 without one or when it does not encode.
std::int64_t outgoingPayloadBytes(const SyncContentMutationV2 &mutation)
{
    if (!mutation.payload)
        return 0;
    try {
        return static_cast<std::int64_t>(SyncJSON::encoder().encode(*mutation.payload).size());
    } catch (const std::exception &) {
        return 0;
    }
}

std::int64_t outgoingPayloadBytes(const LearningEventEnvelope &event)
{
    try {
        return std::visit(
            [](const auto &record) { return static_cast<std::int64_t>(SyncJSON::encoder().encode(record).size()); },
            event.payload);
    } catch (const std::exception &) {
        return 0;
    }
}

// One of the two outboxes as the push loop sees it.
template <typename Item>
struct OutgoingQueue {
    std::function<std::vector<Item>(std::int64_t limit)> nextBatch;
    std::function<void(const std::vector<SyncResultV2DTO> &)> apply;
    std::function<QCoro::Task<SyncResultsV2DTO>(std::vector<Item>)> send;
    std::int64_t maxPayloadBytes = 0;
    std::vector<std::string_view> validStatuses;
    bool reportsStart = false;
};

// Fails with SyncError decoding unless every sent item has a result of a valid status.
template <typename Item>
void checkCoversEverySentItem(const std::vector<Item> &sent, const std::vector<SyncResultV2DTO> &results,
                              const std::vector<std::string_view> &validStatuses)
{
    QSet<QUuid> expected;
    expected.reserve(static_cast<qsizetype>(sent.size()));
    for (const Item &item : sent)
        expected.insert(item.clientMutationID);
    QSet<QUuid> covered;
    covered.reserve(expected.size());
    for (const SyncResultV2DTO &result : results) {
        if (!expected.contains(result.clientMutationID))
            continue;
        const QByteArray status = result.status.toUtf8();
        const std::string_view text(status.constData(), static_cast<std::size_t>(status.size()));
        if (std::find(validStatuses.begin(), validStatuses.end(), text) != validStatuses.end())
            covered.insert(result.clientMutationID);
    }
    if (covered.size() != expected.size())
        throw SyncError::decoding("the push answer leaves " + std::to_string(expected.size() - covered.size()) +
                                  " sent item(s) without a valid result");
}

// Sends one outbox in bounded requests until it offers nothing more.
template <typename Item>
QCoro::Task<void> pushQueue(PersonalSyncEngine &engine, PersonalSyncScopeEpoch epoch, OutgoingQueue<Item> queue)
{
    const PersonalSyncBatchLimits &limits = engine.batchLimits();
    std::int64_t limit = limits.maxItems;
    bool started = false;
    for (;;) {
        const std::vector<Item> batch = queue.nextBatch(limit);
        if (batch.empty())
            co_return;

        std::vector<Item> oversized;
        for (const Item &item : batch) {
            if (outgoingPayloadBytes(item) > queue.maxPayloadBytes)
                oversized.push_back(item);
        }
        if (!oversized.empty()) {
            // Nothing of this batch goes out in this pass: the rest comes back in the next one.
            engine.requests().rejectOversized(oversized, epoch, queue.apply);
            engine.checkEpoch(epoch);
            continue;
        }

        std::vector<Item> prefix = splitIntoRequests(batch, limits.maxRequestBytes);
        if (queue.reportsStart && !started) {
            engine.report(SyncProgressEvent::pushStarted(), epoch);
            started = true;
        }

        std::optional<SyncResultsV2DTO> answer;
        std::exception_ptr failure;
        try {
            std::function<QCoro::Task<SyncResultsV2DTO>()> request = [send = queue.send, prefix] { return send(prefix); };
            QCoro::Task<SyncResultsV2DTO> sending = engine.withRetry<SyncResultsV2DTO>(epoch, std::move(request));
            answer.emplace(co_await sending);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            bool absorbed = false;
            try {
                std::rethrow_exception(failure);
            } catch (const SyncError &error) {
                if (error.kind() == SyncError::Kind::server && error.status() == 413 && prefix.size() >= 2) {
                    // Too large as a whole: try again in halves, never rejecting more than one item.
                    limit = static_cast<std::int64_t>(prefix.size()) / 2;
                    absorbed = true;
                } else if (isBatchTooLarge(error) && prefix.size() == 1) {
                    engine.requests().rejectOversized(prefix, epoch, queue.apply);
                    limit = limits.maxItems;
                    absorbed = true;
                }
            } catch (...) {
            }
            if (!absorbed)
                std::rethrow_exception(failure);
            engine.checkEpoch(epoch);
            continue;
        }

        checkCoversEverySentItem(prefix, answer->results, queue.validStatuses);
        engine.checkEpoch(epoch);
        try {
            queue.apply(answer->results);
        } catch (...) {
            throw SyncError::localApplicationFailed();
        }
        engine.report(SyncProgressEvent::pushBatchCompleted(static_cast<std::int64_t>(prefix.size())), epoch);
        engine.checkEpoch(epoch);
    }
}

} // namespace personalsyncpush

QCoro::Task<void> PersonalSyncEngine::pushOutgoing(PersonalSyncScopeEpoch epoch, std::shared_ptr<PersonalSyncClient> client)
{
    using personalsyncpush::OutgoingQueue;
    using personalsyncpush::pushQueue;
    checkEpoch(epoch);
    PersonalSyncPersistence &persistence = *m_persistence;

    OutgoingQueue<SyncContentMutationV2> content;
    content.nextBatch = [&persistence](std::int64_t limit) { return persistence.nextContentBatch(limit); };
    content.apply = [&persistence](const std::vector<SyncResultV2DTO> &results) { persistence.applyContentResults(results); };
    content.send = [client](std::vector<SyncContentMutationV2> mutations) { return client->push(std::move(mutations)); };
    content.maxPayloadBytes = m_limits.maxContentPayloadBytes;
    content.validStatuses = {SyncResultText::accepted, SyncResultText::duplicate, SyncResultText::conflict,
                             SyncResultText::rejected};
    content.reportsStart = true;
    co_await pushQueue(*this, epoch, std::move(content));

    // Learning events go only once the content outbox offered nothing more in this stage.
    try {
        m_persistence->reconcileLearningOutbox();
        m_persistence->checkLearningClocks();
    } catch (...) {
        throw SyncError::localApplicationFailed();
    }
    checkEpoch(epoch);

    OutgoingQueue<LearningEventEnvelope> learning;
    learning.nextBatch = [&persistence](std::int64_t limit) { return persistence.nextLearningBatch(limit); };
    learning.apply = [&persistence](const std::vector<SyncResultV2DTO> &results) {
        persistence.applyLearningResults(results);
    };
    learning.send = [client](std::vector<LearningEventEnvelope> events) {
        LearningEventsRequestDTO request;
        request.events = std::move(events);
        return client->sendLearningEvents(std::move(request));
    };
    learning.maxPayloadBytes = m_limits.maxLearningPayloadBytes;
    // A learning event has no conflict: such an answer does not read.
    learning.validStatuses = {SyncResultText::accepted, SyncResultText::duplicate, SyncResultText::rejected};
    learning.reportsStart = false;
    co_await pushQueue(*this, epoch, std::move(learning));
}

} // namespace tavrel
