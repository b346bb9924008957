/*
 * Exercises the pool of reusable editor sessions and the coordinator that flushes a document
 * before applying, persisting or replacing it. Real bridges run over a fake page that records
 * outgoing messages, while poolTestPost plays the page's side by feeding JSON into the bridge.
 * Flushes are coroutines: a test starts one, then either answers the recorded request or fires the
 * fake timer, and reads the result from an outcome struct. No event loop or real delay is
 * involved, so the order of calls in a test is the order of events.
 */
#include "Editor/EditorDocumentCoordinator.h"
#include "Editor/EditorPageBridge.h"
#include "Editor/EditorWebViewPool.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tavrel {
namespace {

// An editor page that records what its bridge posts.
class PoolTestPage final : public EditorPageTransport {
public:
    int loads = 0;
    std::vector<nlohmann::json> posted;

    // Reports success but sends nothing back; a test that needs a ready page posts the "ready"
    // message itself.
    bool loadEditorPage() override
    {
        ++loads;
        return true;
    }
    bool isPageAlive() const override { return true; }
    // The completion callback is dropped uncalled, so the bridge hears nothing about a post except
    // what a test sends through receiveFromPage.
    void postToPage(const QByteArray &messageJSON, std::function<void(const QString &)>) override
    {
        posted.push_back(nlohmann::json::parse(messageJSON.toStdString()));
    }
};

class PoolTestTimer final : public EditorTimer {
public:
    // The context is held weakly, so an action whose context has been destroyed by the time of
    // firing is skipped instead of running on a dead object.
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> pending;

    // The delay is ignored; an action waits until fireAll, which lets a timeout happen at an exact
    // point in a test.
    void singleShot(std::chrono::milliseconds, QObject *context, std::function<void()> action) override
    {
        pending.emplace_back(context, std::move(action));
    }
    void fireAll()
    {
        // The list is swapped out before the loop, so an action that schedules another timer adds
        // to the new list without disturbing the iteration. The addition runs at the next fireAll.
        for (auto &[context, action] : std::exchange(pending, {})) {
            if (context)
                action();
        }
    }
};

// A made editor: the real bridge over a recording page, started as the adapter starts it.
class PoolTestEditor final : public EditorWebView {
public:
    explicit PoolTestEditor(EditorTimer *timer) : bridgeObject(page, timer) { bridgeObject.start(); }
    EditorBridge &bridge() override { return bridgeObject; }
    QObject *webView() const override { return nullptr; }

    // Must stay declared before bridgeObject, which is constructed with it and has to be destroyed
    // first.
    PoolTestPage page;
    EditorPageBridge bridgeObject;
};

const char *const poolTestSession = "2C4E6A80-1B3D-4F5A-8C7E-9D0F1A2B3C4D";

// Goes through text because the bridge takes a QJsonObject while the tests build nlohmann values.
// The request ID is added only when given, as an unsolicited message carries none.
void poolTestPost(EditorPageBridge &bridge, const char *type, std::int64_t revision, nlohmann::json payload,
                  std::optional<nlohmann::json> requestID = std::nullopt)
{
    nlohmann::json message = {{"protocolVersion", 4}, {"editorSessionID", poolTestSession}, {"documentRevision", revision},
                              {"type", type}, {"payload", std::move(payload)}};
    if (requestID)
        message["requestID"] = *requestID;
    bridge.receiveFromPage(QJsonDocument::fromJson(QByteArray::fromStdString(message.dump())).object());
}

QCoro::Task<std::optional<QByteArray>> poolTestNoImage(QUuid)
{
    co_return std::nullopt;
}

// The coroutines write here by reference, so an outcome must outlive its task. While done is false
// the coroutine is still suspended or has ended with an exception it does not catch.
struct PoolTestFlushOutcome {
    std::optional<FlushedEditorDocument> flushed;
    std::optional<EditorBridgeError::Kind> error;
    bool stepFailed = false;
    bool done = false;
};

// A QCoro task starts at once and runs to its first suspension, so the flush request is already
// posted when this returns to the test. The bridge's error is caught first; stepFailed therefore
// means some other runtime_error, such as the one a failing step throws.
QCoro::Task<void> poolTestRun(QCoro::Task<void> task, PoolTestFlushOutcome &outcome)
{
    try {
        co_await std::move(task);
    } catch (const EditorBridgeError &error) {
        outcome.error = error.kind();
    } catch (const std::runtime_error &) {
        outcome.stepFailed = true;
    }
    outcome.done = true;
}

// Separate from poolTestRun because this flush yields a document to keep. Here flushed stays empty
// if the bridge reports an error.
QCoro::Task<void> poolTestApply(EditorDocumentCoordinator &coordinator, EditorDocumentCoordinator::DocumentStep apply,
                                PoolTestFlushOutcome &outcome)
{
    try {
        QCoro::Task<FlushedEditorDocument> flushing = coordinator.flush(std::move(apply));
        FlushedEditorDocument flushed = co_await std::move(flushing);
        outcome.flushed = flushed;
    } catch (const EditorBridgeError &error) {
        outcome.error = error.kind();
    }
    outcome.done = true;
}

struct EditorWebViewPoolTest : ::testing::Test {
    // Not owning: an entry dangles once the session holding that editor is gone.
    std::vector<PoolTestEditor *> made;
    std::vector<bool> loaderGiven;

    // The factory captures the fixture, so a pool must not outlive its test. Its editors get a
    // null timer, as the tests on this fixture never flush.
    EditorWebViewPool makePool(std::int64_t maximum)
    {
        return EditorWebViewPool(maximum, poolTestNoImage, [this](const EditorMediaSchemeHandler::ImageLoader &imageData) {
            loaderGiven.push_back(static_cast<bool>(imageData));
            auto editor = std::make_unique<PoolTestEditor>(nullptr);
            made.push_back(editor.get());
            return editor;
        });
    }
    // Matches by the bridge's address, since a session exposes its bridge but not the fake behind
    // it. Every editor in made must still be alive when this is called.
    PoolTestEditor &editorOf(const std::shared_ptr<EditorWebViewSession> &session) const
    {
        for (PoolTestEditor *editor : made) {
            if (&editor->bridgeObject == &session->bridge())
                return *editor;
        }
        throw std::logic_error("not made by this pool");
    }
};

TEST_F(EditorWebViewPoolTest, TheIdleListIsBoundedByAMaximumOfAtLeastOne)
{
    // A maximum below one is raised to one, so warm(5) leaves a single idle session in both
    // rounds.
    for (const std::int64_t maximum : {0, -3}) {
        SCOPED_TRACE(maximum);
        EditorWebViewPool pool = makePool(maximum);
        EXPECT_EQ(pool.maximumIdleCount(), 1);
        pool.warm(5);
        EXPECT_EQ(pool.idleCount(), 1);
    }

    // The loop's pools are gone along with their editors, so the pointers collected so far must
    // not be used again.
    made.clear();
    EditorWebViewPool pool = makePool(2);
    pool.warm(-1);
    EXPECT_EQ(pool.idleCount(), 0);
    pool.warm(5);
    EXPECT_EQ(pool.idleCount(), 2);
    // warm names a target, not an amount to add: with two already idle nothing is made.
    pool.warm(2);
    EXPECT_EQ(made.size(), 2U);
    EXPECT_EQ(made.front()->page.loads, 1); // each page starts loading when it is made
    // loaderGiven was not cleared: one entry from each pool in the loop plus two from this one
    // make four.
    EXPECT_EQ(loaderGiven, (std::vector<bool>{true, true, true, true}));

    // Recycling into a full pool drops the session.
    auto extra = pool.takeSession();
    pool.recycle(extra);
    pool.recycle(std::make_shared<EditorWebViewSession>(std::make_unique<PoolTestEditor>(nullptr)));
    EXPECT_EQ(pool.idleCount(), 2);
}

TEST_F(EditorWebViewPoolTest, TakingGivesTheLastRecycledSessionOrANewOne)
{
    EditorWebViewPool pool = makePool(3);
    auto fresh = pool.takeSession();
    EXPECT_EQ(pool.idleCount(), 0);
    EXPECT_EQ(made.size(), 1U);
    EXPECT_EQ(fresh->readyLoadMilliseconds(), std::nullopt);

    // The idle list is empty, so a second editor is made. After both are recycled they come back
    // last in, first out, without a third being made.
    auto second = pool.takeSession();
    pool.recycle(fresh);
    pool.recycle(second);
    EXPECT_EQ(pool.takeSession(), second);
    EXPECT_EQ(pool.takeSession(), fresh);
    EXPECT_EQ(made.size(), 2U);
}

TEST_F(EditorWebViewPoolTest, RecyclingLeavesNoneOfThePreviousOwnersCallbacks)
{
    EditorWebViewPool pool = makePool(2);
    auto session = pool.takeSession();
    PoolTestEditor &editor = editorOf(session);
    int ownerCalls = 0;
    EditorBridge &bridge = session->bridge();
    bridge.setOnDocumentChanged([&](const CardSideDocument &, std::int64_t) { ++ownerCalls; });
    bridge.setOnSelectionChanged([&](const EditorSelection &) { ++ownerCalls; });
    bridge.setOnError([&](const EditorBridgeError &) { ++ownerCalls; });
    bridge.setOnReady([&](double) { ++ownerCalls; });

    pool.recycle(session);
    poolTestPost(editor.bridgeObject, "ready", 0, {{"loadMilliseconds", 85.5}});
    poolTestPost(editor.bridgeObject, "documentChanged", 1, {{"document", {{"blocks", nlohmann::json::array()}}}});
    poolTestPost(editor.bridgeObject, "documentChanged", 2, {{"document", 7}}); // malformed: an error nobody hears

    EXPECT_EQ(ownerCalls, 0);
    // The owner's ready callback is gone, yet the load time still reaches the session, so a page
    // that becomes ready while idle does not lose its measurement.
    EXPECT_EQ(session->readyLoadMilliseconds(), 85.5);
}

// Member order matters: the editor uses the timer and the coordinator uses the editor's bridge, so
// each is built after what it needs and destroyed before it.
struct EditorDocumentCoordinatorTest : ::testing::Test {
    PoolTestTimer timer;
    PoolTestEditor editor{&timer};
    EditorDocumentCoordinator coordinator{editor.bridgeObject};
    std::vector<std::string> steps;

    void SetUp() override { poolTestPost(editor.bridgeObject, "ready", 0, {{"loadMilliseconds", 10}}); }
    // Valid only while the flush request is the last message posted. Echoing its requestID ties
    // the answer to that flush. A failed ASSERT leaves just this helper, not the calling test.
    void answerFlush(std::int64_t revision, const nlohmann::json &document)
    {
        const nlohmann::json request = editor.page.posted.back();
        ASSERT_EQ(request.at("type"), "flushDocument");
        poolTestPost(editor.bridgeObject, "documentFlushed", revision, {{"document", document}}, request.at("requestID"));
    }
    // Logs before it throws, so a failing step still shows up in steps with the revision it
    // received.
    EditorDocumentCoordinator::DocumentStep step(const char *name, bool fails = false)
    {
        return [this, name, fails](const CardSideDocument &, std::int64_t revision) {
            steps.push_back(std::string(name) + " " + std::to_string(revision));
            if (fails)
                throw std::runtime_error("persist failed");
        };
    }
};

// Three flushes are left unanswered together, and firing the timers must end all of them with the
// same error. An empty log proves that neither the steps nor the follow-up callback ran.
TEST_F(EditorDocumentCoordinatorTest, ATimedOutFlushNeitherAppliesNorPersists)
{
    PoolTestFlushOutcome applied;
    auto applying = poolTestApply(coordinator, step("apply"), applied);
    PoolTestFlushOutcome persisted;
    auto persisting = poolTestRun(coordinator.flushAndPersist(step("persist"), [this] { steps.push_back("then"); }), persisted);
    PoolTestFlushOutcome loaded;
    auto loading = poolTestRun(coordinator.flushPersistAndLoad({}, 9, step("persist")), loaded);

    timer.fireAll();

    for (const auto *outcome : {&applied, &persisted, &loaded}) {
        EXPECT_TRUE(outcome->done);
        EXPECT_EQ(outcome->error, EditorBridgeError::Kind::flushTimedOut);
    }
    EXPECT_TRUE(steps.empty());
}

TEST_F(EditorDocumentCoordinatorTest, EachSequenceRunsItsStepsInOrderAndStopsAtAFailingOne)
{
    const nlohmann::json document = {{"blocks", nlohmann::json::array()}};
    PoolTestFlushOutcome applied;
    auto applying = poolTestApply(coordinator, step("apply"), applied);
    answerFlush(3, document);
    EXPECT_TRUE(applied.done);
    EXPECT_EQ(applied.flushed, (FlushedEditorDocument{{}, 3, 0.0}));

    PoolTestFlushOutcome persisted;
    auto persisting = poolTestRun(coordinator.flushAndPersist(step("persist"), [this] { steps.push_back("then"); }), persisted);
    answerFlush(4, document);
    EXPECT_TRUE(persisted.done);

    const CardSideDocument next{{CardBlock{QUuid::createUuid(), BlockKind::divider()}}};
    PoolTestFlushOutcome loaded;
    auto loading = poolTestRun(coordinator.flushPersistAndLoad(next, 20, step("store")), loaded);
    answerFlush(5, document);
    EXPECT_TRUE(loaded.done);
    EXPECT_EQ(editor.page.posted.back().at("type"), "loadDocument");
    // The caller passed 20 and the flush returned 5; the load goes out as 21, one past the
    // caller's number.
    EXPECT_EQ(editor.page.posted.back().at("documentRevision"), 21);

    const std::size_t postedBefore = editor.page.posted.size();
    PoolTestFlushOutcome refused;
    auto refusing = poolTestRun(coordinator.flushPersistAndLoad(next, 30, step("refuse", true)), refused);
    answerFlush(22, document);
    // The step's own exception reaches the caller, and since storing failed, the old document is
    // not replaced in the page.
    EXPECT_TRUE(refused.stepFailed);
    EXPECT_EQ(editor.page.posted.size(), postedBefore + 1); // the flush request, and no load

    PoolTestFlushOutcome unthen;
    auto failing = poolTestRun(coordinator.flushAndPersist(step("refuse", true), [this] { steps.push_back("then"); }), unthen);
    answerFlush(23, document);
    EXPECT_TRUE(unthen.stepFailed);

    // "then" appears once, after "persist 4": the run whose step failed at revision 23 did not
    // reach its follow-up.
    EXPECT_EQ(steps, (std::vector<std::string>{"apply 3", "persist 4", "then", "store 5", "refuse 22", "refuse 23"}));
}

} // namespace
} // namespace tavrel
