/*
 * Moves the nearest enclosing Flickable by one wheel event, and lets the event pass on when there
 * is none or it cannot move further. wheelEvent() finds the scroller and reads its state by
 * property name, while scrolledContentY() does the arithmetic on plain numbers.
 */
#include "Deck/ReaderWheelRelay.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <QWheelEvent>

#include <algorithm>

namespace tavrel {

namespace {

// What a Flickable moves per line of a classic wheel notch.
constexpr double readerWheelLineStep = 20;

} // namespace

ReaderWheelRelay::ReaderWheelRelay(QQuickItem *parent) : QQuickItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

double ReaderWheelRelay::scrolledContentY(double contentY, double originY, double contentHeight, double viewHeight,
                                          double topMargin, double bottomMargin, QPoint angleDelta, QPoint pixelDelta,
                                          int wheelScrollLines)
{
    // A positive delta moves towards the start of the content, hence the subtraction below: one
    // notch of 120 at 3 lines is 60, taking contentY from 200 to 140. A purely horizontal pixel
    // scroll gives a step of 0.
    const double step = !pixelDelta.isNull() ? pixelDelta.y()
                                             : angleDelta.y() / 120.0 * wheelScrollLines * readerWheelLineStep;
    const double top = originY - topMargin;
    // Content shorter than the view would put bottom above top, which std::clamp does not allow;
    // the maximum pins such content to the top.
    const double bottom = std::max(top, originY + contentHeight + bottomMargin - viewHeight);
    return std::clamp(contentY - step, top, bottom);
}

void ReaderWheelRelay::wheelEvent(QWheelEvent *event)
{
    QQuickItem *scroller = parentItem();
    // Matching by class name needs no private Qt Quick header and also finds types derived from
    // Flickable, such as ListView.
    while (scroller && !scroller->inherits("QQuickFlickable"))
        scroller = scroller->parentItem();
    if (!scroller) {
        event->ignore();
        return;
    }
    const double contentY = scroller->property("contentY").toDouble();
    const double scrolled = scrolledContentY(
        contentY, scroller->property("originY").toDouble(), scroller->property("contentHeight").toDouble(),
        scroller->height(), scroller->property("topMargin").toDouble(), scroller->property("bottomMargin").toDouble(),
        event->angleDelta(), event->pixelDelta(), QGuiApplication::styleHints()->wheelScrollLines());
    // At an end the view has nothing to give: the event goes on as if the relay were not there.
    if (scrolled == contentY) {
        event->ignore();
        return;
    }
    scroller->setProperty("contentY", scrolled);
    event->accept();
}

} // namespace tavrel
