#pragma once

// A sync client whose pushes answer from a script: each answer in turn gets the items sent and gives
// the results or throws; past the script every item is accepted. Every request is recorded, a gate
// can hold requests open until the test lets them answer, and pinning answers this client, or nothing
// when the scope has no session. The feed and the snapshot answer their own scripts in turn and
// fail with decoding past them.

#include "Foundation/AsyncWaits.h"
#include "LearningHistory/LearningEventEnvelope.h"
#include "LibraryLocation/ScopeValues.h"
#include "Sync/Protocol/PersonalSyncClient.h"
#include "Sync/Protocol/SyncErrors.h"
#include "Sync/Protocol/SyncIncomingPages.h"
#include "Sync/Protocol/SyncOutgoingMessages.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavrel::testing {

class ScriptedSyncClient final : public PersonalSyncClient, public std::enable_shared_from_this<ScriptedSyncClient> {
public:
    // The results for the ids sent, or a throw.
    using Answer = std::function<SyncResultsV2DTO(const std::vector<QUuid> &sent)>;

    // Every sent item accepted.
    [[nodiscard]] static SyncResultsV2DTO acceptAll(const std::vector<QUuid> &sent)
    {
        SyncResultsV2DTO answer;
        for (const QUuid &id : sent) {
            SyncResultV2DTO result;
            result.clientMutationID = id;
            result.status = QStringLiteral("accepted");
            result.revision = 1;
            answer.results.push_back(result);
        }
        return answer;
    }
    [[nodiscard]] static Answer fails(const SyncError &error)
    {
        return [error](const std::vector<QUuid> &) -> SyncResultsV2DTO { throw error; };
    }

    std::deque<Answer> pushAnswers;
    std::deque<Answer> learningAnswers;
    std::deque<SyncPullPageV2> pullPages;
    std::deque<SyncBootstrapPageV2> snapshotPages; // startBootstrap's, then fetchBootstrapPage's
    bool hasSession = true;
    // While set and unsettled, every request waits for it before it answers.
    std::optional<SharedOutcome<bool>> gate;
    std::function<void()> duringRequest;

    std::vector<std::vector<SyncContentMutationV2>> pushes;
    std::vector<std::vector<LearningEventEnvelope>> learningSends;
    mutable std::vector<PersonalSyncScopeEpoch> pinnedEpochs;
    std::vector<QString> pulledCursors;
    int snapshotRequests = 0;
    int answered = 0;

    [[nodiscard]] std::vector<std::size_t> pushSizes() const
    {
        std::vector<std::size_t> sizes;
        for (const auto &push : pushes)
            sizes.push_back(push.size());
        return sizes;
    }

    QCoro::Task<SyncResultsV2DTO> push(std::vector<SyncContentMutationV2> mutations, CancellationToken) override
    {
        pushes.push_back(mutations);
        std::vector<QUuid> sent;
        for (const SyncContentMutationV2 &mutation : mutations)
            sent.push_back(mutation.clientMutationID);
        co_return co_await answer(pushAnswers, sent);
    }

    QCoro::Task<SyncResultsV2DTO> sendLearningEvents(LearningEventsRequestDTO request, CancellationToken) override
    {
        learningSends.push_back(request.events);
        std::vector<QUuid> sent;
        for (const LearningEventEnvelope &event : request.events)
            sent.push_back(event.clientMutationID);
        co_return co_await answer(learningAnswers, sent);
    }

    QCoro::Task<SyncPullPageV2> pull(QString cursor, std::int64_t, CancellationToken) override
    {
        pulledCursors.push_back(cursor);
        co_return next(pullPages, "the scripted client has no further feed page");
    }
    QCoro::Task<SyncBootstrapPageV2> startBootstrap(CancellationToken) override
    {
        ++snapshotRequests;
        co_return next(snapshotPages, "the scripted client has no further snapshot page");
    }
    QCoro::Task<SyncBootstrapPageV2> fetchBootstrapPage(QString, QString, CancellationToken) override
    {
        ++snapshotRequests;
        co_return next(snapshotPages, "the scripted client has no further snapshot page");
    }

    std::shared_ptr<PersonalSyncClient> pinnedToSession(const PersonalSyncScopeEpoch &epoch) const override
    {
        pinnedEpochs.push_back(epoch);
        if (!hasSession)
            return nullptr;
        return std::const_pointer_cast<ScriptedSyncClient>(shared_from_this());
    }

private:
    template <typename Page>
    static Page next(std::deque<Page> &script, const char *whenEmpty)
    {
        if (script.empty())
            throw SyncError::decoding(whenEmpty);
        Page page = std::move(script.front());
        script.pop_front();
        return page;
    }

    QCoro::Task<SyncResultsV2DTO> answer(std::deque<Answer> &script, std::vector<QUuid> sent)
    {
        if (duringRequest)
            duringRequest();
        if (gate && !gate->isSettled()) {
            const SharedOutcome<bool> held = *gate;
            (void)co_await held.wait();
        }
        Answer next = acceptAll;
        if (!script.empty()) {
            next = script.front();
            script.pop_front();
        }
        ++answered;
        co_return next(sent);
    }
};

} // namespace tavrel::testing
