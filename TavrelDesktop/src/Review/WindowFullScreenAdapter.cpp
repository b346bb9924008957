/*
 * Follows one window's visibility and size, reports changes as signals, and moves the window in
 * and out of full screen. Entering records whether the window was maximized, leaving reads that
 * record, and the window's own visibility signal keeps it current in between. The last reported
 * full-screen value is kept as well, so that listeners hear of real crossings only.
 */
#include "WindowFullScreenAdapter.h"

namespace tavrel {

WindowFullScreenAdapter::~WindowFullScreenAdapter() = default;

QString WindowFullScreenAdapter::helpText(bool isExpanded) const
{
    return fullScreenHelpText(isExpanded);
}

QString fullScreenHelpText(bool isExpanded)
{
    return isExpanded ? QStringLiteral("Exit full screen (F11)") : QStringLiteral("Full screen (F11)");
}

QWindowFullScreenAdapter::QWindowFullScreenAdapter(QWindow *window, QObject *parent)
    : WindowFullScreenAdapter(parent)
{
    setWindow(window);
}

QWindowFullScreenAdapter::~QWindowFullScreenAdapter() = default;

void QWindowFullScreenAdapter::setWindow(QWindow *newWindow)
{
    if (window == newWindow)
        return;
    // The old window must stop driving this adapter before another takes its place. On the first
    // call the handles are still empty, and disconnecting those does nothing.
    QObject::disconnect(visibilityConnection);
    QObject::disconnect(widthConnection);
    QObject::disconnect(heightConnection);
    // Read while the old window is still held, since both getters look at the current pointer.
    const bool wasFull = isFullScreen();
    const QSizeF oldSize = contentSize();
    window = newWindow;
    visibilityBeforeFullScreen =
        window && window->visibility() == QWindow::Maximized ? QWindow::Maximized : QWindow::Windowed;
    if (window) {
        visibilityConnection = connect(window, &QWindow::visibilityChanged, this,
                                       &QWindowFullScreenAdapter::windowVisibilityChanged);
        widthConnection = connect(window, &QWindow::widthChanged, this, &WindowFullScreenAdapter::contentSizeChanged);
        heightConnection = connect(window, &QWindow::heightChanged, this, &WindowFullScreenAdapter::contentSizeChanged);
    }
    // Stored before the signals go out, so a listener that reads back sees the new window's state.
    // Going from a full-screen window to none compares true with false and emits the change.
    wasFullScreen = isFullScreen();
    emit hasWindowChanged();
    if (wasFull != wasFullScreen)
        emit isFullScreenChanged();
    if (oldSize != contentSize())
        emit contentSizeChanged();
}

bool QWindowFullScreenAdapter::isFullScreen() const
{
    return window && window->visibility() == QWindow::FullScreen;
}

QSizeF QWindowFullScreenAdapter::contentSize() const
{
    return window ? QSizeF(window->size()) : QSizeF();
}

void QWindowFullScreenAdapter::enterFullScreen()
{
    if (!window || isFullScreen())
        return;
    const QWindow::Visibility current = window->visibility();
    // A hidden or minimised window comes back windowed rather than staying out of sight.
    visibilityBeforeFullScreen = current == QWindow::Maximized ? QWindow::Maximized : QWindow::Windowed;
    window->showFullScreen();
}

void QWindowFullScreenAdapter::exitFullScreen()
{
    // This also covers a missing window, so the pointer needs no further check below.
    if (!isFullScreen())
        return;
    if (visibilityBeforeFullScreen == QWindow::Maximized)
        window->showMaximized();
    else
        window->showNormal();
}

void QWindowFullScreenAdapter::windowVisibilityChanged(QWindow::Visibility visibility)
{
    // Full screen entered by other means still goes back to the last windowed state.
    if (visibility == QWindow::Windowed || visibility == QWindow::Maximized)
        visibilityBeforeFullScreen = visibility;
    // Going from windowed to maximized gives false on both sides and emits nothing.
    const bool full = visibility == QWindow::FullScreen;
    if (full == wasFullScreen)
        return;
    wasFullScreen = full;
    emit isFullScreenChanged();
}

} // namespace tavrel
