#pragma once

// How many review-event records each scope holds, with counters of the records ever added to and
// removed from it, kept by triggers on the review-event table. A reader that cached figures derived
// from a scope's records compares these three numbers to know, with one row lookup, whether any record
// of the scope was added, deleted, moved or re-dated since: a count alone misses a delete followed by
// an insert. Updates of a record's scope or instant count as a removal and an addition.

#include "ObjectStore/DerivedTables.h"

namespace tavrel::persistence {

namespace ReviewEventTallyTable {
inline constexpr const char *name = "_tavrel_derived_reviewTally";
}

[[nodiscard]] store::DerivedTableDeclaration reviewEventTallyTable();

} // namespace tavrel::persistence
