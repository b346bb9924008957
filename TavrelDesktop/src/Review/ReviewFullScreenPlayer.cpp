/*
 * Keeps the sheet's expanded flag and the window's full-screen state in step, in both directions.
 * A request through setExpanded() may put the window into full screen or take it out, and the
 * window's own signals come back through windowFullScreenChanged(). Both paths end in
 * setExpandedFlag(), which ignores an unchanged value, so one change is announced once, whichever
 * path arrives first.
 */
#include "Review/ReviewFullScreenPlayer.h"

#include "Review/WindowFullScreenAdapter.h"

namespace tavrel {

ReviewFullScreenPlayer::ReviewFullScreenPlayer(WindowFullScreenAdapter *window, QSizeF expandedSize, QObject *parent)
    : QObject(parent), m_window(window), m_expandedSize(expandedSize)
{
    if (m_window) {
        connect(m_window, &WindowFullScreenAdapter::isFullScreenChanged, this,
                &ReviewFullScreenPlayer::windowFullScreenChanged);
        connect(m_window, &WindowFullScreenAdapter::contentSizeChanged, this,
                &ReviewFullScreenPlayer::windowContentSizeChanged);
        // Takes the size at once from a window that is already in full screen; otherwise the size
        // passed in stays. The player still starts collapsed in either case.
        windowContentSizeChanged();
    }
}

ReviewFullScreenPlayer::~ReviewFullScreenPlayer() = default;

QString ReviewFullScreenPlayer::helpText() const { return fullScreenHelpText(m_isExpanded); }

QString ReviewFullScreenPlayer::symbolName() const
{
    return m_isExpanded ? QStringLiteral("arrow.down.right.and.arrow.up.left")
                        : QStringLiteral("arrow.up.left.and.arrow.down.right");
}

void ReviewFullScreenPlayer::setExpanded(bool expanded)
{
    if (expanded == m_isExpanded)
        return;
    if (expanded) {
        // Only a window that is not yet in full screen is put there, and only then given back.
        if (m_window && m_window->hasWindow() && !m_window->isFullScreen()) {
            // Marked before the call, so the mark already holds if the window reports its change
            // from inside enterFullScreen().
            m_restoresWindowOnCollapse = true;
            m_window->enterFullScreen();
        }
    } else {
        restoreWindowIfNeeded();
    }
    setExpandedFlag(expanded);
}

bool ReviewFullScreenPlayer::handleExitCommand()
{
    if (!m_isExpanded)
        return false;
    setExpanded(false);
    return true;
}

void ReviewFullScreenPlayer::setWindowContentSize(QSizeF size)
{
    // QSizeF::isEmpty() is true when either side is zero or less, so 1920 by 0 is ignored as well.
    if (size.isEmpty() || size == m_expandedSize)
        return;
    m_expandedSize = size;
    emit expandedSizeChanged();
}

void ReviewFullScreenPlayer::restoreWindowIfNeeded()
{
    if (!m_restoresWindowOnCollapse)
        return;
    // Cleared before leaving full screen: the window's signal can lead back here through
    // windowFullScreenChanged() while the player is still expanded, and that second call must find
    // nothing to do.
    m_restoresWindowOnCollapse = false;
    if (m_window && m_window->hasWindow() && m_window->isFullScreen())
        m_window->exitFullScreen();
}

void ReviewFullScreenPlayer::windowFullScreenChanged()
{
    if (!m_window)
        return;
    if (m_window->isFullScreen()) {
        setWindowContentSize(m_window->contentSize());
        if (!m_isExpanded)
            setExpandedFlag(true);
    } else if (m_isExpanded) {
        // The window is already out of full screen here, so this only clears the mark, which would
        // otherwise carry over to the next expansion.
        restoreWindowIfNeeded();
        setExpandedFlag(false);
    }
}

void ReviewFullScreenPlayer::windowContentSizeChanged()
{
    // The window may settle its full-screen size only after it reported the change of state.
    if (m_window && m_window->isFullScreen())
        setWindowContentSize(m_window->contentSize());
}

void ReviewFullScreenPlayer::setExpandedFlag(bool expanded)
{
    if (expanded == m_isExpanded)
        return;
    m_isExpanded = expanded;
    emit isExpandedChanged();
}

} // namespace tavrel
