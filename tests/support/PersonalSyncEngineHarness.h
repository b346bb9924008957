/*
 * Builds a sync engine whose account state, time, sleeps and jitter are callbacks into one harness
 * object, so a test steers a cycle by changing that object's fields and afterwards reads what the
 * engine asked for. Requested sleeps, jitter ranges and progress events pile up across cycles,
 * since nothing here clears them. Helpers make outgoing items with fresh ids and a push answer
 * that throws.
 */
#pragma once

// The sync engine over the scriptable persistence and client, on a clock that moves only with its
// sleeps (or, when a test holds them, only when the test moves it), with a jitter of its range's
// upper end; every progress event is kept. Small outgoing items to fill the outboxes with.

#include "Foundation/Clock.h"
#include "ScriptedSyncClient.h"
#include "ScriptedSyncPersistence.h"
#include "Sync/Engine/PersonalSyncEngine.h"
#include "TaskWaiting.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tavrel::enginetests {

using testing::ScriptedSyncClient;
using testing::ScriptedSyncPersistence;
using testing::waitForTask;

inline const QDateTime cycleStart = QDateTime::fromString(QStringLiteral("2026-03-10T09:00:00.000Z"), Qt::ISODateWithMs);

// The payload is a bare JSON string, so its length sets the item's size: 8 gives "pppppppp". Fresh
// ids keep two items from naming the same entity.
inline SyncContentMutationV2 contentItem(int payloadCharacters = 8)
{
    SyncContentMutationV2 mutation;
    mutation.clientMutationID = QUuid::createUuid();
    mutation.op = QStringLiteral("upsert");
    mutation.kind = QStringLiteral("deck");
    mutation.entityID = QUuid::createUuid();
    mutation.updatedAt = cycleStart;
    mutation.payload = JSONValue::string(QString(payloadCharacters, QLatin1Char('p')));
    return mutation;
}

inline LearningEventEnvelope learningItem()
{
    LearningEventEnvelope envelope;
    envelope.clientMutationID = QUuid::createUuid();
    envelope.eventID = QUuid::createUuid();
    envelope.subject = LearningEventSubject::memoryUnit(QUuid::createUuid());
    envelope.occurredAt = cycleStart;
    envelope.deviceInstallationID = QUuid::createUuid();
    // Must stay the local day of `occurredAt` in the zone below: 09:00 UTC is 10:00 in Berlin,
    // still 10 March.
    envelope.activityLocalDate = QStringLiteral("2026-03-10");
    envelope.timezoneName = QStringLiteral("Europe/Berlin");
    return envelope;
}

class EngineHarness {
public:
    explicit EngineHarness(bool sleepsAdvanceTheClock = true,
                           PersonalSyncBatchLimits limits = PersonalSyncBatchLimits::defaultValue())
        : clock(std::make_shared<ManualClock>(cycleStart, sleepsAdvanceTheClock))
    {
        engine = std::make_unique<PersonalSyncEngine>(
            persistence, client, [this] { return account; }, [this] { return clock->now(); },
            [this](double seconds, CancellationToken cancellation) -> QCoro::Task<void> {
                // Kept in seconds as requested, before rounding to whole milliseconds: 0.0015 is
                // recorded as it is but slept as 2 ms.
                sleeps.push_back(seconds);
                return clock->sleep(std::chrono::milliseconds(std::llround(seconds * 1000.0)), std::move(cancellation));
            },
            [this](double lower, double upper) {
                jitterRanges.emplace_back(lower, upper);
                return upper;
            },
            limits);
        engine->setOnProgress([this](const SyncProgressEvent &event) {
            // Stored before the hook runs, so `duringProgress` already finds this event in
            // `events` and in `count`.
            events.push_back(event);
            if (duringProgress)
                duringProgress(event);
        });
    }
    // Runs pending events while the engine and all that its callbacks use still exist.
    ~EngineHarness() { settle(); }
    // The engine's callbacks hold `this`, so a copy would leave them pointing at the first
    // harness.
    EngineHarness(const EngineHarness &) = delete;
    EngineHarness &operator=(const EngineHarness &) = delete;

    static void settle()
    {
        // Handling one event may post another, hence several turns; the fixed number keeps this
        // from looping forever.
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
    }

    SyncOutcome sync() { return waitForTask(engine->sync()); }

    [[nodiscard]] std::vector<SyncProgressEvent::Case> eventCases() const
    {
        std::vector<SyncProgressEvent::Case> cases;
        for (const SyncProgressEvent &event : events)
            cases.push_back(event.eventCase());
        return cases;
    }
    [[nodiscard]] std::int64_t count(SyncProgressEvent::Case eventCase) const
    {
        return std::count_if(events.begin(), events.end(),
                             [eventCase](const SyncProgressEvent &event) { return event.eventCase() == eventCase; });
    }

    std::shared_ptr<ScriptedSyncPersistence> persistence = std::make_shared<ScriptedSyncPersistence>();
    std::shared_ptr<ScriptedSyncClient> client = std::make_shared<ScriptedSyncClient>();
    std::shared_ptr<ManualClock> clock;
    // Read anew at each call of the engine's account callback, so a test can change it mid-cycle.
    SyncAccountState account = SyncAccountState::signedIn;
    std::vector<double> sleeps;
    std::vector<std::pair<double, double>> jitterRanges;
    std::vector<SyncProgressEvent> events;
    std::function<void(const SyncProgressEvent &)> duringProgress;
    // Declared last so that it is destroyed first, before the fields its callbacks reach.
    std::unique_ptr<PersonalSyncEngine> engine;
};

// A push answer that fails with `failure`.
inline ScriptedSyncClient::Answer pushFails(const std::exception_ptr &failure)
{
    // `failure` must not be null. The return type is spelled out because a body that only throws
    // would deduce void.
    return [failure](const std::vector<QUuid> &) -> SyncResultsV2DTO { std::rethrow_exception(failure); };
}

} // namespace tavrel::enginetests
