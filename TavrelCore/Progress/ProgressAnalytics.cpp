/*
 * Derives the progress panel's figures from plain counts and hashes the value types that hold
 * them. The queries build on one another: the planned count feeds the remaining count, the
 * completion state and the time estimate, while the mastery shares divide by a common total. They
 * compute from the fields at each call and store nothing, so a changed field shows at once. The
 * hash functions nest like the structs, each passing its running seed on, up to the hash of the
 * whole analytics value.
 */
#include "Progress/ProgressAnalytics.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrel {

namespace {

// Whole figures derived from doubles saturate here, so an absurd input can never
// overflow the conversion; no real day or deck comes near it.
constexpr std::int64_t saturationLimit = std::numeric_limits<std::int64_t>::max() / 2;

// Nearest integer, halves away from zero, saturated into +-saturationLimit.
std::int64_t roundedSaturated(double value)
{
    const double rounded = std::round(value);
    // Compared as doubles, before the cast, because converting an out-of-range double to an
    // integer is undefined. NaN would pass both tests, so callers must keep it out. The limit is
    // half the maximum, which leaves room for adding 1 to a saturated result.
    if (rounded >= static_cast<double>(saturationLimit))
        return saturationLimit;
    if (rounded <= -static_cast<double>(saturationLimit))
        return -saturationLimit;
    return static_cast<std::int64_t>(rounded);
}

// Reduces a date to its instant, so equal instants in different zones hash alike, as they also
// compare equal. Invalid dates share one key.
qint64 instantKey(const QDateTime &value)
{
    return value.isValid() ? value.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

template <typename T>
std::size_t hashOptional(const std::optional<T> &value, std::size_t seed) noexcept
{
    using ::qHash; // Qt's overloads for plain numbers, hidden by this namespace's own
    // Presence goes in first, so an absent value and a present zero feed different input to the
    // hash.
    seed = qHashMulti(seed, value.has_value());
    return value ? qHash(*value, seed) : seed;
}

} // namespace

// TodayFocus

std::int64_t TodayFocus::newCardsToday() const
{
    // With a goal of 40 and 30 cards due, 10 new cards fit, or 5 if only 5 exist. With 50 due the
    // difference is negative and becomes 0.
    return std::min(std::max<std::int64_t>(goalTarget - dueCount, 0), newCount);
}

std::int64_t TodayFocus::plannedCount() const
{
    return dueCount + newCardsToday();
}

std::int64_t TodayFocus::remainingCount() const
{
    // More reviews than planned, say 45 of 40, leave 0 rather than a negative count.
    return std::max<std::int64_t>(plannedCount() - reviewedToday, 0);
}

double TodayFocus::progress() const
{
    // The early return also keeps the division below away from a zero plan. Extra reviews are
    // capped at 1.
    const std::int64_t planned = plannedCount();
    if (planned <= 0)
        return reviewedToday > 0 ? 1.0 : 0.0;
    return std::min(static_cast<double>(reviewedToday) / static_cast<double>(planned), 1.0);
}

bool TodayFocus::isComplete() const
{
    const std::int64_t planned = plannedCount();
    return planned > 0 && reviewedToday >= planned;
}

std::optional<std::pair<std::int64_t, std::int64_t>> TodayFocus::remainingMinutes() const
{
    const std::int64_t remaining = remainingCount();
    // A non-finite per-card time (never computed, only handed in) gives no estimate
    // rather than a meaningless range.
    if (!secondsPerCard || remaining == 0 || !std::isfinite(*secondsPerCard))
        return std::nullopt;
    // 30 cards at 10 seconds are 5 minutes, widened to 4.0 and 6.75 and rounded to 4 and 7. One
    // card at 10 seconds rounds to 0 and 0, so the minimums make it 1 to 2.
    const double seconds = static_cast<double>(remaining) * *secondsPerCard;
    const std::int64_t lower = std::max<std::int64_t>(roundedSaturated(0.8 * seconds / 60.0), 1);
    const std::int64_t upper = std::max(roundedSaturated(1.35 * seconds / 60.0), lower + 1);
    return std::pair{lower, upper};
}

// MasteryBreakdown

std::int64_t MasteryBreakdown::totalCount() const
{
    // dueCount stays out because due cards are already counted under their status.
    return newCount + inProcessCount + failedCount + masteredCount;
}

double MasteryBreakdown::masteredShare() const
{
    const std::int64_t total = totalCount();
    return total <= 0 ? 0.0 : static_cast<double>(masteredCount) / static_cast<double>(total);
}

double MasteryBreakdown::startedShare() const
{
    const std::int64_t total = totalCount();
    return total <= 0 ? 0.0 : static_cast<double>(total - newCount) / static_cast<double>(total);
}

std::int64_t MasteryBreakdown::count(CardStatus status) const
{
    // Without a default label, compilers that warn about unhandled enumerators point here when
    // CardStatus grows. The final return covers values outside the enumeration.
    switch (status) {
    case CardStatus::new_: return newCount;
    case CardStatus::failed: return failedCount;
    case CardStatus::inProcess: return inProcessCount;
    case CardStatus::mastered: return masteredCount;
    }
    return 0;
}

// RetentionSummary

RetentionSummary::Trend RetentionSummary::trend() const
{
    if (!recent || !previous)
        return Trend::unknown;
    // The shares are fractions, so the bounds are two percentage points: 0.85 to 0.88 is
    // improving, 0.85 to 0.86 steady.
    const double difference = *recent - *previous;
    if (difference > 0.02)
        return Trend::improving;
    if (difference < -0.02)
        return Trend::declining;
    return Trend::steady;
}

bool RetentionSummary::isBelowTarget() const
{
    // With the default target of 0.9, a recent share of 0.84 is below and 0.86 is not. Without a
    // recent share the answer is false.
    return recent && *recent < target - 0.05;
}

QString rawValue(RetentionSummary::Trend value)
{
    switch (value) {
    case RetentionSummary::Trend::improving: return QStringLiteral("improving");
    case RetentionSummary::Trend::steady: return QStringLiteral("steady");
    case RetentionSummary::Trend::declining: return QStringLiteral("declining");
    case RetentionSummary::Trend::unknown: return QStringLiteral("unknown");
    }
    return {};
}

// WeakDeck

double WeakDeck::weakShare() const
{
    if (reviewedCardCount < 1)
        return 0.0;
    return static_cast<double>(weakCardCount) / static_cast<double>(reviewedCardCount);
}

// LearningPace

std::optional<std::int64_t> LearningPace::daysToFinishNewCards() const
{
    // Written as a negated comparison so that a NaN pace is rejected along with zero and negative
    // ones.
    if (!(introducedPerDay > 0.0) || remainingNewCards <= 0)
        return std::nullopt;
    // A partly used last day counts whole: 10 cards at 4 per day are 2.5 days, reported as 3.
    const double days = std::ceil(static_cast<double>(remainingNewCards) / introducedPerDay);
    return std::max<std::int64_t>(roundedSaturated(days), 1);
}

// ProgressAnalytics

const ProgressAnalytics &ProgressAnalytics::empty()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const ProgressAnalytics value{};
    return value;
}

// Hashing: every field, an absent optional distinct from any present value.

std::size_t qHash(const TodayFocus &value, std::size_t seed) noexcept
{
    // Hash and defaulted equality cover the same fields; a field added to the struct should be
    // added here too, or values differing only in it will collide.
    seed = qHashMulti(seed, value.dueCount, value.newCount, value.failedDueCount, value.reviewedToday,
                      value.goalTarget);
    return hashOptional(value.secondsPerCard, seed);
}

std::size_t qHash(const MasteryBreakdown &value, std::size_t seed) noexcept
{
    return qHashMulti(seed, value.newCount, value.inProcessCount, value.failedCount, value.masteredCount,
                      value.dueCount);
}

std::size_t qHash(const RetentionSummary &value, std::size_t seed) noexcept
{
    seed = hashOptional(value.recent, seed);
    seed = hashOptional(value.previous, seed);
    return qHashMulti(seed, value.recentSampleSize, value.target);
}

std::size_t qHash(const WeakCard &value, std::size_t seed) noexcept
{
    seed = qHash(value.card, seed);
    // The status is cast to int so that it hashes as a plain number.
    return qHashMulti(seed, value.deckID, value.deckTitle, value.lapses, static_cast<int>(value.status));
}

std::size_t qHash(const WeakDeck &value, std::size_t seed) noexcept
{
    return qHashMulti(seed, value.deckID, value.title, value.weakCardCount, value.reviewedCardCount);
}

std::size_t qHash(const WeakSpots &value, std::size_t seed) noexcept
{
    // The range hash depends on order, as list equality does: the same cards in another order are
    // a different value.
    seed = qHashRange(value.cards.cbegin(), value.cards.cend(), seed);
    seed = qHashRange(value.decks.cbegin(), value.decks.cend(), seed);
    return qHashMulti(seed, value.totalWeakCardCount);
}

std::size_t qHash(const ForecastDay &value, std::size_t seed) noexcept
{
    return qHashMulti(seed, instantKey(value.date), value.dueCount);
}

std::size_t qHash(const LearningPace &value, std::size_t seed) noexcept
{
    return qHashMulti(seed, value.introducedPerDay, value.introducedLastWeek, value.remainingNewCards);
}

std::size_t qHash(const ExamReadiness &value, std::size_t seed) noexcept
{
    seed = qHashMulti(seed, value.title, value.deckID, value.isFolderScoped, instantKey(value.examDate),
                      value.daysRemaining);
    seed = hashOptional(value.projectedCoverage, seed);
    seed = hashOptional(value.currentCoverage, seed);
    // Presence of the pacing is mixed in here and its value, if any, in the return below, the same
    // scheme as hashOptional with the enumerator cast to int.
    seed = qHashMulti(seed, value.requiredDailyWorkload, value.atRiskCardCount, value.pacing.has_value());
    return value.pacing ? qHashMulti(seed, static_cast<int>(*value.pacing)) : seed;
}

std::size_t qHash(const ProgressAnalytics &value, std::size_t seed) noexcept
{
    seed = qHashMulti(seed, value.today, value.mastery, value.retention, value.weakSpots);
    seed = qHashRange(value.forecast.cbegin(), value.forecast.cend(), seed);
    seed = qHashMulti(seed, value.pace);
    // Inside hashOptional the readiness still reaches its own overload in this namespace, found
    // through the argument's type.
    return hashOptional(value.examReadiness, seed);
}

} // namespace tavrel
