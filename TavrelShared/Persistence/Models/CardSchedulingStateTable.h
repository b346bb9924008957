#pragma once

// Each card row's stored scheduler state taken apart into plain columns, with the card's first review
// state by row, kept by triggers on the card and review state tables (every insert, delete and change of
// the columns it copies, whoever writes), so that a pass over many cards' scheduling states decodes no
// JSON and joins nothing. One row per card row, keyed by the card's scope, deck, order and row (_pk),
// with the card's id, memory unit and type.
//
// A stored text counts as canonical when it has exactly the form the library writes: one object with
// schemaVersion 1, a scheduler of a known algorithm and an integer version, the two instants as numbers
// or null, and a payload object whose known members are numbers or null; no other member, no member
// twice, no NUL byte. A canonical row holds the members' JSON texts as stored, in one text of figures
// that is read in one go (an absent member empty); any other text, or none, leaves it NULL, and its
// reader decodes the card row's own text instead.
//
// Made and filled from the card rows when new, like every derived table.

#include "Library/SchedulerState.h"
#include "ObjectStore/DerivedTables.h"

#include <optional>
#include <string>
#include <string_view>

namespace tavrel::store {
class SelectedRow;
}

namespace tavrel::persistence {

namespace CardSchedulingStateTable {
inline constexpr const char *name = "_tavrel_derived_cardSchedulingState";
// The columns that canonicalSchedulerState reads, in order.
inline constexpr int stateColumnCount = 2;
} // namespace CardSchedulingStateTable

[[nodiscard]] store::DerivedTableDeclaration cardSchedulingStateTable();

// The select list of the state columns of the table under `alias`, as canonicalSchedulerState reads them.
[[nodiscard]] std::string cardSchedulingStateColumns(std::string_view alias);

// The select list of the review state columns of the table under `alias`: the first review state's row
// (NULL when the card has none), then its repetitions, interval, ease factor, lapses, last review and due
// date as the review state table stores them.
[[nodiscard]] std::string cardSchedulingReviewColumns(std::string_view alias);

// The state the card row's stored text decodes to, rebuilt from the state columns starting at
// `firstColumn`. None when the row is not canonical or holds a number this rebuild does not take as the
// decoder would (an integer beyond 64 bits, an instant out of range): the stored text is then to be
// decoded.
[[nodiscard]] std::optional<SchedulerState> canonicalSchedulerState(const store::SelectedRow &row, int firstColumn);

} // namespace tavrel::persistence
