// The cancellation every sync and media request takes, over the real transport and the tests'
// backend: a token set before the call sends nothing; one set while the backend holds the answer
// closes the connection at once. Either way the call fails with OperationCancelled, never with a
// network failure that a retry would take up.

#include "Foundation/Cancellation.h"
#include "Foundation/Uuid.h"
#include "Media/HTTPMediaSyncClient.h"
#include "MediaDecodableImages.h"
#include "Sync/Http/HTTPPersonalSyncClient.h"
#include "Sync/Protocol/SyncIncomingPages.h"
#include "Sync/Protocol/SyncOutgoingMessages.h"
#include "SyncClientHarness.h"
#include "TaskWaiting.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

namespace tavrel::sync_request_cancellation_test {

using testing::FakeSyncBackend;

// One harness holds the backend, the transport and both clients. The base class is constructed
// before these members, so the backend, transport and clock they are built from already exist.
// Because the two clients share one backend, its request log covers sync and media calls alike.
struct Harness : testing::SyncClientHarness {
    HTTPPersonalSyncClient client{backend.configuration(), transport, authed, clock};
    HTTPMediaSyncClient media{backend.configuration(), transport, authed, clock};
    // The download case needs an image the backend already owns. The id is drawn per harness, so
    // the download path has to be built from the same harness that sends the request.
    QUuid asset = sync.addAsset(mediatest::decodablePng(4, 3), QStringLiteral("image/png"));
};

using Send = std::function<QCoro::Task<void>(Harness &, CancellationToken)>;

// The method and path together pick out the request to hold and to count. The path is a function
// because the media download route contains the asset id, which exists only once a harness does.
struct RequestCase {
    const char *name = "";
    QByteArray method{};
    // The route whose answer is held back.
    std::function<QString(const Harness &)> path{};
    Send send{};
};

// The coroutine lambdas capture nothing, so no closure has to outlive the suspended task. The
// token is a by-value parameter and lives in the coroutine frame, but the harness is a reference
// and must outlive the task.
const std::vector<RequestCase> &requestCases()
{
    static const std::vector<RequestCase> cases{
        {"push", "POST", [](const Harness &) { return FakeSyncBackend::pushPath; },
         [](Harness &h, CancellationToken token) -> QCoro::Task<void> {
             QCoro::Task<SyncResultsV2DTO> sending = h.client.push({}, std::move(token));
             (void)co_await std::move(sending);
         }},
        {"learningEvents", "POST", [](const Harness &) { return FakeSyncBackend::eventsPath; },
         [](Harness &h, CancellationToken token) -> QCoro::Task<void> {
             QCoro::Task<SyncResultsV2DTO> sending = h.client.sendLearningEvents(LearningEventsRequestDTO{}, std::move(token));
             (void)co_await std::move(sending);
         }},
        {"pull", "GET", [](const Harness &) { return FakeSyncBackend::pullPath; },
         [](Harness &h, CancellationToken token) -> QCoro::Task<void> {
             QCoro::Task<SyncPullPageV2> sending = h.client.pull(FakeSyncBackend::cursorAfter(0), 200, std::move(token));
             (void)co_await std::move(sending);
         }},
        {"startBootstrap", "POST", [](const Harness &) { return FakeSyncBackend::bootstrapPath; },
         [](Harness &h, CancellationToken token) -> QCoro::Task<void> {
             QCoro::Task<SyncBootstrapPageV2> sending = h.client.startBootstrap(std::move(token));
             (void)co_await std::move(sending);
         }},
        {"fetchBootstrapPage", "GET", [](const Harness &) { return FakeSyncBackend::bootstrapPagesPath; },
         [](Harness &h, CancellationToken token) -> QCoro::Task<void> {
             QCoro::Task<SyncBootstrapPageV2> sending =
                 h.client.fetchBootstrapPage(QStringLiteral("snapshot-1"), QStringLiteral("1"), std::move(token));
             (void)co_await std::move(sending);
         }},
        {"mediaUpload", "POST", [](const Harness &) { return FakeSyncBackend::uploadSessionsPath; },
         [](Harness &h, CancellationToken token) -> QCoro::Task<void> {
             // The image bytes stay in this coroutine's frame until the awaited upload ends. The
             // route held for this case is the one that opens the upload session.
             const QByteArray bytes = mediatest::decodablePng(7, 3);
             const QString checksum =
                 QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
             QCoro::Task<QString> sending =
                 h.media.upload(bytes, {QStringLiteral("image/png"), bytes.size(), checksum}, std::move(token));
             (void)co_await std::move(sending);
         }},
        // The bytes, once the grant was answered.
        {"mediaDownload", "GET",
         [](const Harness &h) { return QStringLiteral("/v1/media/blobs/") + uuidUpperText(h.asset); },
         [](Harness &h, CancellationToken token) -> QCoro::Task<void> {
             QCoro::Task<MediaDownload> sending = h.media.download(uuidUpperText(h.asset), std::move(token));
             (void)co_await std::move(sending);
         }},
    };
    return cases;
}

TEST(SyncRequestCancellation, ATokenSetBeforeTheCallSendsNothingAndOneSetWhileTheAnswerIsHeldClosesTheConnection)
{
    for (const RequestCase &test : requestCases()) {
        SCOPED_TRACE(test.name);
        {
            // The inner scope gives the first half its own harness, so the second half starts with
            // an empty request log.
            Harness h;
            CancellationToken cancelled;
            cancelled.cancel();
            EXPECT_TRUE(testing::taskFailure<OperationCancelled>(test.send(h, cancelled)));
            // The count is taken without a method or path filter, so a preliminary request to some
            // other route would fail the test too.
            EXPECT_TRUE(h.backend.requests().empty());
        }

        Harness h;
        const QString path = test.path(h);
        // The hold has to be in place before the call starts, otherwise the answer could arrive
        // before the token is set.
        h.backend.holdAnswerOnce(test.method, path);
        CancellationToken cancellation;
        // A QCoro task starts running when it is called, so the request is already under way while
        // the test keeps the task to await it later.
        QCoro::Task<void> running = test.send(h, cancellation);
        QDeadlineTimer deadline(std::chrono::seconds(5));
        // The event loop has to turn for the request to reach the backend. Slices of at most 5 ms
        // let the loop notice the arrival quickly, and the deadline ends it if nothing comes.
        while (h.backend.requests(test.method, path).empty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // This must hold before cancelling. A token set before the request arrived would only
        // repeat the first half of the test.
        ASSERT_EQ(h.backend.requests(test.method, path).size(), 1u);
        // The task holds its own copy of the token, and setting this one must reach it.
        cancellation.cancel();
        EXPECT_TRUE(testing::taskFailure<OperationCancelled>(std::move(running)));
        EXPECT_TRUE(h.backend.waitForHeldConnectionsClosed(1, std::chrono::seconds(5))) << "the load was aborted";
        // Counting after the connection has closed gives a retry the chance to show up as a second
        // request.
        EXPECT_EQ(h.backend.requests(test.method, path).size(), 1u) << "and not tried again";
    }
}

} // namespace tavrel::sync_request_cancellation_test
