import QtQuick

// Shows the web view of a rich editor (a WebEngineEditor, which owns it) filling this item.
Item {
    id: root

    // The editor whose web view is shown.
    property QtObject editor

    readonly property Item webView: editor ? editor.webView : null

    function adoptWebView() {
        if (!webView)
            return;
        webView.parent = root;
        webView.anchors.fill = root;
    }

    onWebViewChanged: adoptWebView()
    Component.onCompleted: adoptWebView()
}
