#pragma once

// The mastery list pages of the in-memory progress stores, over the cards of a list of decks in the
// store's order: new cards by deck id (the order of its stored bytes), then place in the deck;
// learning and mastered cards by due date (none first), interval and last review; equal keys by the
// card's id.

#include "Progress/ProgressRepository.h"

#include <optional>

namespace tavrel {

// At most `limit` entries of the level after `after` (none: from the first), each with its deck's
// title; empty for a limit below 1. A card's place is its index among its deck's cards.
[[nodiscard]] MasteryListPage masteryListPageOfDecks(const QList<Deck> &decks, MasteryLevel level, qsizetype limit,
                                                     const std::optional<MasteryListCursor> &after);

} // namespace tavrel
