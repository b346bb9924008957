#pragma once

// How many incoming journal rows each scope holds in each status, and the summed length of their
// envelopes, kept by triggers on the journal table in the same transaction as every insert, status
// change, move and delete of a row, whoever makes it (the intake, the apply loop, the prune, a scope
// move). The journal's budget then reads a few rows of this table for every page it admits instead
// of walking every waiting row of the journal, which a long pull filled with thousands of them.
//
// Per row: scopeId and statusRaw (the key), rowCount and byteCount (rawEnvelopeLength summed, an
// absent length counting 0).

#include "ObjectStore/DerivedTables.h"

namespace tavrel::persistence {

namespace IncomingJournalTallyTable {
inline constexpr const char *name = "_tavrel_derived_journalTally";
}

[[nodiscard]] store::DerivedTableDeclaration incomingJournalTallyTable();

} // namespace tavrel::persistence
