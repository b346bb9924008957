/*
 * Checks the counters, the bounded entry list and the debug lines of the trigger log, and the
 * relay that holds trigger reasons until a sink is attached. The log is fed hand-built events
 * first and then the events of a policy running on the harness's clock. Its time comes from a
 * function passed in: a fixed instant where entries are compared exactly, the harness's clock
 * where the policy drives it. Debug lines go through a Qt message handler into one static list, so
 * the capturing object has to exist before the first record() and two of them must not overlap.
 */
#include "Sync/SyncTriggerLog.h"
#include "Sync/SyncTriggerRelay.h"

#include "SyncTriggerPolicyHarness.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using namespace tavrel;
using namespace std::chrono_literals;

namespace triggerlogtests {

const QDateTime logStart = QDateTime::fromString(QStringLiteral("2026-03-10T09:00:00.000Z"), Qt::ISODateWithMs);

// The debug lines of "sync.trigger" written while it lives.
class TriggerLogLines {
public:
    // The category has to be enabled before the log writes, or Qt drops its debug lines. The list
    // is emptied because it is static and still holds what an earlier test collected.
    TriggerLogLines()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("sync.trigger.debug=true"));
        lines().clear();
        m_previous = qInstallMessageHandler(&collect);
    }
    // Puts the earlier message handler back. The collected lines stay in the static list until the
    // next object clears them.
    ~TriggerLogLines()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    // A copy would run the destructor a second time and reinstall the old handler at the wrong
    // moment.
    TriggerLogLines(const TriggerLogLines &) = delete;
    TriggerLogLines &operator=(const TriggerLogLines &) = delete;

    // Static because Qt takes a plain function pointer as its handler, so collect() has no object
    // to reach the list through.
    [[nodiscard]] static std::vector<QString> &lines()
    {
        static std::vector<QString> collected;
        return collected;
    }

private:
    // Messages of other types or categories are dropped while this handler is installed, not
    // passed on to the earlier one. The category is tested for null first and then compared as
    // text, not by pointer.
    static void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtDebugMsg && context.category && QByteArray(context.category) == "sync.trigger")
            lines().push_back(message);
    }

    QtMessageHandler m_previous = nullptr;
};

SyncTriggerSource triggerSource(SyncTriggerReason reason)
{
    return SyncTriggerSource::lifecycle(reason);
}

} // namespace triggerlogtests

using triggerlogtests::triggerSource;
using triggerlogtests::TriggerLogLines;

TEST(SyncTriggerLog, CountsEachDecisionAndWritesOneLinePerTrigger)
{
    const TriggerLogLines lines;
    SyncTriggerLog log([] { return triggerlogtests::logStart; });
    const QDateTime until = triggerlogtests::logStart.addSecs(30);
    // The six events cover three reasons to skip, then debounced, coalesced and started.
    log.record(SyncTriggerObserved{triggerSource(SyncTriggerReason::periodicRefresh),
                                   SyncTriggerDecision::skipped(SyncRunPermission::cooldown(until))});
    log.record(SyncTriggerObserved{triggerSource(SyncTriggerReason::appActivated),
                                   SyncTriggerDecision::skipped(SyncRunPermission::signedOut())});
    log.record(SyncTriggerObserved{triggerSource(SyncTriggerReason::networkAvailable),
                                   SyncTriggerDecision::skipped(SyncRunPermission::scopeSelectionRequired())});
    log.record(SyncTriggerObserved{triggerSource(SyncTriggerReason::localMutation), SyncTriggerDecision::debounced()});
    log.record(SyncTriggerObserved{SyncTriggerSource::manual(), SyncTriggerDecision::coalesced()});
    log.record(SyncTriggerObserved{triggerSource(SyncTriggerReason::studySessionEnded), SyncTriggerDecision::started()});

    SyncTriggerLogSummary expected;
    // The started decision raises this total and nothing else: three skipped, one debounced, one
    // coalesced and one started make six. The cycle counters stay at zero, since a cycle is
    // counted by its own event.
    expected.triggers = 6;
    expected.skippedCooldown = 1;
    expected.skippedSignedOut = 1;
    expected.skippedScopeSelection = 1;
    expected.debouncedTriggers = 1;
    expected.coalescedTriggers = 1;
    EXPECT_EQ(log.summary(), expected);
    EXPECT_EQ(log.summary().skippedTriggers(), 3);
    // The share is taken over every trigger, skipped ones included: one of six.
    EXPECT_DOUBLE_EQ(log.summary().coalescedShare(), 1.0 / 6.0);
    EXPECT_EQ(TriggerLogLines::lines(),
              (std::vector<QString>{QStringLiteral("trigger periodicRefresh \u2192 skipped(cooldown)"),
                                    QStringLiteral("trigger appActivated \u2192 skipped(signed-out)"),
                                    QStringLiteral("trigger networkAvailable \u2192 skipped(scope)"),
                                    QStringLiteral("trigger localMutation \u2192 debounced"),
                                    QStringLiteral("trigger manual \u2192 coalesced"),
                                    QStringLiteral("trigger studySessionEnded \u2192 started")}));
    ASSERT_EQ(log.entries().size(), 6U);
    // The written line says just "cooldown", while the entry keeps the whole decision with the
    // time the cooldown ends.
    EXPECT_EQ(log.entries().front(),
              (SyncTriggerLogEntry{triggerlogtests::logStart, triggerSource(SyncTriggerReason::periodicRefresh),
                                   SyncTriggerLogEntry::Trigger{SyncTriggerDecision::skipped(SyncRunPermission::cooldown(until))}}));
}

TEST(SyncTriggerLog, CyclesAreCountedAtTheirStartAndTimedAtTheirEnd)
{
    const TriggerLogLines lines;
    SyncTriggerLog log([] { return triggerlogtests::logStart; });
    log.record(SyncCycleStarted{triggerSource(SyncTriggerReason::localMutation), true});
    EXPECT_EQ(log.summary().cycles, 1);
    EXPECT_EQ(log.summary().trailingCycles, 1);
    EXPECT_TRUE(TriggerLogLines::lines().empty()) << "a cycle start writes nothing";

    // Finished events add their durations, 0.5 + 1.0 = 1.5, and leave both cycle counters alone,
    // even where the event is marked as trailing. That is why the count is still 1 after two of
    // them.
    log.record(SyncCycleFinished{triggerSource(SyncTriggerReason::localMutation), SyncOutcome::synced(), false, 0.5});
    log.record(SyncCycleFinished{SyncTriggerSource::manual(), SyncOutcome::attention(2), true, 1.0});
    EXPECT_EQ(log.summary().cycles, 1);
    EXPECT_DOUBLE_EQ(log.summary().totalCycleDuration, 1.5);
    EXPECT_EQ(log.summary().triggers, 0);
    EXPECT_EQ(TriggerLogLines::lines(),
              (std::vector<QString>{QStringLiteral("cycle localMutation trailing=false took=0.5s \u2192 synced"),
                                    QStringLiteral("cycle manual trailing=true took=1.0s \u2192 attention(conflicts: 2)")}));

    log.reset();
    EXPECT_TRUE(log.entries().empty());
    EXPECT_EQ(log.summary(), SyncTriggerLogSummary{});
}

TEST(SyncTriggerLog, KeepsTheNewestTwoHundredEntriesWhileTheCountersGoOn)
{
    SyncTriggerLog log([] { return triggerlogtests::logStart; });
    // The first entry has a reason of its own, so its removal can be seen at the front. With 200
    // more the log has taken 201 records: the list is cut to its limit, and the counters still
    // include the one that went.
    log.record(SyncTriggerObserved{triggerSource(SyncTriggerReason::appActivated), SyncTriggerDecision::started()});
    for (int index = 0; index < 200; ++index)
        log.record(SyncTriggerObserved{triggerSource(SyncTriggerReason::localMutation), SyncTriggerDecision::debounced()});
    EXPECT_EQ(log.entries().size(), SyncTriggerLog::maxEntries);
    EXPECT_EQ(log.entries().front().source, triggerSource(SyncTriggerReason::localMutation)) << "the first entry went";
    EXPECT_EQ(log.summary().triggers, 201);
    EXPECT_EQ(log.summary().debouncedTriggers, 200);
}

TEST(SyncTriggerLog, DurationsReadBackExactlyAndAlwaysShowAFraction)
{
    // Whole numbers still get a fraction, 120 as "120.0", and 0.1 stays "0.1" without the digits
    // of its binary approximation.
    const std::pair<double, const char *> cases[] = {
        {1.0, "1.0"}, {0.25, "0.25"}, {0.1, "0.1"}, {0.0, "0.0"}, {12.345, "12.345"}, {120.0, "120.0"}};
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(SyncTriggerLog::durationText(seconds), QString::fromLatin1(text)) << seconds;
}

// The policy's events through the log, as the controller wires them.
TEST(SyncTriggerLog, FollowsThePolicyOverABurstOfEditsAndATrailingCycle)
{
    const TriggerLogLines lines;
    policytests::PolicyHarness harness;
    SyncTriggerLog log([&harness] { return harness.clock->now(); });
    harness.alsoObserve = [&log](const SyncTriggerEvent &event) { log.record(event); };

    // The edits are 500 ms apart, too close for the debounce to run out, so ten of them give ten
    // debounced lines and no cycle.
    for (int edit = 0; edit < 10; ++edit) {
        harness.policy->handle(triggerSource(SyncTriggerReason::localMutation));
        harness.advance(500ms);
    }
    // Set before the debounce fires, so the cycle stays open until finishCycle(). The 500 ms after
    // the last edit and the 250 ms here make 750 ms of quiet, which is enough to start it.
    harness.holdCycles = true;
    harness.advance(250ms);
    ASSERT_EQ(harness.held.size(), 1U);
    // Three triggers meet the open cycle. Each is coalesced, the manual one too, and together they
    // lead to a single trailing cycle.
    harness.policy->handle(triggerSource(SyncTriggerReason::localMutation));
    harness.policy->handle(SyncTriggerSource::manual());
    harness.policy->handle(triggerSource(SyncTriggerReason::networkAvailable));
    // The first cycle is open for these 2000 ms. The trailing one begins when it finishes and is
    // open for the next 250 ms, hence 2.0 s, 0.25 s and a total of 2.25 s.
    harness.clock->advance(2000ms);
    harness.finishCycle(SyncOutcome::synced());
    harness.clock->advance(250ms);
    harness.finishCycle(SyncOutcome::synced());

    std::vector<QString> expected(10, QStringLiteral("trigger localMutation \u2192 debounced"));
    expected.push_back(QStringLiteral("trigger localMutation \u2192 started"));
    expected.push_back(QStringLiteral("trigger localMutation \u2192 coalesced"));
    expected.push_back(QStringLiteral("trigger manual \u2192 coalesced"));
    expected.push_back(QStringLiteral("trigger networkAvailable \u2192 coalesced"));
    expected.push_back(QStringLiteral("cycle localMutation trailing=false took=2.0s \u2192 synced"));
    expected.push_back(QStringLiteral("cycle localMutation trailing=true took=0.25s \u2192 synced"));
    EXPECT_EQ(TriggerLogLines::lines(), expected);
    // The trailing cycle adds to the cycle count without a "started" line of its own.
    EXPECT_EQ(log.summary().cycles, 2);
    EXPECT_EQ(log.summary().trailingCycles, 1);
    EXPECT_EQ(log.summary().coalescedTriggers, 3);
    EXPECT_DOUBLE_EQ(log.summary().totalCycleDuration, 2.25);
}

TEST(SyncTriggerRelay, HoldsEachReasonOnceUntilAttachedThenPassesThemStraightOn)
{
    SyncTriggerRelay relay;
    for (int edit = 0; edit < 3; ++edit)
        relay.send(SyncTriggerReason::localMutation);
    relay.send(SyncTriggerReason::studySessionEnded);
    relay.send(SyncTriggerReason::appActivated);

    std::vector<SyncTriggerReason> received;
    relay.attach([&received](SyncTriggerReason reason) { received.push_back(reason); });
    // Three equal edits have become one, and the reasons do not come out in the order sent:
    // appActivated went in last and arrives first.
    EXPECT_EQ(received, (std::vector{SyncTriggerReason::appActivated, SyncTriggerReason::localMutation,
                                     SyncTriggerReason::studySessionEnded}));

    received.clear();
    // With a sink attached nothing is merged any more: two sends, two deliveries.
    relay.send(SyncTriggerReason::localMutation);
    relay.send(SyncTriggerReason::localMutation);
    EXPECT_EQ(received, (std::vector{SyncTriggerReason::localMutation, SyncTriggerReason::localMutation}));

    // A later attach replaces the sink and has nothing held to hand over.
    std::vector<SyncTriggerReason> second;
    relay.attach([&second](SyncTriggerReason reason) { second.push_back(reason); });
    relay.send(SyncTriggerReason::networkAvailable);
    EXPECT_EQ(second, std::vector{SyncTriggerReason::networkAvailable});
    EXPECT_EQ(received.size(), 2U);
}

TEST(SyncTriggerRelay, TheStoresCallbackSendsLocalEditsOnlyWhileTheRelayLives)
{
    auto relay = std::make_shared<SyncTriggerRelay>();
    // The callback must not own the relay. If it did, the reset() below would leave the relay
    // alive and the second call would deliver another edit.
    const std::function<void()> onCommit = SyncTriggerRelay::localChangeCallback(relay);
    std::vector<SyncTriggerReason> received;
    relay->attach([&received](SyncTriggerReason reason) { received.push_back(reason); });
    onCommit();
    EXPECT_EQ(received, std::vector{SyncTriggerReason::localMutation});
    relay.reset();
    onCommit(); // the relay is gone: nothing happens
    EXPECT_EQ(received.size(), 1U);
}
