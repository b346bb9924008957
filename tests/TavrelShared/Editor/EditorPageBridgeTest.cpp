/*
 * Drives an EditorPageBridge from both ends, with a recording page and a hand-fired timer in place
 * of a web view and real waiting. Requests made on the bridge end up as parsed JSON in the page's
 * posted list, while messages from the page are built as JSON and handed to receiveFromPage.
 * Starting the bridge begins a page load, and the ready message that answers it opens the session;
 * until then requests are either held back or refused. The document revision links the two
 * directions: it decides which number a request carries and which page messages are too old to
 * count. Flushes are coroutines that stay suspended until a matching reply arrives, the timer
 * fires or the session closes.
 */
#include "Editor/EditorPageBridge.h"

#include "Foundation/Uuid.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <vector>

namespace tavrel {
namespace {

// The page end: records what the bridge posts and answers like the web view would.
class BridgeTestPage final : public EditorPageTransport {
public:
    // Returned by loadEditorPage. When false, the bridge counts no load as begun, so a ready that
    // arrives later opens no session.
    bool bundlePresent = true;
    bool alive = true;
    // Counts attempts, including those that fail because the bundle is missing.
    int loads = 0;
    std::vector<nlohmann::json> posted;
    // Filled in step with posted, so the callback at an index belongs to the message at that
    // index. Calling one plays a script failure for that message.
    std::vector<std::function<void(const QString &)>> failureCallbacks;

    bool loadEditorPage() override
    {
        ++loads;
        return bundlePresent;
    }
    bool isPageAlive() const override { return alive; }
    // A web view takes input fences; the default transport does not.
    bool takesInput = false;
    std::vector<int> fences;
    // Parallel to fences: the side to show once the fence is passed, or nullopt for a plain flush.
    std::vector<std::optional<EditorSide>> fenceSides;
    bool postInputFence(int fence, std::optional<EditorSide> thenShow) override
    {
        // Returning false records nothing and tells the bridge that no fence exists, so the flush
        // request goes out with an empty payload instead of an inputFence number.
        if (!takesInput)
            return false;
        fences.push_back(fence);
        fenceSides.push_back(thenShow);
        return true;
    }
    void postToPage(const QByteArray &messageJSON, std::function<void(const QString &)> onFailure) override
    {
        // Parsing here means a post that is not valid JSON throws at once, and tests can compare
        // fields without depending on key order or spacing.
        posted.push_back(nlohmann::json::parse(messageJSON.toStdString()));
        failureCallbacks.push_back(std::move(onFailure));
    }
};

// Collects single shots instead of waiting. Time passes only when a test calls fireAll, so a five
// second time-out costs nothing.
class BridgeTestTimer final : public EditorTimer {
public:
    struct Entry {
        std::chrono::milliseconds delay;
        // QPointer turns null when the object is destroyed, which lets fireAll skip actions whose
        // owner is gone, as a Qt timer with a context object would.
        QPointer<QObject> context;
        std::function<void()> action;
    };
    std::vector<Entry> entries;

    void singleShot(std::chrono::milliseconds delay, QObject *context, std::function<void()> action) override
    {
        entries.push_back({delay, context, std::move(action)});
    }
    // Runs the stored actions in the order they were scheduled, whatever their delays.
    void fireAll()
    {
        // The list is moved out before the loop, so an action that schedules another shot appends
        // to the emptied member rather than to the vector being walked. That new entry waits for
        // the next fireAll.
        for (auto &entry : std::exchange(entries, {})) {
            if (entry.context)
                entry.action();
        }
    }
};

// What a flush left behind: a document or an error kind, with done set in both cases. While done
// is false the coroutine is still suspended.
struct BridgeFlushOutcome {
    std::optional<FlushedEditorDocument> document;
    std::optional<EditorBridgeError::Kind> error;
    bool done = false;
};

// A QCoro task starts running at the call, so when this returns the flush request is already
// posted, or has already failed. The coroutine keeps references to both arguments, so the outcome
// must still exist when a reply or time-out resumes it.
QCoro::Task<void> runBridgeFlush(EditorBridge &bridge, BridgeFlushOutcome &outcome)
{
    try {
        outcome.document = co_await bridge.flushDocument();
    } catch (const EditorBridgeError &error) {
        outcome.error = error.kind();
    }
    outcome.done = true;
}

// Upper case matters: posted messages are compared with this text character by character, not as
// parsed UUIDs.
const char *const bridgeTestSession = "0B6A8E52-3C7F-4D2E-8F11-6A2B3C4D5E60";

// Goes through JSON text to get from the nlohmann type to the Qt type that receiveFromPage takes.
// The object() call yields an empty object for anything else, so a test that needs a non-object
// body has to build its QJsonValue directly.
QJsonValue bridgeBody(const nlohmann::json &json)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(json.dump())).object();
}

// Builds the envelope of a page message. It has no requestID, so a test answering a flush must
// copy that from the posted request.
nlohmann::json editorPageMessage(const char *type, std::int64_t revision, nlohmann::json payload = nlohmann::json::object(),
                           const char *session = bridgeTestSession)
{
    return {{"protocolVersion", 4}, {"editorSessionID", session}, {"documentRevision", revision}, {"type", type},
            {"payload", std::move(payload)}};
}

// The wire form of a default-constructed document. It is used in both directions, as the content
// of page messages and as the expected payload of seeds.
const nlohmann::json emptyBridgeDocument = {{"blocks", nlohmann::json::array()}};

// The page and timer are declared before the bridge because the bridge is built on them; members
// are destroyed in reverse order, so both also outlive it.
struct EditorPageBridgeTest : ::testing::Test {
    BridgeTestPage page;
    BridgeTestTimer timer;
    EditorPageBridge bridge{page, &timer};
    std::vector<EditorBridgeError> errors;
    std::vector<double> readies;

    void SetUp() override
    {
        bridge.setOnError([this](const EditorBridgeError &error) { errors.push_back(error); });
        bridge.setOnReady([this](double milliseconds) { readies.push_back(milliseconds); });
        // Begins the load that a later ready answers. Without this call the bridge would ignore
        // every ready the tests send.
        bridge.start();
    }
    // Plays the page's ready for the test session. The default payload carries a load time, which
    // is what makes the bridge call onReady; an empty payload opens the session without that
    // report.
    void ready(std::int64_t revision, nlohmann::json payload = {{"loadMilliseconds", 120}})
    {
        bridge.receiveFromPage(bridgeBody(editorPageMessage("ready", revision, std::move(payload))));
    }
    std::vector<EditorBridgeError::Kind> errorKinds() const
    {
        std::vector<EditorBridgeError::Kind> kinds;
        for (const auto &error : errors)
            kinds.push_back(error.kind());
        return kinds;
    }
};

TEST_F(EditorPageBridgeTest, HeldBackRequestsGoOutAfterReadyUnderTheRevisionRule)
{
    bridge.loadDocument({}, 2);
    bridge.initializeSide(EditorSide::back, {}, 0);
    bridge.activateSide(EditorSide::back);
    EXPECT_TRUE(page.posted.empty());
    // A request made inside onReady goes out before the held-back ones.
    bridge.setOnReady([this](double milliseconds) {
        readies.push_back(milliseconds);
        bridge.sendCommand({EditorCommandName::setTheme, JSONValue::string(QStringLiteral("dark"))});
    });

    // The session is open before onReady runs, otherwise the sendCommand inside it would throw.
    // The three held-back requests follow in the order they were made.
    ready(5);

    ASSERT_EQ(page.posted.size(), 4U);
    EXPECT_EQ(readies, std::vector<double>{120.0});
    struct Expected {
        const char *type;
        std::int64_t revision;
    };
    // A command carries the current revision, while the other three take one more than the larger
    // of the current and the given revision. From 5, loadDocument with 2 gives 6, initializeSide
    // with 0 gives 7 and activateSide gives 8.
    const Expected expected[] = {{"editorCommand", 5}, {"loadDocument", 6}, {"initializeSide", 7}, {"activateSide", 8}};
    for (std::size_t index = 0; index < 4; ++index) {
        SCOPED_TRACE(expected[index].type);
        EXPECT_EQ(page.posted[index].at("type"), expected[index].type);
        EXPECT_EQ(page.posted[index].at("documentRevision"), expected[index].revision);
        EXPECT_EQ(page.posted[index].at("editorSessionID"), bridgeTestSession);
        EXPECT_FALSE(page.posted[index].contains("requestID"));
    }
    EXPECT_EQ(page.posted[2].at("payload").at("side"), "back");

    // Here the given revision is the larger one: the current one is 8, so 10 leads to 11. The side
    // switch then makes it 12, and the undo command reuses 12.
    bridge.loadDocument({}, 10);
    EXPECT_EQ(page.posted.back().at("documentRevision"), 11);
    bridge.activateSide(EditorSide::front);
    bridge.sendCommand({EditorCommandName::undo, std::nullopt});
    EXPECT_EQ(page.posted.back().at("documentRevision"), 12);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(page.posted.back().at("payload"), (nlohmann::json{{"command", "undo"}}));
    EXPECT_TRUE(errors.empty());
}

TEST_F(EditorPageBridgeTest, ImmediateRequestsFailBeforeReadyAndWithTheViewGone)
{
    EXPECT_THROW(bridge.sendCommand({EditorCommandName::undo, std::nullopt}), EditorBridgeError);
    EXPECT_THROW(bridge.imageIngested(QUuid::createUuid(), std::nullopt, std::nullopt), EditorBridgeError);
    BridgeFlushOutcome early;
    auto earlyFlush = runBridgeFlush(bridge, early);
    // The failure comes without suspending, so no reply or timer is needed to finish the
    // coroutine.
    EXPECT_TRUE(early.done);
    EXPECT_EQ(early.error, EditorBridgeError::Kind::notReady);

    ready(0, nlohmann::json::object());
    EXPECT_TRUE(page.posted.empty()); // nothing was held back
    EXPECT_TRUE(readies.empty());     // no load time, no ready report

    page.alive = false;
    // loadDocument is held back before ready, but with the page gone it throws and is not kept:
    // nothing is posted once the page is alive again.
    EXPECT_THROW(bridge.loadDocument({}, 0), EditorBridgeError);
    page.alive = true;
    EXPECT_TRUE(page.posted.empty());

    const QUuid attachment = QUuid::createUuid();
    bridge.imageIngested(attachment, std::nullopt, std::nullopt);
    // Absent optional values are left out of the payload altogether rather than sent as null.
    EXPECT_EQ(page.posted.back().at("payload"), (nlohmann::json{{"attachmentID", uuidUpperText(attachment).toStdString()}}));
    bridge.imageIngestFailed(attachment, std::nullopt);
    EXPECT_FALSE(page.posted.back().at("payload").contains("reason"));

    // A script failure arrives after the post has returned, so it can't be thrown to the caller
    // and goes to onError instead.
    page.failureCallbacks.back()(QStringLiteral("Script failed"));
    EXPECT_EQ(errors, std::vector<EditorBridgeError>{EditorBridgeError::webError(QStringLiteral("Script failed"))});
}

TEST_F(EditorPageBridgeTest, FlushRepliesTimeOutAndLateRepliesAreMalformed)
{
    ready(0);
    BridgeFlushOutcome answered;
    auto answeredFlush = runBridgeFlush(bridge, answered);
    const nlohmann::json request = page.posted.back();
    ASSERT_TRUE(request.contains("requestID"));
    EXPECT_EQ(request.at("payload"), nlohmann::json::object());
    nlohmann::json reply = editorPageMessage("documentFlushed", 3, {{"document", emptyBridgeDocument}, {"scrollTop", 12}});
    reply["requestID"] = request.at("requestID");
    bridge.receiveFromPage(bridgeBody(reply));
    ASSERT_TRUE(answered.done);
    // The reply's own revision, 3, is handed out with the document and also becomes the bridge's
    // revision, although the request went out under 0.
    EXPECT_EQ(answered.document, (FlushedEditorDocument{{}, 3, 12.0}));
    EXPECT_EQ(bridge.documentRevision(), 3);

    BridgeFlushOutcome late;
    auto lateFlush = runBridgeFlush(bridge, late);
    nlohmann::json lateReply = editorPageMessage("documentFlushed", 3, {{"document", emptyBridgeDocument}});
    lateReply["requestID"] = page.posted.back().at("requestID");
    // The first flush has been answered, but its entry is still listed because the timer interface
    // offers no cancelling. Firing it must therefore leave an already finished flush alone.
    ASSERT_EQ(timer.entries.size(), 2U);
    EXPECT_EQ(timer.entries.back().delay, std::chrono::milliseconds(5000));
    timer.fireAll();
    EXPECT_EQ(late.error, EditorBridgeError::Kind::flushTimedOut);
    bridge.receiveFromPage(bridgeBody(lateReply));
    // A reply without any requestID is reported in the same way as one whose flush has already
    // timed out.
    bridge.receiveFromPage(bridgeBody(editorPageMessage("documentFlushed", 3, {{"document", emptyBridgeDocument}})));
    EXPECT_EQ(errorKinds(), (std::vector{EditorBridgeError::Kind::malformedMessage, EditorBridgeError::Kind::malformedMessage}));
}

TEST_F(EditorPageBridgeTest, FlushesGoBehindAnInputFenceAndRequestsSentAfterThemDoNotMakeTheirRepliesStale)
{
    page.takesInput = true;
    ready(0);
    BridgeFlushOutcome first;
    auto firstFlush = runBridgeFlush(bridge, first);
    EXPECT_EQ(page.fences, std::vector{1});
    const nlohmann::json request = page.posted.back();
    EXPECT_EQ(request.at("payload"), (nlohmann::json{{"inputFence", 1}}));
    // The switch sent right after the flush waits behind it in the page, which answers under the
    // flush's own revision.
    bridge.activateSide(EditorSide::back);
    EXPECT_EQ(bridge.documentRevision(), 1);
    nlohmann::json reply = editorPageMessage("documentFlushed", 0, {{"document", emptyBridgeDocument}});
    reply["requestID"] = request.at("requestID");
    bridge.receiveFromPage(bridgeBody(reply));
    ASSERT_TRUE(first.done);
    EXPECT_TRUE(first.document.has_value());
    // The reply under revision 0 is accepted because its flush was sent under 0, but it must not
    // pull the bridge back from 1, which the side switch had reached.
    EXPECT_EQ(bridge.documentRevision(), 1);
    EXPECT_TRUE(errors.empty());

    // A side switch's capture: the side goes with the fence.
    BridgeFlushOutcome second;
    // The lambda takes its arguments as parameters instead of captures. The closure is a temporary
    // that ends with this statement, whereas parameters are stored in the coroutine's frame and
    // survive the suspension.
    auto secondFlush = [](EditorBridge &bridge, BridgeFlushOutcome &outcome) -> QCoro::Task<void> {
        try {
            outcome.document = co_await bridge.flushDocumentThenShow(EditorSide::front);
        } catch (const EditorBridgeError &error) {
            outcome.error = error.kind();
        }
        outcome.done = true;
    }(bridge, second);
    EXPECT_EQ(page.posted.back().at("payload"), (nlohmann::json{{"inputFence", 2}}));
    EXPECT_EQ(page.fenceSides, (std::vector<std::optional<EditorSide>>{std::nullopt, EditorSide::front}));
    // A reply from before the revision its flush was sent under is no answer to it.
    nlohmann::json older = editorPageMessage("documentFlushed", 0, {{"document", emptyBridgeDocument}});
    older["requestID"] = page.posted.back().at("requestID");
    // This flush was sent under revision 1, so a reply under 0 is passed over even though its
    // requestID matches, and the flush keeps waiting.
    bridge.receiveFromPage(bridgeBody(older));
    EXPECT_FALSE(second.done);

    // A page loaded again counts its fences from the start.
    bridge.pageProcessTerminated();
    ready(0);
    BridgeFlushOutcome third;
    auto thirdFlush = runBridgeFlush(bridge, third);
    EXPECT_EQ(page.posted.back().at("payload"), (nlohmann::json{{"inputFence", 1}}));
    EXPECT_EQ(page.fences, (std::vector{1, 2, 1}));
}

// The failure has to reach both sides: the waiting coroutine, which would otherwise hang until its
// time-out, and onError.
TEST_F(EditorPageBridgeTest, AnUndecodableFlushReplyEndsTheWaitAndIsReported)
{
    ready(0);
    BridgeFlushOutcome outcome;
    auto flush = runBridgeFlush(bridge, outcome);
    nlohmann::json reply = editorPageMessage("documentFlushed", 1, {{"document", "none"}});
    reply["requestID"] = page.posted.back().at("requestID");
    bridge.receiveFromPage(bridgeBody(reply));
    EXPECT_EQ(outcome.error, EditorBridgeError::Kind::malformedMessage);
    EXPECT_EQ(errorKinds(), std::vector{EditorBridgeError::Kind::malformedMessage});
    // The reply carried revision 1, but a document that can't be decoded must not advance the
    // revision.
    EXPECT_EQ(bridge.documentRevision(), 0);
}

TEST_F(EditorPageBridgeTest, ReceivingChecksRunInOrder)
{
    const char *const otherSession = "9B6A8E52-3C7F-4D2E-8F11-6A2B3C4D5E61";
    struct Case {
        const char *name;
        QJsonValue body;
        std::optional<EditorBridgeError> error;
    };
    // Before any ready: a message of a session that is not open.
    bridge.receiveFromPage(bridgeBody(editorPageMessage("documentChanged", 0, {{"document", emptyBridgeDocument}})));
    nlohmann::json oldReady = editorPageMessage("ready", 0);
    // A ready with another protocol version opens nothing. It doesn't use up the load under way
    // either, since the ready sent next is still accepted.
    oldReady["protocolVersion"] = 3;
    bridge.receiveFromPage(bridgeBody(oldReady));
    EXPECT_EQ(bridge.editorSessionID(), std::nullopt);
    ready(4);

    // Runs against an open session at revision 4. Cases with nullopt are dropped without a report:
    // a repeated ready, a change under 3 and a message type that only the bridge sends. Page
    // errors are reported even under revision 0, because an error is not tied to document state.
    const Case cases[] = {
        {"text body", QJsonValue(QStringLiteral("{}")), EditorBridgeError(EditorBridgeError::Kind::malformedMessage)},
        {"unknown type", bridgeBody(editorPageMessage("render", 4)), EditorBridgeError(EditorBridgeError::Kind::malformedMessage)},
        {"same ready again", bridgeBody(editorPageMessage("ready", 9)), std::nullopt},
        {"another ready", bridgeBody(editorPageMessage("ready", 9, {}, otherSession)), EditorBridgeError(EditorBridgeError::Kind::staleSession)},
        {"older change", bridgeBody(editorPageMessage("documentChanged", 3, {{"document", emptyBridgeDocument}})), std::nullopt},
        {"wrong direction", bridgeBody(editorPageMessage("editorCommand", 9, {{"command", "undo"}})), std::nullopt},
        {"bad selection", bridgeBody(editorPageMessage("selectionChanged", 4, {{"kind", "text"}})), EditorBridgeError(EditorBridgeError::Kind::malformedMessage)},
        {"page error", bridgeBody(editorPageMessage("error", 0, {{"message", "Boom"}})), EditorBridgeError::webError(QStringLiteral("Boom"))},
        {"page error without text", bridgeBody(editorPageMessage("error", 0, {{"message", 5}})), EditorBridgeError::webError(QStringLiteral("Unknown web editor error"))},
    };
    errors.clear();
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        bridge.receiveFromPage(testCase.body);
        // Comparing the whole vector also proves that a bad message is reported exactly once.
        if (testCase.error)
            EXPECT_EQ(errors, std::vector{*testCase.error});
        else
            EXPECT_TRUE(errors.empty());
        errors.clear();
    }
    EXPECT_EQ(bridge.editorSessionID(), parseUuidText(std::string_view(bridgeTestSession)));
    // Still 4, although the repeated ready and the misdirected command both carried 9: ignored
    // messages leave the revision alone.
    EXPECT_EQ(bridge.documentRevision(), 4);

    // An accepted change moves the revision even with no one listening.
    bridge.receiveFromPage(bridgeBody(editorPageMessage("documentChanged", 4, {{"document", emptyBridgeDocument}})));
    bridge.receiveFromPage(bridgeBody(editorPageMessage("documentChanged", 8, {{"document", emptyBridgeDocument}})));
    EXPECT_EQ(bridge.documentRevision(), 8);
    EXPECT_TRUE(errors.empty());
}

TEST_F(EditorPageBridgeTest, ResetAndProcessEndCloseTheSession)
{
    ready(2);
    BridgeFlushOutcome first;
    BridgeFlushOutcome second;
    auto firstFlush = runBridgeFlush(bridge, first);
    auto secondFlush = runBridgeFlush(bridge, second);
    const nlohmann::json selection = {{"kind", "blocks"}, {"ids", nlohmann::json::array()}, {"blockTypes", nlohmann::json::array()}};
    bridge.receiveFromPage(bridgeBody(editorPageMessage("selectionChanged", 2, selection)));
    ASSERT_TRUE(bridge.selection());

    // Ends every waiting flush, clears the selection and revision, and begins a new load by
    // itself, which brings loads to 2 after the one from SetUp.
    bridge.pageProcessTerminated();

    EXPECT_EQ(first.error, EditorBridgeError::Kind::staleSession);
    EXPECT_EQ(second.error, EditorBridgeError::Kind::staleSession);
    EXPECT_EQ(bridge.documentRevision(), 0);
    EXPECT_EQ(bridge.selection(), std::nullopt);
    EXPECT_EQ(page.loads, 2);
    // The same session ID as before, but its session was closed with the old page, so the message
    // is stale until a new ready arrives.
    bridge.receiveFromPage(bridgeBody(editorPageMessage("documentChanged", 5, {{"document", emptyBridgeDocument}})));
    EXPECT_EQ(errorKinds(), std::vector{EditorBridgeError::Kind::staleSession});

    // A reset while the reload is under way drops the held-back load but not the reload: its ready
    // still opens the session.
    bridge.loadDocument({}, 0);
    bridge.reset();
    ready(1);
    EXPECT_EQ(page.posted.size(), 2U); // the two flush requests only: the held-back load was dropped
    EXPECT_EQ(bridge.editorSessionID(), parseUuidText(std::string_view(bridgeTestSession)));
    timer.fireAll();                    // time-outs of ended flushes do nothing
}

// A ready counts when it answers a load begun by start or pageProcessTerminated. The bridge
// therefore tracks whether a load is under way instead of trusting the session ID in the message.
TEST_F(EditorPageBridgeTest, OnlyTheReadyOfALoadTheBridgeBeganOpensASession)
{
    const char *const reloadedSession = "9B6A8E52-3C7F-4D2E-8F11-6A2B3C4D5E62";
    ready(0);
    errors.clear();
    readies.clear();

    // The page reloads itself: its ready carries a new session and the open one stays.
    bridge.receiveFromPage(bridgeBody(editorPageMessage("ready", 0, {{"loadMilliseconds", 5}}, reloadedSession)));
    EXPECT_EQ(bridge.editorSessionID(), parseUuidText(std::string_view(bridgeTestSession)));

    // After a reset no load is under way: a ready, of either session, opens nothing.
    bridge.reset();
    bridge.receiveFromPage(bridgeBody(editorPageMessage("ready", 0, {{"loadMilliseconds", 5}}, reloadedSession)));
    ready(0);
    EXPECT_EQ(bridge.editorSessionID(), std::nullopt);
    EXPECT_TRUE(readies.empty());
    // Parentheses select the count constructor, giving three equal entries: one from the ready
    // that met an open session and two from those after the reset.
    EXPECT_EQ(errorKinds(), std::vector(3, EditorBridgeError::Kind::staleSession));
    bridge.loadDocument({}, 0);
    EXPECT_EQ(page.posted.size(), 0U); // still held back

    // The next load the bridge begins is answered by a ready that counts.
    bridge.pageProcessTerminated();
    bridge.loadDocument({}, 0);
    ready(3);
    EXPECT_EQ(readies, std::vector<double>{120.0});
    // Of the two loadDocument calls made since the reset, just one reaches the page.
    ASSERT_EQ(page.posted.size(), 1U);
    EXPECT_EQ(page.posted[0].at("type"), "loadDocument");
}

TEST(EditorPageBridgeBundle, AReadyBeforeTheBridgeLoadedThePageIsIgnored)
{
    BridgeTestPage page;
    BridgeTestTimer timer;
    EditorPageBridge bridge(page, &timer);
    bool readyReported = false;
    bridge.setOnReady([&](double) { readyReported = true; });
    bridge.receiveFromPage(bridgeBody(editorPageMessage("ready", 0, {{"loadMilliseconds", 5}})));
    EXPECT_EQ(bridge.editorSessionID(), std::nullopt);
    EXPECT_FALSE(readyReported);

    // With the bundle missing nothing was loaded, so nothing answers either.
    page.bundlePresent = false;
    bridge.start();
    bridge.receiveFromPage(bridgeBody(editorPageMessage("ready", 0, {{"loadMilliseconds", 5}})));
    EXPECT_EQ(bridge.editorSessionID(), std::nullopt);
    page.bundlePresent = true;
    // A failed start doesn't block a later one: this attempt finds the bundle, so the ready that
    // follows is accepted.
    bridge.start();
    bridge.receiveFromPage(bridgeBody(editorPageMessage("ready", 0, {{"loadMilliseconds", 5}})));
    EXPECT_TRUE(readyReported);
}

TEST(EditorPageBridgeBundle, AMissingBundleIsReportedOnceSomeoneListens)
{
    BridgeTestPage page;
    page.bundlePresent = false;
    BridgeTestTimer timer;
    EditorPageBridge bridge(page, &timer);
    // The load fails before any error handler is set, so the bridge has to keep the error until
    // there is one.
    bridge.start();
    std::vector<EditorBridgeError> errors;
    bridge.setOnError([&errors](const EditorBridgeError &error) { errors.push_back(error); });
    // Setting a handler again must not deliver the kept error a second time; the first handler
    // already took it.
    bridge.setOnError([&errors](const EditorBridgeError &error) { errors.push_back(error); });
    EXPECT_EQ(errors, std::vector{EditorBridgeError::webError(
                          QStringLiteral("The offline editor bundle is missing. Run scripts/build-rich-editor."))});
}

// Seeding depends on whether the page is ready. Before that it is split into separate side
// requests that can be held back; afterwards it is a single message carrying both sides, so the
// page takes them together.
TEST_F(EditorPageBridgeTest, AProposalForAStartedCardGoesAsOneSeedAndMakesEarlierReportsStale)
{
    std::vector<std::int64_t> changes;
    bridge.setOnDocumentChanged([&](const CardSideDocument &, std::int64_t revision) { changes.push_back(revision); });
    // Before the page announced itself it started no card: plain seeds, held back.
    bridge.seedStartedCard({}, {}, 0);
    EXPECT_TRUE(page.posted.empty());
    ready(2);
    ASSERT_EQ(page.posted.size(), 3U);
    EXPECT_EQ(page.posted[0].at("type"), "initializeSide");
    EXPECT_EQ(page.posted[2].at("type"), "activateSide");

    page.posted.clear();
    bridge.seedStartedCard({}, {}, bridge.documentRevision());
    ASSERT_EQ(page.posted.size(), 1U);
    EXPECT_EQ(page.posted[0].at("type"), "seedStartedCard");
    EXPECT_EQ(page.posted[0].at("payload"), (nlohmann::json{{"front", emptyBridgeDocument}, {"back", emptyBridgeDocument}}));
    const std::int64_t seeded = page.posted[0].at("documentRevision");
    // The started card's keys reported before the page took the proposal are not the proposal's.
    bridge.receiveFromPage(bridgeBody(editorPageMessage("documentChanged", seeded - 1, {{"document", emptyBridgeDocument}})));
    bridge.receiveFromPage(bridgeBody(editorPageMessage("documentChanged", seeded, {{"document", emptyBridgeDocument}})));
    EXPECT_EQ(changes, std::vector<std::int64_t>{seeded});
    EXPECT_TRUE(errors.empty());
}

} // namespace
} // namespace tavrel
