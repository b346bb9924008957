/*
 * Keeps loaded editors ready for reuse. Sessions come from warm or, when none is idle, from
 * takeSession; recycle strips the owner's callbacks and puts the session back at the end of the
 * list, where takeSession looks first.
 */
#include "Editor/EditorWebViewPool.h"

#include "Editor/EditorBridge.h"

#include <algorithm>

namespace tavrel {

EditorWebViewPool::EditorWebViewPool(std::int64_t maximumIdleCount, EditorMediaSchemeHandler::ImageLoader imageData,
                                     EditorWebViewFactory makeEditor)
    : m_maximumIdleCount(std::max<std::int64_t>(1, maximumIdleCount)), m_imageData(std::move(imageData)),
      m_makeEditor(std::move(makeEditor))
{
}

void EditorWebViewPool::watchReady(const std::shared_ptr<EditorWebViewSession> &session)
{
    // The session owns the bridge that stores this callback, so a shared pointer here would form a
    // cycle and keep the session alive for good.
    std::weak_ptr<EditorWebViewSession> watched = session;
    session->bridge().setOnReady([watched](double loadMilliseconds) {
        if (const std::shared_ptr<EditorWebViewSession> held = watched.lock())
            held->m_readyLoadMilliseconds = loadMilliseconds;
    });
}

std::shared_ptr<EditorWebViewSession> EditorWebViewPool::makeSession()
{
    auto session = std::make_shared<EditorWebViewSession>(m_makeEditor(m_imageData));
    watchReady(session);
    return session;
}

void EditorWebViewPool::warm(std::int64_t upTo)
{
    // With a maximum of 3, a request for 5 stops at 3. Sessions already idle above the target
    // stay.
    const std::int64_t target = upTo < 0 ? 0 : std::min(upTo, m_maximumIdleCount);
    while (idleCount() < target)
        m_idleSessions.push_back(makeSession());
}

std::shared_ptr<EditorWebViewSession> EditorWebViewPool::takeSession()
{
    if (m_idleSessions.empty())
        return makeSession();
    std::shared_ptr<EditorWebViewSession> session = std::move(m_idleSessions.back());
    m_idleSessions.pop_back();
    return session;
}

void EditorWebViewPool::recycle(std::shared_ptr<EditorWebViewSession> session)
{
    if (!session)
        return;
    EditorBridge &bridge = session->bridge();
    bridge.setOnDocumentChanged({});
    bridge.setOnSelectionChanged({});
    bridge.setOnRequestImagePicker({});
    bridge.setOnIngestClipboardImage({});
    bridge.setOnPreviewImage({});
    bridge.setOnSelectionAction({});
    bridge.setOnError({});
    // An owner may have replaced the load-time callback too; the pool's own goes back on.
    watchReady(session);
    // When the list is full, the session is released on return and destroyed unless someone else
    // still holds it.
    if (idleCount() < m_maximumIdleCount)
        m_idleSessions.push_back(std::move(session));
}

} // namespace tavrel
