import QtQuick
import QtWebEngine

// The web view of one rich-content page. Its C++ host makes it with the page's profile and channel,
// decides every navigation, and runs scripts through runScript so that each answer comes back with
// the token it was sent with.
WebEngineView {
    id: view

    // Off for the reader, whose view is always as tall as its side.
    property bool scrollBarsShown: true

    signal scriptFinished(int token, var result)

    function runScript(script, token) {
        view.runJavaScript(script, function (result) { view.scriptFinished(token, result); });
    }

    settings.javascriptCanOpenWindows: false
    settings.javascriptCanAccessClipboard: false
    settings.localContentCanAccessFileUrls: false
    settings.localContentCanAccessRemoteUrls: false
    settings.pluginsEnabled: false
    settings.navigateOnDropEnabled: false
    settings.errorPageEnabled: false
    settings.showScrollBars: scrollBarsShown
}
