/*
 * Runs the three flush sequences as coroutines: await the bridge's flush, hand the document and
 * its revision to the caller's step, then finish or load the next one. The steps and the next
 * document are taken by value, so they live in the coroutine frame across the wait.
 */
#include "Editor/EditorDocumentCoordinator.h"

#include "Editor/EditorBridge.h"

namespace tavrel {

// Each awaited task is held in a named local first: GCC 12 destroys an awaited temporary twice.

QCoro::Task<FlushedEditorDocument> EditorDocumentCoordinator::flush(DocumentStep apply)
{
    EditorBridge &bridge = m_bridge;
    QCoro::Task<FlushedEditorDocument> flushing = bridge.flushDocument();
    FlushedEditorDocument flushed = co_await std::move(flushing);
    apply(flushed.document, flushed.revision);
    co_return flushed;
}

QCoro::Task<void> EditorDocumentCoordinator::flushAndPersist(DocumentStep persist, std::function<void()> then)
{
    EditorBridge &bridge = m_bridge;
    QCoro::Task<FlushedEditorDocument> flushing = bridge.flushDocument();
    const FlushedEditorDocument flushed = co_await std::move(flushing);
    persist(flushed.document, flushed.revision);
    then();
}

QCoro::Task<void> EditorDocumentCoordinator::flushPersistAndLoad(CardSideDocument nextDocument, std::int64_t revision,
                                                                  DocumentStep persist)
{
    EditorBridge &bridge = m_bridge;
    QCoro::Task<FlushedEditorDocument> flushing = bridge.flushDocument();
    const FlushedEditorDocument flushed = co_await std::move(flushing);
    persist(flushed.document, flushed.revision);
    // Reached only once persist has returned, so a failed save does not replace the document in
    // the editor. The revision sent is the caller's, not the flushed one.
    bridge.loadDocument(nextDocument, revision);
}

} // namespace tavrel
