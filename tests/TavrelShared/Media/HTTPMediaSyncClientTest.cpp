/*
 * Runs the media sync client against a fake backend and checks both what it returns and which
 * requests reach that backend. An upload first checks the bytes against their descriptor, then
 * opens an upload session, and PUTs the bytes unless the backend already holds them; a download
 * first asks for a grant and then fetches the body it names. The tests steer the backend with
 * one-off replies and switches, and count its recorded requests to prove that nothing was sent.
 * The last test covers clients bound to a credential session, which must stop sending once that
 * session ends.
 */
#include "Media/HTTPMediaSyncClient.h"

#include "Foundation/Sha256Hex.h"
#include "Foundation/Uuid.h"
#include "LibraryLocation/ScopeValues.h"
#include "Sync/Protocol/SyncErrors.h"
#include "SyncClientHarness.h"
#include "TaskWaiting.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace tavrel::mediasyncclienttests {

using testing::FakeReply;
using testing::FakeRequest;
using testing::waitForTask;

const QString uploadSessions = QStringLiteral("/v1/media/upload-sessions");

// Overloaded on the task's result, since uploads yield a key and downloads a MediaDownload. A
// QCoro task cannot be copied, so it is taken by value and moved on.
std::optional<SyncError> mediaSyncFailure(QCoro::Task<QString> task)
{
    return testing::taskFailure<SyncError>(std::move(task));
}
std::optional<SyncError> mediaSyncFailure(QCoro::Task<MediaDownload> task)
{
    return testing::taskFailure<SyncError>(std::move(task));
}

class MediaSyncOverFakeBackend : public ::testing::Test {
protected:
    testing::SyncClientHarness harness;
    // Initialised from the harness, so it has to stay declared after it: members are constructed
    // in declaration order.
    HTTPMediaSyncClient client{harness.backend.configuration(), harness.transport, harness.authed, harness.clock};
    // Begins with the PNG signature but is not a real picture; these tests compare bytes, size and
    // checksum and do not decode it.
    const QByteArray image = QByteArrayLiteral("\x89PNG\r\n\x1a\n-a-small-image-");

    // Describes the bytes truthfully. Tests that need a mismatch change one field of the result,
    // so the error can be traced to that field.
    [[nodiscard]] MediaUploadDescriptor descriptorFor(const QByteArray &bytes) const
    {
        return MediaUploadDescriptor{QStringLiteral("image/png"), bytes.size(), sha256HexString(bytes)};
    }
    [[nodiscard]] std::size_t sent() const { return harness.backend.requests().size(); }
    // Selects by method instead of path, so an upload to an unexpected path on the backend would
    // be found too.
    [[nodiscard]] std::vector<FakeRequest> puts() const
    {
        std::vector<FakeRequest> found;
        for (const FakeRequest &request : harness.backend.requests()) {
            if (request.method == "PUT")
                found.push_back(request);
        }
        return found;
    }
};

TEST_F(MediaSyncOverFakeBackend, AnUploadSendsTheLowerCaseChecksumAndTheBytesThenDownloadsThemBack)
{
    MediaUploadDescriptor descriptor = descriptorFor(image);
    // The checksum comparison must ignore case, or this upload would be refused as a mismatch; the
    // session request below must still carry the lower-case form.
    descriptor.checksum = descriptor.checksum.toUpper();
    const QString key = waitForTask(client.upload(image, descriptor));

    const std::optional<QUuid> asset = parseUuidText(key);
    ASSERT_TRUE(asset);
    EXPECT_EQ(key, uuidUpperText(*asset));
    const std::vector<FakeRequest> opened = harness.requests("POST", uploadSessions);
    ASSERT_EQ(opened.size(), 1U);
    EXPECT_EQ(opened[0].header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(opened[0].json(), (QJsonObject{{"contentType", "image/png"},
                                             {"byteSize", image.size()},
                                             {"checksum", sha256HexString(image)}}));
    const std::vector<FakeRequest> put = puts();
    ASSERT_EQ(put.size(), 1U);
    EXPECT_EQ(put[0].body, image);
    EXPECT_EQ(put[0].header("Content-Type"), QByteArray("image/png"));
    // The PUT goes to the backend itself and so carries the bearer token, which is one reason why
    // transfer URLs on other origins must be refused.
    EXPECT_EQ(put[0].header("Authorization"), QByteArray("Bearer A1"));
    ASSERT_TRUE(harness.sync.asset(*asset));

    // Asked in lower case: the path and the file name carry the identifier in upper case.
    const MediaDownload download = waitForTask(client.download(uuidLowerText(*asset)));
    EXPECT_EQ(download.data, image);
    EXPECT_EQ(download.contentType, "image/png");
    EXPECT_EQ(download.checksum, sha256HexString(image));
    EXPECT_EQ(download.filename, uuidUpperText(*asset) + QStringLiteral(".img"));
    // The download was asked for with a lower-case key, so finding one request under the
    // upper-case path shows that the client normalises the key before building the path.
    EXPECT_EQ(harness.requests("GET", QStringLiteral("/v1/media/assets/") + uuidUpperText(*asset) +
                                          QStringLiteral("/download-url"))
                  .size(),
              1U);
}

TEST_F(MediaSyncOverFakeBackend, BytesThatDoNotMatchTheirDescriptorAreRefusedBeforeAnythingIsSent)
{
    // One descriptor is wrong just in size, claiming one byte more than the image has, and the
    // other just in checksum, so that the two error codes can be told apart.
    MediaUploadDescriptor shortByOne = descriptorFor(image);
    shortByOne.byteSize += 1;
    MediaUploadDescriptor otherChecksum = descriptorFor(image);
    otherChecksum.checksum = sha256HexString("other bytes");

    EXPECT_EQ(mediaSyncFailure(client.upload(image, shortByOne)),
              SyncError::mediaUnavailable(QStringLiteral("media_size_mismatch")));
    EXPECT_EQ(mediaSyncFailure(client.upload(image, otherChecksum)),
              SyncError::mediaUnavailable(QStringLiteral("media_checksum_mismatch")));
    EXPECT_EQ(mediaSyncFailure(client.download(QStringLiteral("not-a-uuid"))), SyncError::decoding());
    // Covers the three calls together: the malformed asset key also fails before a request is
    // made.
    EXPECT_EQ(sent(), 0U);
}

TEST_F(MediaSyncOverFakeBackend, AnAssetTheBackendHoldsIsNotSentAgain)
{
    // The backend is given the same bytes beforehand, so the session answer names the existing
    // asset and the upload ends with that asset's key.
    const QUuid held = harness.sync.addAsset(image, QStringLiteral("image/png"));
    EXPECT_EQ(waitForTask(client.upload(image, descriptorFor(image))), uuidUpperText(held));
    EXPECT_TRUE(puts().empty());
}

TEST_F(MediaSyncOverFakeBackend, UploadSessionAnswersWithoutAUsableURLAreDecodingFailures)
{
    const QString assetId = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    // Same scheme and host but the next port number, which already makes it a different origin.
    const QString otherPort = QStringLiteral("http://127.0.0.1:%1/v1/media/uploads/x").arg(harness.backend.port() + 1);
    // The answers fail for different reasons: the URL is missing though bytes are still wanted,
    // the URL points to another origin, expiresAt is missing, and the asset id is not a UUID. The
    // last two fail even though alreadyUploaded is true, so the answer is validated before that
    // flag is acted on.
    const std::vector<QJsonObject> answers{
        {{"assetId", assetId}, {"alreadyUploaded", false}, {"expiresAt", "2024-03-01T10:00:00Z"}},
        {{"assetId", assetId}, {"alreadyUploaded", false}, {"expiresAt", "2024-03-01T10:00:00Z"}, {"uploadUrl", otherPort}},
        {{"assetId", assetId}, {"alreadyUploaded", true}}, // no expiresAt
        {{"assetId", "not-a-uuid"}, {"alreadyUploaded", true}, {"expiresAt", "2024-03-01T10:00:00Z"}},
    };
    for (const QJsonObject &answer : answers) {
        SCOPED_TRACE(QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString());
        harness.backend.respondOnce("POST", uploadSessions,
                                    FakeReply::json(200, QJsonDocument(answer).toJson(QJsonDocument::Compact)));
        EXPECT_EQ(mediaSyncFailure(client.upload(image, descriptorFor(image))), SyncError::decoding());
    }
    EXPECT_TRUE(puts().empty()) << "no bytes go to another origin";

    // "alreadyUploaded" without a URL is the asset's key, and nothing is PUT.
    harness.backend.respondOnce(
        "POST", uploadSessions,
        FakeReply::json(200, QJsonDocument(QJsonObject{{"assetId", assetId.toLower()},
                                                       {"alreadyUploaded", true},
                                                       {"expiresAt", "2024-03-01T10:00:00.5Z"}})
                                 .toJson(QJsonDocument::Compact)));
    // The answer spells the id in lower case and its expiry with a fraction of a second; both are
    // accepted, and the key comes back in upper case.
    EXPECT_EQ(waitForTask(client.upload(image, descriptorFor(image))), assetId);
    EXPECT_TRUE(puts().empty());
}

TEST(MediaTransferURL, IsTakenOnlyOnTheBackendsOrigin)
{
    const QUrl base(QStringLiteral("https://api.tavrel.test"));
    struct Case {
        const char *text;
        std::optional<const char *> resolved;
    };
    // A path is resolved against the base. Host case and an explicit 443, the default port of
    // https, do not change the origin, though the port stays in the result, and "%2B" must stay
    // encoded or the signature would read differently. Another host, scheme or port is refused,
    // and so is "//elsewhere.test/v1/x", which looks like a path but names its own host.
    const Case cases[] = {
        {"/v1/media/uploads/1", "https://api.tavrel.test/v1/media/uploads/1"},
        {"https://API.Tavrel.TEST:443/v1/x", "https://api.tavrel.test:443/v1/x"},
        {"https://api.tavrel.test/v1/x?sig=a%2Bb", "https://api.tavrel.test/v1/x?sig=a%2Bb"},
        {"https://cdn.tavrel.test/v1/x", std::nullopt},
        {"http://api.tavrel.test/v1/x", std::nullopt},
        {"https://api.tavrel.test:8443/v1/x", std::nullopt},
        {"//elsewhere.test/v1/x", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<QUrl> resolved = HTTPMediaSyncClient::resolveTransferURL(QString::fromUtf8(c.text), base);
        // Has to be a fatal check: once it passes, a set result guarantees that *c.resolved below
        // can be read.
        ASSERT_EQ(resolved.has_value(), c.resolved.has_value());
        if (resolved) {
            EXPECT_EQ(resolved->toString(QUrl::FullyEncoded), QString::fromUtf8(*c.resolved));
        }
    }
}

TEST_F(MediaSyncOverFakeBackend, ADownloadMustBeTheGrantedAssetAndSize)
{
    const QUuid held = harness.sync.addAsset(image, QStringLiteral("image/png"));
    const QString lowerKey = uuidLowerText(held);

    // A body longer than the grant, by a little or by a lot, is refused; so is a shorter one.
    for (const qsizetype extra : {qsizetype{1}, qsizetype{2 * 1024 * 1024}}) {
        // The backend sends this many bytes beyond the size it granted. One byte tests the exact
        // limit, two mebibytes a body far larger than the image.
        harness.sync.setExtraDownloadBytes(extra);
        EXPECT_EQ(mediaSyncFailure(client.download(lowerKey)), SyncError::mediaUnavailable(lowerKey));
    }
    // Switched off again so that the next refusal comes from the shortened body alone, which is
    // one byte less than granted.
    harness.sync.setExtraDownloadBytes(0);
    const QString blob = QStringLiteral("/v1/media/blobs/") + uuidUpperText(held);
    harness.backend.respondOnce("GET", blob, FakeReply::json(200, image.chopped(1)));
    EXPECT_EQ(mediaSyncFailure(client.download(lowerKey)), SyncError::mediaUnavailable(lowerKey))
        << "the key as the caller gave it";

    const QString grantPath = QStringLiteral("/v1/media/assets/") + uuidUpperText(held) + QStringLiteral("/download-url");
    // Apart from its asset id, the grant fits the held image: URL, type, size and checksum are
    // right. The refusal therefore shows that the id is compared with the one asked for, before
    // the body could reveal nothing amiss.
    const QJsonObject otherAsset{{"assetId", uuidUpperText(QUuid::createUuid())},
                                 {"downloadUrl", blob},
                                 {"contentType", "image/png"},
                                 {"byteSize", image.size()},
                                 {"checksum", sha256HexString(image)},
                                 {"expiresAt", "2024-03-01T10:00:00Z"}};
    harness.backend.respondOnce("GET", grantPath, FakeReply::json(200, QJsonDocument(otherAsset).toJson()));
    EXPECT_EQ(mediaSyncFailure(client.download(lowerKey)), SyncError::decoding());
    harness.sync.setOmitExpiresAt(true);
    EXPECT_EQ(mediaSyncFailure(client.download(lowerKey)), SyncError::decoding());
    harness.sync.setOmitExpiresAt(false);

    // An error reply to the grant request reaches the caller with its status and code, unlike the
    // unusable grants above, which become decoding errors.
    harness.backend.respondOnce("GET", grantPath, FakeReply::error(404, QStringLiteral("asset_not_found")));
    EXPECT_EQ(mediaSyncFailure(client.download(lowerKey)), SyncError::server(404, QStringLiteral("asset_not_found")));
}

TEST_F(MediaSyncOverFakeBackend, TransfersRunOnlyInThePinnedSession)
{
    const PersonalSyncScopeEpoch epoch = PersonalSyncScopeEpoch::fresh();
    // No binding was passed when this client was built, so there is no session to look up and the
    // epoch does not restrict it.
    const std::shared_ptr<MediaSyncClient> same = client.pinnedToSession(epoch);
    ASSERT_TRUE(same) << "a client without a binding answers itself";
    const QUuid held = harness.sync.addAsset(image, QStringLiteral("image/png"));
    EXPECT_EQ(waitForTask(same->download(uuidUpperText(held))).data, image);

    std::optional<CredentialSession> bound;
    // Captures bound by reference, so assigning it later changes what the container's binding
    // answers. It is empty at first, which stands for an epoch without a session.
    const HTTPMediaSyncClient::SessionBinding binding = [&bound](const PersonalSyncScopeEpoch &) { return bound; };
    const HTTPMediaSyncClient container(harness.backend.configuration(), harness.transport, harness.authed,
                                        harness.clock, binding);
    EXPECT_FALSE(container.pinnedToSession(epoch)) << "no session for the epoch";
    // The download above has already sent requests; clearing them lets the count of zero below
    // speak for the unpinned client alone.
    harness.backend.clearRequests();
    // A client that has a binding but was not pinned must fail as signed out, without falling back
    // to whatever session is current.
    const std::optional<AuthError> unpinned =
        testing::taskFailure<AuthError>(HTTPMediaSyncClient(container).download(uuidUpperText(held)));
    ASSERT_TRUE(unpinned);
    EXPECT_EQ(unpinned->kind(), AuthError::Kind::signedOut);
    EXPECT_EQ(sent(), 0U);

    // From here the binding answers with the current session, so pinning succeeds for the same
    // epoch that was refused before.
    bound = waitForTask(harness.authed->currentCredentialSession());
    const std::shared_ptr<MediaSyncClient> pinned = container.pinnedToSession(epoch);
    ASSERT_TRUE(pinned);
    EXPECT_EQ(waitForTask(pinned->download(uuidUpperText(held))).data, image);

    // Once that session has ended, the pinned copy sends nothing more.
    harness.authed->invalidateSession();
    // Counted after the session ended and before the attempt, so the comparison covers just that
    // attempt. It ends in cancellation, not in the signed-out error of the unpinned client.
    const std::size_t before = sent();
    EXPECT_THROW(waitForTask(pinned->download(uuidUpperText(held))), OperationCancelled);
    EXPECT_EQ(sent(), before);
}

} // namespace tavrel::mediasyncclienttests
