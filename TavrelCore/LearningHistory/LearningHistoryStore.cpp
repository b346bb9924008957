#include "LearningHistory/LearningHistoryStore.h"

#include <QHash>

#include <algorithm>
#include <limits>

namespace tavrel {

namespace {

template <typename T>
bool holds(const std::vector<T> &list, const QUuid &id)
{
    return std::any_of(list.begin(), list.end(), [&](const T &element) { return element.id == id; });
}

template <typename T, typename Filter>
std::vector<T> listed(const std::vector<T> &list, Filter keep)
{
    std::vector<T> result;
    std::copy_if(list.begin(), list.end(), std::back_inserter(result), keep);
    std::stable_sort(result.begin(), result.end(), [](const T &a, const T &b) { return a.occurredAt < b.occurredAt; });
    return result;
}

} // namespace

ReviewEventSummary ReviewEventSummary::of(const ReviewEvent &event)
{
    return {event.id, event.memoryUnitID, event.occurredAt, event.rating, event.sessionID,
            !event.previousState.lastReviewedAt.has_value()};
}

std::vector<ReviewEventSummary> LearningHistoryStore::reviewSummaries() const
{
    const std::vector<ReviewEvent> events = reviewEvents(std::nullopt);
    std::vector<ReviewEventSummary> summaries;
    summaries.reserve(events.size());
    for (const ReviewEvent &event : events)
        summaries.push_back(ReviewEventSummary::of(event));
    return summaries;
}

void LearningHistoryStore::forEachReviewSummary(const std::function<void(const ReviewEventSummary &)> &visit) const
{
    for (const ReviewEventSummary &summary : reviewSummaries())
        visit(summary);
}

ReviewTallies LearningHistoryStore::reviewTallies(const ReviewTallyWindows &windows) const
{
    // Instants as ms since the epoch, so a long history is compared without a date per review. An
    // invalid date comes before every valid one, as dates compare: it falls in no bounded window.
    constexpr qint64 beforeEverything = std::numeric_limits<qint64>::min();
    const auto orderedMs = [](const QDateTime &at) { return at.isValid() ? at.toMSecsSinceEpoch() : beforeEverything; };

    ReviewTallies tallies;
    // A unit counts once, at its first introduction in history order; a second one (another
    // device's, say) never counts, even when the first is too old to.
    QSet<QUuid> introduced;
    // The occurrence instants of each session's reviews. A session's reviews mostly come one after
    // another, so the last session's group is kept at hand.
    std::vector<std::vector<qint64>> sessions;
    QHash<QUuid, std::size_t> sessionGroup;
    std::optional<QUuid> lastSession;
    std::size_t lastGroup = 0;

    // Folded as the history is read, so a long one is never held whole.
    forEachReviewSummary([&](const ReviewEventSummary &event) {
        const qint64 at = orderedMs(event.occurredAt);
        if (event.isIntroduction) {
            if (!introduced.contains(event.memoryUnitID)) {
                introduced.insert(event.memoryUnitID);
                tallies.introducedSincePace += at >= windows.paceStart ? 1 : 0;
                tallies.introducedSinceWeek += at >= windows.weekStart ? 1 : 0;
            }
        } else {
            const std::int64_t recalled = event.rating != ReviewRating::again ? 1 : 0;
            if (at >= windows.recentStart) {
                ++tallies.recentTotal;
                tallies.recentRecalled += recalled;
            } else if (at >= windows.previousStart) {
                ++tallies.previousTotal;
                tallies.previousRecalled += recalled;
            }
        }

        if (!event.sessionID)
            return;
        if (lastSession != event.sessionID) {
            const auto found = sessionGroup.constFind(*event.sessionID);
            if (found != sessionGroup.cend()) {
                lastGroup = *found;
            } else {
                lastGroup = sessions.size();
                sessionGroup.insert(*event.sessionID, lastGroup);
                sessions.emplace_back();
            }
            lastSession = event.sessionID;
        }
        sessions[lastGroup].push_back(event.occurredAt.toMSecsSinceEpoch());
    });

    // Pauses are whole ms up to the longest one counted, so they are tallied by length rather than
    // kept one by one.
    std::vector<std::int64_t> pausesOfLength(static_cast<std::size_t>(ReviewTallies::longestPauseMs) + 1, 0);
    for (std::vector<qint64> &group : sessions) {
        // A history in time order gives each session in order already.
        if (!std::is_sorted(group.begin(), group.end()))
            std::sort(group.begin(), group.end());
        for (std::size_t i = 1; i < group.size(); ++i) {
            const qint64 pause = group[i] - group[i - 1];
            if (pause > 0 && pause <= ReviewTallies::longestPauseMs)
                ++pausesOfLength[static_cast<std::size_t>(pause)];
        }
    }
    for (std::size_t length = 1; length < pausesOfLength.size(); ++length) {
        if (pausesOfLength[length] > 0)
            tallies.pauses.emplace_back(static_cast<qint64>(length), pausesOfLength[length]);
    }
    return tallies;
}

void InMemoryLearningHistoryStore::appendReviewEvent(const ReviewEvent &event)
{
    // A set, not a scan: a long history must not make every append slower.
    if (m_reviewIDs.contains(event.id))
        return;
    if (m_writeHook)
        m_writeHook(u"appendReviewEvent");
    m_events.push_back(event);
    m_reviewIDs.insert(event.id);
    m_sequence.insert(event.id, m_sequence.size() + 1);
}

void InMemoryLearningHistoryStore::appendPracticeAttempt(const PracticeAttempt &attempt)
{
    if (holds(m_attempts, attempt.id))
        return;
    if (m_writeHook)
        m_writeHook(u"appendPracticeAttempt");
    m_attempts.push_back(attempt);
}

void InMemoryLearningHistoryStore::appendSchedulerPolicyEvent(const SchedulerPolicyEvent &event)
{
    if (holds(m_policyEvents, event.id))
        return;
    if (m_writeHook)
        m_writeHook(u"appendSchedulerPolicyEvent");
    m_policyEvents.push_back(event);
    m_sequence.insert(event.id, m_sequence.size() + 1);
}

std::vector<ReviewEvent> InMemoryLearningHistoryStore::reviewEvents(const std::optional<QUuid> &memoryUnitID) const
{
    return listed(m_events, [&](const ReviewEvent &e) { return !memoryUnitID || e.memoryUnitID == *memoryUnitID; });
}

std::vector<PracticeAttempt> InMemoryLearningHistoryStore::practiceAttempts(const std::optional<QUuid> &memoryUnitID) const
{
    return listed(m_attempts, [&](const PracticeAttempt &a) { return !memoryUnitID || a.memoryUnitID == *memoryUnitID; });
}

std::vector<SchedulerPolicyEvent> InMemoryLearningHistoryStore::schedulerPolicyEvents(const std::optional<QUuid> &deckID) const
{
    return listed(m_policyEvents, [&](const SchedulerPolicyEvent &e) { return !deckID || e.deckID == *deckID; });
}

std::vector<ReviewEventSummary> InMemoryLearningHistoryStore::reviewSummaries() const
{
    std::vector<ReviewEventSummary> summaries;
    summaries.reserve(m_events.size());
    for (const ReviewEvent &event : m_events)
        summaries.push_back(ReviewEventSummary::of(event));
    std::stable_sort(summaries.begin(), summaries.end(),
                     [](const ReviewEventSummary &a, const ReviewEventSummary &b) { return a.occurredAt < b.occurredAt; });
    return summaries;
}

std::optional<std::int64_t> InMemoryLearningHistoryStore::sequenceNumber(const QUuid &eventID) const
{
    const auto found = m_sequence.constFind(eventID);
    return found == m_sequence.cend() ? std::nullopt : std::optional<std::int64_t>(found.value());
}

LearningFoldInput InMemoryLearningHistoryStore::foldInput(const QUuid &memoryUnitID, const QUuid &deckID) const
{
    LearningFoldInput input;
    std::copy_if(m_events.begin(), m_events.end(), std::back_inserter(input.reviews),
                 [&](const ReviewEvent &e) { return e.memoryUnitID == memoryUnitID; });
    std::copy_if(m_policyEvents.begin(), m_policyEvents.end(), std::back_inserter(input.policyEvents),
                 [&](const SchedulerPolicyEvent &e) { return e.deckID == deckID; });
    const auto enter = [&](const QUuid &id) {
        const std::int64_t n = m_sequence.value(id, 0);
        input.orderKeys.insert(id, LearningEventOrderKey{{n, 0}, QUuid(), n, id});
    };
    for (const ReviewEvent &review : input.reviews)
        enter(review.id);
    for (const SchedulerPolicyEvent &event : input.policyEvents)
        enter(event.id);
    return input;
}

} // namespace tavrel
