/*
 * Runs a store write in two steps on one context: a callback makes the changes, then a commit
 * saves them. An exception from the callback, the first fault point or the save rolls the context
 * back and reaches the caller.
 */
#include "Repositories/StoreWriteCommit.h"

#include "ObjectStore/ModelContext.h"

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

void stageThenCommit(store::ModelContext &context, const StoreCommitHooks &hooks, const std::function<bool()> &stage)
{
    bool changed = false;
    try {
        changed = stage();
    } catch (...) {
        context.rollback();
        throw;
    }
    // False skips the save and both hooks without a rollback, so a stage may return it only when
    // it has left nothing unsaved in the context.
    if (changed)
        commitStoreWrite(context, hooks);
}

} // namespace tavrel
