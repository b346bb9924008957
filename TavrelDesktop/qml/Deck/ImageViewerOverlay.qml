import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// The card image viewer: an overlay over the whole main window (not the screen) with a dimmed
// backdrop, the image fitted and centred, zoomed and panned with the wheel, the trackpad, a pinch,
// a drag and a double click, four round buttons at the top right and the caption at the bottom.
// `present(image, caption)` shows an image (its bytes or a QImage) and replaces any open one; the
// keys −, =, 0 and Esc act only while it is shown. A click on the backdrop closes it.
Popup {
    id: viewer
    objectName: "imageViewer"

    readonly property CardImageViewerState viewerState: CardImageViewerState {}
    readonly property bool isPresented: viewerState.isPresented

    // False, showing nothing, when the bytes are no image.
    function present(image, caption) {
        const shown = viewerState.present(image, caption || "")
        if (shown)
            open()
        return shown
    }
    function dismiss() {
        close()
    }

    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    modal: true
    dim: false
    focus: true
    padding: 0
    closePolicy: Popup.NoAutoClose
    onClosed: viewerState.close()
    onWidthChanged: viewerState.setViewSize(width, height)
    onHeightChanged: viewerState.setViewSize(width, height)
    Component.onCompleted: viewerState.setViewSize(width, height)

    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 140 } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 120 } }

    background: Rectangle { color: Qt.rgba(0, 0, 0, 0.94) }

    contentItem: Item {
        id: stage
        objectName: "imageViewerStage"

        // Keys without modifiers, only while the viewer is shown.
        Shortcut { sequence: "-"; enabled: viewer.opened; onActivated: viewer.viewerState.zoomOut() }
        Shortcut { sequence: "="; enabled: viewer.opened; onActivated: viewer.viewerState.zoomIn() }
        Shortcut { sequence: "0"; enabled: viewer.opened; onActivated: viewer.animated(() => viewer.viewerState.fitToScreen()) }
        Shortcut { sequence: "Escape"; enabled: viewer.opened; onActivated: viewer.dismiss() }

        // A click on the backdrop, outside the image and the buttons, closes.
        TapHandler {
            onTapped: (point) => {
                const local = image.mapFromItem(stage, point.position)
                if (!image.contains(local))
                    viewer.dismiss()
            }
        }
        WheelHandler {
            target: null
            acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
            onWheel: (event) => {
                viewer.viewerState.wheel(event.angleDelta, event.pixelDelta,
                                         event.device ? event.device.type : PointerDevice.Mouse, event.phase,
                                         (event.modifiers & Qt.ControlModifier) !== 0, Qt.point(event.x, event.y))
            }
        }
        PinchHandler {
            id: pinch
            target: null
            property real lastScale: 1
            onActiveChanged: lastScale = 1
            onActiveScaleChanged: {
                if (activeScale > 0 && lastScale > 0)
                    viewer.viewerState.pinch(activeScale / lastScale, centroid.position)
                lastScale = activeScale
            }
        }

        Image {
            id: image
            objectName: "viewerImage"
            source: viewer.viewerState.source
            width: viewer.viewerState.displayedWidth
            height: viewer.viewerState.displayedHeight
            x: (stage.width - width) / 2 + viewer.viewerState.offsetX
            y: (stage.height - height) / 2 + viewer.viewerState.offsetY
            fillMode: Image.Stretch
            smooth: true
            mipmap: true
            cache: false
            Behavior on width { enabled: viewer.animatesZoom; NumberAnimation { duration: 160; easing.type: Easing.OutQuad } }
            Behavior on height { enabled: viewer.animatesZoom; NumberAnimation { duration: 160; easing.type: Easing.OutQuad } }

            DragHandler {
                target: null
                dragThreshold: 10
                onTranslationChanged: if (active) viewer.viewerState.dragTo(translation.x, translation.y)
                onActiveChanged: if (!active) viewer.viewerState.endDrag()
            }
            // The double click as the platform reports it; a single click on the image does nothing.
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton
                onDoubleClicked: viewer.animated(() => viewer.viewerState.toggleZoom())
            }
        }

        Row {
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.topMargin: 18
            anchors.rightMargin: 18
            spacing: 10
            ViewerButton { objectName: "zoomOutButton"; symbol: "minus.magnifyingglass"; helpText: qsTr("Zoom out (\u2212)"); onClicked: viewer.viewerState.zoomOut() }
            ViewerButton { objectName: "zoomInButton"; symbol: "plus.magnifyingglass"; helpText: qsTr("Zoom in (+)"); onClicked: viewer.viewerState.zoomIn() }
            ViewerButton { objectName: "fitButton"; symbol: "arrow.up.left.and.down.right.magnifyingglass"; helpText: qsTr("Fit to screen (0)"); onClicked: viewer.animated(() => viewer.viewerState.fitToScreen()) }
            ViewerButton { objectName: "closeViewerButton"; symbol: "xmark"; helpText: qsTr("Close (Esc)"); onClicked: viewer.dismiss() }
        }

        Rectangle {
            objectName: "viewerCaption"
            visible: viewer.viewerState.caption !== ""
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 22
            width: Math.min(captionText.implicitWidth + 32, stage.width - 64)
            height: captionText.implicitHeight + 18
            radius: height / 2
            color: Qt.rgba(0, 0, 0, 0.45)
            Text {
                id: captionText
                anchors.centerIn: parent
                width: parent.width - 32
                text: viewer.viewerState.caption
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                font.family: Theme.roundedFontFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Qt.rgba(1, 1, 1, 0.85)
            }
        }
    }

    // Fit and the double click ease over 0.16 s; the other steps follow the input at once.
    property bool animatesZoom: false
    function animated(step) {
        animatesZoom = true
        step()
        animationEnd.restart()
    }
    Timer { id: animationEnd; interval: 170; onTriggered: viewer.animatesZoom = false }

    component ViewerButton: AbstractButton {
        id: button
        property string symbol: ""
        property string helpText: ""
        width: 32
        height: 32
        hoverEnabled: true
        focusPolicy: Qt.NoFocus
        Accessible.name: helpText
        ToolTip.visible: hovered
        ToolTip.text: helpText
        ToolTip.delay: 600
        background: Rectangle { radius: 16; color: Qt.rgba(1, 1, 1, button.down ? 0.24 : 0.16) }
        contentItem: SymbolIcon {
            name: button.symbol
            size: 15
            color: "white"
            font.bold: true
        }
    }
}
