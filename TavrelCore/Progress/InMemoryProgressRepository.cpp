#include "Progress/InMemoryProgressRepository.h"

#include "Library/DateProvider.h"
#include "Library/DeckRepository.h"

#include <algorithm>

namespace tavrel {

InMemoryProgressRepository::InMemoryProgressRepository(std::shared_ptr<DeckRepository> deckRepository,
                                                       std::shared_ptr<DateProvider> dateProvider,
                                                       LocalProgressCalendar calendar)
    : m_deckRepository(std::move(deckRepository))
    , m_dateProvider(std::move(dateProvider))
    , m_calendar(std::move(calendar))
{
}

QDateTime InMemoryProgressRepository::now() const
{
    return m_dateProvider ? m_dateProvider->now() : QDateTime::currentDateTimeUtc();
}

void InMemoryProgressRepository::recordReview(const QDateTime &occurredAt, std::int64_t count)
{
    if (count < 1 || !occurredAt.isValid())
        return;
    const qint64 at = occurredAt.toMSecsSinceEpoch();
    if (!(m_lastDayStart <= at && at < m_lastDayEnd)) {
        const QDateTime start = m_calendar.startOfDay(occurredAt);
        if (!start.isValid())
            return;
        const QList<QDateTime> span = m_calendar.days(start, start.addSecs(3 * 24 * 3600));
        m_lastDayStart = start.toMSecsSinceEpoch();
        // Where the next day cannot be formed, cache nothing beyond this instant.
        m_lastDayEnd = span.size() == 2 ? span.at(1).toMSecsSinceEpoch() : m_lastDayStart;
        if (!(m_lastDayStart <= at && at < m_lastDayEnd))
            m_lastDayEnd = m_lastDayStart;
    }
    m_dayCounts[m_lastDayStart] += count;
    m_totalReviews += count;
}

std::int64_t InMemoryProgressRepository::countOnDayStarting(const QDateTime &dayStart) const
{
    if (!dayStart.isValid())
        return 0;
    const auto found = m_dayCounts.find(dayStart.toMSecsSinceEpoch());
    return found == m_dayCounts.end() ? 0 : found->second;
}

DailyGoal InMemoryProgressRepository::dailyGoal() const
{
    return {DailyGoalTargetLimits::clamped(m_storedTarget.value_or(defaultDailyGoalTarget)), reviewCount(now())};
}

std::int64_t InMemoryProgressRepository::reviewCount(const QDateTime &on) const
{
    return countOnDayStarting(m_calendar.startOfDay(on));
}

std::int64_t InMemoryProgressRepository::dayStreak(const QDateTime &asOf) const
{
    if (m_dayCounts.empty())
        return 0;
    std::optional<QDateTime> day = m_calendar.startOfDay(asOf);
    if (!day->isValid())
        return 0;
    if (countOnDayStarting(*day) < 1) {
        day = m_calendar.dayBefore(*day);
        if (!day)
            return 0;
    }
    // Ends at the first day without reviews, so it takes at most one step more
    // than there are days with reviews.
    std::int64_t streak = 0;
    while (day && countOnDayStarting(*day) >= 1) {
        ++streak;
        day = m_calendar.dayBefore(*day);
    }
    return streak;
}

QList<ActivityEvent> InMemoryProgressRepository::recentActivity(qsizetype limit) const
{
    if (limit <= 0)
        return {};
    return m_activity.first(std::min(limit, m_activity.size()));
}

void InMemoryProgressRepository::recordActivity(const ActivityEvent &event)
{
    try {
        if (m_writeHook)
            m_writeHook(u"recordActivity");
    } catch (...) {
        // The store rolls a failed write back and tells nobody.
        return;
    }
    m_activity.removeIf([&](const ActivityEvent &stored) { return stored.id == event.id; });
    // Newest first; an entry goes after those of the same date already stored.
    const auto position = std::upper_bound(m_activity.begin(), m_activity.end(), event,
                                           [](const ActivityEvent &a, const ActivityEvent &b) {
                                               return a.date > b.date;
                                           });
    m_activity.insert(position, event);
}

void InMemoryProgressRepository::setDailyGoalTarget(const DailyGoal &goal)
{
    if (m_writeHook)
        m_writeHook(u"setDailyGoalTarget");
    m_storedTarget = DailyGoalTargetLimits::clamped(goal.target);
}

ProgressStats InMemoryProgressRepository::stats() const
{
    ProgressStats result;
    if (m_deckRepository) {
        for (const Deck &deck : m_deckRepository->deckSummaries()) {
            const DeckStats deckStats = deck.stats();
            result.mastered += deckStats.masteredCount;
            result.learning += deckStats.learningCount;
            result.due += deckStats.dueCount;
        }
    }
    result.dayStreak = dayStreak(now());
    return result;
}

QList<std::int64_t> InMemoryProgressRepository::weeklyReviewCounts() const
{
    const LocalProgressCalendar::WeekInterval week = m_calendar.weekInterval(now());
    QList<std::int64_t> counts;
    for (const QDateTime &day : m_calendar.days(week.start, week.end))
        counts.append(countOnDayStarting(day));
    return counts;
}

} // namespace tavrel
