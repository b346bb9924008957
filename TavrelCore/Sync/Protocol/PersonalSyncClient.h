#pragma once

// The sync engine's road to the backend's five sync endpoints: push content changes, send learning
// events, pull the change feed, start a library snapshot and fetch its further pages. The HTTP
// implementation lives in the application layer; the engine's local-only client, used while sync is
// off, implements the same contract.
//
// Failures: SyncError (server, rateLimited, feedRewound, decoding), AuthError (network for a
// transport failure, signedOut, unauthorized, sessionExpired), or OperationCancelled when the session
// a pinned client belongs to has ended or the request's cancellation was set.
//
// Cancellation: every request takes the token of the work it serves (the sync cycle's). Setting it
// stops the request where it is: one not yet sent is never sent, one under way is aborted (its
// connection closed), and either fails with OperationCancelled. The forms without a token send a
// request nobody cancels.

#include "Foundation/Cancellation.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace tavrel {

struct LearningEventsRequestDTO;
struct PersonalSyncScopeEpoch;
struct SyncBootstrapPageV2;
struct SyncContentMutationV2;
struct SyncPullPageV2;
struct SyncResultsV2DTO;

class PersonalSyncClient {
public:
    virtual ~PersonalSyncClient() = default;

    // One result per mutation sent.
    [[nodiscard]] virtual QCoro::Task<SyncResultsV2DTO> push(std::vector<SyncContentMutationV2> mutations,
                                                             CancellationToken cancellation) = 0;
    [[nodiscard]] virtual QCoro::Task<SyncResultsV2DTO> sendLearningEvents(LearningEventsRequestDTO request,
                                                                           CancellationToken cancellation) = 0;
    // The cursor and the limit go out unchanged; the engine asks for pages of 200.
    [[nodiscard]] virtual QCoro::Task<SyncPullPageV2> pull(QString cursor, std::int64_t limit,
                                                           CancellationToken cancellation) = 0;
    // The first page of a new library snapshot.
    [[nodiscard]] virtual QCoro::Task<SyncBootstrapPageV2> startBootstrap(CancellationToken cancellation) = 0;
    [[nodiscard]] virtual QCoro::Task<SyncBootstrapPageV2> fetchBootstrapPage(QString snapshotID, QString pageToken,
                                                                              CancellationToken cancellation) = 0;

    [[nodiscard]] QCoro::Task<SyncResultsV2DTO> push(std::vector<SyncContentMutationV2> mutations);
    [[nodiscard]] QCoro::Task<SyncResultsV2DTO> sendLearningEvents(LearningEventsRequestDTO request);
    [[nodiscard]] QCoro::Task<SyncPullPageV2> pull(QString cursor, std::int64_t limit);
    [[nodiscard]] QCoro::Task<SyncBootstrapPageV2> startBootstrap();
    [[nodiscard]] QCoro::Task<SyncBootstrapPageV2> fetchBootstrapPage(QString snapshotID, QString pageToken);

    // A client that sends only with the credentials of the data scope `epoch` identifies, or nothing
    // when that scope has none (the cycle then ends signed out). A client that needs no binding
    // answers a client that behaves as itself. Synchronous; never fails, never sends.
    [[nodiscard]] virtual std::shared_ptr<PersonalSyncClient> pinnedToSession(const PersonalSyncScopeEpoch &epoch) const = 0;
};

} // namespace tavrel
