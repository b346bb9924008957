import QtQuick
import Tavrel.Desktop

// One card side drawn read-only by a card reader host (RichCardReaderHost). Until the host shows
// exactly this side and theme, its web view is invisible, covered by the loading placeholder or by a
// plain-text preview of the side's first blocks: 1 point high before the first side, and as high as
// the side before while the next one is drawn, so the card does not jump.
Item {
    id: root

    // The reader host whose web view this view lays out; shared hosts keep what they show.
    property QtObject host
    // The side as its JSON object, and "light" or "dark".
    property var side: ({ "blocks": [] })
    property string theme: "light"
    property bool showsLoadingIndicator: false

    // A tapped image: {attachmentID, data, caption}, each null when absent.
    signal imageTapped(var tap)

    readonly property bool showing: host !== null && host.isRendered && host.isShowingSide(side, theme)
    readonly property Item webView: host ? host.webView : null

    implicitWidth: 320
    implicitHeight: Math.max(webSlot.height, cover.visible ? cover.height : 0)

    function renderRequested() {
        if (host)
            host.renderSide(side, theme);
    }

    function adoptWebView() {
        if (!webView)
            return;
        webView.parent = webSlot;
        webView.anchors.fill = webSlot;
        // Read-only: once Tab lands in a page, the page keeps every later Tab, so the review
        // sheet's answer field and buttons could no longer be reached from the keyboard.
        keepOutOfTabChain(webView);
    }

    function keepOutOfTabChain(item) {
        item.activeFocusOnTab = false;
        item.focus = false;
        for (let i = 0; i < item.children.length; ++i)
            keepOutOfTabChain(item.children[i]);
    }

    onSideChanged: renderRequested()
    onThemeChanged: renderRequested()
    onWebViewChanged: adoptWebView()
    onShowingChanged: {
        fadeIn.stop();
        if (!showing) {
            webSlot.opacity = 0;
            return;
        }
        fadeIn.start();
        // The page's own view item comes with its first drawing.
        if (webView)
            keepOutOfTabChain(webView);
    }
    Component.onCompleted: {
        adoptWebView();
        renderRequested();
        // A shared host may already show this side.
        webSlot.opacity = showing ? 1 : 0;
    }

    Connections {
        target: root.host
        enabled: root.visible
        function onImageTapped(tap) { root.imageTapped(tap); }
    }
    // The page's view item can also come later than the first drawing (a slow or reloaded page).
    Connections {
        target: root.webView
        function onChildrenChanged() { root.keepOutOfTabChain(root.webView); }
    }

    Item {
        id: webSlot
        // The height of the side shown last.
        property real shownHeight: 1
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: root.showing && root.host ? Math.max(1, root.host.height) : shownHeight
        // A side no longer asked for goes at once: the page still shows it until the next is drawn.
        opacity: 0
        Accessible.ignored: !root.showing
        onHeightChanged: if (root.showing) shownHeight = height
        Behavior on height { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
        NumberAnimation on opacity {
            id: fadeIn
            running: false
            to: 1
            duration: 120
            easing.type: Easing.OutQuad
        }
    }

    // The page keeps no wheel for itself: the column around it scrolls.
    ReaderWheelRelay {
        anchors.fill: webSlot
    }

    Item {
        id: cover
        visible: !root.showing
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: root.showsLoadingIndicator ? placeholder.implicitHeight : Math.max(44, preview.implicitHeight)

        RichContentLoadingPlaceholder {
            id: placeholder
            visible: root.showsLoadingIndicator
            width: parent.width
            height: implicitHeight
        }

        Column {
            id: preview
            visible: !root.showsLoadingIndicator
            width: parent.width
            spacing: 8

            Repeater {
                model: root.host && !root.showsLoadingIndicator ? root.host.previewTextsOfSide(root.side) : []
                delegate: Text {
                    required property string modelData
                    width: preview.width
                    text: modelData
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 6
                    elide: Text.ElideRight
                    color: root.theme === "dark" ? "#f2f2f2" : "#1c1c1e"
                    font.pixelSize: 14
                }
            }
        }
    }
}
