#include "Shell/WindowReader.h"

namespace tavrel {

WindowReader::WindowReader(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, false);
}

void WindowReader::resolve()
{
    QQuickWindow *host = window();
    if (!host || host == reported.data())
        return;
    reported = host;
    emit resolved(host);
}

void WindowReader::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange)
        scheduleResolve();
}

void WindowReader::componentComplete()
{
    QQuickItem::componentComplete();
    scheduleResolve();
}

void WindowReader::scheduleResolve()
{
    // Checked after the current update has finished, by when a new item normally sits in its window.
    QMetaObject::invokeMethod(this, &WindowReader::resolve, Qt::QueuedConnection);
}

} // namespace tavrel
