#pragma once

// Ties an editor's flush to what its owner does with the flushed document: apply it, persist it, or
// persist it and load the next one. Each sequence stops at the first failure and passes it on.
// Main thread; suspends only while the flush waits.

#include "Editor/EditorProtocol.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>

namespace tavrel {

class EditorBridge;

class EditorDocumentCoordinator {
public:
    // Given the flushed document and its revision; may throw to stop the sequence.
    using DocumentStep = std::function<void(const CardSideDocument &document, std::int64_t revision)>;

    // The bridge is not owned and must outlive every operation.
    explicit EditorDocumentCoordinator(EditorBridge &bridge) : m_bridge(bridge) {}

    [[nodiscard]] QCoro::Task<FlushedEditorDocument> flush(DocumentStep apply);
    [[nodiscard]] QCoro::Task<void> flushAndPersist(DocumentStep persist, std::function<void()> then);
    [[nodiscard]] QCoro::Task<void> flushPersistAndLoad(CardSideDocument nextDocument, std::int64_t revision, DocumentStep persist);

private:
    EditorBridge &m_bridge;
};

} // namespace tavrel
