#pragma once

// What the progress screens' Quick tests and screenshots show: the panel's figures with every card
// filled, mastered cards in the progress store's twin, and the conflict store's twin per scenario.

#include "Library/InMemoryDeckRepository.h"
#include "Progress/ProgressAnalytics.h"
#include "ProgressScreenFixture.h"
#include "Sync/Conflicts/InMemorySyncConflictRepository.h"
#include "TestValues.h"
#include "ViewModels/Progress/ProgressViewModel.h"

#include <QString>
#include <QTimeZone>

namespace tavrel::testing {

// The panel's progress view model over the stores' twins, loading the figures `show` chooses.
struct ProgressPanelScreen {
    ProgressScreenFixture stores;
    std::optional<ProgressLoad> next;
    std::unique_ptr<ProgressViewModel> progress = std::make_unique<ProgressViewModel>(
        LoadProgressUseCase(stores.progress), std::nullopt, stores.updateDailyGoal(), nullptr,
        [this]() -> QCoro::Task<std::optional<ProgressLoad>> { co_return next; });

    ProgressPanelScreen() = default;
    ProgressPanelScreen(const ProgressPanelScreen &) = delete;
    ProgressPanelScreen &operator=(const ProgressPanelScreen &) = delete;

    void show(const ProgressAnalytics &analytics, std::int64_t dayStreak = 7)
    {
        ProgressSnapshot snapshot = ProgressSnapshot::empty();
        snapshot.stats.dayStreak = dayStreak;
        next = ProgressLoad{snapshot, analytics};
        progress->reload();
    }
};

// An exam behind its plan, weak decks, a week of forecast, retention below target.
inline ProgressAnalytics progressScreensFullAnalytics()
{
    ProgressAnalytics analytics = ProgressAnalytics::empty();
    analytics.today = TodayFocus{12, 30, 2, 5, 20, 30.0};
    analytics.mastery = MasteryBreakdown{40, 25, 6, 129, 12};
    analytics.retention.recent = 0.84;
    analytics.retention.target = 0.9;
    analytics.retention.recentSampleSize = 212;
    analytics.weakSpots.totalWeakCardCount = 9;
    analytics.weakSpots.decks = {WeakDeck{idOf(1), QStringLiteral("Cell Biology"), 6, 40},
                                 WeakDeck{idOf(2), QStringLiteral("Organic Chemistry"), 3, 55}};
    const QDateTime today(kReferenceNow.date(), QTime(0, 0), QTimeZone::utc());
    const int due[] = {12, 8, 15, 4, 0, 9, 21};
    for (int d = 0; d < 7; ++d)
        analytics.forecast.append(ForecastDay{today.addDays(d), due[d]});
    ExamReadiness exam;
    exam.title = QStringLiteral("Biology final");
    exam.deckID = idOf(1);
    exam.daysRemaining = 12;
    exam.projectedCoverage = 0.72;
    exam.currentCoverage = 0.5;
    exam.requiredDailyWorkload = 34;
    exam.pacing = StudyPlanPacing::behind;
    analytics.examReadiness = exam;
    return analytics;
}

// `count` mastered cards in the deck "Cell Biology": the first with an empty front and no due date,
// the others due in a week; then 5 new cards, which the mastered list never shows.
inline void seedProgressScreensMasteredCards(ProgressScreenFixture &stores, int count)
{
    const QUuid deckID = idOf(900);
    const auto document = [](const QString &front, const QString &back) {
        return CardContentDocument::fromLegacySides(CardSide::withText(front), CardSide::withText(back));
    };
    QList<Flashcard> cards;
    for (int i = 0; i < count; ++i) {
        const QString front = i == 0 ? QStringLiteral("  ") : QStringLiteral("Question %1").arg(i);
        const std::optional<QDateTime> due = i == 0 ? std::nullopt : std::optional(kReferenceNow.addDays(7));
        cards.append(Flashcard::make(idOf(1000 + i), deckID, std::nullopt, 0, CardDirection::forward, {}, std::nullopt,
                                     CardType::basic, document(front, QStringLiteral("Answer %1").arg(i)), {},
                                     ReviewState::make(4, 30 + i, 2.5, 0, kReferenceNow.addDays(-30), due)));
    }
    for (int i = 0; i < 5; ++i)
        cards.append(Flashcard::make(idOf(5000 + i), deckID, std::nullopt, 0, CardDirection::forward, {}, std::nullopt,
                                     CardType::basic, document(QStringLiteral("New"), QString()), {},
                                     ReviewState::newState()));
    stores.decks->createDeckWithCards(Deck::full(deckID, std::nullopt, QStringLiteral("Cell Biology"), QString(),
                                                 QStringLiteral("book"), DeckAccent::blue, SchedulerDescriptor::fsrs6(),
                                                 std::nullopt, {}),
                                      cards);
}

// A folder conflict with the payloads given as JSON text (nullptr: none).
inline SyncConflictDetail progressScreensFolderConflict(int n, const char *local, const char *remote, bool localDeletes)
{
    SyncConflictDetail detail;
    detail.summary.id = idOf(n);
    detail.summary.kind = QStringLiteral("folder");
    detail.summary.entityID = idOf(100 + n);
    detail.summary.isLocalDeletion = localDeletes;
    SyncLocalMutationSnapshot localSide;
    localSide.op = localDeletes ? QStringLiteral("delete") : QStringLiteral("upsert");
    localSide.kind = detail.summary.kind;
    localSide.entityID = detail.summary.entityID;
    if (local)
        localSide.payload = JSONValue::fromJSONText(local);
    detail.local = localSide;
    SyncRemoteSnapshot remoteSide;
    remoteSide.kind = detail.summary.kind;
    remoteSide.entityID = detail.summary.entityID;
    remoteSide.serverRevision = 3;
    if (remote)
        remoteSide.payload = JSONValue::fromJSONText(remote);
    detail.remote = remoteSide;
    return detail;
}

// "empty"; "issues" (rejected items only); "deletion" (a local deletion first, then a change on both
// sides, then card text that reads on neither side); "many" (conflicts and more rejected items than
// fit); "bulk" (1,000 conflicts and 500 rejected items).
inline void fillProgressScreensConflicts(InMemorySyncConflictRepository &twin, const QString &scenario)
{
    const int issues = scenario == u"bulk" ? 500 : scenario == u"many" ? 12 : scenario == u"issues" ? 2 : 0;
    for (int i = 0; i < issues; ++i)
        twin.addIssue(SyncIssueSummary{idOf(100000 + i), i % 2 ? QStringLiteral("deck") : QStringLiteral("card"),
                                       idOf(200000 + i), QStringLiteral("payload_too_large"),
                                       QStringLiteral("The server refused an item larger than it accepts."),
                                       kReferenceNow});
    if (scenario == u"deletion" || scenario == u"many") {
        twin.addConflict(progressScreensFolderConflict(1, nullptr, R"({"name":"Biology","symbolName":"folder.fill"})", true));
        twin.addConflict(progressScreensFolderConflict(2, R"({"name":"Chemistry","symbolName":"flask"})",
                                                       R"({"name":"Chem","symbolName":"flask"})", false));
        SyncConflictDetail card = progressScreensFolderConflict(3, R"([1,2,3])", R"({"document":{"front":7}})", false);
        card.summary.kind = QStringLiteral("note");
        twin.addConflict(card);
    }
    if (scenario == u"bulk")
        for (int i = 0; i < 1000; ++i)
            twin.addConflict(progressScreensFolderConflict(
                10 + i, QStringLiteral(R"({"name":"Folder %1"})").arg(i).toUtf8().constData(), R"({"name":"Cloud"})", false));
}

} // namespace tavrel::testing
