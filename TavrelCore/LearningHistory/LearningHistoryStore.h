#pragma once

// The append-only learning history as the use cases reach it.

#include "LearningHistory/LearningEventFold.h"
#include "LearningHistory/SchedulerPolicyEvent.h"
#include "Study/ReviewHistory.h"
#include "Study/ReviewRecords.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace tavrel {

struct Flashcard;
struct ReviewState;

// The few fields of a review that progress figures read, without its scheduler states.
struct ReviewEventSummary {
    QUuid id;
    QUuid memoryUnitID;
    QDateTime occurredAt;
    ReviewRating rating = ReviewRating::good;
    std::optional<QUuid> sessionID;
    // The unit's first review: the state before it had never been reviewed.
    bool isIntroduction = false;

    [[nodiscard]] static ReviewEventSummary of(const ReviewEvent &event);

    friend bool operator==(const ReviewEventSummary &, const ReviewEventSummary &) = default;
};

// The instants (ms since the epoch) that bound the windows a progress read tallies reviews over; the
// lowest qint64 bounds nothing, so every review falls at or after it.
struct ReviewTallyWindows {
    qint64 recentStart = 0;   // the recent retention window: from here on, without end
    qint64 previousStart = 0; // the previous retention window: from here up to recentStart
    qint64 paceStart = 0;     // introductions from here on
    qint64 weekStart = 0;     // introductions from here on
};

// What the review summaries add up to over the windows. A review that introduced its unit counts only
// towards the introductions: a unit counts once, at its first introduction in history order, when that
// falls within the window. Any other review counts in the recent window when it lies at or after its
// start (a review dated after now too), else in the previous one when it lies at or after that start;
// "recalled" counts those not rated again. Pauses are the gaps between one session's successive reviews
// (sorted by instant, in whole ms), each of 1 ms up to longestPauseMs; reviews without a session give none.
struct ReviewTallies {
    static constexpr qint64 longestPauseMs = 120'000;

    std::int64_t recentTotal = 0;
    std::int64_t recentRecalled = 0;
    std::int64_t previousTotal = 0;
    std::int64_t previousRecalled = 0;
    std::int64_t introducedSincePace = 0;
    std::int64_t introducedSinceWeek = 0;
    // Pause length (ms) -> how often it occurred, by length ascending, each count above zero.
    std::vector<std::pair<qint64, std::int64_t>> pauses;

    friend bool operator==(const ReviewTallies &, const ReviewTallies &) = default;
};

class LearningHistoryStore : public ReviewHistory {
public:
    virtual ~LearningHistoryStore() = default;

    // An event whose id is already held changes nothing and is not an error. Each append is
    // written whole or not at all: a write that fails is rolled back and its error thrown.
    virtual void appendReviewEvent(const ReviewEvent &event) = 0;
    void appendPracticeAttempt(const PracticeAttempt &attempt) override = 0;
    virtual void appendSchedulerPolicyEvent(const SchedulerPolicyEvent &event) = 0;

    // All when no filter is given; ascending occurredAt. Never fail.
    [[nodiscard]] std::vector<ReviewEvent> reviewEvents(const std::optional<QUuid> &memoryUnitID) const override = 0;
    [[nodiscard]] virtual std::vector<PracticeAttempt> practiceAttempts(const std::optional<QUuid> &memoryUnitID) const = 0;
    [[nodiscard]] virtual std::vector<SchedulerPolicyEvent> schedulerPolicyEvents(const std::optional<QUuid> &deckID) const = 0;

    // Every review's summary, in the order reviewEvents(all) gives. Never fails. The default
    // summarises reviewEvents; a stored history reads its summary columns instead.
    [[nodiscard]] virtual std::vector<ReviewEventSummary> reviewSummaries() const;
    // The same summaries handed to `visit` one at a time, in the same order, without collecting them:
    // a pass that folds a long history as it goes then holds no copy of it. The default visits
    // reviewSummaries().
    virtual void forEachReviewSummary(const std::function<void(const ReviewEventSummary &)> &visit) const;
    // The summaries added up over the windows. Never fails. The default folds forEachReviewSummary; a
    // stored history reads tallies kept beside its records instead.
    [[nodiscard]] virtual ReviewTallies reviewTallies(const ReviewTallyWindows &windows) const;
};

class ReviewEventCommitting {
public:
    virtual ~ReviewEventCommitting() = default;

    // Records the review, the card's review state and its scheduler state as one unit. True when
    // written or already recorded; false when nothing was written. Never throws.
    [[nodiscard]] virtual bool commitReview(const ReviewEvent &event, const SchedulerState &state,
                                            const ReviewState &reviewState, const Flashcard &card,
                                            const QUuid &deckID, const QString &timezoneID) = 0;
};

class LearningFoldInputProviding {
public:
    virtual ~LearningFoldInputProviding() = default;

    // The unit's reviews and its deck's policy events (policies are per deck), with their order
    // keys, time zones and stored checkpoint. Throws when the history cannot be read.
    [[nodiscard]] virtual LearningFoldInput foldInput(const QUuid &memoryUnitID, const QUuid &deckID) const = 0;
};

// The memory-only history of previews and in-memory containers; main thread only.
class InMemoryLearningHistoryStore final : public LearningHistoryStore, public LearningFoldInputProviding {
public:
    // Called with the operation's name ("appendReviewEvent", "appendPracticeAttempt",
    // "appendSchedulerPolicyEvent") before each write of a new event; an exception thrown
    // here fails that append with nothing changed and reaches the caller.
    void setWriteHook(std::function<void(QStringView operation)> hook) { m_writeHook = std::move(hook); }

    void appendReviewEvent(const ReviewEvent &event) override;
    void appendPracticeAttempt(const PracticeAttempt &attempt) override;
    void appendSchedulerPolicyEvent(const SchedulerPolicyEvent &event) override;

    [[nodiscard]] std::vector<ReviewEvent> reviewEvents(const std::optional<QUuid> &memoryUnitID) const override;
    [[nodiscard]] std::vector<PracticeAttempt> practiceAttempts(const std::optional<QUuid> &memoryUnitID) const override;
    [[nodiscard]] std::vector<SchedulerPolicyEvent> schedulerPolicyEvents(const std::optional<QUuid> &deckID) const override;
    [[nodiscard]] std::vector<ReviewEventSummary> reviewSummaries() const override;

    // Orders events as they were appended: the key of each is its append sequence number.
    [[nodiscard]] LearningFoldInput foldInput(const QUuid &memoryUnitID, const QUuid &deckID) const override;

    [[nodiscard]] std::optional<std::int64_t> sequenceNumber(const QUuid &eventID) const;

private:
    std::vector<ReviewEvent> m_events;
    QSet<QUuid> m_reviewIDs;
    std::vector<PracticeAttempt> m_attempts;
    std::vector<SchedulerPolicyEvent> m_policyEvents;
    QHash<QUuid, std::int64_t> m_sequence;
    std::function<void(QStringView)> m_writeHook;
};

} // namespace tavrel
