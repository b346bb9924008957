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
// Every derived table of the current schema, handed to the object store at open.
[[nodiscard]] std::vector<store::DerivedTableDeclaration> currentDerivedTables();

} // namespace tavrel::persistence
