#pragma once

// Per-deck counts of the library kept in one row per scope and deck by triggers on the card and
// review-state tables: cards (by the card's scope), review states and, among those reviewed, the
// mastered (interval of 21 days or more) and learning ones (by the state's scope and its card's deck).
// Due counts depend on the instant of the read and are not kept here.

#include "ObjectStore/DerivedTables.h"

#include <vector>

namespace tavrel::persistence {

namespace DeckStatisticsTable {
inline constexpr const char *name = "_tavrel_derived_deckStats";
}

[[nodiscard]] store::DerivedTableDeclaration deckStatisticsTable();

// One revision number per scope and deck of the card rows, moved by triggers on every insert, update
// and delete of a card (under its scope and deck before and after the change) and of a review state
// (under its card's scope and deck), whoever writes. A reader that kept what it read of a deck's cards
// and states together with the revision it read first knows it is still current while the revision is
// the same. Rows are never removed; a new row, and every row of a table made or rebuilt at open,
// starts at a random number, so a revision read before a rebuild does not come back after it.
namespace DeckRevisionTable {
inline constexpr const char *name = "_tavrel_derived_deckRevision";
}

[[nodiscard]] store::DerivedTableDeclaration deckRevisionTable();
// Every derived table of the current schema, handed to the object store at open.
[[nodiscard]] std::vector<store::DerivedTableDeclaration> currentDerivedTables();

} // namespace tavrel::persistence
