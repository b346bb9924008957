#pragma once

// The content-free projection of a card that session building and status
// classification need, and the selection rules written against either form.

#include "Library/LibraryEntities.h"
#include "Library/SchedulerState.h"

#include <QList>
#include <QUuid>

#include <concepts>
#include <optional>
#include <set>

namespace tavrel {

// What selection code reads of a card: both Flashcard and CardSchedulingState answer it.
template <typename T>
concept StudySelectionCandidate = requires(const T &candidate) {
    { candidate.id } -> std::convertible_to<QUuid>;
    { candidate.type } -> std::convertible_to<CardType>;
    { candidate.reviewState } -> std::convertible_to<ReviewState>;
};

struct CardSchedulingState {
    QUuid id;
    QUuid memoryUnitID;
    CardType type = CardType::basic;
    QList<CardTag> tags;
    ReviewState reviewState;
    std::optional<SchedulerState> schedulerState;

    // Copies the six fields of the card; content, options and deck are dropped.
    [[nodiscard]] static CardSchedulingState fromCard(const Flashcard &card);

    // The state to hand to the learning engine: the scheduler state when present,
    // otherwise the SM-2 state built from the review state.
    [[nodiscard]] SchedulerState engineState() const;
    // New without asking the engine: never reviewed and no scheduler state.
    [[nodiscard]] bool isTriviallyNew() const { return !reviewState.lastReviewedAt && !schedulerState; }

    friend bool operator==(const CardSchedulingState &, const CardSchedulingState &) = default;
};

static_assert(StudySelectionCandidate<Flashcard>);
static_assert(StudySelectionCandidate<CardSchedulingState>);

[[nodiscard]] std::size_t qHash(const CardSchedulingState &state, std::size_t seed = 0) noexcept;

// The review filter applied to a card's review state.
[[nodiscard]] inline bool matches(ReviewFilter filter, const Flashcard &card, const QDateTime &asOf)
{
    return matches(filter, card.reviewState, asOf);
}

// The cards that match at least one of the filters, in their order, each once;
// every card when the set is empty.
[[nodiscard]] QList<Flashcard> eligibleCards(const std::set<ReviewFilter> &filters, const QList<Flashcard> &cards,
                                             const QDateTime &asOf);

// The candidates whose type falls into one of the question kinds, in order;
// every candidate when the set is empty.
template <StudySelectionCandidate T>
[[nodiscard]] QList<T> eligibleCards(const std::set<StudyCardTypeFilter> &kinds, const QList<T> &candidates)
{
    if (kinds.empty())
        return candidates;
    QList<T> kept;
    for (const T &candidate : candidates) {
        if (kinds.contains(bucketFor(candidate.type)))
            kept.append(candidate);
    }
    return kept;
}

} // namespace tavrel
