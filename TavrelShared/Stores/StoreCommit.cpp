/*
 * Stages one settings change in the outbox and leaves the saving to the caller.
 */
#include "Stores/StoreCommit.h"

#include "Sync/Outbox/StoredContentOutbox.h"

namespace tavrel {

void stageSettingsDocument(StoredContentOutbox &outbox)
{
    outbox.stage(StoredContentOutbox::settingsChange());
}

} // namespace tavrel
