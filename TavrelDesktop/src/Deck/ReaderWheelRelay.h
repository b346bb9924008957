#pragma once

// Laid over a read-only card page: hands the wheel to the nearest scrolling view around it. The
// page is exactly as tall as its content and scrolls nothing itself, yet its web view would keep
// every wheel event, so a column of card sides would stop scrolling wherever the pointer is over
// one. The offset is set at once, without the view's own flick. Clicks, taps and hovering go
// through to the page untouched.

#include <QPoint>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace tavrel {

class ReaderWheelRelay : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit ReaderWheelRelay(QQuickItem *parent = nullptr);

    // The scrolling view's vertical offset after one wheel event: its precise pixels, else
    // wheelScrollLines lines of 20 points per notch, kept within the content and its margins.
    [[nodiscard]] static double scrolledContentY(double contentY, double originY, double contentHeight,
                                                 double viewHeight, double topMargin, double bottomMargin,
                                                 QPoint angleDelta, QPoint pixelDelta, int wheelScrollLines);

protected:
    void wheelEvent(QWheelEvent *event) override;
};

} // namespace tavrel
