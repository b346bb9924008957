/*
 * Projects cards onto their scheduling fields, hashes that projection and filters whole cards by
 * review state. The engine state is derived on each call and not stored, so a card without a
 * scheduler state stays that way.
 */
#include "Library/CardSchedulingState.h"

#include <QHashFunctions>

#include <algorithm>

namespace tavrel {

CardSchedulingState CardSchedulingState::fromCard(const Flashcard &card)
{
    return CardSchedulingState{card.id, card.memoryUnitID, card.type, card.tags, card.reviewState,
                               card.schedulerState};
}

SchedulerState CardSchedulingState::engineState() const
{
    if (schedulerState)
        return *schedulerState;
    return SchedulerState::legacySM2(reviewState);
}

std::size_t qHash(const CardSchedulingState &state, std::size_t seed) noexcept
{
    seed = qHashMulti(seed, state.id, state.memoryUnitID, static_cast<int>(state.type));
    seed = qHashRange(state.tags.cbegin(), state.tags.cend(), seed);
    // The presence flag is hashed too, so having no scheduler state differs from having one. A
    // field that operator== ignores must not be added, or equal states could hash apart.
    seed = qHashMulti(seed, state.reviewState, state.schedulerState.has_value());
    return state.schedulerState ? qHash(*state.schedulerState, seed) : seed;
}

QList<Flashcard> eligibleCards(const std::set<ReviewFilter> &filters, const QList<Flashcard> &cards,
                               const QDateTime &asOf)
{
    if (filters.empty())
        return cards;
    QList<Flashcard> kept;
    for (const Flashcard &card : cards) {
        // Filters combine with "or", and one verdict per card keeps a card that matches two
        // filters from appearing twice.
        const bool admitted = std::any_of(filters.begin(), filters.end(),
                                          [&](ReviewFilter filter) { return matches(filter, card, asOf); });
        if (admitted)
            kept.append(card);
    }
    return kept;
}

} // namespace tavrel
