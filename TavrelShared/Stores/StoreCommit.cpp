#include "Stores/StoreCommit.h"

#include "ObjectStore/ModelContext.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Repositories/LocalDeckRepository.h"
#include "Sync/Outbox/StoredContentOutbox.h"

namespace tavrel {

void commitStoreWrite(store::ModelContext &context, const StoreCommitHooks &hooks)
{
    if (hooks.commitFaultInjector) {
        try {
            hooks.commitFaultInjector(S3DomainCommitFaultPoint::beforeSave);
        } catch (...) {
            context.rollback();
            throw;
        }
    }
    try {
        context.save();
    } catch (...) {
        context.rollback();
        throw;
    }
    if (hooks.commitFaultInjector) {
        try {
            hooks.commitFaultInjector(S3DomainCommitFaultPoint::afterSave);
        } catch (...) {
            // The save stands; a failure after it changes nothing.
        }
    }
    if (hooks.onSyncWorthyCommit)
        hooks.onSyncWorthyCommit();
}

void stageSettingsDocument(StoredContentOutbox &outbox)
{
    // The payload is ignored for the settings entity: the outbox reads the scope's rows instead.
    outbox.stage({SyncKind::settings, persistence::settingsEntityId(), SyncOp::upsert, std::nullopt, QString(),
                  JSONValue::object({}), false});
}

} // namespace tavrel
