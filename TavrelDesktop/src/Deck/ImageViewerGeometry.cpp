/*
 * Turns wheel, pinch, drag and resize input into a zoom and a pan offset for an image centred in a
 * view. Zooming input ends in setZoom(), panning input in panBy(), and both limit the offset
 * through clampedOffset(). Those limits depend on the current zoom and view, so either must be
 * stored before the offset is clamped. The methods here that change the offset also copy it to
 * panStart, the base to which dragTo() adds its translation.
 */
#include "Deck/ImageViewerGeometry.h"

#include <algorithm>
#include <cmath>

namespace tavrel {

namespace {

// Half the overhang is how far the centre may move: 1000 zoomed in an area of 600 gives 200 either
// way. An image that fits, or a NaN size, gives 0, which keeps the bounds of std::clamp in order.
double imageViewerAxisLimit(double zoomed, double area)
{
    const double limit = (zoomed - area) / 2;
    return std::isnan(limit) || limit < 0 ? 0 : limit;
}

} // namespace

QSizeF ImageViewerGeometry::availableArea() const
{
    // A view of 128 or less on an axis has nothing left between its margins; the floor of 1 keeps
    // the scale positive.
    return {std::max(1.0, view.width() - 2 * edgeMargin), std::max(1.0, view.height() - 2 * edgeMargin)};
}

QSizeF ImageViewerGeometry::fittedSize() const
{
    const QSizeF area = availableArea();
    // Written as a negated test so that a NaN size also takes this branch.
    if (!(image.width() > 0 && image.height() > 0))
        return area;
    // A 2000×1000 image in a 1000×800 area scales by min(0.5, 0.8, 1) to 1000×500, which makes the
    // native zoom 2 and the maximum 6.
    const double scale = std::min({area.width() / image.width(), area.height() / image.height(), 1.0});
    return image * scale;
}

double ImageViewerGeometry::nativeZoom() const
{
    const double fitted = fittedSize().width();
    return fitted > 0 && image.width() > 0 ? std::max(1.0, image.width() / fitted) : 1.0;
}

double ImageViewerGeometry::maximumZoom() const
{
    return std::max(3.0, 3 * nativeZoom());
}

QPointF ImageViewerGeometry::clampedOffset(const QPointF &proposed) const
{
    const QSizeF area = availableArea();
    const QSizeF zoomed = displayedSize();
    const double limitX = imageViewerAxisLimit(zoomed.width(), area.width());
    const double limitY = imageViewerAxisLimit(zoomed.height(), area.height());
    // A NaN offset (from a NaN delta) would otherwise stick; it reads as the centre.
    const double x = std::isnan(proposed.x()) ? 0 : proposed.x();
    const double y = std::isnan(proposed.y()) ? 0 : proposed.y();
    return {std::clamp(x, -limitX, limitX), std::clamp(y, -limitY, limitY)};
}

void ImageViewerGeometry::setZoom(double requested, const QPointF &anchor)
{
    if (std::isnan(requested))
        return;
    const double target = std::clamp(requested, 1.0, maximumZoom());
    if (target == zoom)
        return;
    const double ratio = target / zoom;
    // Zooming from 1 to 2 about x = 100 with offset 0 gives 100 − 100 × 2 = −100; the image point
    // 100 from the centre is now drawn at −100 + 200 = 100, where it was. Clamping afterwards can
    // still shift it near an edge.
    const QPointF moved = anchor - (anchor - offset) * ratio;
    zoom = target;
    offset = clampedOffset(moved);
    panStart = offset;
}

void ImageViewerGeometry::resetView()
{
    zoom = 1;
    offset = {};
    panStart = {};
}

void ImageViewerGeometry::toggleZoom()
{
    // The tolerance lets a zoom left a hair above 1 by rounding count as fitted.
    if (zoom > 1.001)
        resetView();
    else
        setZoom(std::max(2.0, nativeZoom()));
}

void ImageViewerGeometry::panBy(const QPointF &delta)
{
    offset = clampedOffset(offset + delta);
    panStart = offset;
}

void ImageViewerGeometry::resize(const QSizeF &newView)
{
    view = newView;
    offset = clampedOffset(offset);
    panStart = offset;
}

ImageViewerGeometry::WheelSource ImageViewerGeometry::wheelSource(bool fromTouchPad, bool hasScrollPhase)
{
    return fromTouchPad || hasScrollPhase ? WheelSource::trackpad : WheelSource::wheel;
}

bool ImageViewerGeometry::wheel(const QPointF &angleDelta, const QPointF &pixelDelta, WheelSource source,
                                bool zoomModifier, const QPointF &position)
{
    double steps = 0;
    if (source == WheelSource::wheel) {
        // One notch of 120 gives 6 steps, a factor of e^0.06, about 1.062.
        steps = angleDelta.y() / 120.0 * wheelNotchSteps;
    } else {
        // A trackpad without precise deltas reports eighths of a degree: one per pixel.
        const QPointF scroll = pixelDelta.isNull() ? angleDelta / 8.0 : pixelDelta;
        if (!zoomModifier) {
            if (scroll.isNull() || std::isnan(scroll.x()) || std::isnan(scroll.y()))
                return false;
            panBy(scroll);
            return true;
        }
        steps = scroll.y();
    }
    if (steps == 0 || std::isnan(steps))
        return false;
    setZoom(zoom * wheelFactor(steps), anchorAt(position));
    return true;
}

void ImageViewerGeometry::pinch(double factor, const QPointF &position)
{
    // The comparison drops zero, negative and NaN factors alike.
    if (factor > 0)
        setZoom(zoom * factor, anchorAt(position));
}

double ImageViewerGeometry::wheelFactor(double steps)
{
    return std::exp(steps * zoomPerStep);
}

QPointF ImageViewerGeometry::anchorAt(const QPointF &position) const
{
    // Event positions start at the top-left corner, anchors at the centre: x = 600 in a view 800
    // wide becomes 200.
    return {position.x() - view.width() / 2, position.y() - view.height() / 2};
}

} // namespace tavrel
