/*
 * Keeps review counts, recent activity and the daily goal target in memory, and derives streaks,
 * weekly counts and card lists from them and from the deck repository. Reviews are added up per
 * calendar day under the day's start in milliseconds, and readers find them by asking the calendar
 * for the same day start. Activity is held sorted by date, so reading it is a plain cut from the
 * front. Mastery figures and cards are not stored here but read from the decks on each call.
 */
#include "Progress/InMemoryProgressRepository.h"

#include "Foundation/DateProvider.h"
#include "Library/DeckRepository.h"
#include "Progress/MasteryListPaging.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace tavrel {

InMemoryProgressRepository::InMemoryProgressRepository(std::shared_ptr<DeckRepository> deckRepository,
                                                       std::shared_ptr<DateProvider> dateProvider,
                                                       LocalProgressCalendar calendar)
    : m_deckRepository(std::move(deckRepository))
    , m_dateProvider(std::move(dateProvider))
    , m_calendar(std::move(calendar))
{
}

// Without a date provider the system clock is used.
QDateTime InMemoryProgressRepository::now() const
{
    return m_dateProvider ? m_dateProvider->now() : QDateTime::currentDateTimeUtc();
}

void InMemoryProgressRepository::recordReview(const QDateTime &occurredAt, std::int64_t count)
{
    if (count < 1 || !occurredAt.isValid())
        return;
    const qint64 at = occurredAt.toMSecsSinceEpoch();
    // Reviews often fall on the same day as the one before, so the last day's half-open range is
    // cached and the calendar is asked only when the instant lies outside it.
    if (!(m_lastDayStart <= at && at < m_lastDayEnd)) {
        const QDateTime start = m_calendar.startOfDay(occurredAt);
        if (!start.isValid())
            return;
        const QList<QDateTime> span = m_calendar.days(start, start.addSecs(3 * 24 * 3600));
        m_lastDayStart = start.toMSecsSinceEpoch();
        // Where the next day cannot be formed, cache nothing beyond this instant.
        m_lastDayEnd = span.size() == 2 ? span.at(1).toMSecsSinceEpoch() : m_lastDayStart;
        // If the range does not cover the instant it is emptied, so the next review asks the
        // calendar again; this review is still counted under the start just found.
        if (!(m_lastDayStart <= at && at < m_lastDayEnd))
            m_lastDayEnd = m_lastDayStart;
    }
    // A missing day starts at 0, so reviews of 3 and 2 on one day leave 5 under a single key.
    m_dayCounts[m_lastDayStart] += count;
    m_totalReviews += count;
}

// Expects the exact start of a day as the calendar forms it; another instant of that day finds no
// key and gives 0.
std::int64_t InMemoryProgressRepository::countOnDayStarting(const QDateTime &dayStart) const
{
    if (!dayStart.isValid())
        return 0;
    const auto found = m_dayCounts.find(dayStart.toMSecsSinceEpoch());
    return found == m_dayCounts.end() ? 0 : found->second;
}

DailyGoal InMemoryProgressRepository::dailyGoal() const
{
    // Clamping again on reading also covers the default, which has not passed through
    // setDailyGoalTarget().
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
    return m_calendar.streakEndingAt(asOf, [this](const QDateTime &day) { return countOnDayStarting(day); });
}

QList<ActivityEvent> InMemoryProgressRepository::recentActivity(qsizetype limit) const
{
    if (limit <= 0)
        return {};
    // first() requires a length within the list, hence the check above and the minimum here.
    return m_activity.first(std::min(limit, m_activity.size()));
}

void InMemoryProgressRepository::recordActivity(const ActivityEvent &event)
{
    // Runs before anything changes, so a hook that throws leaves the stored activity as it was.
    if (m_writeHook)
        m_writeHook(u"recordActivity");
    // Recording an id again replaces the old entry. This has to come before the search, since
    // removing entries would invalidate the position found.
    m_activity.removeIf([&](const ActivityEvent &stored) { return stored.id == event.id; });
    // Newest first; an entry goes after those of the same date already stored.
    const auto position = std::upper_bound(m_activity.begin(), m_activity.end(), event,
                                           [](const ActivityEvent &a, const ActivityEvent &b) {
                                               // Descending, to match the list's order: with dates
                                               // 9, 7, 7, 5 stored, a new 7 is placed at index 3.
                                               return a.date > b.date;
                                           });
    m_activity.insert(position, event);
}

void InMemoryProgressRepository::setDailyGoalTarget(const DailyGoal &goal)
{
    if (m_writeHook)
        m_writeHook(u"setDailyGoalTarget");
    // Only the target is kept; the review count in the goal is ignored, because dailyGoal() works
    // it out from the recorded days.
    m_storedTarget = DailyGoalTargetLimits::clamped(goal.target);
}

ProgressStats InMemoryProgressRepository::stats() const
{
    return progressStatsOfDecks(m_deckRepository.get(), dayStreak(now()));
}

// Takes the streak from the caller, as decks do not hold it. With null decks the card sums keep
// their initial values and the streak is still set.
ProgressStats progressStatsOfDecks(const DeckRepository *decks, std::int64_t dayStreak)
{
    ProgressStats result;
    if (decks) {
        for (const Deck &deck : decks->deckSummaries()) {
            const DeckStats deckStats = deck.stats();
            result.mastered += deckStats.masteredCount;
            result.learning += deckStats.learningCount;
            result.due += deckStats.dueCount;
        }
    }
    result.dayStreak = dayStreak;
    return result;
}

QList<std::int64_t> InMemoryProgressRepository::reviewCounts(const QDateTime &from, const QDateTime &to) const
{
    QList<std::int64_t> counts;
    // Days without reviews add a 0, so the result has one entry for each day the calendar lists,
    // in its order.
    for (const QDateTime &day : m_calendar.days(from, to))
        counts.append(countOnDayStarting(day));
    return counts;
}

QList<std::int64_t> InMemoryProgressRepository::weeklyReviewCounts() const
{
    const LocalProgressCalendar::WeekInterval week = m_calendar.weekInterval(now());
    return reviewCounts(week.start, week.end);
}

namespace {

// A card of the library with what the card lists sort by, as the store keeps it.
struct InMemoryListedCard {
    // Both pointers lead into the deck list that was scanned, so that list must outlive the
    // entries and stay unchanged.
    const Flashcard *card;
    const Deck *deck;
    qsizetype deckIndex; // the deck's place among the decks: the store's insertion order
    qsizetype position;  // within its deck
};

template <typename Wanted>
std::vector<InMemoryListedCard> inMemoryListedCards(const QList<Deck> &decks, Wanted &&wanted)
{
    std::vector<InMemoryListedCard> listed;
    for (qsizetype d = 0; d < decks.size(); ++d) {
        const Deck &deck = decks.at(d);
        for (qsizetype i = 0; i < deck.cards.size(); ++i) {
            if (wanted(deck.cards.at(i).reviewState.mastery()))
                listed.push_back({&deck.cards.at(i), &deck, d, i});
        }
    }
    return listed;
}

} // namespace

QList<Flashcard> InMemoryProgressRepository::unmasteredCards(qsizetype limit) const
{
    if (limit < 1 || !m_deckRepository)
        return {};
    // Full decks are needed, since summaries carry no cards. The local list keeps the pointers in
    // listed valid until the cards are copied out below.
    const QList<Deck> decks = m_deckRepository->fetchDecks();
    std::vector<InMemoryListedCard> listed =
        inMemoryListedCards(decks, [](MasteryLevel level) { return level != MasteryLevel::mastered; });
    // Positions across all decks; equal positions in deck order.
    std::stable_sort(listed.begin(), listed.end(), [](const InMemoryListedCard &a, const InMemoryListedCard &b) {
        // Takes cards in turn across decks: with A holding a0, a1 and B holding b0, the order is
        // a0, b0, a1, and a limit of 2 returns a0 and b0.
        return std::tie(a.position, a.deckIndex) < std::tie(b.position, b.deckIndex);
    });
    QList<Flashcard> cards;
    for (const InMemoryListedCard &entry : listed) {
        if (cards.size() == limit)
            break;
        cards.append(*entry.card);
    }
    return cards;
}

MasteryListPage InMemoryProgressRepository::masteryList(MasteryLevel level, qsizetype limit,
                                                        const std::optional<MasteryListCursor> &after) const
{
    if (limit < 1 || !m_deckRepository)
        return {};
    return masteryListPageOfDecks(m_deckRepository->fetchDecks(), level, limit, after);
}

} // namespace tavrel
