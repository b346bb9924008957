/*
 * Drives the HTTP sync client against a fake backend and checks both sides of the exchange: what
 * the caller gets back and what went over the wire. The harness supplies the backend, transport,
 * signed-in session and clock that the client is built from. A test starts a client call as a
 * coroutine task, waits for it, and then reads the result or the typed failure. The backend
 * answers from its own sync state unless a reply was scripted for the route, and it records
 * requests so that headers, targets and bodies can be compared. Session binding, token refresh and
 * bodies that cannot be encoded are covered as well.
 */
#include "Sync/Http/HTTPPersonalSyncClient.h"

#include "Foundation/DecodingError.h"
#include "Foundation/Uuid.h"
#include "LibraryLocation/ScopeValues.h"
#include "Sync/Protocol/SyncErrors.h"
#include "Sync/Protocol/SyncIncomingPages.h"
#include "Sync/Protocol/SyncOutgoingMessages.h"
#include "SyncClientHarness.h"
#include "TaskWaiting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>

namespace tavrel::personalsyncclienttests {

using testing::FakeReply;
using testing::FakeRequest;
using testing::FakeSyncBackend;
using testing::waitForTask;

// Has a fraction of 250 ms on purpose: the push body must show it as 07.250Z, so an encoder that
// drops milliseconds is noticed.
const QDateTime editedAt = QDateTime(QDate(2024, 3, 1), QTime(9, 5, 7, 250), Qt::UTC);

// Builds a change in which only the identifiers, base revision and title vary. An empty base
// stands for a deck the server does not hold yet, while a number names the revision the edit was
// made from.
SyncContentMutationV2 deckUpsert(const QUuid &mutation, const QUuid &deck, std::optional<std::int64_t> base,
                                 const QString &title)
{
    SyncContentMutationV2 change;
    change.clientMutationID = mutation;
    change.op = QStringLiteral("upsert");
    change.kind = QStringLiteral("deck");
    change.entityID = deck;
    change.baseRevision = base;
    change.position = QStringLiteral("a0");
    change.updatedAt = editedAt;
    change.payload = JSONValue::object(JSONValue::Object{{QStringLiteral("title"), JSONValue::string(title)}});
    return change;
}

// Moves the task on because a QCoro task cannot be copied. Comparing the returned optional with an
// expected error also fails when no error came back.
template <typename T>
std::optional<SyncError> syncFailure(QCoro::Task<T> task)
{
    return testing::taskFailure<SyncError>(std::move(task));
}

// Reduces the failure to its kind, the part these tests compare. Connection and sign-in failures
// arrive as AuthError, while bad answers from the server arrive as SyncError, hence the two
// helpers.
template <typename T>
std::optional<AuthError::Kind> authFailure(QCoro::Task<T> task)
{
    const std::optional<AuthError> failure = testing::taskFailure<AuthError>(std::move(task));
    return failure ? std::optional(failure->kind()) : std::nullopt;
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The client is built from the harness's parts, so the harness has to be declared first; it is
// then also destroyed last.
class PersonalSyncOverFakeBackend : public ::testing::Test {
protected:
    testing::SyncClientHarness harness;
    HTTPPersonalSyncClient client{harness.backend.configuration(), harness.transport, harness.authed, harness.clock};

    [[nodiscard]] std::vector<FakeRequest> pulls() const { return harness.requests("GET", FakeSyncBackend::pullPath); }
    [[nodiscard]] std::vector<FakeRequest> pushes() const { return harness.requests("POST", FakeSyncBackend::pushPath); }
};

TEST_F(PersonalSyncOverFakeBackend, APushIsAnsweredPerItemAndItsChangesComeBackThroughTheFeed)
{
    const QUuid deck = QUuid::createUuid();
    const QUuid first = QUuid::createUuid();
    // The deck is new, so it goes out without a base revision and is accepted as revision 1.
    const SyncResultsV2DTO accepted = waitForTask(client.push({deckUpsert(first, deck, std::nullopt, "Kanji")}));
    ASSERT_EQ(accepted.results.size(), 1U);
    EXPECT_EQ(accepted.results[0].clientMutationID, first);
    EXPECT_EQ(accepted.results[0].status, "accepted");
    EXPECT_EQ(accepted.results[0].revision, 1);

    // The same id again, an edit on the current revision and an edit on a stale one.
    harness.sync.putEntity(QStringLiteral("deck"), deck, QJsonObject{{"title", "Kanji N5"}}); // revision 2, elsewhere
    const QUuid current = QUuid::createUuid();
    const QUuid stale = QUuid::createUuid();
    // The items are judged in order against the state the earlier ones left. The first repeats a
    // mutation id already taken, so it is a duplicate. The second is based on revision 2, which is
    // current, and makes revision 3. The third is based on 1 while the server is now at 3, so it
    // is a conflict that reports 3.
    const SyncResultsV2DTO answered = waitForTask(
        client.push({deckUpsert(first, deck, std::nullopt, "Kanji"), deckUpsert(current, deck, 2, "Kanji N4"),
                     deckUpsert(stale, deck, 1, "Kanji N3")}));
    ASSERT_EQ(answered.results.size(), 3U);
    EXPECT_EQ(answered.results[0].status, "duplicate");
    EXPECT_EQ(answered.results[1].status, "accepted");
    EXPECT_EQ(answered.results[1].revision, 3);
    EXPECT_EQ(answered.results[2].status, "conflict");
    ASSERT_TRUE(answered.results[2].conflict);
    EXPECT_EQ(answered.results[2].conflict->serverRevision, 3);

    // Three changes are in the feed: the first push, the edit made elsewhere and the accepted
    // edit. The duplicate and the conflict add nothing, so the cursor stands after 3.
    const SyncPullPageV2 page = waitForTask(client.pull(FakeSyncBackend::cursorAfter(0), 200));
    ASSERT_EQ(page.changes.size(), 3U);
    EXPECT_EQ(page.changes.back().entityID, deck);
    EXPECT_EQ(page.changes.back().revision, 3);
    EXPECT_EQ(page.nextCursor, FakeSyncBackend::cursorAfter(3));
    EXPECT_FALSE(page.hasMore);

    // On the wire: the headers, upper-case identifiers and the sync form of instants.
    const FakeRequest push = pushes().front();
    EXPECT_EQ(push.header("Authorization"), QByteArray("Bearer A1"));
    EXPECT_EQ(push.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(push.header("X-Sync-Envelope-Version"), QByteArray("2"));
    EXPECT_EQ(push.header("X-Client-Build"), HTTPPersonalSyncClient::clientBuildLabel().toUtf8());
    EXPECT_TRUE(push.body.contains(R"("updatedAt":"2024-03-01T09:05:07.250Z")")) << push.body.toStdString();
    EXPECT_TRUE(push.body.contains(uuidUpperText(deck).toUtf8()));
    EXPECT_FALSE(push.body.contains(uuidLowerText(deck).toUtf8()));
    EXPECT_EQ(push.json().value("mutations").toArray().size(), 1);
}

TEST_F(PersonalSyncOverFakeBackend, QueryValuesArriveUnchangedAndGetsCarryNoBody)
{
    // Each of these characters means something in a query. Unescaped, the plus could be read as a
    // space and the ampersand would end the value, so the server would see another cursor.
    const QString cursor = QStringLiteral("a+b/c=&d");
    harness.backend.respondOnce("GET", FakeSyncBackend::pullPath,
                                FakeReply::json(200, R"({"changes":[],"nextCursor":"c9","hasMore":false})"));
    (void)waitForTask(client.pull(cursor, 200));
    const FakeRequest pull = pulls().front();
    // The raw target shows the escaping itself, and the decoded value below shows that the server
    // gets the same cursor back.
    EXPECT_EQ(pull.target, QByteArray("/v1/sync/pull?cursor=a%2Bb%2Fc%3D%26d&limit=200"));
    EXPECT_EQ(pull.query.queryItemValue(QStringLiteral("cursor"), QUrl::FullyDecoded), cursor);
    EXPECT_EQ(pull.header("X-Sync-Envelope-Version"), QByteArray("2"));
    EXPECT_FALSE(pull.header("Content-Type"));
    EXPECT_TRUE(pull.body.isEmpty());

    harness.sync.putEntity(QStringLiteral("folder"), QUuid::createUuid(), QJsonObject{{"name", "Languages"}});
    const SyncBootstrapPageV2 first = waitForTask(client.startBootstrap());
    const FakeRequest start = harness.requests("POST", FakeSyncBackend::bootstrapPath).front();
    // Starting a snapshot is a POST, so it carries an empty JSON object and a content type, unlike
    // the page requests, which are GETs.
    EXPECT_EQ(start.body, QByteArray("{}"));
    EXPECT_EQ(start.header("Content-Type"), QByteArray("application/json"));

    // The reply is scripted because the snapshot id and token requested below are made up for
    // their characters. It has no next token and no resume cursor, and its expiry has no fraction
    // of a second; the client has to read it all the same.
    harness.backend.respondOnce("GET", FakeSyncBackend::bootstrapPagesPath, FakeReply::json(200, [&] {
                                    QJsonObject page{{"snapshotId", first.snapshotID},
                                                     {"expiresAt", "2024-03-01T10:05:07Z"},
                                                     {"coveredKinds", QJsonArray{"folder"}},
                                                     {"ordinalOffset", 0},
                                                     {"changes", QJsonArray{}}};
                                    return compact(page);
                                }()));
    (void)waitForTask(client.fetchBootstrapPage(QStringLiteral("snap shot/1"), QStringLiteral("t+1 ~x")));
    const FakeRequest fetched = harness.requests("GET", FakeSyncBackend::bootstrapPagesPath).front();
    // Space, slash and plus are escaped as %20, %2F and %2B, while the tilde may stand as it is.
    EXPECT_EQ(fetched.target, QByteArray("/v1/sync/bootstrap/pages?snapshotId=snap%20shot%2F1&pageToken=t%2B1%20~x"));
    EXPECT_TRUE(fetched.body.isEmpty());
    EXPECT_FALSE(fetched.header("Content-Type"));
}

TEST_F(PersonalSyncOverFakeBackend, ASnapshotIsPagedByTokenAndNamesTheCursorToResumeFrom)
{
    for (int i = 0; i < 5; ++i)
        harness.sync.putEntity(QStringLiteral("card"), QUuid::createUuid(), QJsonObject{{"n", i}});
    // Five cards in pages of two come as two, two and one, so the pages start at 0, 2 and 4.
    harness.sync.setSnapshotPageSize(2);

    SyncBootstrapPageV2 page = waitForTask(client.startBootstrap());
    std::vector<std::int64_t> offsets{page.ordinalOffset};
    std::size_t received = page.changes.size();
    // Each page names the token of the next, and a page without one ends the snapshot. The loop
    // leaves that last page in the variable, and the checks below read the total and the resume
    // cursor from it.
    while (page.nextPageToken) {
        page = waitForTask(client.fetchBootstrapPage(page.snapshotID, *page.nextPageToken));
        offsets.push_back(page.ordinalOffset);
        received += page.changes.size();
    }
    EXPECT_EQ(offsets, (std::vector<std::int64_t>{0, 2, 4}));
    EXPECT_EQ(received, 5U);
    EXPECT_EQ(page.totalItems, 5);
    ASSERT_TRUE(page.resumeCursor);
    // Nothing changed after the snapshot was taken, so pulling from its cursor brings no changes.
    // A cursor set too early would send the cards a second time.
    EXPECT_TRUE(waitForTask(client.pull(*page.resumeCursor, 200)).changes.empty());

    // An expired snapshot is refused with its own code, which lets a caller tell it from the other
    // 410 answers tested below.
    harness.sync.expireSnapshots();
    EXPECT_EQ(syncFailure(client.fetchBootstrapPage(page.snapshotID, QStringLiteral("page-1"))),
              SyncError::server(410, QStringLiteral("snapshot_expired")));
}

// Sets scripted answers against the errors they must become: the waiting time of a 429, the codes
// of a 410 and other refusals, and success codes whose body cannot be read.
TEST_F(PersonalSyncOverFakeBackend, FailedAnswersBecomeTheirSyncErrors)
{
    const QString cursor = FakeSyncBackend::cursorAfter(0);
    FakeReply limited = FakeReply::error(429, QStringLiteral("rate_limited"));
    // A number counts from the client's clock, so the expected instant is the harness time plus
    // 120 seconds.
    limited.headers.emplaceBack("Retry-After", "120");
    FakeReply limitedUntil = FakeReply::error(429, QStringLiteral("rate_limited"));
    // A date is taken as it stands and does not depend on the clock, even when it lies in the
    // past.
    limitedUntil.headers.emplaceBack("Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT");
    FakeReply limitedOverflow = FakeReply::error(429, QStringLiteral("rate_limited"));
    // This reads as a number, but no date can hold that many seconds. The error must stay a rate
    // limit without an instant and not carry an overflowed one.
    limitedOverflow.headers.emplaceBack("Retry-After", "1e300");
    FakeReply html = FakeReply::json(410, "<html>gone</html>");
    html.headers.emplaceBack("Content-Type", "text/html");
    struct Case {
        const char *name;
        FakeReply reply;
        SyncError expected;
    };
    // A server code is kept only where the body has it in a known place: the top-level code of the
    // 300 is read, while the 500 with plain error text and the HTML page give none. Codes from 200
    // to 299 count as success, so there an unreadable body is a decoding error.
    const Case cases[] = {
        {"429 in seconds", limited, SyncError::rateLimited(harness.now.addSecs(120))},
        {"429 as a date", limitedUntil,
         SyncError::rateLimited(QDateTime(QDate(2015, 10, 21), QTime(7, 28), Qt::UTC))},
        {"429 beyond any instant", limitedOverflow, SyncError::rateLimited(std::nullopt)},
        {"410 rewound", FakeReply::json(410, R"({"error":{"code":"sync_feed_rewound","restoreEpoch":7}})"),
         SyncError::feedRewound(7)},
        {"410 html", html, SyncError::server(410, std::nullopt)},
        {"500 error text", FakeReply::json(500, R"({"error":"invalid_cursor"})"), SyncError::server(500, std::nullopt)},
        {"300", FakeReply::json(300, R"({"code":"moved"})"), SyncError::server(300, QStringLiteral("moved"))},
        {"200 {}", FakeReply::json(200, "{}"), SyncError::decoding()},
        {"200 without nextCursor", FakeReply::json(200, R"({"changes":[],"hasMore":false})"), SyncError::decoding()},
        {"299 page of a bad envelope",
         FakeReply::json(299, R"({"changes":[{"envelopeVersion":2,"kind":"deck","schemaVersion":1,)"
                              R"("compatibility":"maybe","entityId":"6F9619FF-8B86-D011-B42D-00C04FC964FF"}],)"
                              R"("nextCursor":"c1","hasMore":false})"),
         SyncError::decoding()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One reply is queued for each case and used up by the pull that follows, so no case sees
        // the answer of another.
        harness.backend.respondOnce("GET", FakeSyncBackend::pullPath, c.reply);
        EXPECT_EQ(syncFailure(client.pull(cursor, 200)), c.expected);
    }

    // 299 with a page that reads succeeds; so does the fake's own rewound feed fail as rewound.
    harness.backend.respondOnce("GET", FakeSyncBackend::pullPath,
                                FakeReply::json(299, R"({"changes":[],"nextCursor":"c1","hasMore":true})"));
    EXPECT_TRUE(waitForTask(client.pull(cursor, 200)).hasMore);
    harness.sync.rewindFeed(12);
    EXPECT_EQ(syncFailure(client.pull(cursor, 200)), SyncError::feedRewound(12));
    // After the feed is set back and a new snapshot started, the pull is refused for its malformed
    // cursor and no longer as rewound.
    harness.sync.rewindFeed(0);
    (void)waitForTask(client.startBootstrap());
    EXPECT_EQ(syncFailure(client.pull(QStringLiteral("not-a-cursor"), 200)),
              SyncError::server(400, QStringLiteral("invalid_cursor")));
}

TEST_F(PersonalSyncOverFakeBackend, BrokenConnectionsAndHostileAnswersNeverYieldAPage)
{
    const QString cursor = FakeSyncBackend::cursorAfter(0);
    // This reply stays in force for every request of the route until the script is cleared, so a
    // repeated attempt would meet a dropped connection too.
    harness.backend.respondAlways("GET", FakeSyncBackend::pullPath, FakeReply::faulty(FakeReply::Fault::drop));
    EXPECT_EQ(authFailure(client.pull(cursor, 200)), AuthError::Kind::network);
    harness.backend.clearScript();

    // The headers and half of a well-formed page, then the connection closes.
    harness.backend.respondOnce(
        "GET", FakeSyncBackend::pullPath,
        [] {
            FakeReply cut = FakeReply::json(200, R"({"changes":[],"nextCursor":"c1","hasMore":false,"pad":"0123456789"})");
            // The full text would be a valid page, so only the early close is at fault. The caller
            // must see a network failure and not a decoding error, since the answer never arrived
            // whole.
            cut.fault = FakeReply::Fault::cut;
            return cut;
        }());
    EXPECT_EQ(authFailure(client.pull(cursor, 200)), AuthError::Kind::network);

    // A payload nested far deeper than a JSON value may be.
    const int depth = 100'000;
    QByteArray nested = R"({"changes":[{"envelopeVersion":2,"kind":"deck","schemaVersion":1,)"
                        R"("entityId":"6F9619FF-8B86-D011-B42D-00C04FC964FF","payload":)";
    // The brackets are balanced, 100,000 opening and as many closing, so the depth alone is what
    // goes too far. A reader that recursed without a limit could run out of stack here; the call
    // has to end in an ordinary decoding error.
    nested += QByteArray(depth, '[') + QByteArray(depth, ']') + R"(}],"nextCursor":"c1","hasMore":false})";
    harness.backend.respondOnce("GET", FakeSyncBackend::pullPath, FakeReply::json(200, nested));
    EXPECT_EQ(syncFailure(client.pull(cursor, 200)), SyncError::decoding());

    // A slow answer within the time-out is still the page.
    harness.backend.respondOnce(
        "GET", FakeSyncBackend::pullPath,
        FakeReply::json(200, R"({"changes":[],"nextCursor":"c0","hasMore":false})").after(std::chrono::milliseconds(300)));
    // The reply is held back for 300 ms, which must not be taken for a broken connection.
    EXPECT_EQ(waitForTask(client.pull(cursor, 200)).nextCursor, "c0");
}

TEST_F(PersonalSyncOverFakeBackend, A401IsRefreshedAndTheSameBodySentOnceMore)
{
    // Only the first push is refused; the second attempt reaches the fake's normal handling and is
    // accepted.
    harness.backend.respondOnce("POST", FakeSyncBackend::pushPath, FakeReply::error(401, QStringLiteral("token_expired")));
    const QUuid deck = QUuid::createUuid();
    const SyncResultsV2DTO answered = waitForTask(client.push({deckUpsert(QUuid::createUuid(), deck, std::nullopt, "Verbs")}));
    EXPECT_EQ(answered.results.at(0).status, "accepted");
    const std::vector<FakeRequest> sent = pushes();
    ASSERT_EQ(sent.size(), 2U);
    EXPECT_EQ(sent[0].header("Authorization"), QByteArray("Bearer A1"));
    EXPECT_EQ(sent[1].header("Authorization"), QByteArray("Bearer A2"));
    // Equal bodies mean that the mutation id is the same too. Had the first attempt been applied
    // after all, the server could recognise the second as a duplicate.
    EXPECT_EQ(sent[0].body, sent[1].body);
}

TEST_F(PersonalSyncOverFakeBackend, AClientWithABindingSendsOnlyOncePinnedAndOnlyInItsSession)
{
    const PersonalSyncScopeEpoch epoch = PersonalSyncScopeEpoch::fresh();
    const std::shared_ptr<PersonalSyncClient> same = client.pinnedToSession(epoch);
    ASSERT_TRUE(same) << "a client without a binding answers itself";
    EXPECT_EQ(waitForTask(same->pull(FakeSyncBackend::cursorAfter(0), 200)).nextCursor, "c0");

    std::optional<CredentialSession> bound;
    std::vector<PersonalSyncScopeEpoch> asked;
    // Captures bound by reference, so the test can sign in later by assigning to it. It also
    // records the epochs it is asked about, to show that the client passes its own on unchanged.
    const HTTPPersonalSyncClient::SessionBinding binding = [&](const PersonalSyncScopeEpoch &given) {
        asked.push_back(given);
        return bound;
    };
    const HTTPPersonalSyncClient container(harness.backend.configuration(), harness.transport, harness.authed,
                                           harness.clock, binding);
    // The binding has no session to give yet, so there is nothing to pin to and no client comes
    // back.
    EXPECT_FALSE(container.pinnedToSession(epoch));
    EXPECT_EQ(asked, std::vector<PersonalSyncScopeEpoch>{epoch});

    harness.backend.clearRequests();
    // The copy keeps the binding but was never pinned. Push, pull and snapshot start must each
    // refuse as signed out before a request leaves, and the request list was cleared just above to
    // prove it.
    HTTPPersonalSyncClient unpinned = container;
    EXPECT_EQ(authFailure(unpinned.push({deckUpsert(QUuid::createUuid(), QUuid::createUuid(), std::nullopt, "x")})),
              AuthError::Kind::signedOut);
    EXPECT_EQ(authFailure(unpinned.pull(FakeSyncBackend::cursorAfter(0), 200)), AuthError::Kind::signedOut);
    EXPECT_EQ(authFailure(unpinned.startBootstrap()), AuthError::Kind::signedOut);
    EXPECT_TRUE(harness.backend.requests().empty()) << "nothing is sent";

    // From here the binding answers with the live session, so the same container that refused
    // before can hand out a pinned client.
    bound = waitForTask(harness.authed->currentCredentialSession());
    const std::shared_ptr<PersonalSyncClient> pinned = container.pinnedToSession(epoch);
    ASSERT_TRUE(pinned);
    EXPECT_EQ(waitForTask(pinned->pull(FakeSyncBackend::cursorAfter(0), 200)).nextCursor, "c0");

    harness.authed->invalidateSession();
    const std::size_t before = harness.backend.requests().size();
    // The session the client was pinned to is over, so the call is cancelled rather than sent
    // under whatever session might follow. The unchanged request count shows that it stopped
    // before the wire.
    EXPECT_THROW(waitForTask(pinned->pull(FakeSyncBackend::cursorAfter(0), 200)), OperationCancelled);
    EXPECT_EQ(harness.backend.requests().size(), before);
}

TEST_F(PersonalSyncOverFakeBackend, LearningEventsGoOutAsTheirBodyAndABodyThatCannotBeWrittenSendsNothing)
{
    // An empty batch is still sent, as a body with an empty list, and its answer is read like any
    // other.
    const SyncResultsV2DTO none = waitForTask(client.sendLearningEvents(LearningEventsRequestDTO{}));
    EXPECT_TRUE(none.results.empty());
    const std::vector<FakeRequest> sent = harness.requests("POST", FakeSyncBackend::eventsPath);
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].body, QByteArray(R"({"events":[]})"));

    harness.backend.clearRequests();
    SyncContentMutationV2 infinite = deckUpsert(QUuid::createUuid(), QUuid::createUuid(), std::nullopt, "x");
    // JSON has no way to write infinity, so encoding fails before a request is made. The caller
    // gets an EncodingError, and the backend never sees half a push.
    infinite.payload = JSONValue::number(std::numeric_limits<double>::infinity());
    EXPECT_THROW(waitForTask(client.push({infinite})), EncodingError);
    EXPECT_TRUE(harness.backend.requests().empty());
}

// Both parts are needed for a label. With either one missing the result is the plain word, not a
// version with empty brackets.
TEST(ClientBuildLabel, IsTheVersionAndBuildNumberOrUnknown)
{
    EXPECT_EQ(HTTPPersonalSyncClient::clientBuildLabel(QStringLiteral("1.2"), QStringLiteral("45")), "1.2 (45)");
    EXPECT_EQ(HTTPPersonalSyncClient::clientBuildLabel(QStringLiteral("1.2"), QString()), "unknown");
    EXPECT_EQ(HTTPPersonalSyncClient::clientBuildLabel(QString(), QStringLiteral("45")), "unknown");
}

} // namespace tavrel::personalsyncclienttests
