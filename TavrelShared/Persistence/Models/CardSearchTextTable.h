#pragma once

// The texts the universal search matches, one row per card row, kept by triggers on the card and card
// note tables (every insert, delete and change of a column the texts come from, whoever writes), so
// that the search reads a deck's texts without decoding any card's content: keyed by the card's scope,
// deck, order and row (_pk), with the card's id and type and its search text (the lower-cased question
// and answer and the tags' normalised names, each ended by a NUL) as the loaded card gives them.
//
// Made and filled from the card rows when new, like every derived table.

#include "ObjectStore/DerivedTables.h"

namespace tavrel::persistence {

namespace CardSearchTextTable {
inline constexpr const char *name = "_tavrel_derived_cardSearchText";
}

[[nodiscard]] store::DerivedTableDeclaration cardSearchTextTable();

} // namespace tavrel::persistence
