import QtQuick

// Keeps the control that holds the keyboard focus inside `flickable`'s view: one that Tab reaches
// above or below the fold scrolls in by the least distance, so the focus is always seen. Focus
// that a click or the code gives moves nothing.
Item {
    id: follower
    // Draws nothing and takes no place in a layout.
    visible: false
    // The Flickable to scroll (a ScrollView's contentItem).
    property Flickable flickable: null
    property real margin: 12

    function follow() {
        const view = follower.flickable
        const focused = follower.Window.activeFocusItem
        if (!view || !focused || !view.visible)
            return
        // Controls tell how they got the focus; a plain item takes it from Tab alone.
        if (focused.focusReason !== undefined && focused.focusReason !== Qt.TabFocusReason
                && focused.focusReason !== Qt.BacktabFocusReason)
            return
        let inside = false
        for (let item = focused.parent; item && !inside; item = item.parent)
            inside = item === view.contentItem
        if (!inside)
            return
        const top = focused.mapToItem(view.contentItem, 0, 0).y
        const bottom = top + focused.height
        const lowest = Math.max(view.originY, view.originY + view.contentHeight - view.height)
        if (top - margin < view.contentY)
            view.contentY = Math.max(view.originY, top - margin)
        else if (bottom + margin > view.contentY + view.height)
            view.contentY = Math.min(lowest, Math.min(top - margin, bottom + margin - view.height))
    }

    Connections {
        target: follower.Window.window
        function onActiveFocusItemChanged() { follower.follow() }
    }
}
