#pragma once

// What the live sync benchmarks share: the tests' backend served from a thread of its own, the client
// road to it on the calling thread, a device (a store file, its deck repository staging outbox rows,
// the stored sync persistence and the engine over the real client, as the live container builds
// them) and a library of decks with one note per card, staged locally or put on the backend as
// another device's.
//
// The backend answers on its own thread, as a remote server does: the work of serving a push or a
// page never lands on the thread whose event-loop gaps the benchmarks measure.

#include "BenchStore.h"
#include "MainLoopGaps.h"
#include "TimedSyncPersistence.h"

#include "Accounts/AuthenticatedHTTPClient.h"
#include "Accounts/BackendAuthAPI.h"
#include "Accounts/NetworkHTTPClient.h"
#include "Accounts/TokenStore.h"
#include "CardContent/CardContentDocument.h"
#include "CardContent/LegacyCardBlocks.h"
#include "Engine/BridgedLearningEngine.h"
#include "FakeBackend.h"
#include "FakeSyncBackend.h"
#include "Foundation/Clock.h"
#include "Library/LibraryEntities.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "Persistence/Models/RecordInit.h"
#include "Sync/Engine/PersonalSyncEngine.h"
#include "Sync/Http/HTTPPersonalSyncClient.h"
#include "Sync/Outbox/InMemoryInstallationIdentity.h"
#include "Sync/Protocol/ContentSyncMapper.h"
#include "Sync/StoredPersonalSync.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace tavrel::bench {

// The tests' backend and its sync service, made, used and destroyed on a thread of their own. Touch
// them only through onServer.
class ServedSyncBackend {
public:
    ServedSyncBackend()
    {
        m_thread.start();
        m_anchor->moveToThread(&m_thread);
        runThere([this] {
            m_backend = std::make_unique<tavrel::testing::FakeBackend>();
            m_sync = std::make_unique<tavrel::testing::FakeSyncBackend>(*m_backend);
        });
    }
    ~ServedSyncBackend()
    {
        runThere([this] {
            m_sync.reset();
            m_backend.reset();
        });
        m_thread.quit();
        m_thread.wait();
    }
    ServedSyncBackend(const ServedSyncBackend &) = delete;
    ServedSyncBackend &operator=(const ServedSyncBackend &) = delete;

    // Runs `work(backend, sync)` on the backend's thread, waits for it and answers what it answers.
    template <typename Work>
    auto onServer(Work &&work)
        -> std::invoke_result_t<Work &, tavrel::testing::FakeBackend &, tavrel::testing::FakeSyncBackend &>
    {
        using Result = std::invoke_result_t<Work &, tavrel::testing::FakeBackend &, tavrel::testing::FakeSyncBackend &>;
        if constexpr (std::is_void_v<Result>) {
            runThere([&] { work(*m_backend, *m_sync); });
        } else {
            std::optional<Result> result;
            runThere([&] { result.emplace(work(*m_backend, *m_sync)); });
            return std::move(*result);
        }
    }

private:
    void runThere(const std::function<void()> &work)
    {
        QMetaObject::invokeMethod(m_anchor.get(), work, Qt::BlockingQueuedConnection);
    }

    QThread m_thread;
    std::unique_ptr<QObject> m_anchor = std::make_unique<QObject>();
    std::unique_ptr<tavrel::testing::FakeBackend> m_backend;
    std::unique_ptr<tavrel::testing::FakeSyncBackend> m_sync;
};

// The road of the application to a served backend: the real transport, the backend's auth API,
// tokens it issued, the sync client.
struct LiveSyncBenchRoad {
    ServedSyncBackend served;
    BackendConfiguration configuration =
        served.onServer([](tavrel::testing::FakeBackend &backend, tavrel::testing::FakeSyncBackend &) {
            return backend.configuration();
        });
    std::shared_ptr<NetworkHTTPClient> transport =
        std::make_shared<NetworkHTTPClient>(std::make_shared<QNetworkAccessManager>());
    std::shared_ptr<BackendAuthAPI> api = std::make_shared<BackendAuthAPI>(configuration, transport);
    std::shared_ptr<InMemoryTokenStore> tokens = std::make_shared<InMemoryTokenStore>(
        served.onServer([](tavrel::testing::FakeBackend &backend, tavrel::testing::FakeSyncBackend &) {
            return backend.issueTokens(tavrel::testing::FakeBackend::firstUserID);
        }));
    std::shared_ptr<AuthenticatedHTTPClient> authed = std::make_shared<AuthenticatedHTTPClient>(
        tokens, api, QStringLiteral("bench-device"), std::make_shared<SystemClock>());
    std::shared_ptr<HTTPPersonalSyncClient> client = std::make_shared<HTTPPersonalSyncClient>(
        configuration, transport, authed, [] { return QDateTime::currentDateTimeUtc(); });

    // The sync and media requests the backend has answered so far (the account's are not counted).
    [[nodiscard]] std::int64_t syncRequests()
    {
        return served.onServer([](tavrel::testing::FakeBackend &backend, tavrel::testing::FakeSyncBackend &) {
            std::int64_t count = 0;
            for (const auto &request : backend.requests())
                if (request.path.startsWith(QLatin1String("/v1/sync/")) || request.path.startsWith(QLatin1String("/v1/media/")))
                    ++count;
            return count;
        });
    }
};

// One device on a store file: its library repository stages what it writes, and one sync cycle runs
// the engine over the stored persistence, with the collaborators and journal budget of the live
// container, on the real client. Every call the engine makes of the persistence is timed.
struct LiveSyncBenchDevice {
    LiveSyncBenchDevice(const QString &path, const LiveSyncBenchRoad &road)
        : library(path),
          persistence(std::make_shared<StoredPersonalSync>(library.container->mainContext(), provider, collaborators())),
          timed(std::make_shared<TimedSyncPersistence>(StoredPersonalSync::stagesOf(persistence))),
          engine(std::make_unique<PersonalSyncEngine>(
              timed, road.client, [] { return SyncAccountState::signedIn; },
              [] { return QDateTime::currentDateTimeUtc(); }, PersonalSyncEngine::defaultSleep(),
              PersonalSyncEngine::defaultRandomDelay(), PersonalSyncBatchLimits::defaultValue()))
    {
    }

    // As after a first sync of an empty library: the snapshot complete, the feed read from its start.
    void markBootstrapped() const
    {
        auto context = library.container->mainContext();
        auto state = persistence::initSyncState(context.schema(), benchStoreScope);
        state.setBootstrapComplete(true);
        state.setCursor(tavrel::testing::FakeSyncBackend::cursorAfter(0));
        context.insert(state.record());
        context.save();
    }

    [[nodiscard]] std::int64_t count(QStringView entity) const
    {
        return library.container->mainContext().count(entity.toString());
    }

    BenchDeckStore library;
    LocalDataScopeProvider provider{*LocalDataScope::fromRawValue(benchStoreScope)};
    InMemoryInstallationIdentity identity;
    std::shared_ptr<StoredPersonalSync> persistence;
    // What the engine calls: the stored persistence, each call timed.
    std::shared_ptr<TimedSyncPersistence> timed;
    std::unique_ptr<PersonalSyncEngine> engine;

private:
    StoredPersonalSync::Collaborators collaborators()
    {
        StoredPersonalSync::Collaborators with;
        with.learningEngine = std::make_shared<BridgedLearningEngine>();
        with.identityProvider = &identity;
        with.journalBudget = IncomingSyncJournalBudget{20'000, 67'108'864, 10'000};
        with.now = [] { return QDateTime::currentDateTimeUtc(); };
        return with;
    }
};

// The longest gap of the window's event loop and the longest persistence call over a benchmark's
// cycles, reported as its counters and label.
struct CycleLongest {
    double gapMs = 0;
    double callMs = 0;
    const char *callName = "";
    // The steps noted in the longest gap (MainLoopGaps::longestGapSteps).
    std::string gapSteps = "-";
    // The most times one device's store waited for another connection's write lock (since its open).
    std::uint64_t busyWaits = 0;

    void take(const MainLoopGaps &gaps, const LiveSyncBenchDevice &device)
    {
        if (gaps.longestMilliseconds() > gapMs)
            gapSteps = gaps.longestGapSteps();
        take(gaps.longestMilliseconds(), device);
    }
    void take(double gapMilliseconds, const LiveSyncBenchDevice &device)
    {
        gapMs = std::max(gapMs, gapMilliseconds);
        busyWaits = std::max(busyWaits, device.library.container->busyWaits());
        if (device.timed->longestMilliseconds > callMs) {
            callMs = device.timed->longestMilliseconds;
            callName = device.timed->longestCall;
        }
    }
    void report(benchmark::State &state) const
    {
        state.counters["longest_main_thread_gap_ms"] = gapMs;
        state.counters["longest_persistence_call_ms"] = callMs;
        state.counters["store_busy_waits"] = double(busyWaits);
        state.SetLabel(std::string("longest call: ") + callName + "; in the longest gap: " + gapSteps);
    }
};

// When a cycle's reports came, by kind, for where its time went: the first and the last report of
// each kind, in milliseconds since the cycle began.
class CycleReportTimes {
public:
    // Listens to `engine`'s reports from now on, noting each as a step of `gaps` when given.
    void listen(PersonalSyncEngine &engine, MainLoopGaps *gaps = nullptr)
    {
        m_clock.start();
        m_first.clear();
        m_last.clear();
        m_counts.clear();
        engine.setOnProgress([this, gaps](const SyncProgressEvent &event) {
            if (gaps)
                gaps->noteStep(reportName(event.eventCase()), 0);
            const double now = double(m_clock.nsecsElapsed()) / 1e6;
            m_first.try_emplace(event.eventCase(), now);
            m_last[event.eventCase()] = now;
            m_counts[event.eventCase()] += event.count();
        });
    }
    // The counts the reports of a kind carried, summed: the journal rows the apply stage consumed
    // (incomingBatchApplied), the items pushed (pushBatchCompleted).
    [[nodiscard]] std::int64_t counted(SyncProgressEvent::Case kind) const
    {
        const auto found = m_counts.find(kind);
        return found == m_counts.end() ? 0 : found->second;
    }
    [[nodiscard]] double first(SyncProgressEvent::Case kind) const
    {
        const auto found = m_first.find(kind);
        return found == m_first.end() ? 0 : found->second;
    }
    [[nodiscard]] double last(SyncProgressEvent::Case kind) const
    {
        const auto found = m_last.find(kind);
        return found == m_last.end() ? 0 : found->second;
    }

    [[nodiscard]] static const char *reportName(SyncProgressEvent::Case kind)
    {
        using Case = SyncProgressEvent::Case;
        switch (kind) {
        case Case::preparingMedia: return "report:preparingMedia";
        case Case::pushBatchCompleted: return "report:pushBatchCompleted";
        case Case::bootstrapPageCommitted: return "report:bootstrapPageCommitted";
        case Case::incomingBatchApplied: return "report:incomingBatchApplied";
        case Case::cycleFinished: return "report:cycleFinished";
        case Case::cycleStarted: return "report:cycleStarted";
        case Case::pushStarted: return "report:pushStarted";
        case Case::pullStarted: return "report:pullStarted";
        case Case::cursorRecoveryStarted: return "report:cursorRecoveryStarted";
        }
        return "report";
    }

private:
    QElapsedTimer m_clock;
    std::map<SyncProgressEvent::Case, double> m_first;
    std::map<SyncProgressEvent::Case, double> m_last;
    std::map<SyncProgressEvent::Case, std::int64_t> m_counts;
};

// Decks with cards, each card on a note of its own: a deck, a note and a card change per card.
struct LiveSyncBenchLibrary {
    QList<Deck> decks;
    QList<Flashcard> cards;

    [[nodiscard]] static LiveSyncBenchLibrary make(int deckCount, int cardsPerDeck, const QString &label)
    {
        LiveSyncBenchLibrary library;
        for (int d = 0; d < deckCount; ++d) {
            const Deck deck = Deck::full(QUuid::createUuid(), std::nullopt, QStringLiteral("%1 deck %2").arg(label).arg(d),
                                         QStringLiteral("Synced"), QStringLiteral("book"), DeckAccent::blue, {},
                                         std::nullopt, {});
            library.decks.append(deck);
            for (int c = 0; c < cardsPerDeck; ++c) {
                const QUuid card = QUuid::createUuid();
                const auto document = CardContentDocument::fromLegacySides(
                    CardSide::withText(QStringLiteral("%1 question %2.%3").arg(label).arg(d).arg(c)),
                    CardSide::withText(QStringLiteral("%1 answer %2.%3").arg(label).arg(d).arg(c)));
                library.cards.append(Flashcard::make(card, deck.id, QUuid::createUuid(), 0, CardDirection::forward, {},
                                                     card, CardType::basic, document));
            }
        }
        return library;
    }

    // The number of changes the library is: its decks, notes and cards.
    [[nodiscard]] std::int64_t changes() const { return decks.size() + 2 * cards.size(); }

    // Written through the device's repository in one commit, staging every change for the push.
    void stageOn(LiveSyncBenchDevice &device) const { device.library.repository->createContent({}, decks, cards); }

    // Put on the backend as another device pushed it, decks first, then notes, then cards.
    void putOn(ServedSyncBackend &served) const
    {
        served.onServer([this](tavrel::testing::FakeBackend &, tavrel::testing::FakeSyncBackend &sync) {
            const auto json = [](const JSONValue &value) {
                return QJsonDocument::fromJson(QByteArray::fromStdString(value.toJSONText())).object();
            };
            for (qsizetype i = 0; i < decks.size(); ++i)
                sync.putEntity(QStringLiteral("deck"), decks[i].id, json(ContentSyncMapper::deckPayload(decks[i])),
                               std::nullopt, QString::number(i));
            for (const Flashcard &card : cards)
                sync.putEntity(QStringLiteral("note"), card.noteID, json(ContentSyncMapper::notePayloadForCard(card)),
                               card.deckId, QString());
            for (qsizetype i = 0; i < cards.size(); ++i)
                sync.putEntity(QStringLiteral("card"), cards[i].id, json(ContentSyncMapper::cardPayload(cards[i])),
                               cards[i].deckId, QString::number(i));
        });
    }
};

} // namespace tavrel::bench
