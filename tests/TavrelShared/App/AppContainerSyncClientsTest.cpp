// The container's sync and media clients: in the live form over HTTP to the configured backend,
// bound to the container's sync session; elsewhere the local-only client and no media client.

#include "App/AppContainer.h"
#include "LibraryLocation/PersistenceController.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "Media/MediaTransfer.h"
#include "Sync/Engine/LocalOnlyPersonalSyncClient.h"
#include "Sync/Protocol/PersonalSyncClient.h"
#include "Sync/Protocol/SyncErrors.h"
#include "Sync/Protocol/SyncIncomingPages.h"

#include "FakeBackend.h"
#include "FakeSyncBackend.h"
#include "InMemoryAppContainer.h"
#include "LiveSyncDevice.h"
#include "TaskWaiting.h"


#include <gtest/gtest.h>

namespace tavrel::container_sync_clients_test {

using testing::FakeReply;
using testing::FakeSyncBackend;
using testing::taskFailure;
using testing::waitForTask;

// A live container over a store file on the tests' backend, its sync service beside the accounts.
struct LiveSyncContainer {
    // The declaration order matters: the sync service and the device are both built from the
    // backend, so it must come first, which also means it is destroyed after them.
    testing::FakeBackend backend;
    FakeSyncBackend sync{backend};
    testing::LiveSyncDevice device{backend};
    // An alias of the device's own pointer, not a second owner. Resetting it through this name
    // destroys the device's container.
    std::unique_ptr<AppContainer> &container = device.container;

    void signIn() const { device.signIn(); }
    [[nodiscard]] PersonalSyncScopeEpoch epoch() const { return device.epoch(); }
    [[nodiscard]] QByteArray bearer() const { return device.bearer(); }
};

// Pins both clients to the epoch of the signed-in session, then reads the backend's request log to
// see what was really sent rather than trusting the client's answer.
TEST(AppContainerSyncClients, APinnedPullArrivesAtTheBackendWithTheSessionsBearerToken)
{
    LiveSyncContainer live;
    live.signIn();
    const std::shared_ptr<PersonalSyncClient> pinned = live.container->personalSyncClient()->pinnedToSession(live.epoch());
    ASSERT_TRUE(pinned);
    // No change has been added to the sync service, so a pull after position 0 answers the same
    // position, c0.
    EXPECT_EQ(waitForTask(pinned->pull(FakeSyncBackend::cursorAfter(0), 200)).nextCursor, "c0");
    const auto pulls = live.backend.requests("GET", FakeSyncBackend::pullPath);
    // Stops the test unless exactly one pull was logged, because front() on an empty list would be
    // undefined.
    ASSERT_EQ(pulls.size(), 1U);
    EXPECT_EQ(pulls.front().header("Authorization"), live.bearer());

    // The media client goes through the same session.
    const QUuid asset = live.sync.addAsset(QByteArray("png bytes"), QStringLiteral("image/png"));
    // The media client is pinned separately but with the same epoch, so both must end up sending
    // the same bearer token.
    const std::shared_ptr<MediaSyncClient> media = live.container->mediaSyncClient()->pinnedToSession(live.epoch());
    ASSERT_TRUE(media);
    EXPECT_EQ(waitForTask(media->download(asset.toString(QUuid::WithoutBraces))).data, QByteArray("png bytes"));
    // Looks through the whole log by path prefix instead of expecting one media request, so the
    // check still holds if a download takes several requests.
    for (const testing::FakeRequest &request : live.backend.requests()) {
        if (request.path.startsWith(QStringLiteral("/v1/media"))) {
            EXPECT_EQ(request.header("Authorization"), live.bearer()) << request.target.constData();
        }
    }
}

// Covers two ways of having no session: never signed in, and signed out after a session whose
// epoch is still at hand. Pinning answers null in both, while a pull on the unpinned client fails
// with an AuthError.
TEST(AppContainerSyncClients, SignedOutNothingIsSent)
{
    LiveSyncContainer live;
    live.backend.clearRequests();
    EXPECT_FALSE(live.container->personalSyncClient()->pinnedToSession(live.epoch()));
    EXPECT_FALSE(live.container->mediaSyncClient()->pinnedToSession(live.epoch()));
    // The refusal arrives as a failure of the task, so it is awaited and caught here as an
    // optional. It must be checked before its kind is read.
    const std::optional<AuthError> unpinned =
        taskFailure<AuthError>(live.container->personalSyncClient()->pull(FakeSyncBackend::cursorAfter(0), 200));
    ASSERT_TRUE(unpinned);
    EXPECT_EQ(unpinned->kind(), AuthError::Kind::signedOut);

    // Signed in and out again: the epoch of the session is no longer bound.
    live.signIn();
    // Kept before the sign-out, because live.epoch() read afterwards gives the epoch of that later
    // moment. The two pin attempts below need the old one and the current one.
    const PersonalSyncScopeEpoch signedIn = live.epoch();
    ASSERT_TRUE(live.container->personalSyncClient()->pinnedToSession(signedIn));
    waitForTask(live.container->authSessionController().signOut());
    // Drops whatever signing in and out sent, so the empty log at the end speaks only for the two
    // pin attempts.
    live.backend.clearRequests();
    EXPECT_FALSE(live.container->personalSyncClient()->pinnedToSession(signedIn));
    EXPECT_FALSE(live.container->personalSyncClient()->pinnedToSession(live.epoch()));
    EXPECT_TRUE(live.backend.requests().empty()) << "nothing is sent";
}

// The clients are shared pointers and can outlive the container that handed them out. After its
// end they must behave as when signed out, not reach into the destroyed container.
TEST(AppContainerSyncClients, TheBindingAnswersNoneOnceTheContainerIsGone)
{
    LiveSyncContainer live;
    live.signIn();
    const PersonalSyncScopeEpoch epoch = live.epoch();
    const std::shared_ptr<PersonalSyncClient> sync = live.container->personalSyncClient();
    const std::shared_ptr<MediaSyncClient> media = live.container->mediaSyncClient();
    // Shows that this epoch could be pinned while the container lived, so the nulls below come
    // from its destruction and not from a missing sign-in.
    ASSERT_TRUE(sync->pinnedToSession(epoch));

    // Destroys the container while the local pointers still keep both clients alive.
    live.container.reset();
    EXPECT_FALSE(sync->pinnedToSession(epoch));
    EXPECT_FALSE(media->pinnedToSession(epoch));
    const std::optional<AuthError> unpinned = taskFailure<AuthError>(sync->pull(FakeSyncBackend::cursorAfter(0), 200));
    ASSERT_TRUE(unpinned);
    EXPECT_EQ(unpinned->kind(), AuthError::Kind::signedOut);
}

TEST(AppContainerSyncClients, ARedirectIsFollowedOnlyWithinTheBackendsOrigin)
{
    LiveSyncContainer live;
    live.signIn();
    // A second backend with its own base URL plays the foreign origin. It keeps its own request
    // log, so an empty log there proves that the redirect was not followed.
    testing::FakeBackend elsewhere;
    const std::shared_ptr<PersonalSyncClient> pinned = live.container->personalSyncClient()->pinnedToSession(live.epoch());
    ASSERT_TRUE(pinned);

    // Repeats the path and query of the pull itself, so a followed redirect lands on the ordinary
    // pull answer.
    const QString target = QStringLiteral("/v1/sync/pull?cursor=c0&limit=200");
    // The redirect replaces one answer only. The first GET gets the 307 and the second, at the
    // same address, gets the normal page, which makes the two logged requests expected below.
    live.backend.respondOnce("GET", FakeSyncBackend::pullPath,
                             FakeReply::redirect(307, live.backend.baseURL().toString() + target));
    EXPECT_EQ(waitForTask(pinned->pull(FakeSyncBackend::cursorAfter(0), 200)).nextCursor, "c0") << "same origin";
    EXPECT_EQ(live.backend.requests("GET", FakeSyncBackend::pullPath).size(), 2U);

    live.backend.respondOnce("GET", FakeSyncBackend::pullPath,
                             FakeReply::redirect(307, elsewhere.baseURL().toString() + target));
    // The refused redirect is not followed, and its own status becomes the error: kind server with
    // status 307.
    const std::optional<SyncError> refused = taskFailure<SyncError>(pinned->pull(FakeSyncBackend::cursorAfter(0), 200));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind(), SyncError::Kind::server);
    EXPECT_EQ(refused->status(), 307);
    EXPECT_TRUE(elsewhere.requests().empty()) << "the token never leaves the backend's origin";
}

TEST(AppContainerSyncClients, TheInMemoryAndPreviewFormsKeepTheLocalOnlyClient)
{
    testing::InMemoryAppContainerFixture fixture;
    AppContainer &stored = fixture.start();
    const auto preview = AppContainer::preview();
    // Raw pointers let one loop check both forms, since the fixture owns one container and a local
    // pointer the other. Both outlive the loop.
    for (const AppContainer *form : {&stored, preview.get()}) {
        // The cast succeeds only for the concrete local-only type, so a live client returned
        // through the same interface would fail here.
        EXPECT_TRUE(std::dynamic_pointer_cast<LocalOnlyPersonalSyncClient>(form->personalSyncClient()));
        EXPECT_FALSE(form->mediaSyncClient()) << "no media client without a backend";
    }
}

} // namespace tavrel::container_sync_clients_test
