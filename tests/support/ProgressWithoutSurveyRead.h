#pragma once

// A progress store that forwards everything to another but hides its own read of the cards' scheduling
// states, so that the progress analytics ask the deck repository as they do without one: the baseline
// of the survey read in tests and benchmarks.

#include "Progress/ProgressRepository.h"

#include <memory>
#include <utility>

namespace tavrel::testing {

class ProgressWithoutSurveyRead final : public ProgressRepository {
public:
    explicit ProgressWithoutSurveyRead(std::shared_ptr<ProgressRepository> inner) : m_inner(std::move(inner)) {}

    DailyGoal dailyGoal() const override { return m_inner->dailyGoal(); }
    std::int64_t dayStreak(const QDateTime &asOf) const override { return m_inner->dayStreak(asOf); }
    QList<ActivityEvent> recentActivity(qsizetype limit) const override { return m_inner->recentActivity(limit); }
    void recordActivity(const ActivityEvent &event) override { m_inner->recordActivity(event); }
    std::int64_t reviewCount(const QDateTime &on) const override { return m_inner->reviewCount(on); }
    QList<std::int64_t> reviewCounts(const QDateTime &from, const QDateTime &to) const override
    {
        return m_inner->reviewCounts(from, to);
    }
    QList<Flashcard> unmasteredCards(qsizetype limit) const override { return m_inner->unmasteredCards(limit); }
    MasteryListPage masteryList(MasteryLevel level, qsizetype limit,
                                const std::optional<MasteryListCursor> &after) const override
    {
        return m_inner->masteryList(level, limit, after);
    }
    void setDailyGoalTarget(const DailyGoal &goal) override { m_inner->setDailyGoalTarget(goal); }
    ProgressStats stats() const override { return m_inner->stats(); }
    std::int64_t totalReviewCount() const override { return m_inner->totalReviewCount(); }
    QList<std::int64_t> weeklyReviewCounts() const override { return m_inner->weeklyReviewCounts(); }

private:
    std::shared_ptr<ProgressRepository> m_inner;
};

} // namespace tavrel::testing
