import QtQuick
import Tavrel.Desktop

// A day's drop target: it takes, as a copy, only plain text that names a loaded entry, and moves that
// entry to the day. Other text (a drag from another program) is refused, so its source keeps it.
DropArea {
    id: area
    property Item screen: null
    property string day: ""

    keys: ["text/plain"]
    onEntered: drag => {
        if (area.screen && area.screen.actions.acceptsDrop(drag.text))
            drag.accept(Qt.CopyAction)
        else
            drag.accepted = false
    }
    onDropped: drop => {
        if (area.dropText(drop.text))
            drop.accept(Qt.CopyAction)
        else
            drop.accepted = false
    }
    // What a drop of this text does here; false when refused.
    function dropText(text) {
        return !!area.screen && area.screen.actions.drop(text, area.day)
    }
}
