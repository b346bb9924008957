#include "OutsideClickDismiss.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QQuickWindow>

namespace tavrel {

OutsideClickDismiss::OutsideClickDismiss(QQuickItem *parent) : QQuickItem(parent) {}

OutsideClickDismiss::~OutsideClickDismiss()
{
    if (watching && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void OutsideClickDismiss::setActive(bool value)
{
    if (active == value)
        return;
    active = value;
    emit isActiveChanged();
    updateWatching();
}

void OutsideClickDismiss::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange)
        updateWatching();
}

void OutsideClickDismiss::updateWatching()
{
    QCoreApplication *application = QCoreApplication::instance();
    const bool wanted = active && window() && application;
    if (wanted == watching)
        return;
    watching = wanted;
    if (wanted)
        application->installEventFilter(this);
    else if (application)
        application->removeEventFilter(this);
}

bool OutsideClickDismiss::eventFilter(QObject *watched, QEvent *event)
{
    // A press reaches the window first and is then handed to its items, each delivery passing
    // the application's filters again: only the delivery to a window counts, once per click.
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    auto *pressWindow = qobject_cast<QWindow *>(watched);
    if (!pressWindow)
        return false;
    const auto *press = static_cast<QMouseEvent *>(event);
    if (press->button() != Qt::LeftButton && press->button() != Qt::RightButton)
        return false;
    QQuickWindow *ownWindow = window();
    if (!ownWindow)
        return false;
    if (pressWindow == ownWindow) {
        const QPointF local = mapFromScene(press->scenePosition());
        if (contains(local))
            return false;
    }
    emit outsideClicked();
    return false;
}

} // namespace tavrel
