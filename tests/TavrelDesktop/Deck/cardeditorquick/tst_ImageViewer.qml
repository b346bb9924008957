import QtQuick
import QtQuick.Controls
import QtTest
import Tavrel.Desktop

// The image viewer overlay over the window: presenting, the keys while shown (and not otherwise),
// the double click, replacing an open image and bytes that are no image.
Item {
    id: root
    width: 800
    height: 600

    ImageViewerOverlay { id: viewer }

    TestCase {
        name: "ImageViewer"
        when: windowShown

        function cleanup() {
            viewer.dismiss()
            tryVerify(() => !viewer.visible)
        }

        function test_keysZoomOnlyWhileShown() {
            keyClick(Qt.Key_Equal)
            verify(!viewer.isPresented)
            verify(viewer.present(cardEditorSupport.pngBytes(400, 300), "Mitochondrion"))
            tryVerify(() => viewer.opened)
            compare(viewer.width, 800)
            compare(viewer.height, 600)
            // Fitted within 64 points of each edge: 400 × 300 fits as it is.
            compare(viewer.viewerState.displayedWidth, 400)
            compare(findChild(viewer.contentItem, "viewerCaption").visible, true)
            keyClick(Qt.Key_Equal)
            fuzzyCompare(viewer.viewerState.zoom, 1.6, 1e-9)
            keyClick(Qt.Key_Minus)
            fuzzyCompare(viewer.viewerState.zoom, 1, 1e-9)
            keyClick(Qt.Key_Equal)
            keyClick(Qt.Key_0)
            compare(viewer.viewerState.zoom, 1)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !viewer.isPresented)
            keyClick(Qt.Key_Equal)
            compare(viewer.viewerState.zoom, 1)
        }

        function test_doubleClickZoomsAboutTheCentreAndBack() {
            verify(viewer.present(cardEditorSupport.pngBytes(400, 300), ""))
            tryVerify(() => viewer.opened)
            verify(!findChild(viewer.contentItem, "viewerCaption").visible)
            const image = findChild(viewer.contentItem, "viewerImage")
            mouseDoubleClickSequence(image, image.width / 2, image.height / 2)
            tryCompare(viewer.viewerState, "zoom", 2)
            compare(viewer.viewerState.offsetX, 0)
            mouseDoubleClickSequence(image, image.width / 2, image.height / 2)
            tryCompare(viewer.viewerState, "zoom", 1)

            // Zoomed in, a drag pans within the clamp: the 400 × 300 image at 2.56 overfills the
            // 672 × 472 area by 176 points each way horizontally and 148 vertically.
            keyClick(Qt.Key_Equal)
            keyClick(Qt.Key_Equal)
            tryVerify(() => image.width > 1000)
            // From the stage, which stays put while the image moves under the pointer.
            mouseDrag(viewer.contentItem, 400, 300, 300, 40)
            tryVerify(() => viewer.viewerState.offsetY > 0)
            fuzzyCompare(viewer.viewerState.offsetX, 176, 1e-6)
            fuzzyCompare(viewer.viewerState.offsetY, 40, 1e-6)
        }

        function test_mouseWheelZoomsAboutThePointer() {
            verify(viewer.present(cardEditorSupport.pngBytes(400, 300), ""))
            tryVerify(() => viewer.opened)
            // One notch up at the centre: e^0.06, nothing panned.
            mouseWheel(viewer.contentItem, 400, 300, 0, 120)
            fuzzyCompare(viewer.viewerState.zoom, Math.exp(0.06), 1e-9)
            compare(viewer.viewerState.offsetX, 0)
            mouseWheel(viewer.contentItem, 400, 300, 0, -120)
            fuzzyCompare(viewer.viewerState.zoom, 1, 1e-9)
            mouseWheel(viewer.contentItem, 400, 300, 0, 120, Qt.NoButton, Qt.ControlModifier)
            fuzzyCompare(viewer.viewerState.zoom, Math.exp(0.06), 1e-9)

            // What the handler passes on, as a mouse reporting pixels, a touchpad and a phased
            // gesture would send it: only the last two pan.
            const state = viewer.viewerState
            state.setViewSize(800, 600)
            state.fitToScreen()
            state.zoomIn()
            verify(state.wheel(Qt.point(0, 120), Qt.point(0, 40), PointerDevice.Mouse, Qt.NoScrollPhase, false, Qt.point(400, 300)))
            fuzzyCompare(state.zoom, 1.6 * Math.exp(0.06), 1e-9)
            compare(state.offsetY, 0)
            verify(state.wheel(Qt.point(0, 24), Qt.point(0, 3), PointerDevice.TouchPad, Qt.NoScrollPhase, false, Qt.point(400, 300)))
            fuzzyCompare(state.zoom, 1.6 * Math.exp(0.06), 1e-9)
            compare(state.offsetY, 3)
            verify(state.wheel(Qt.point(0, 24), Qt.point(0, 3), PointerDevice.Mouse, Qt.ScrollUpdate, false, Qt.point(400, 300)))
            compare(state.offsetY, 6)
        }

        function test_presentingReplacesAndBadBytesOpenNothing() {
            verify(!viewer.present("not an image", "x"))
            verify(!viewer.opened)
            verify(viewer.present(cardEditorSupport.pngBytes(100, 100), "first"))
            const first = viewer.viewerState.source
            verify(viewer.present(cardEditorSupport.pngBytes(200, 100), "second"))
            verify(viewer.viewerState.source !== first)
            compare(viewer.viewerState.caption, "second")
            compare(viewer.viewerState.displayedWidth, 200)
            // A click on the backdrop closes; the image itself does not.
            tryVerify(() => viewer.opened)
            const image = findChild(viewer.contentItem, "viewerImage")
            mouseClick(image)
            wait(400)
            verify(viewer.isPresented)
            mouseClick(viewer.contentItem, 20, 300)
            tryVerify(() => !viewer.isPresented)
        }
    }
}
