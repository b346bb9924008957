/*
 * Answers progress queries from fixed sample figures, a goal and activity list held in memory, and
 * cards fetched from the deck repository. Recording a reviewed activity feeds the goal's completed
 * count, which is also what the review count of the current day reports. The clock decides which
 * day is current and which cards are due, and the calendar decides where days begin.
 */
#include "StorePacks/MockProgressRepository.h"

#include "Foundation/DateProvider.h"
#include "Library/DeckRepository.h"
#include "Progress/MasteryListPaging.h"

#include <algorithm>

namespace tavrel {

// The deck repository must not be null, since the card queries dereference it directly; a null
// date provider is allowed and means the system clock.
MockProgressRepository::MockProgressRepository(std::shared_ptr<DeckRepository> deckRepository,
                                               std::shared_ptr<DateProvider> dateProvider, DailyGoal goal,
                                               QList<ActivityEvent> activity, LocalProgressCalendar calendar)
    : m_deckRepository(std::move(deckRepository))
    , m_dateProvider(std::move(dateProvider))
    , m_calendar(std::move(calendar))
    , m_goal(goal)
    , m_activity(std::move(activity))
{
}

QDateTime MockProgressRepository::now() const
{
    return m_dateProvider ? m_dateProvider->now() : QDateTime::currentDateTimeUtc();
}

QList<ActivityEvent> MockProgressRepository::recentActivity(qsizetype limit) const
{
    if (limit < 1)
        return {};
    // QList::first needs a length within the list, hence the cap: a limit of 10 over 3 events
    // gives those 3.
    return m_activity.first(std::min(limit, m_activity.size()));
}

void MockProgressRepository::recordActivity(const ActivityEvent &event)
{
    m_activity.removeIf([&](const ActivityEvent &held) { return held.id == event.id; });
    m_activity.prepend(event);
    if (event.kind == ActivityEvent::Kind::reviewed && event.count && *event.count > 0)
        m_goal.completed += *event.count;
}

std::int64_t MockProgressRepository::reviewCount(const QDateTime &on) const
{
    const QDateTime day = m_calendar.startOfDay(on);
    // The validity test comes first so that an invalid day gives 0 rather than being compared with
    // today's start.
    return day.isValid() && day == m_calendar.startOfDay(now()) ? m_goal.completed : 0;
}

QList<std::int64_t> MockProgressRepository::reviewCounts(const QDateTime &from, const QDateTime &to) const
{
    if (!from.isValid() || !to.isValid())
        return {};
    // Whole days between the instants: the local date difference, less one when the last day is
    // not complete (a day across a clock change still counts as one).
    const QDateTime start = from.toTimeZone(m_calendar.calendar());
    const QDateTime end = to.toTimeZone(m_calendar.calendar());
    qint64 days = start.date().daysTo(end.date());
    // From Monday 18:00 to Wednesday 09:00 the dates differ by 2, but Monday plus 2 days is
    // Wednesday 18:00, past the end, so 1 day counts. A range that runs backwards keeps its
    // negative difference and the loop below adds nothing.
    if (days > 0 && start.addDays(days) > end)
        --days;
    QList<std::int64_t> counts;
    // The index starts at 0 whatever weekday the range starts on: 9 days give 22, 35, 18, 41, 30,
    // 12, 26, 22, 35.
    for (qint64 i = 0; i < days; ++i)
        counts.append(sampleWeek[static_cast<std::size_t>(i % 7)]);
    return counts;
}

QList<std::int64_t> MockProgressRepository::weeklyReviewCounts() const
{
    return QList<std::int64_t>(sampleWeek.cbegin(), sampleWeek.cend());
}

ProgressStats MockProgressRepository::stats() const
{
    ProgressStats stats;
    stats.dayStreak = sampleDayStreak;
    // Read once, so that every card is judged against the same instant.
    const QDateTime asOf = now();
    for (const Deck &deck : m_deckRepository->fetchDecks()) {
        for (const Flashcard &card : deck.cards) {
            switch (card.reviewState.mastery()) {
            case MasteryLevel::mastered: ++stats.mastered; break;
            case MasteryLevel::learning: ++stats.learning; break;
            case MasteryLevel::new_: break;
            }
            if (card.reviewState.isDue(asOf))
                ++stats.due;
        }
    }
    return stats;
}

QList<Flashcard> MockProgressRepository::unmasteredCards(qsizetype limit) const
{
    QList<Flashcard> cards;
    if (limit < 1)
        return cards;
    for (const Deck &deck : m_deckRepository->fetchDecks()) {
        for (const Flashcard &card : deck.cards) {
            if (card.reviewState.mastery() == MasteryLevel::mastered)
                continue;
            cards.append(card);
            // Testing for equality after the append is enough because the guard above has ruled
            // out limits below 1.
            if (cards.size() == limit)
                return cards;
        }
    }
    return cards;
}

MasteryListPage MockProgressRepository::masteryList(MasteryLevel level, qsizetype limit,
                                                    const std::optional<MasteryListCursor> &after) const
{
    return masteryListPageOfDecks(m_deckRepository->fetchDecks(), level, limit, after);
}

void MockProgressRepository::setDailyGoalTarget(const DailyGoal &goal)
{
    // Only the target is taken over; the completed count carried by the argument is ignored.
    m_goal.target = DailyGoalTargetLimits::clamped(goal.target);
}

} // namespace tavrel
