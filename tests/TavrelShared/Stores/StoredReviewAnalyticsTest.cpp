// The progress analytics over the stored history agree with the same analytics over the in-memory twin
// holding the reviews that decode: rows that do not decode are skipped, other scopes stay apart, and
// the rolling windows' edges fall where the twin puts them. The stored progress store's own read of the
// cards' scheduling states gives the figures that the deck repository's read gives.
#include "DeckRepositoryContract.h"
#include "ProgressWithoutSurveyRead.h"
#include "StoredLearningHistoryFixture.h"

#include "Engine/BridgedLearningEngine.h"
#include "Foundation/DateProvider.h"
#include "LearningHistory/ReleaseContractJSON.h"
#include "ObjectStore/ModelContainer.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Progress/InMemoryProgressRepository.h"
#include "Progress/LoadProgressAnalyticsUseCase.h"
#include "Stores/LocalProgressRepository.h"
#include "Study/DeckStudyPlanStore.h"
#include "Study/UseCases/ClassifyCardStatusUseCase.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace tavrel;
using namespace tavrel::contract;
using namespace tavrel::persistence;

namespace {

constexpr qint64 analyticsTestDay = 86'400;

class StoredReviewAnalyticsTest : public ::testing::Test {
protected:
    // Ten minutes before midnight in Berlin, so the last hours' reviews straddle a local day.
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'773'183'000LL, QTimeZone::utc()); // 2026-03-10 22:50 UTC
    QTimeZone zone = QTimeZone("Europe/Berlin");
    tavrel::testing::StoredLearningHistoryFixture fx{[this] { return now; }};
    InMemoryLearningHistoryStore twin;
    Deck deck = [this] {
        Deck made = contractDeck(QStringLiteral("Deck"));
        fx.repository->createDeck(made);
        return made;
    }();

    // The same review kept by both histories.
    void record(const ReviewEvent &event)
    {
        fx.history->appendReviewEvent(event);
        twin.appendReviewEvent(event);
    }

    ReviewEvent review(const QDateTime &at, ReviewRating rating, bool introduction, std::optional<QUuid> session,
                       std::optional<QUuid> unit = std::nullopt)
    {
        ReviewEvent event;
        event.id = QUuid::createUuid();
        event.memoryUnitID = unit.value_or(QUuid::createUuid());
        event.sessionID = session;
        event.rating = rating;
        if (!introduction)
            event.previousState.lastReviewedAt = at.addSecs(-3 * analyticsTestDay);
        event.resultingState.lastReviewedAt = at;
        event.occurredAt = at;
        return event;
    }

    // A stored record with the given payload, written past the history store.
    void insertRaw(const QString &scope, const QDateTime &at, const QByteArray &payload)
    {
        auto row = initReviewEventRecord(fx.context.schema(), scope, QUuid::createUuid(), QUuid::createUuid(), at, payload);
        fx.context.insert(row.record());
        fx.context.save();
    }

    ProgressAnalytics analytics(std::shared_ptr<LearningHistoryStore> history)
    {
        const std::shared_ptr<DeckRepository> decks(fx.repository.get(), [](DeckRepository *) {});
        auto clock = std::make_shared<FixedDateProvider>(now);
        auto progress = std::make_shared<InMemoryProgressRepository>(decks, clock, LocalProgressCalendar(zone));
        const auto classify = [](const QList<CardSchedulingState> &states, const QDateTime &) {
            QHash<QUuid, CardStatus> statuses;
            for (const CardSchedulingState &state : states)
                statuses.insert(state.id, state.reviewState.lastReviewedAt ? CardStatus::inProcess : CardStatus::new_);
            return statuses;
        };
        return LoadProgressAnalyticsUseCase(decks, progress, std::move(history), classify,
                                            std::make_shared<InMemoryDeckStudyPlanStore>(), {}, {}, clock, zone)
            .execute();
    }

    std::shared_ptr<LearningHistoryStore> stored()
    {
        return std::shared_ptr<LearningHistoryStore>(fx.history.get(), [](LearningHistoryStore *) {});
    }
    std::shared_ptr<LearningHistoryStore> twinStore()
    {
        return std::shared_ptr<LearningHistoryStore>(&twin, [](LearningHistoryStore *) {});
    }
};

TEST_F(StoredReviewAnalyticsTest, StoredFiguresEqualTheTwinsOverTheReviewsThatDecode)
{
    const QUuid morning = QUuid::createUuid();
    const QUuid evening = QUuid::createUuid();
    const QUuid unit = QUuid::createUuid();
    // Two sessions whose reviews interleave, with pauses of a few seconds, one of exactly 120 s and
    // one break; reviews without a session; both on either side of local midnight.
    QDateTime at = now.addSecs(-2 * 3600);
    for (int i = 0; i < 30; ++i) {
        const bool first = i % 5 == 0;
        record(review(at, i % 4 == 0 ? ReviewRating::again : ReviewRating::good, first, i % 3 == 0 ? evening : morning,
                      first ? std::nullopt : std::optional(unit)));
        at = at.addMSecs(i == 10 ? 120'000 : i == 20 ? 400'000 : 2'000 + 250 * i);
    }
    record(review(now.addSecs(-60), ReviewRating::hard, false, std::nullopt, unit));
    // The windows' edges: exactly 30, 14 and 7 days old, and a millisecond older; a review dated
    // after now; one older than both retention windows.
    for (const qint64 days : {30, 14, 7, 60}) {
        record(review(now.addSecs(-days * analyticsTestDay), ReviewRating::again, days != 30, morning));
        record(review(now.addSecs(-days * analyticsTestDay).addMSecs(-1), ReviewRating::easy, true, evening));
    }
    record(review(now.addSecs(3600), ReviewRating::good, false, evening, unit));
    // A second introduction of a unit never counts again.
    record(review(now.addSecs(-3 * analyticsTestDay), ReviewRating::good, true, morning, unit));
    record(review(now.addSecs(-2 * analyticsTestDay), ReviewRating::good, true, morning, unit));
    for (int i = 0; i < 25; ++i)
        record(review(now.addSecs(-(40 + i) * analyticsTestDay), i < 6 ? ReviewRating::again : ReviewRating::good,
                      false, std::nullopt, unit));

    // What the stored history holds beyond the twin: a payload that is not JSON, one without a
    // rating, one whose session is no identifier, and reviews of another scope.
    const QString scope = fx.scope.selectedScopeId();
    insertRaw(scope, now.addSecs(-120), "{not json");
    nlohmann::json withoutRating =
        nlohmann::json::parse(ReleaseContractJSON::makeEncoder().encode(review(now.addSecs(-90), ReviewRating::again, false, morning)));
    withoutRating.erase("rating");
    insertRaw(scope, now.addSecs(-90), QByteArray::fromStdString(withoutRating.dump()));
    nlohmann::json badSession =
        nlohmann::json::parse(ReleaseContractJSON::makeEncoder().encode(review(now.addSecs(-80), ReviewRating::again, false, morning)));
    badSession["sessionID"] = "not-a-session";
    insertRaw(scope, now.addSecs(-80), QByteArray::fromStdString(badSession.dump()));
    for (int i = 0; i < 30; ++i)
        insertRaw(QStringLiteral("account:other"), now.addSecs(-i * 60),
                  QByteArray::fromStdString(ReleaseContractJSON::makeEncoder().encode(
                      review(now.addSecs(-i * 60), ReviewRating::again, i % 2 == 0, evening))));

    std::vector<ReviewEventSummary> streamed;
    fx.history->forEachReviewSummary([&](const ReviewEventSummary &summary) { streamed.push_back(summary); });
    EXPECT_EQ(streamed, twin.reviewSummaries());
    EXPECT_EQ(fx.history->reviewSummaries(), twin.reviewSummaries());

    const ProgressAnalytics fromStore = analytics(stored());
    const ProgressAnalytics fromTwin = analytics(twinStore());
    EXPECT_EQ(fromStore, fromTwin);
    // The fixture reaches every figure the history gives.
    EXPECT_TRUE(fromTwin.retention.recent && fromTwin.retention.previous);
    EXPECT_TRUE(fromTwin.today.secondsPerCard);
    EXPECT_GT(fromTwin.pace.introducedLastWeek, 0);
}

TEST_F(StoredReviewAnalyticsTest, AcrossAClockChangeAndMidnightTheStoredFiguresEqualTheTwins)
{
    // Half an hour before Berlin's clocks go forward (01:00 UTC on 2026-03-29), an hour after local
    // midnight: sessions run across midnight and across the change, and the windows' edges fall on
    // reviews to the millisecond.
    now = QDateTime::fromSecsSinceEpoch(1'774'744'200LL, QTimeZone::utc()); // 2026-03-29 00:30 UTC
    const QUuid night = QUuid::createUuid();
    const QUuid late = QUuid::createUuid();
    const QUuid unit = QUuid::createUuid();
    QDateTime at = now.addSecs(-90 * 60);
    for (int i = 0; i < 60; ++i) {
        const bool first = i % 6 == 0;
        record(review(at, i % 5 == 0 ? ReviewRating::again : ReviewRating::good, first, i % 2 == 0 ? night : late,
                      first ? std::nullopt : std::optional(unit)));
        at = at.addMSecs(61'003 + 17 * i);
    }
    for (const qint64 days : {60, 30, 14, 7}) {
        const QDateTime edge = now.addSecs(-days * analyticsTestDay);
        for (const qint64 ms : {-1, 0, 1})
            record(review(edge.addMSecs(ms), ms == 0 ? ReviewRating::again : ReviewRating::good, ms != 1, night));
    }
    for (int i = 0; i < 45; ++i)
        record(review(now.addSecs(-(31 + i % 29) * analyticsTestDay + i), i % 3 == 0 ? ReviewRating::again
                                                                                      : ReviewRating::good,
                      false, late, unit));

    const ProgressAnalytics fromStore = analytics(stored());
    EXPECT_EQ(fromStore, analytics(twinStore()));
    EXPECT_TRUE(fromStore.retention.recent && fromStore.retention.previous);
    EXPECT_TRUE(fromStore.today.secondsPerCard);
    EXPECT_GT(fromStore.pace.introducedLastWeek, 0);
}

TEST_F(StoredReviewAnalyticsTest, TheProgressStoresSurveyReadGivesTheDeckRepositorysFigures)
{
    // New, SM-2 and FSRS cards in two decks, failed, in process and mastered by the engine's rule, due
    // and not yet, a card whose stored state is no longer canonical and one whose state does not decode.
    const Deck second = contractDeck(QStringLiteral("Second"));
    fx.repository->createDeck(second);
    QList<Flashcard> cards;
    for (int i = 0; i < 48; ++i) {
        ReviewState state;
        if (i % 6 != 0) {
            state.repetitions = 1 + i % 4;
            state.intervalDays = (i * 7) % 45;
            state.lapses = i % 5 == 0 ? 2 : 0;
            state.lastReviewedAt = now.addSecs(-(i % 30) * analyticsTestDay);
            state.dueDate = now.addSecs((i % 11 - 5) * analyticsTestDay + i);
        }
        cards.append(contractCard(i % 2 == 0 ? deck.id : second.id, state));
    }
    fx.repository->createCards(cards);
    for (int i = 3; i < 48; i += 4) {
        SchedulerState fsrs;
        fsrs.scheduler = SchedulerDescriptor::fsrs6();
        fsrs.lastReviewedAt = now.addSecs(-(i % 40) * analyticsTestDay - 3600);
        fsrs.dueAt = now.addSecs((i % 9 - 4) * analyticsTestDay);
        fsrs.payload = JSONValue::object({{QStringLiteral("stability"), JSONValue::number(0.5 + (i % 13) * 3.25)},
                                          {QStringLiteral("difficulty"), JSONValue::number(4.5)},
                                          {QStringLiteral("repetitions"), JSONValue::integer(1 + i % 3)},
                                          {QStringLiteral("lapses"), JSONValue::integer(i % 7 == 0 ? 1 : 0)},
                                          {QStringLiteral("desiredRetention"), JSONValue::number(0.9)}});
        ReviewState legacy = cards[i].reviewState;
        legacy.lapses = i % 7 == 0 ? 1 : 0;
        legacy.lastReviewedAt = fsrs.lastReviewedAt;
        legacy.dueDate = fsrs.dueAt;
        fx.repository->updateSchedulerState(fsrs, legacy, cards[i].id, cards[i].deckId);
    }
    const auto storeText = [&](const Flashcard &card, const QByteArray &text) {
        auto row = fetchFirst<PersistedFlashcard>(
            fx.context, where<PersistedFlashcard>(PersistedFlashcard::Property::scopedKey,
                                                  ScopedKeys::scopedKey(fx.scope.selectedScopeId(), card.id)));
        row.setSchedulerStateData(text);
        fx.context.save();
    };
    storeText(cards[5], R"({"schemaVersion":1,"scheduler":{"algorithmID":"fsrs","algorithmVersion":6},"lastReviewedAt":794000000,"payload":{"stability":1.5,"difficulty":5,"repetitions":2,"lapses":1,"note":"kept"}})");
    storeText(cards[7], "{not json");

    const std::shared_ptr<DeckRepository> decks(fx.repository.get(), [](DeckRepository *) {});
    auto clock = std::make_shared<FixedDateProvider>(now);
    auto storedProgress =
        std::make_shared<LocalProgressRepository>(decks, fx.context, clock, LocalProgressCalendar(zone), fx.scope);
    const ClassifyCardStatusUseCase classifier(std::make_shared<BridgedLearningEngine>(), 0.9);
    const auto figures = [&](std::shared_ptr<ProgressRepository> progress) {
        return LoadProgressAnalyticsUseCase(
                   decks, std::move(progress), stored(),
                   [&](const QList<CardSchedulingState> &states, const QDateTime &at) { return classifier.execute(states, at); },
                   std::make_shared<InMemoryDeckStudyPlanStore>(), {}, {}, clock, zone)
            .execute();
    };
    ASSERT_TRUE(storedProgress->surveySchedulingStates(deck.id));
    const ProgressAnalytics surveyed = figures(storedProgress);
    EXPECT_EQ(surveyed, figures(std::make_shared<tavrel::testing::ProgressWithoutSurveyRead>(storedProgress)));
    EXPECT_GT(surveyed.mastery.newCount, 0);
    EXPECT_GT(surveyed.mastery.failedCount, 0);
    EXPECT_GT(surveyed.mastery.inProcessCount, 0);
    EXPECT_GT(surveyed.mastery.masteredCount, 0);
    EXPECT_GT(surveyed.today.dueCount, 0);
    EXPECT_FALSE(surveyed.weakSpots.cards.isEmpty());
}

TEST_F(StoredReviewAnalyticsTest, AStoreWithoutItsSummaryTableReadsAsNoHistory)
{
    // The summary read fails on a store opened without its derived tables.
    auto container = store::ModelContainer::open(store::StoreLocation::inMemory(), fx.schema(), nullptr, {});
    InMemoryInstallationIdentity identity;
    StoredLearningOutbox outbox(container->mainContext(), fx.scope, identity, [this] { return now; }, QTimeZone::utc());
    StoredLearningHistoryStore history(container->mainContext(), fx.scope, outbox);
    history.appendReviewEvent(review(now.addSecs(-60), ReviewRating::good, true, QUuid::createUuid()));

    std::size_t visited = 0;
    history.forEachReviewSummary([&](const ReviewEventSummary &) { ++visited; });
    EXPECT_EQ(visited, 0u);
    EXPECT_TRUE(history.reviewSummaries().empty());
    EXPECT_EQ(analytics(std::shared_ptr<LearningHistoryStore>(&history, [](LearningHistoryStore *) {})),
              analytics(std::make_shared<InMemoryLearningHistoryStore>()));
}

} // namespace
