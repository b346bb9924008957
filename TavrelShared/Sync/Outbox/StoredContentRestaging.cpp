/*
 * Passes each call to a content outbox made for that call alone, over the shared context; what it
 * stages stays unsaved until the caller saves.
 */
#include "Sync/Outbox/StoredContentRestaging.h"

#include "Sync/Outbox/StoredContentOutbox.h"

namespace tavrel {

StoredContentRestaging::StoredContentRestaging(store::ModelContext context, const persistence::SelectedScope &scope,
                                               Clock now)
    : m_context(std::move(context)), m_scope(scope), m_now(std::move(now))
{
}

void StoredContentRestaging::restage(const Change &change)
{
    StoredContentOutbox outbox(m_context, m_scope, m_now);
    // Without `before`, an unchanged payload is staged too, so the answer can be dropped; errors
    // pass through to the caller.
    outbox.stage({.kind = change.kind,
                  .entityId = change.entityID,
                  .op = change.op,
                  .parentId = change.parentID,
                  .position = change.position,
                  .payload = change.payload,
                  .deferredForMedia = change.withImages});
}

JSONValue StoredContentRestaging::settingsPayload(const QString &scope)
{
    // The document follows the `scope` argument, which may differ from the selected scope.
    StoredContentOutbox outbox(m_context, m_scope, m_now);
    return outbox.settingsPayload(scope);
}

} // namespace tavrel
