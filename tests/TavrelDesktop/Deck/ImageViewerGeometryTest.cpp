// The image viewer's fit, zoom, pan and input maths, without a window.

#include "Deck/ImageViewerGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tavrel;

namespace {

// Zoom and offset keep their defaults, which is the fitted state: zoom 1, centred.
ImageViewerGeometry imageViewerIn800x600(QSizeF image)
{
    ImageViewerGeometry geometry;
    geometry.image = image;
    geometry.view = QSizeF(800, 600);
    return geometry;
}

// The image point under a view position, in the image's fitted coordinates from its centre.
QPointF imagePointUnder(const ImageViewerGeometry &geometry, QPointF position)
{
    // Undoes the view's mapping, position = centre + offset + zoom · point. At zoom 2 without
    // offset, position (500, 350) is (100, 50) from the centre and gives the image point (50, 25).
    const QPointF anchor(position.x() - geometry.view.width() / 2, position.y() - geometry.view.height() / 2);
    return (anchor - geometry.offset) / geometry.zoom;
}

TEST(ImageViewerGeometry, FitsDownNeverUpAndDerivesItsZoomRange)
{
    struct Case {
        const char *name;
        QSizeF image;
        QSizeF fitted;
        double nativeZoom;
        double maximumZoom;
    };
    // The 800×600 view leaves 672×472 once 64 points are kept from every edge.
    const std::vector<Case> cases{
        {"small image stays its size", {400, 300}, {400, 300}, 1, 3},
        {"wide image scaled to the width", {2016, 1000}, {672, 1000.0 / 3}, 3, 9},
        {"tall image scaled to the height", {472, 944}, {236, 472}, 2, 6},
        {"an image without a size fills the area", {0, 0}, {672, 472}, 1, 3},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const ImageViewerGeometry geometry = imageViewerIn800x600(testCase.image);
        // Compared with a tolerance because fitted sizes need not be exact, such as 1000 / 3 for
        // the wide image.
        EXPECT_NEAR(geometry.fittedSize().width(), testCase.fitted.width(), 1e-9);
        EXPECT_NEAR(geometry.fittedSize().height(), testCase.fitted.height(), 1e-9);
        // The native zoom is the image's size over its fitted size, 2016 / 672 = 3 for the wide
        // image, and the maximum is three times that, 9. An image without a size counts as 1.
        EXPECT_NEAR(geometry.nativeZoom(), testCase.nativeZoom, 1e-9);
        EXPECT_NEAR(geometry.maximumZoom(), testCase.maximumZoom, 1e-9);
    }
}

TEST(ImageViewerGeometry, ZoomAndPanClamps)
{
    // A 400×300 image in the 672×472 area: at zoom z the pan limit per axis is max(0, (z·size − area) / 2).
    struct Case {
        const char *name;
        double requestedZoom;
        QPointF pan;
        double zoom;
        QPointF offset;
    };
    // At zoom 1.6 the image is 640×480: the width still fits in 672, so x stays 0, while the
    // height allows (480 − 472) / 2 = 4. At 2 it is 800×600 with limits of 64 on both axes, and at
    // 3 it is 1200×900 with limits of 264 and 214.
    const std::vector<Case> cases{
        {"below fit becomes fit", 0.5, {40, 40}, 1, {0, 0}},
        {"fit does not pan", 1, {-30, 25}, 1, {0, 0}},
        {"one axis overfills", 1.6, {500, 500}, 1.6, {0, 4}},
        {"both axes overfill", 2, {100, -100}, 2, {64, -64}},
        {"inside the limits", 3, {100, -100}, 3, {100, -100}},
        {"the maximum", 3, {1000, 1000}, 3, {264, 214}},
        {"above the maximum", 12, {-1000, -1000}, 3, {-264, -214}},
        {"not a number", std::nan(""), {std::nan(""), 10}, 1, {0, 0}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ImageViewerGeometry geometry = imageViewerIn800x600({400, 300});
        // The zoom comes first because the pan limits depend on it; at zoom 1 every pan would be
        // clamped to zero. A zoom that is not a number falls back to fit.
        geometry.setZoom(testCase.requestedZoom);
        geometry.panBy(testCase.pan);
        EXPECT_DOUBLE_EQ(geometry.zoom, testCase.zoom);
        EXPECT_NEAR(geometry.offset.x(), testCase.offset.x(), 1e-9);
        EXPECT_NEAR(geometry.offset.y(), testCase.offset.y(), 1e-9);
    }
}

TEST(ImageViewerGeometry, KeysStepByOnePointSixAndToggleReturnsToFit)
{
    ImageViewerGeometry geometry = imageViewerIn800x600({400, 300});
    geometry.zoomIn();
    EXPECT_DOUBLE_EQ(geometry.zoom, 1.6);
    geometry.zoomOut();
    // One step out divides by the same 1.6, which leads exactly back to fit.
    EXPECT_DOUBLE_EQ(geometry.zoom, 1);

    geometry.toggleZoom();
    // This image already fits at its own size, so toggling to the native zoom of 1 would change
    // nothing; it goes to 2 instead.
    EXPECT_DOUBLE_EQ(geometry.zoom, 2);
    geometry.panBy({30, 30});
    geometry.toggleZoom();
    EXPECT_DOUBLE_EQ(geometry.zoom, 1);
    // The pan of (30, 30) lies inside the limits at zoom 2, so the zero offset here comes from the
    // toggle's return to fit.
    EXPECT_EQ(geometry.offset, QPointF());

    // An image larger than the area zooms to its own size instead.
    ImageViewerGeometry large = imageViewerIn800x600({2016, 1000});
    large.toggleZoom();
    EXPECT_NEAR(large.zoom, 3, 1e-9);
}

TEST(ImageViewerGeometry, WheelZoomsAboutThePointerAndTrackpadPans)
{
    using Source = ImageViewerGeometry::WheelSource;
    ImageViewerGeometry geometry = imageViewerIn800x600({400, 300});
    geometry.setZoom(2); // overfilling, so the anchored offset is not clamped away
    // Off the centre on purpose: at the centre the anchor is zero, and a zoom that ignored the
    // pointer would pass as well.
    const QPointF pointer(500, 350);
    const QPointF before = imagePointUnder(geometry, pointer);
    EXPECT_TRUE(geometry.wheel({0, 120}, {}, Source::wheel, false, pointer));
    // One notch of 120 multiplies the zoom by e^0.06, from 2 to about 2.124. To keep the point
    // (50, 25) under the pointer, the offset moves to about (−6.2, −3.1), well inside the limits.
    EXPECT_NEAR(geometry.zoom, 2 * std::exp(0.06), 1e-12);
    const QPointF after = imagePointUnder(geometry, pointer);
    EXPECT_NEAR(after.x(), before.x(), 1e-9);
    EXPECT_NEAR(after.y(), before.y(), 1e-9);
    geometry.wheel({0, -120}, {}, Source::wheel, false, pointer);
    // Exponential steps cancel out: a notch back multiplies by e^−0.06, which restores both the
    // zoom and the offset.
    EXPECT_NEAR(geometry.zoom, 2, 1e-12);
    EXPECT_NEAR(geometry.offset.x(), 0, 1e-9);

    geometry.setZoom(3);
    // The offset is near zero and the limits at zoom 3 are (264, 214), so the pan is applied
    // without clamping.
    const QPointF panned = geometry.offset + QPointF(12, -7);
    EXPECT_TRUE(geometry.wheel({0, 24}, {12, -7}, Source::trackpad, false, pointer));
    EXPECT_DOUBLE_EQ(geometry.zoom, 3);
    EXPECT_EQ(geometry.offset, panned);

    // With the zoom modifier the trackpad's vertical scroll zooms, one step per pixel.
    EXPECT_TRUE(geometry.wheel({0, -24}, {0, -20}, Source::trackpad, true, {400, 300}));
    // Twenty pixels downwards multiply the zoom by e^−0.2, so each pixel counts for 0.01 in the
    // exponent.
    EXPECT_NEAR(geometry.zoom, 3 * std::exp(-0.2), 1e-12);
    // An event without any delta returns false, for a trackpad and for a wheel alike, so the
    // result tells whether there was something to act on.
    EXPECT_FALSE(geometry.wheel({}, {}, Source::trackpad, false, pointer));
    EXPECT_FALSE(geometry.wheel({}, {}, Source::wheel, false, pointer));

    geometry.pinch(0.8, {400, 300});
    // A pinch multiplies the current zoom by its factor, here to about 1.96; the factor of 10 that
    // follows would give about 19.6 and is held at the maximum of 3.
    EXPECT_NEAR(geometry.zoom, 3 * std::exp(-0.2) * 0.8, 1e-12);
    geometry.pinch(10, {400, 300});
    EXPECT_DOUBLE_EQ(geometry.zoom, 3);
}

TEST(ImageViewerGeometry, AWheelReportingPixelsStillZooms)
{
    using Source = ImageViewerGeometry::WheelSource;
    // Only a touchpad or a phased scroll gesture is a trackpad.
    EXPECT_EQ(ImageViewerGeometry::wheelSource(false, false), Source::wheel);
    // Either flag is enough to make the source a trackpad; with neither it is a wheel, whatever
    // deltas the event carries.
    EXPECT_EQ(ImageViewerGeometry::wheelSource(true, false), Source::trackpad);
    EXPECT_EQ(ImageViewerGeometry::wheelSource(false, true), Source::trackpad);

    struct Case {
        const char *name;
        QPointF angle;
        QPointF pixel;
        Source source;
        bool zoomModifier;
        double zoom;
        QPointF offset;
    };
    const Case cases[] = {
        // Many mice report pixels beside the angle: the angle alone counts, one notch e^0.06.
        {"mouse with pixels", {0, 120}, {0, 40}, Source::wheel, false, 2 * std::exp(0.06), {}},
        {"mouse with pixels and the modifier", {0, -240}, {0, -80}, Source::wheel, true, 2 * std::exp(-0.12), {}},
        {"trackpad pans both axes", {-48, 24}, {-6, 3}, Source::trackpad, false, 2, {-6, 3}},
        {"trackpad without pixels pans by eighths of a degree", {16, -40}, {}, Source::trackpad, false, 2, {2, -5}},
        {"trackpad with the modifier zooms", {0, 80}, {0, 10}, Source::trackpad, true, 2 * std::exp(0.1), {}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ImageViewerGeometry geometry = imageViewerIn800x600({400, 300});
        // At zoom 2 the limits are 64 per axis, wide enough for every pan in the table, so the
        // offsets show the raw conversion.
        geometry.setZoom(2);
        // The pointer is the view's centre, so zooming leaves the offset at zero. Without pixels a
        // trackpad pans by angle / 8: (16, −40) becomes (2, −5).
        EXPECT_TRUE(geometry.wheel(testCase.angle, testCase.pixel, testCase.source, testCase.zoomModifier, {400, 300}));
        EXPECT_NEAR(geometry.zoom, testCase.zoom, 1e-12);
        EXPECT_NEAR(geometry.offset.x(), testCase.offset.x(), 1e-9);
        EXPECT_NEAR(geometry.offset.y(), testCase.offset.y(), 1e-9);
    }
}

TEST(ImageViewerGeometry, DragAndResizeStayInsideTheLimits)
{
    ImageViewerGeometry geometry = imageViewerIn800x600({400, 300});
    geometry.setZoom(2);
    // dragTo() takes the whole distance since the drag began, not a step since the last call.
    geometry.dragTo({40, 20});
    EXPECT_EQ(geometry.offset, QPointF(40, 20));
    // Ending the drag makes the current offset the start of the next one. The second drag
    // therefore aims at (140, 120), which is clamped to (64, 64).
    geometry.endDrag();
    geometry.dragTo({100, 100}); // from (40, 20): clamped to the (64, 64) limits
    EXPECT_EQ(geometry.offset, QPointF(64, 64));
    geometry.endDrag();

    // A larger view leaves room for the zoomed image in height: that axis re-centres, the zoom stays.
    geometry.resize({800, 800});
    EXPECT_DOUBLE_EQ(geometry.zoom, 2);
    // The area is now 672×672 and the image at zoom 2 is 800×600: the width keeps its limit of
    // (800 − 672) / 2 = 64, while the height fits and its limit drops to 0.
    EXPECT_EQ(geometry.offset, QPointF(64, 0));
    // The start of the next drag must follow the clamped offset, or that drag would begin from a
    // position the view no longer shows.
    EXPECT_EQ(geometry.panStart, geometry.offset);
}

} // namespace
