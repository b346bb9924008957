#pragma once

// A sync client whose pushes answer from a script: each answer in turn gets the items sent and gives
// the results or throws; past the script every item is accepted. Every request is recorded, a gate
// can hold requests open until the test lets them answer, and pinning answers this client, or nothing
// when the scope has no session. The feed and snapshot requests are not scripted and fail.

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
    bool hasSession = true;
    // While set and unsettled, every request waits for it before it answers.
    std::optional<SharedOutcome<bool>> gate;
    std::function<void()> duringRequest;

    std::vector<std::vector<SyncContentMutationV2>> pushes;
    std::vector<std::vector<LearningEventEnvelope>> learningSends;
    mutable std::vector<PersonalSyncScopeEpoch> pinnedEpochs;
    int answered = 0;

    [[nodiscard]] std::vector<std::size_t> pushSizes() const
    {
        std::vector<std::size_t> sizes;
        for (const auto &push : pushes)
            sizes.push_back(push.size());
        return sizes;
    }

    QCoro::Task<SyncResultsV2DTO> push(std::vector<SyncContentMutationV2> mutations) override
    {
        pushes.push_back(mutations);
        std::vector<QUuid> sent;
        for (const SyncContentMutationV2 &mutation : mutations)
            sent.push_back(mutation.clientMutationID);
        co_return co_await answer(pushAnswers, sent);
    }

    QCoro::Task<SyncResultsV2DTO> sendLearningEvents(LearningEventsRequestDTO request) override
    {
        learningSends.push_back(request.events);
        std::vector<QUuid> sent;
        for (const LearningEventEnvelope &event : request.events)
            sent.push_back(event.clientMutationID);
        co_return co_await answer(learningAnswers, sent);
    }

    QCoro::Task<SyncPullPageV2> pull(QString, std::int64_t) override
    {
        throw SyncError::decoding("the scripted client has no feed");
        co_return SyncPullPageV2{};
    }
    QCoro::Task<SyncBootstrapPageV2> startBootstrap() override
    {
        throw SyncError::decoding("the scripted client has no snapshot");
        co_return SyncBootstrapPageV2{};
    }
    QCoro::Task<SyncBootstrapPageV2> fetchBootstrapPage(QString, QString) override
    {
        throw SyncError::decoding("the scripted client has no snapshot");
        co_return SyncBootstrapPageV2{};
    }

    std::shared_ptr<PersonalSyncClient> pinnedToSession(const PersonalSyncScopeEpoch &epoch) const override
    {
        pinnedEpochs.push_back(epoch);
        if (!hasSession)
            return nullptr;
        return std::const_pointer_cast<ScriptedSyncClient>(shared_from_this());
    }

private:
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
