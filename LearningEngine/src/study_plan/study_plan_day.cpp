/*
 * Builds today's study queue and the plan's summary figures. Each request card is reduced to a
 * Candidate, the candidates are split into due, new and at-risk groups held as indices into one
 * vector, and the queue is filled from those groups in that order while the day's review capacity
 * lasts. At-risk cards are found by projecting retention to the exam day, and a binary search
 * gives the day their review window opens. The sorted at-risk group then feeds a backward walk
 * over the calendar that counts the cards left without a day. An error from the calendar, the
 * model or the classification ends the whole plan.
 */
#include "study_plan/study_plan_day.h"

#include "status/classify_state.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <variant>
#include <vector>

namespace tavrel::engine {

namespace {

// Missing text and unparsable text both give no date, so a malformed stored instant counts as
// absent here. The simulation differs: it refuses an unparsable due date.
std::optional<PlanDate> dateOfStoredInstant(const std::optional<std::string> &text, const date::time_zone &zone)
{
    if (!text)
        return std::nullopt;
    const std::variant<Timestamp, TimestampParseError> parsed = parseRfc3339(*text);
    if (!std::holds_alternative<Timestamp>(parsed))
        return std::nullopt;
    return local_date_of(zone, std::get<Timestamp>(parsed).instant);
}

EngineError modelFailure(fsrs::FsrsError error)
{
    return EngineError::schedulerFailure(std::string(fsrs::map_fsrs_error(error)));
}

// The candidate keeps a pointer to the card's id, so the card must outlive it and stay in place.
EngineResult<Candidate> buildCandidate(const StudyPlanCard &card, const PlanCalendar &calendar, float target,
                                       const fsrs::FsrsModel &model, float decay)
{
    Candidate candidate;
    candidate.memoryUnitID = &card.memoryUnitID;

    // A payload that cannot be read, or that lacks stability or difficulty, leaves this empty. The
    // card then gets no projection and no window, and so cannot become at risk.
    std::optional<fsrs::MemoryState> memory;
    if (json::Expected<MemoryPayload, json::DecodeError> view = read_memory_payload(card.state.payload);
        view && view->stability && view->difficulty)
        memory = fsrs::MemoryState{*view->stability, *view->difficulty};

    candidate.dueDate = dateOfStoredInstant(card.state.dueAt, *calendar.zone);
    const std::optional<PlanDate> lastDay = dateOfStoredInstant(card.state.lastReviewedAt, *calendar.zone);
    // The raw text is tested, not `lastDay`: a card with no stored last review counts as new even
    // without the flag, while one whose stored text does not parse is not new for that reason.
    candidate.countsAsNew = card.isNew || !card.state.lastReviewedAt;

    if (lastDay && memory && !card.isNew) {
        // A last review dated after the exam day would give negative days; it counts as zero days
        // instead.
        const std::int64_t sinceLastReview = std::max<std::int64_t>(0, days_between(*lastDay, calendar.examDay));
        candidate.projectedRetention = projected_retention(sinceLastReview, memory->stability);
        EngineResult<PlanDate> window =
            review_window_start(calendar.today, calendar.examDay, *lastDay, *memory, target, model);
        if (!window)
            return std::move(window).error();
        candidate.reviewWindowStart = *window;
    }

    // Runs for new cards too, so a card the classification refuses fails the plan even if it would
    // not have been queued.
    EngineResult<CardStatus> status = classify_state_with_decay(card.state, ParsedNow{calendar.now}, decay, target);
    if (!status)
        return std::move(status).error();
    candidate.status = *status;
    return candidate;
}

// Lower ranks are queued first: 0 overdue and failed, 1 otherwise overdue, 2 failed and due today,
// 3 due today, 4 mastered and due today. Mastery makes no difference once a card is overdue. The
// due date is dereferenced unchecked, so the card must have one.
int dueRank(const Candidate &candidate, PlanDate today)
{
    const bool failed = candidate.status == CardStatus::failed;
    if (*candidate.dueDate < today)
        return failed ? 0 : 1;
    if (failed)
        return 2;
    return candidate.status == CardStatus::mastered ? 4 : 3;
}

// Breaks ties between at-risk cards of equal window and retention; the lower rank comes first. The
// return after the switch ranks a value outside the enumerators last.
int atRiskStatusRank(CardStatus status)
{
    switch (status) {
    case CardStatus::failed: return 0;
    case CardStatus::inProcess: return 1;
    case CardStatus::mastered: return 2;
    case CardStatus::newCard: return 3;
    }
    return 3;
}

// Whole days of the model's good interval for a card never studied: rounded half away from zero, at least 1.
// Capped far beyond any plan's span so that the deadline stays a representable date.
std::int64_t firstGoodIntervalDays(float interval)
{
    constexpr float kFarBeyondAnyPlan = 10'000'000.0f;
    const float rounded = std::round(interval);
    // The negated comparison also catches NaN. An interval of 0.4 rounds to 0 and becomes 1, while
    // 2.5 rounds to 3.
    if (!(rounded >= 1.0f))
        return 1;
    // The cap must come before the cast, because converting a float beyond the integer's range is
    // undefined. An infinite interval ends as 10,000,000 days.
    return static_cast<std::int64_t>(std::min(rounded, kFarBeyondAnyPlan));
}

} // namespace

// With a positive stability, zero days give 1. Days equal to the stability give a base of
// 1.9803468 and a retention of about 0.9.
float projected_retention(std::int64_t days, float stability)
{
    float base = static_cast<float>(days) / stability;
    base = base * kPlanForgettingFactor;
    base = base + 1.0f;
    return std::pow(base, -kPlanForgettingDecay);
}

EngineResult<PlanDate> review_window_start(PlanDate today, PlanDate examDay, PlanDate lastDay,
                                           fsrs::MemoryState memory, float target, const fsrs::FsrsModel &model)
{
    // The model clamps a finite memory state into its domain before stepping and clamps what comes out, so
    // for a finite state no rating gives a non-finite result and the next states cannot fail: the good
    // rating alone is computed then. Anything else goes through the full next states, which word a failure.
    const bool finiteMemory = std::isfinite(memory.stability) && std::isfinite(memory.difficulty);
    auto goodStability = [&](std::uint32_t elapsed) -> EngineResult<float> {
        if (finiteMemory) {
            const fsrs::MemoryState good = model.step(memory, fsrsGrade(Rating::good), static_cast<float>(elapsed));
            // A non-finite step result is not returned; control falls through to the full next
            // states, which supply either an error or the stability.
            if (std::isfinite(good.stability) && std::isfinite(good.difficulty))
                return good.stability;
        }
        const auto next = model.next_states(memory, target, elapsed);
        if (const auto *failure = std::get_if<fsrs::FsrsError>(&next))
            return modelFailure(*failure);
        return std::get<fsrs::NextStates>(next).good.memory.stability;
    };

    // Offsets in days from today. The search assumes that once a day keeps the target, later days
    // do too. With the exam 10 days away and offset 4 the first that suffices, it tests 5
    // (passes), 2 (fails), 4 (passes) and 3 (fails), then answers 4. The exam day itself is not
    // tested, it is just the upper end.
    std::int64_t lo = 0;
    std::int64_t hi = days_between(today, examDay);
    while (lo < hi) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        const PlanDate candidate = add_days(today, mid);
        // The last review can lie after the tested day; without the floor at 0 the negative
        // difference would wrap to a huge count in the unsigned cast.
        const std::int64_t elapsed = std::max<std::int64_t>(0, days_between(lastDay, candidate));
        const EngineResult<float> stability = goodStability(static_cast<std::uint32_t>(elapsed));
        if (!stability)
            return stability.error();
        const float retention = projected_retention(days_between(candidate, examDay), *stability);
        if (retention >= target) // a NaN retention counts as below
            hi = mid;
        else
            lo = mid + 1;
    }
    return add_days(today, lo);
}

std::uint32_t count_unserved_at_risk(std::span<const PlanDate> windowStarts, const PlanCalendar &calendar,
                                     const CapacityMap &capacities, std::uint32_t maximumReviewsPerDay)
{
    const std::size_t total = windowStarts.size();
    if (total == 0)
        return 0;
    // No day could take a card, so the walk would end with this same count; returning here skips
    // it.
    if (maximumReviewsPerDay == 0)
        return saturate(total);

    // The list is ordered latest window first, so on day d the cards whose window has opened (start <= d)
    // are a tail of it, beginning at `opened`; going back in time the tail only shrinks. Each day takes the
    // first remaining cards of that tail, so the cards taken so far within the tail are always one run
    // [opened, taken): one pointer replaces re-scanning the list every day.
    std::size_t opened = 0;
    std::size_t takenUpTo = 0;
    std::uint64_t served = 0;
    const auto &entries = capacities.entries();
    // Entries ascend by date, so reading them in reverse keeps step with the backward walk and one
    // cursor finds each day's factor.
    auto entry = entries.rbegin();
    for (PlanDate day = calendar.examDay; day >= calendar.today; day -= date::days{1}) {
        while (opened < total && windowStarts[opened] > day)
            ++opened;
        if (opened == total)
            break; // no window is open this early; none will be on an earlier day
        while (entry != entries.rend() && entry->day > day)
            ++entry;
        const double factor = entry != entries.rend() && entry->day == day ? entry->multiplier : kDefaultDayFactor;
        if (!(factor > 0.0))
            continue; // a rest day is no study day
        // Cards between the old pointer and `opened` were not taken while their window was open,
        // and earlier days cannot take them, so they are skipped and stay unserved. With windows
        // at days 5, 5, 5 and 2, the exam on day 5 and one review a day, day 5 serves the first
        // card, day 4 jumps to the fourth, and 2 cards remain unserved.
        takenUpTo = std::max(takenUpTo, opened);
        const std::uint64_t take = std::min<std::uint64_t>(day_review_capacity(factor, maximumReviewsPerDay),
                                                           total - takenUpTo);
        takenUpTo += static_cast<std::size_t>(take);
        served += take;
        if (takenUpTo == total)
            break; // every open card is served; earlier days open no new ones
    }
    return saturate(total - served);
}

EngineResult<StudyPlanDay> plan_study_plan_day(const PlanStudyPlanDayRequest &request)
{
    const StudyPlanInput &plan = request.plan;
    EngineResult<PlanCalendar> resolved = resolve_plan_calendar(plan, request.now);
    if (!resolved)
        return std::move(resolved).error();
    const PlanCalendar calendar = *resolved;
    const PlanDate today = calendar.today;
    // The comparisons and model calls below use this clamped target, not the plan's own: a plan
    // asking for 0.5 is handled as 0.7.
    const float target = std::clamp(plan.targetRetention, kPlanRetentionFloor, kPlanRetentionCeiling);

    // The projections always use the FSRS-6 defaults, whatever scheduler the plan names.
    auto built = fsrs::FsrsModel::build({});
    if (const auto *failure = std::get_if<fsrs::FsrsError>(&built))
        return modelFailure(*failure);
    const fsrs::FsrsModel &model = std::get<fsrs::FsrsModel>(built);
    const float decay = classification_decay(fsrs::kDefaultParameters);

    std::vector<Candidate> candidates;
    candidates.reserve(request.cards.size());
    for (const StudyPlanCard &card : request.cards) {
        EngineResult<Candidate> candidate = buildCandidate(card, calendar, target, model, decay);
        if (!candidate)
            return std::move(candidate).error();
        candidates.push_back(*candidate);
    }

    const CapacityMap capacities(request.capacities);
    const StudyDays studyDays(calendar, capacities);
    // A factor of 0.5 on a maximum of 25 gives 12 reviews. A rest day gives 0, which leaves the
    // queue empty while the figures are still computed.
    const std::uint32_t reviewCapacity =
        day_review_capacity(day_capacity_multiplier(today, capacities), plan.maximumReviewsPerDay);

    auto byId = [&](std::size_t a, std::size_t b) { return *candidates[a].memoryUnitID < *candidates[b].memoryUnitID; };

    // Due reviews: overdue before due today, failed cards first.
    std::vector<std::size_t> due;
    std::vector<std::size_t> fresh;
    std::vector<std::size_t> atRisk;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Candidate &candidate = candidates[i];
        // The first matching test decides, so a card lands in at most one list: a new card with a
        // past due date is still new, and a due card is not at risk as well.
        if (candidate.countsAsNew) {
            fresh.push_back(i);
            continue;
        }
        if (candidate.dueDate && *candidate.dueDate <= today) {
            due.push_back(i);
            continue;
        }
        // Membership guarantees a projected retention and with it a window start, which the code
        // below dereferences without checking.
        if (candidate.projectedRetention && *candidate.projectedRetention < target)
            atRisk.push_back(i);
    }
    std::vector<int> ranks(candidates.size());
    // Filled once before the sort and indexed by candidate; the entries of cards outside `due`
    // stay 0 and are not read.
    for (const std::size_t i : due)
        ranks[i] = dueRank(candidates[i], today);
    std::stable_sort(due.begin(), due.end(), [&](std::size_t a, std::size_t b) {
        if (ranks[a] != ranks[b])
            return ranks[a] < ranks[b];
        return byId(a, b);
    });

    StudyPlanDay day;
    day.localDate = format_local_date(today);
    const std::size_t dueQueued = std::min<std::size_t>(reviewCapacity, due.size());
    for (std::size_t k = 0; k < dueQueued; ++k) {
        const Candidate &candidate = candidates[due[k]];
        day.items.push_back({*candidate.memoryUnitID, *candidate.dueDate < today ? StudyPlanItemReason::overdue
                                                                                 : StudyPlanItemReason::due});
    }
    // Cannot wrap, since `dueQueued` is at most the review capacity.
    const std::uint32_t remaining = reviewCapacity - static_cast<std::uint32_t>(dueQueued);

    // New cards: an even pace that introduces every one of them by the deadline.
    const std::uint64_t newCount = fresh.size();
    const auto firstStates = model.next_states(std::nullopt, target, 0);
    if (const auto *failure = std::get_if<fsrs::FsrsError>(&firstStates))
        return modelFailure(*failure);
    const std::int64_t firstInterval = firstGoodIntervalDays(std::get<fsrs::NextStates>(firstStates).good.interval);
    // A card introduced by this day and rated good has its first interval behind it by the exam:
    // an interval of 3 days puts the deadline 3 days before the exam. It can lie before today.
    const PlanDate deadline = add_days(calendar.examDay, -firstInterval);
    const std::uint64_t introductionDays = studyDays.countOnOrBefore(deadline);
    std::uint32_t plannedNewQuota = 0;
    // Division rounded up: 10 new cards over 4 days give (10 + 3) / 4 = 3 a day, then the plan's
    // daily maximum applies. Without the test for zero days this would divide by zero.
    if (newCount > 0 && introductionDays > 0)
        plannedNewQuota = saturate(std::min<std::uint64_t>((newCount + introductionDays - 1) / introductionDays,
                                                           plan.maximumNewCardsPerDay));

    const std::uint32_t selectedNewCount = std::min(remaining, plannedNewQuota);
    std::stable_sort(fresh.begin(), fresh.end(), byId);
    // Stays within `fresh`, because the rounded-up pace never exceeds the number of new cards.
    for (std::size_t k = 0; k < selectedNewCount; ++k)
        day.items.push_back({*candidates[fresh[k]].memoryUnitID, StudyPlanItemReason::newIntroduction});
    const std::uint32_t remainingAfterNew = remaining - selectedNewCount;

    // At-risk reviews: the latest window first, the weakest card first within one window.
    std::stable_sort(atRisk.begin(), atRisk.end(), [&](std::size_t a, std::size_t b) {
        const Candidate &x = candidates[a];
        const Candidate &y = candidates[b];
        // This first key must stay latest window first: count_unserved_at_risk depends on that
        // order.
        if (*x.reviewWindowStart != *y.reviewWindowStart)
            return *x.reviewWindowStart > *y.reviewWindowStart;
        if (*x.projectedRetention != *y.projectedRetention)
            return *x.projectedRetention < *y.projectedRetention;
        const int statusX = atRiskStatusRank(x.status);
        const int statusY = atRiskStatusRank(y.status);
        if (statusX != statusY)
            return statusX < statusY;
        return byId(a, b);
    });
    // Holds exactly when `remainingAfterNew` is above 0, since a quota at or above `remaining` is
    // cut down to it.
    if (plannedNewQuota < remaining) {
        std::uint32_t appended = 0;
        for (std::size_t k = 0; k < atRisk.size() && appended < remainingAfterNew; ++k) {
            const Candidate &candidate = candidates[atRisk[k]];
            // Windows that open later stand at the front of the list, so they are passed over and
            // the loop goes on to the open ones behind them.
            if (*candidate.reviewWindowStart > today)
                continue;
            day.items.push_back({*candidate.memoryUnitID, StudyPlanItemReason::atRisk});
            ++appended;
        }
    }
    // The list includes the cards just queued, because the walk assigns the whole period afresh,
    // today's capacity included.
    std::vector<PlanDate> windowStarts;
    windowStarts.reserve(atRisk.size());
    for (const std::size_t i : atRisk)
        windowStarts.push_back(*candidates[i].reviewWindowStart);
    const std::uint32_t unserved = count_unserved_at_risk(windowStarts, calendar, capacities, plan.maximumReviewsPerDay);

    // Figures.
    const std::uint64_t cardCount = candidates.size();
    const std::uint64_t introducible = std::min<std::uint64_t>(introductionDays * plan.maximumNewCardsPerDay, kLargestCount);
    // New cards beyond what the introduction days can hold: 5 days at 4 a day take 20, so 26 new
    // cards leave 6 late.
    const std::uint64_t lateNew = newCount > introducible ? newCount - introducible : 0;
    day.atRiskCount = saturate(lateNew + unserved);
    // At least 1, so a request without cards gives coverages of 0 instead of dividing by zero.
    const double divisor = static_cast<double>(std::max<std::uint64_t>(1, cardCount));
    // New cards have no projection and therefore count as not covered, though they remain in the
    // divisor.
    const auto covered = std::count_if(candidates.begin(), candidates.end(), [&](const Candidate &candidate) {
        return candidate.projectedRetention && *candidate.projectedRetention >= target;
    });
    day.currentCoverage = static_cast<double>(covered) / divisor;
    day.projectedCoverage =
        static_cast<double>(cardCount > day.atRiskCount ? cardCount - day.atRiskCount : 0) / divisor;
    const std::uint64_t workload = atRisk.size() + newCount;
    // Rounded up: 7 at-risk and 10 new cards over 5 study days need (17 + 4) / 5 = 4 a day.
    // Without a study day the whole workload is reported.
    day.requiredDailyWorkload = saturate(studyDays.count() == 0
                                             ? workload
                                             : (workload + studyDays.count() - 1) / studyDays.count());
    day.plannedNewQuota = plannedNewQuota;
    day.selectedNewCount = selectedNewCount;
    day.unscheduledNew = plannedNewQuota - selectedNewCount;
    // A deadline already past is left out of the answer.
    if (deadline >= today)
        day.introductionDeadline = format_local_date(deadline);
    return day;
}

} // namespace tavrel::engine
