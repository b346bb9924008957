#pragma once

// The repair run at every open: deck and card rows written before the domain contract fill the
// columns that came with it, in place. Only rows lacking a contract version (or, for cards, a stored
// scheduler state) are fetched, so a current store costs two empty fetches and no save.

#include "ObjectStore/ModelContext.h"

namespace tavrel::persistence {

// Decks without a contract version get version 1 and SM-2 version 1 (whatever scheduler they named);
// cards without one get version 1 and the values reading assumes for absent columns (note and memory
// unit = the card's id, ordinal 0, "forward", no tags); a card without a scheduler state gets the SM-2
// state of its review state. A value that cannot be encoded is stored as empty bytes, so one odd row
// never blocks the open. Saves once when anything changed; a failed fetch or save is the store's error
// and nothing of the pass is saved.
void backfillLegacyRows(store::ModelContext &context);

} // namespace tavrel::persistence
