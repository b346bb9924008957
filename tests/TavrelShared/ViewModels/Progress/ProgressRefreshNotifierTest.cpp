// The coalesced progress-refresh signal and the gate the progress screens keep.

#include "ViewModels/Progress/ProgressRefreshing.h"
#include "ViewModels/Progress/ProgressRefreshNotifier.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include "SignalCounter.h"
#include <QThread>

using namespace tavrel;

// Checks when a reported change turns into a new refresh identifier, and how a screen decides
// whether to reload for it. Changes reported while a hold is open are gathered into one
// identifier, published when the last hold ends; without a hold each change publishes its own. The
// gate tests need no notifier: they call the gate directly and compare its answer and its state
// afterwards.
TEST(ProgressRefreshNotifier, TwoHoldsAndThreeChangesPublishOneIdentifierAtTheLastEnd)
{
    ProgressRefreshNotifier notifier;
    tavrel::signal_testing::SignalCounter published(&notifier, &ProgressRefreshNotifier::refreshIDChanged);
    const QUuid initial = notifier.refreshID();

    notifier.beginHold();
    notifier.beginHold();
    notifier.notifyChange();
    notifier.notifyChange();
    notifier.endHold();
    // One hold is still open here, so this third change joins the two before it instead of being
    // published.
    notifier.notifyChange();
    EXPECT_EQ(published.count(), 0);
    EXPECT_EQ(notifier.refreshID(), initial);

    notifier.endHold();
    EXPECT_EQ(published.count(), 1);
    EXPECT_NE(notifier.refreshID(), initial);
    EXPECT_EQ(notifier.holdCount(), 0);
}

TEST(ProgressRefreshNotifier, ChangesWithoutHoldsPublishEachAndHoldsWithoutChangesPublishNothing)
{
    ProgressRefreshNotifier notifier;
    tavrel::signal_testing::SignalCounter published(&notifier, &ProgressRefreshNotifier::refreshIDChanged);

    notifier.notifyChange();
    const QUuid first = notifier.refreshID();
    notifier.notifyChange();
    EXPECT_EQ(published.count(), 2);
    EXPECT_NE(notifier.refreshID(), first);

    notifier.beginHold();
    notifier.endHold();
    EXPECT_EQ(published.count(), 2);
}

TEST(ProgressRefreshNotifier, AnUnmatchedEndNeverDropsTheCountBelowZero)
{
    ProgressRefreshNotifier notifier;
    tavrel::signal_testing::SignalCounter published(&notifier, &ProgressRefreshNotifier::refreshIDChanged);

    notifier.endHold();
    notifier.endHold();
    // Had each stray end taken one off, the count would now be -2 and the hold below would only
    // raise it to -1.
    EXPECT_EQ(notifier.holdCount(), 0);
    // The stray ends did not leave a negative count that would swallow the next hold's end.
    notifier.beginHold();
    notifier.notifyChange();
    notifier.endHold();
    EXPECT_EQ(published.count(), 1);
}

TEST(ProgressRefreshNotifier, AChangeReportedOffTheMainThreadIsPublishedOnIt)
{
    ProgressRefreshNotifier notifier;
    tavrel::signal_testing::SignalCounter published(&notifier, &ProgressRefreshNotifier::refreshIDChanged);
    Qt::HANDLE publishedOn = nullptr;
    // A direct connection runs the lambda on whichever thread emits the signal, so the recorded id
    // shows where the notifier published. A queued one would run on the notifier's thread in any
    // case and prove nothing.
    QObject::connect(&notifier, &ProgressRefreshNotifier::refreshIDChanged, &notifier,
                     [&] { publishedOn = QThread::currentThreadId(); }, Qt::DirectConnection);

    QThread *worker = QThread::create([&] { notifier.notifyChange(); });
    worker->start();
    // Waiting blocks this thread without running its event loop, so the change reported by the
    // worker is still undelivered at the next check.
    worker->wait();
    delete worker;
    EXPECT_EQ(published.count(), 0);

    QCoreApplication::processEvents();
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(publishedOn, QThread::currentThreadId());
}

TEST(ProgressRefreshGate, VisibilityReportsAndChangeNotices)
{
    struct Step {
        const char *name;
        // The gate's two values are whether it is on screen and whether it missed a change.
        ProgressRefreshGate before;
        bool onScreen;
        bool force;
        bool reloads;
        ProgressRefreshGate after;
    };
    // In the first row a forced report arrives with the screen hidden: no reload, and the gate
    // ends as {false, false}, so the force is not remembered as a missed change.
    const Step steps[] = {
        {"off screen only records, even forced", {true, false}, false, true, false, {false, false}},
        {"off screen keeps a missed change", {false, true}, false, false, false, {false, true}},
        {"on screen without change or force stays", {false, false}, true, false, false, {true, false}},
        {"on screen forced reloads", {false, false}, true, true, true, {true, false}},
        {"on screen after a missed change reloads once", {false, true}, true, false, true, {true, false}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        ProgressRefreshGate gate = step.before;
        EXPECT_EQ(gate.shouldReloadOnVisibility(step.onScreen, step.force), step.reloads);
        EXPECT_EQ(gate, step.after);
    }

    // Asking the gate also changes it: when hidden it answers no and notes the missed change, when
    // shown it answers yes and notes nothing.
    ProgressRefreshGate hidden{false, false};
    EXPECT_FALSE(hidden.shouldReloadOnChange());
    EXPECT_TRUE(hidden.hasMissedChange);
    ProgressRefreshGate shown{true, false};
    EXPECT_TRUE(shown.shouldReloadOnChange());
    EXPECT_FALSE(shown.hasMissedChange);
}
