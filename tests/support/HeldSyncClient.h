#pragma once

// A sync client whose every request waits until the test ends it with a failure, so that a cycle can
// be held open at its first request. It needs no session: pinning answers itself. Each request is
// recorded by its endpoint's name.

#include "Foundation/AsyncWaits.h"
#include "Foundation/Cancellation.h"
#include "Sync/Protocol/PersonalSyncClient.h"
#include "Sync/Protocol/SyncIncomingPages.h"
#include "Sync/Protocol/SyncOutgoingMessages.h"

#include <QString>

#include <deque>
#include <exception>
#include <memory>
#include <vector>

namespace tavrel::testing {

class HeldSyncClient final : public PersonalSyncClient, public std::enable_shared_from_this<HeldSyncClient> {
public:
    [[nodiscard]] QCoro::Task<SyncResultsV2DTO> push(std::vector<SyncContentMutationV2>, CancellationToken) override
    {
        co_await hold(QStringLiteral("push"));
        co_return SyncResultsV2DTO{};
    }
    [[nodiscard]] QCoro::Task<SyncResultsV2DTO> sendLearningEvents(LearningEventsRequestDTO, CancellationToken) override
    {
        co_await hold(QStringLiteral("sendLearningEvents"));
        co_return SyncResultsV2DTO{};
    }
    [[nodiscard]] QCoro::Task<SyncPullPageV2> pull(QString, std::int64_t, CancellationToken) override
    {
        co_await hold(QStringLiteral("pull"));
        co_return SyncPullPageV2{};
    }
    [[nodiscard]] QCoro::Task<SyncBootstrapPageV2> startBootstrap(CancellationToken) override
    {
        co_await hold(QStringLiteral("startBootstrap"));
        co_return SyncBootstrapPageV2{};
    }
    [[nodiscard]] QCoro::Task<SyncBootstrapPageV2> fetchBootstrapPage(QString, QString, CancellationToken) override
    {
        co_await hold(QStringLiteral("fetchBootstrapPage"));
        co_return SyncBootstrapPageV2{};
    }
    [[nodiscard]] std::shared_ptr<PersonalSyncClient> pinnedToSession(const PersonalSyncScopeEpoch &) const override
    {
        return std::const_pointer_cast<HeldSyncClient>(shared_from_this());
    }

    // Ends the oldest waiting request with `failure`; false when none waits.
    bool failOldest(std::exception_ptr failure)
    {
        if (held.empty())
            return false;
        const std::shared_ptr<SharedOutcome<bool>> gate = held.front();
        held.pop_front();
        gate->reject(std::move(failure));
        return true;
    }
    // Ends every waiting request as a cancelled one (a test's end).
    void cancelAll()
    {
        while (failOldest(std::make_exception_ptr(OperationCancelled()))) {
        }
    }

    std::vector<QString> requests;
    std::deque<std::shared_ptr<SharedOutcome<bool>>> held;

private:
    SharedOutcome<bool>::Wait hold(const QString &endpoint)
    {
        requests.push_back(endpoint);
        auto gate = std::make_shared<SharedOutcome<bool>>();
        held.push_back(gate);
        return gate->wait();
    }
};

} // namespace tavrel::testing
