import QtQuick

// A hidden slot of the window for the review readers' web views: shortly after the window opens it
// asks the review presenter for the readers, and keeps each view here whenever no sheet lays it out.
// A page only loads and draws while its view is in a window, so the first review finds both pages
// ready instead of starting them. Never seen and never takes input or focus.
Item {
    id: parking

    // The window's review presenter (ReviewPresenter), or null.
    property QtObject reviews: null
    // How long after the window's content is made the readers are asked for: the first frames and
    // the editor's prepared page come first.
    property int prepareDelay: 900

    // A width a card side is drawn at, so the page's first layout is a real one; 1 point high.
    width: 480
    height: 1
    opacity: 0
    enabled: false
    z: -1
    Accessible.ignored: true

    component Slot: Item {
        id: slot
        property QtObject host: null
        readonly property Item webView: host ? host.webView : null

        anchors.fill: parent

        function park() {
            // A sheet that lays the view out keeps it until it lets it go.
            if (!slot.webView || slot.webView.parent !== null)
                return;
            slot.webView.parent = slot;
            slot.webView.anchors.fill = slot;
        }

        onWebViewChanged: park()
        Connections {
            target: slot.webView
            // Let go by a closing sheet: back here once the sheet's views are gone.
            function onParentChanged() { Qt.callLater(() => slot.park()) }
        }
    }

    Timer {
        interval: parking.prepareDelay
        running: parking.reviews !== null
        onTriggered: parking.reviews.prepareReaders()
    }

    Slot {
        objectName: "parkedFrontReader"
        host: parking.reviews ? parking.reviews.preparedFrontReader : null
    }
    Slot {
        objectName: "parkedBackReader"
        host: parking.reviews ? parking.reviews.preparedBackReader : null
    }
    Slot {
        objectName: "parkedSpareFrontReader"
        host: parking.reviews ? parking.reviews.preparedSpareFrontReader : null
    }
}
