#pragma once

// What the settings stores' writes share: the commit step of a store write, and the staging of the
// data scope's settings document, which syncs the daily goal, the session settings, the per-deck
// settings and the study plans as one entity.

#include <functional>

namespace tavrel {

class StoredContentOutbox;
enum class S3DomainCommitFaultPoint;

namespace store {
class ModelContext;
}

struct StoreCommitHooks {
    // Called before and after the save; may throw (tests inject failures here).
    std::function<void(S3DomainCommitFaultPoint)> commitFaultInjector;
    // Called after every successful save.
    std::function<void()> onSyncWorthyCommit;
};

// The beforeSave fault point, one save, the afterSave fault point, then the callback. A failure of
// the first two rolls the context back (every unsaved change, the staged outbox rows included) and
// is thrown; a failure after the save is dropped, since the data is saved.
void commitStoreWrite(store::ModelContext &context, const StoreCommitHooks &hooks);

// Stages the upsert of the scope's settings document as an unsaved change of the outbox's context;
// the outbox builds the document from the scope's rows when it pushes it. Throws what staging throws.
void stageSettingsDocument(StoredContentOutbox &outbox);

} // namespace tavrel
