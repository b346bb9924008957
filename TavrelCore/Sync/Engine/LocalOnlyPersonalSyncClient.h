#pragma once

// The sync client while sync is off: it never sends. Each request fails at once with SyncError
// decoding (which no retry takes up); pinning answers a client like itself for every scope. An
// engine over it never gets as far as a request.

#include "Sync/Protocol/PersonalSyncClient.h"

namespace tavrel {

class LocalOnlyPersonalSyncClient final : public PersonalSyncClient {
public:
    using PersonalSyncClient::fetchBootstrapPage;
    using PersonalSyncClient::pull;
    using PersonalSyncClient::push;
    using PersonalSyncClient::sendLearningEvents;
    using PersonalSyncClient::startBootstrap;

    [[nodiscard]] QCoro::Task<SyncResultsV2DTO> push(std::vector<SyncContentMutationV2> mutations,
                                                     CancellationToken cancellation) override;
    [[nodiscard]] QCoro::Task<SyncResultsV2DTO> sendLearningEvents(LearningEventsRequestDTO request,
                                                                   CancellationToken cancellation) override;
    [[nodiscard]] QCoro::Task<SyncPullPageV2> pull(QString cursor, std::int64_t limit,
                                                   CancellationToken cancellation) override;
    [[nodiscard]] QCoro::Task<SyncBootstrapPageV2> startBootstrap(CancellationToken cancellation) override;
    [[nodiscard]] QCoro::Task<SyncBootstrapPageV2> fetchBootstrapPage(QString snapshotID, QString pageToken,
                                                                      CancellationToken cancellation) override;
    [[nodiscard]] std::shared_ptr<PersonalSyncClient> pinnedToSession(const PersonalSyncScopeEpoch &epoch) const override;
};

} // namespace tavrel
