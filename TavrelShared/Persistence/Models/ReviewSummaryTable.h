#pragma once

// The few values of each stored review that progress figures read (rating, session, whether it
// introduced its unit), kept beside the review-event record by triggers in the same transaction as
// every insert, change and delete of the record, whoever writes it (the history store, the sync
// apply, imports, scope moves); filled from the stored records when the table is new. A progress read
// then scans this narrow table by scope and time instead of decoding every payload.
//
// Per row: scopeId, occurredAt and the record's row number (the key), id, memoryUnitId, rating (the
// payload's rating as its place among again, hard, good, easy), sessionId (the payload's session text), isIntroduction (1 when the payload's
// previous state has no last review). A payload that is not JSON leaves rating, session and the flag
// absent; the row stays, so the record's own reads stay the judge of what decodes.

#include "ObjectStore/DerivedTables.h"

namespace tavrel::persistence {

namespace ReviewSummaryTable {
inline constexpr const char *name = "_tavrel_derived_reviewSummary";
}

[[nodiscard]] store::DerivedTableDeclaration reviewSummaryTable();

} // namespace tavrel::persistence
