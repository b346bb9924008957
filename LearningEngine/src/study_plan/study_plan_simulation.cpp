/*
 * Plays a plan forward from today to the exam day and reports each day's new cards, reviews and
 * backlog. Existing cards are first booked on their due day; then each simulated day moves its
 * bookings into a first-in, first-out backlog, introduces new cards, books their follow-ups on
 * later days and serves reviews up to the daily maximum. What is left at the end decides the
 * pacing. Capacities by date play no part here.
 */
#include "study_plan/study_plan_simulation.h"

#include "study_plan/plan_calendar.h"

#include <algorithm>
#include <deque>
#include <utility>
#include <limits>
#include <variant>
#include <vector>

namespace tavrel::engine {

namespace {

// Compares with the room left, which cannot wrap, instead of the sum, which could: adding 3 to
// 4294967294 gives 4294967295.
void addSaturating(std::uint32_t &count, std::uint32_t more) noexcept
{
    count = count > kLargestCount - more ? kLargestCount : count + more;
}

// Reviews that fell due and wait, oldest first. Only how many wait is ever read, so runs of one joining day
// are kept as a count instead of one entry per review.
class ReviewBacklog {
public:
    // Days must be joined in ascending order, or the front would no longer be the oldest. Empty
    // runs are not stored.
    void join(std::int64_t day, std::uint64_t count)
    {
        if (count == 0)
            return;
        runs_.push_back({day, count});
        length_ += count;
    }

    // Removes up to `count` reviews from the front; answers how many were removed.
    std::uint64_t take(std::uint64_t count)
    {
        // With runs of 3 and 5 waiting, taking 4 uses up the first run, leaves 4 in the second and
        // lowers the length from 8 to 4.
        std::uint64_t taken = 0;
        while (taken < count && !runs_.empty()) {
            Run &front = runs_.front();
            const std::uint64_t part = std::min(front.count, count - taken);
            front.count -= part;
            taken += part;
            if (front.count == 0)
                runs_.pop_front();
        }
        length_ -= taken;
        return taken;
    }

    [[nodiscard]] std::uint64_t length() const noexcept { return length_; }

private:
    struct Run {
        std::int64_t joinedOn = 0;    // day index the reviews fell due on
        std::uint64_t count = 0;
    };
    std::deque<Run> runs_;
    // Kept equal to the sum of the run counts, so reading it needs no walk over the runs.
    std::uint64_t length_ = 0;
};

} // namespace

// Days after a card's introduction on which its follow-up reviews are booked, each counted from
// the introduction and not from the previous review.
std::array<std::int64_t, 3> follow_up_offsets(Algorithm algorithm) noexcept
{
    switch (algorithm) {
    case Algorithm::sm2: return {3, 11, 31};
    case Algorithm::fsrs: return {4, 15, 42};
    }
    return {4, 15, 42};
}

EngineResult<StudyPlanSimulation> simulate_study_plan(const SimulateStudyPlanRequest &request)
{
    const StudyPlanInput &plan = request.plan;
    EngineResult<PlanCalendar> resolved = resolve_plan_calendar(plan, request.now);
    if (!resolved)
        return std::move(resolved).error();
    const PlanCalendar calendar = *resolved;
    // At least 0, because the calendar refuses an exam before today. So there is at least one
    // simulated day, which reading the first day's figures below relies on.
    const std::int64_t lastDay = days_between(calendar.today, calendar.examDay);

    // Reviews booked on a day not simulated yet, by day index from today. Bookings after the exam day are
    // never simulated and show in no figure, so they are not kept.
    std::vector<std::uint32_t> booked(static_cast<std::size_t>(lastDay) + 1, 0);
    std::uint32_t remainingNew = 0;
    std::uint32_t totalNewCards = 0;
    std::uint32_t overdueToday = 0;
    for (const StudyPlanCard &card : request.cards) {
        if (card.isNew || !card.state.lastReviewedAt) {
            addSaturating(remainingNew, 1);
            addSaturating(totalNewCards, 1);
            continue;
        }
        if (!card.state.dueAt)
            continue;
        const std::variant<Timestamp, TimestampParseError> parsed = parseRfc3339(*card.state.dueAt);
        if (const auto *failure = std::get_if<TimestampParseError>(&parsed))
            return EngineError::invalidState(std::string(describe(*failure)));
        const std::int64_t dueDay =
            days_between(calendar.today, local_date_of(*calendar.zone, std::get<Timestamp>(parsed).instant));
        if (dueDay < 0)
            addSaturating(overdueToday, 1);
        // An overdue review is counted above and also booked today: one due 3 days ago has day
        // index -3 and joins on day 0.
        const std::int64_t bookedOn = std::max<std::int64_t>(dueDay, 0);
        if (bookedOn <= lastDay)
            addSaturating(booked[static_cast<std::size_t>(bookedOn)], 1);
    }

    StudyPlanSimulation simulation;
    simulation.scheduler = plan.scheduler;
    simulation.days.reserve(static_cast<std::size_t>(lastDay) + 1);
    const std::array<std::int64_t, 3> offsets = follow_up_offsets(plan.scheduler.algorithmID);
    ReviewBacklog backlog;
    PlanDate date = calendar.today;
    for (std::int64_t day = 0; day <= lastDay; ++day, date += date::days{1}) {
        // Bookings join before reviews are taken, so a review can be done on the day it falls due.
        // Today's follow-ups land at least 3 days ahead and cannot be missed by this step.
        backlog.join(day, std::exchange(booked[static_cast<std::size_t>(day)], 0));
        // New cards are limited by their own maximum alone; they use up none of the day's reviews.
        const std::uint32_t newToday = std::min(remainingNew, plan.maximumNewCardsPerDay);
        for (const std::int64_t offset : offsets)
            if (day + offset <= lastDay)
                addSaturating(booked[static_cast<std::size_t>(day + offset)], newToday);
        const std::uint64_t reviewsToday = backlog.take(plan.maximumReviewsPerDay);
        simulation.days.push_back(
            {format_local_date(date), newToday, saturate(reviewsToday), saturate(backlog.length())});
        remainingNew -= newToday;
    }

    simulation.unscheduledNewCards = remainingNew;
    simulation.overdueReviewsAtExam = saturate(backlog.length());
    const DailyWorkload &first = simulation.days.front();
    simulation.today.localDate = first.localDate;
    simulation.today.newCards = first.newCards;
    // Overdue reviews are counted first: with 5 overdue and 8 reviews served today, 5 are focused
    // and 3 are ordinary.
    simulation.today.focusedReviews = std::min(overdueToday, first.reviews);
    simulation.today.reviews = first.reviews - simulation.today.focusedReviews;
    // Work left over at the exam outranks a present delay, so a plan that is overdue today but
    // catches up is behind, not at risk.
    if (simulation.overdueReviewsAtExam > 0 || simulation.unscheduledNewCards > 0)
        simulation.pacing = PlanPacing::atRisk;
    else if (overdueToday > 0)
        simulation.pacing = PlanPacing::behind;
    else
        simulation.pacing = PlanPacing::onTrack;
    simulation.overdueReviewsToday = overdueToday;
    simulation.totalNewCards = totalNewCards;
    simulation.daysRemaining = saturate(static_cast<std::uint64_t>(lastDay));
    return simulation;
}

} // namespace tavrel::engine
