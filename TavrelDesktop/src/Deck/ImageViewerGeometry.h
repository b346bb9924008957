#pragma once

// The image viewer's maths, apart from any window: the image fitted into the area the viewer leaves
// free, zoom between fit and three times the image's own size about an anchor that stays put, the pan
// offset clamped so the image never leaves an axis it overfills, and the wheel, trackpad and pinch
// input turned into zoom and pan steps. Offsets and anchors are relative to the view's centre, x to the
// right and y downwards, in device-independent pixels.

#include <QPointF>
#include <QSizeF>

namespace tavrel {

struct ImageViewerGeometry {
    // A classic wheel zooms; a trackpad's two-finger scroll pans (zooming with the modifier).
    enum class WheelSource { wheel, trackpad };

    // At fit the image keeps this much room from every edge of the view.
    static constexpr double edgeMargin = 64;
    static constexpr double zoomInFactor = 1.6;
    static constexpr double zoomOutFactor = 0.625; // the exact inverse of zoomInFactor
    // A classic wheel notch (120 eighths of a degree) counts as this many zoom steps.
    static constexpr double wheelNotchSteps = 6;
    static constexpr double zoomPerStep = 0.01;

    QSizeF image;     // the image's own size; an empty one is shown as its whole area
    QSizeF view;      // the overlay's full size
    double zoom = 1;  // 1 shows the image fitted
    QPointF offset;   // pan offset of the image's centre from the view's centre
    QPointF panStart; // the offset when the current drag began

    [[nodiscard]] QSizeF availableArea() const;
    // Scaled down to fit the area, never up; the area itself when the image has no positive size.
    [[nodiscard]] QSizeF fittedSize() const;
    // The zoom at which the image shows at its own size; at least 1.
    [[nodiscard]] double nativeZoom() const;
    // Three times the native zoom, never below 3.
    [[nodiscard]] double maximumZoom() const;
    // The offset limited per axis to ±(zoom × fitted − area) / 2, 0 where the image does not overfill.
    [[nodiscard]] QPointF clampedOffset(const QPointF &proposed) const;
    [[nodiscard]] QSizeF displayedSize() const { return fittedSize() * zoom; }

    // Zoom clamped into 1…maximumZoom about the anchor, so the image point under it stays there.
    void setZoom(double requested, const QPointF &anchor = {});
    void resetView();
    void zoomIn() { setZoom(zoom * zoomInFactor); }
    void zoomOut() { setZoom(zoom * zoomOutFactor); }
    // Fit when zoomed in; otherwise 2, or the image's own size when that is larger, about the centre.
    void toggleZoom();
    void panBy(const QPointF &delta);
    void dragTo(const QPointF &translation) { offset = clampedOffset(panStart + translation); }
    void endDrag() { panStart = offset; }
    // A new view size re-clamps the offset; the zoom stays.
    void resize(const QSizeF &newView);

    // A touchpad, or any device scrolling in phases (a gesture with a begin and an end), is a
    // trackpad; everything else is a wheel, whatever deltas it reports.
    [[nodiscard]] static WheelSource wheelSource(bool fromTouchPad, bool hasScrollPhase);
    // A wheel or trackpad event at a point of the view (from its top-left corner). `angleDelta` is in
    // eighths of a degree, `pixelDelta` the precise scroll, if any. A wheel zooms by angle/120 × 6
    // steps; a trackpad pans by its scroll, or zooms one step per pixel while `zoomModifier` is held.
    // Answers whether the event was used.
    bool wheel(const QPointF &angleDelta, const QPointF &pixelDelta, WheelSource source, bool zoomModifier,
               const QPointF &position);
    // A pinch step: the scale factor since the last step, about a point of the view.
    void pinch(double factor, const QPointF &position);
    // The zoom factor of d steps: e^(0.01 d).
    [[nodiscard]] static double wheelFactor(double steps);

private:
    [[nodiscard]] QPointF anchorAt(const QPointF &position) const;
};

} // namespace tavrel
