#pragma once

// What the settings stores' writes share beside the commit step: the staging of the data scope's
// settings document, which syncs the daily goal, the session settings, the per-deck settings and the
// study plans as one entity.

#include "Repositories/StoreWriteCommit.h"

namespace tavrel {

class StoredContentOutbox;

// Stages the upsert of the scope's settings document as an unsaved change of the outbox's context;
// the outbox builds the document from the scope's rows when it pushes it. Throws what staging throws.
void stageSettingsDocument(StoredContentOutbox &outbox);

} // namespace tavrel
