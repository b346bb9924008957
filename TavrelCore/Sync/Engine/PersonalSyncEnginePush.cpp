// The media and push stages.
#include "Sync/Engine/PersonalSyncEngine.h"

#include "LearningHistory/LearningEventEnvelope.h"
#include "Sync/Engine/PersonalSyncPersistence.h"
#include "Sync/Protocol/PersonalSyncClient.h"
#include "Sync/Protocol/SyncJSON.h"
#include "Sync/Protocol/SyncOutgoingMessages.h"

#include <QSet>

#include <nlohmann/json.hpp>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <variant>

namespace tavrel {

QCoro::Task<void> PersonalSyncEngine::prepareMedia(PersonalSyncScopeEpoch epoch)
{
    checkEpoch(epoch);
    std::int64_t total = 0;
    for (;;) {
        const std::int64_t prepared = co_await m_outgoing->prepareMedia(mediaPreparationStep, m_cycleCancellation);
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

[[nodiscard]] bool carriesPayload(const SyncContentMutationV2 &mutation)
{
    return mutation.payload.has_value();
}
[[nodiscard]] bool carriesPayload(const LearningEventEnvelope &)
{
    return true;
}

// An item's two sizes, from one conversion: its whole encoding (what its request body carries) and
// its payload's (what the payload limit is about). An item that does not encode counts 0 bytes in a
// body; its payload is then measured on its own.
struct MeasuredItem {
    std::int64_t itemBytes = 0;
    std::int64_t payloadBytes = 0;
};

template <typename Item>
MeasuredItem measure(const Item &item)
{
    const SyncJSON::Encoder encoder = SyncJSON::encoder();
    MeasuredItem measured;
    try {
        const nlohmann::json tree = item;
        if (carriesPayload(item)) {
            const auto payload = tree.find("payload");
            if (payload != tree.end())
                measured.payloadBytes = static_cast<std::int64_t>(encoder.encode(*payload).size());
        }
        measured.itemBytes = static_cast<std::int64_t>(encoder.encode(tree).size());
    } catch (const std::exception &) {
        measured.itemBytes = 0;
        measured.payloadBytes = outgoingPayloadBytes(item);
    }
    return measured;
}

// A batch read in one step, as the push loop awaits one.
template <typename Item>
QCoro::Task<std::vector<Item>> readyBatch(std::vector<Item> batch)
{
    co_return batch;
}

// A learning answer, applied in one step.
QCoro::Task<void> appliedAtOnce(OutgoingSyncPersistence &persistence, std::vector<SyncResultV2DTO> results)
{
    persistence.applyLearningResults(results);
    co_return;
}

// One of the two outboxes as the push loop sees it.
template <typename Item>
struct OutgoingQueue {
    std::function<QCoro::Task<std::vector<Item>>(std::int64_t limit)> nextBatch;
    std::function<void(const std::vector<SyncResultV2DTO> &)> apply;
    // The answer to a sent request, applied in steps.
    std::function<QCoro::Task<void>(std::vector<SyncResultV2DTO>)> applyAnswer;
    std::function<QCoro::Task<SyncResultsV2DTO>(std::vector<Item>)> send;
    std::int64_t maxPayloadBytes = 0;
    std::vector<std::string_view> validStatuses;
    // The top-level key of the request body.
    std::string_view bodyKey;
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
        std::vector<Item> batch = co_await queue.nextBatch(limit);
        if (batch.empty())
            co_return;
        // Reading a batch, measuring it and encoding its request are each a slice of the main
        // thread's time of their own.
        co_await engine.nextTurn(epoch);

        // Each item is encoded once here, for both of its sizes.
        std::vector<Item> oversized;
        std::vector<std::int64_t> itemBytes;
        itemBytes.reserve(batch.size());
        for (const Item &item : batch) {
            const MeasuredItem measured = measure(item);
            if (measured.payloadBytes > queue.maxPayloadBytes)
                oversized.push_back(item);
            itemBytes.push_back(measured.itemBytes);
        }
        co_await engine.nextTurn(epoch);
        if (!oversized.empty()) {
            // Nothing of this batch goes out in this pass: the rest comes back in the next one.
            engine.requests().rejectOversized(oversized, epoch, queue.apply);
            engine.checkEpoch(epoch);
            continue;
        }

        // The longest leading run that fits one request body; the rest stays pending for later batches.
        const std::size_t fitting = requestPrefixCount(itemBytes, limits.maxRequestBytes, queue.bodyKey);
        batch.erase(batch.begin() + static_cast<std::ptrdiff_t>(fitting), batch.end());
        const auto prefix = std::make_shared<const std::vector<Item>>(std::move(batch));
        if (queue.reportsStart && !started) {
            engine.report(SyncProgressEvent::pushStarted(), epoch);
            started = true;
        }

        std::optional<SyncResultsV2DTO> answer;
        std::exception_ptr failure;
        try {
            // Every try sends the same items; the list is shared, not copied, between tries.
            std::function<QCoro::Task<SyncResultsV2DTO>()> request = [send = queue.send, prefix] { return send(*prefix); };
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
                if (error.kind() == SyncError::Kind::server && error.status() == 413 && prefix->size() >= 2) {
                    // Too large as a whole: try again in halves, never rejecting more than one item.
                    limit = static_cast<std::int64_t>(prefix->size()) / 2;
                    absorbed = true;
                } else if (isBatchTooLarge(error) && prefix->size() == 1) {
                    engine.requests().rejectOversized(*prefix, epoch, queue.apply);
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

        checkCoversEverySentItem(*prefix, answer->results, queue.validStatuses);
        engine.checkEpoch(epoch);
        bool applied = true;
        try {
            co_await queue.applyAnswer(std::move(answer->results));
        } catch (...) {
            applied = false;
        }
        if (!applied)
            throw SyncError::localApplicationFailed();
        engine.report(SyncProgressEvent::pushBatchCompleted(static_cast<std::int64_t>(prefix->size())), epoch);
        engine.checkEpoch(epoch);
        // Applying one answer and reading the next batch never hold the main thread together.
        co_await engine.nextTurn(epoch);
    }
}

} // namespace personalsyncpush

QCoro::Task<void> PersonalSyncEngine::pushOutgoing(PersonalSyncScopeEpoch epoch, std::shared_ptr<PersonalSyncClient> client)
{
    using personalsyncpush::OutgoingQueue;
    using personalsyncpush::pushQueue;
    checkEpoch(epoch);
    OutgoingSyncPersistence &persistence = *m_outgoing;

    OutgoingQueue<SyncContentMutationV2> content;
    content.nextBatch = [&persistence](std::int64_t limit) { return persistence.nextContentBatchInSteps(limit); };
    content.apply = [&persistence](const std::vector<SyncResultV2DTO> &results) { persistence.applyContentResults(results); };
    content.applyAnswer = [&persistence](std::vector<SyncResultV2DTO> results) {
        return persistence.applyContentResultsInSteps(std::move(results));
    };
    content.send = [client, cancellation = m_cycleCancellation](std::vector<SyncContentMutationV2> mutations) {
        return client->push(std::move(mutations), cancellation);
    };
    content.maxPayloadBytes = m_limits.maxContentPayloadBytes;
    content.validStatuses = {SyncResultText::accepted, SyncResultText::duplicate, SyncResultText::conflict,
                             SyncResultText::rejected};
    content.bodyKey = "mutations";
    content.reportsStart = true;
    co_await pushQueue(*this, epoch, std::move(content));

    // Learning events go only once the content outbox offered nothing more in this stage.
    try {
        m_outgoing->reconcileLearningOutbox();
        m_outgoing->checkLearningClocks();
    } catch (...) {
        throw SyncError::localApplicationFailed();
    }
    checkEpoch(epoch);

    OutgoingQueue<LearningEventEnvelope> learning;
    learning.nextBatch = [&persistence](std::int64_t limit) {
        return personalsyncpush::readyBatch(persistence.nextLearningBatch(limit));
    };
    learning.apply = [&persistence](const std::vector<SyncResultV2DTO> &results) {
        persistence.applyLearningResults(results);
    };
    learning.applyAnswer = [&persistence](std::vector<SyncResultV2DTO> results) {
        return personalsyncpush::appliedAtOnce(persistence, std::move(results));
    };
    learning.send = [client, cancellation = m_cycleCancellation](std::vector<LearningEventEnvelope> events) {
        LearningEventsRequestDTO request;
        request.events = std::move(events);
        return client->sendLearningEvents(std::move(request), cancellation);
    };
    learning.maxPayloadBytes = m_limits.maxLearningPayloadBytes;
    // A learning event has no conflict: such an answer does not read.
    learning.validStatuses = {SyncResultText::accepted, SyncResultText::duplicate, SyncResultText::rejected};
    learning.bodyKey = "events";
    learning.reportsStart = false;
    co_await pushQueue(*this, epoch, std::move(learning));
}

} // namespace tavrel
