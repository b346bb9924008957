#pragma once

// The commit step every repository and store write ends with: fault points for tests, one save, and
// the callback that tells sync something worth sending was saved.

#include <functional>

namespace tavrel {

namespace store {
class ModelContext;
}

// The two points of a write's commit step at which tests inject failures.
enum class S3DomainCommitFaultPoint { beforeSave, afterSave };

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

// A whole write: `stage` makes the write's unsaved changes of the context, and a failure there rolls
// them all back and is thrown; then, when `stage` says it changed something, commitStoreWrite.
void stageThenCommit(store::ModelContext &context, const StoreCommitHooks &hooks, const std::function<bool()> &stage);

} // namespace tavrel
