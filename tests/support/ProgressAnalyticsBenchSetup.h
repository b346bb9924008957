#pragma once

// The progress analytics as the benchmarks build them over a large library: study plans for three
// of its decks, statuses classified from each card's review state without the engine, and plan
// callbacks that answer at once, so the figures measure the repositories' reads.

#include "LearningHistory/LearningHistoryStore.h"
#include "Progress/LoadProgressAnalyticsUseCase.h"
#include "Study/DeckStudyPlanStore.h"

#include <QHash>

#include <memory>

namespace tavrel::bench_support {

// A history the benchmarks hand out read-only: writes do nothing and every read is empty unless a
// subclass gives it.
class ReadOnlyBenchHistory : public LearningHistoryStore {
public:
    void appendReviewEvent(const ReviewEvent &) override {}
    void appendPracticeAttempt(const PracticeAttempt &) override {}
    void appendSchedulerPolicyEvent(const SchedulerPolicyEvent &) override {}
    [[nodiscard]] std::vector<ReviewEvent> reviewEvents(const std::optional<QUuid> &) const override { return {}; }
    [[nodiscard]] std::vector<PracticeAttempt> practiceAttempts(const std::optional<QUuid> &) const override
    {
        return {};
    }
    [[nodiscard]] std::vector<SchedulerPolicyEvent> schedulerPolicyEvents(const std::optional<QUuid> &) const override
    {
        return {};
    }
};

inline LoadProgressAnalyticsUseCase benchProgressAnalytics(std::shared_ptr<DeckRepository> decks,
                                                           std::shared_ptr<ProgressRepository> progress,
                                                           std::shared_ptr<LearningHistoryStore> history,
                                                           std::shared_ptr<DateProvider> clock, const QTimeZone &zone)
{
    constexpr qint64 dayOfSeconds = 86'400;
    auto plans = std::make_shared<InMemoryDeckStudyPlanStore>();
    const QList<Deck> metadata = decks->allDeckMetadata();
    for (int p = 0; p < 3 && p * 10 < metadata.size(); ++p) {
        DeckStudyPlan plan(StudyPlanScope::deck(metadata[p * 10].id));
        plan.id = QUuid::createUuid();
        plan.examDate = clock->now().addSecs((20 + p) * dayOfSeconds);
        plans->save(plan);
    }
    const auto classify = [](const QList<CardSchedulingState> &states, const QDateTime &) {
        QHash<QUuid, CardStatus> statuses;
        statuses.reserve(states.size());
        for (const CardSchedulingState &state : states) {
            const ReviewState &review = state.reviewState;
            statuses.insert(state.id, !review.lastReviewedAt      ? CardStatus::new_
                                      : review.intervalDays >= 21 ? CardStatus::mastered
                                      : review.lapses > 0         ? CardStatus::failed
                                                                  : CardStatus::inProcess);
        }
        return statuses;
    };
    return LoadProgressAnalyticsUseCase(
        std::move(decks), std::move(progress), std::move(history), classify, plans,
        [](const QUuid &) { return std::optional<StudyPlanDay>(StudyPlanDay{}); },
        [](const QUuid &) { return std::optional<StudyPlanPacing>(StudyPlanPacing::onTrack); }, std::move(clock), zone);
}

} // namespace tavrel::bench_support
