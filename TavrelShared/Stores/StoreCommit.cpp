#include "Stores/StoreCommit.h"

#include "Persistence/Models/ScopedKeys.h"
#include "Sync/Outbox/StoredContentOutbox.h"

namespace tavrel {

void stageSettingsDocument(StoredContentOutbox &outbox)
{
    // The payload is ignored for the settings entity: the outbox reads the scope's rows instead.
    outbox.stage({SyncKind::settings, persistence::settingsEntityId(), SyncOp::upsert, std::nullopt, QString(),
                  JSONValue::object({}), false});
}

} // namespace tavrel
