import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// A chip that can be clicked, opened in its menu and dragged: a click asks the screen to open the
// entry's popover here, a secondary click shows the chip menu, and a drag carries the entry's id as
// plain text, offered as a copy only. Its taps stay its own, so the day under it neither selects nor
// asks for a new mark. Tab reaches a chip that holds an entry: Space or Return opens it, the menu key
// or Shift+F10 shows its menu; a click takes no focus, so the ring shows only for the keyboard.
CalendarChip {
    id: button
    // The calendar screen: openEntry(chip, source, anchor) and the screen's actions.
    property Item screen: null
    // "board" or "panel".
    property string source: "board"

    // Unnamed while it holds no entry (a month cell's spare chip).
    objectName: entryID !== "" ? "chip_" + source + "_" + entryID : ""
    activeFocusOnTab: entryID !== ""
    Accessible.role: Accessible.Button
    Accessible.name: title

    Keys.onPressed: event => {
        if (!button.screen || button.entryID === "")
            return
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            button.screen.openEntry(button.chip, button.source, button)
        } else if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && event.modifiers & Qt.ShiftModifier)) {
            event.accepted = true
            button.screen.openChipMenu(button.chip.id, button)
        }
    }
    Rectangle {
        objectName: "focusRing"
        anchors.fill: parent
        radius: 4
        color: "transparent"
        visible: button.activeFocus
        border.width: 2
        border.color: Theme.accentStrong
    }

    // First, so that it watches the press the tap handler then takes, and takes over once it moves.
    DragHandler {
        id: drag
        objectName: "chipDrag"
        target: null
    }
    TapHandler {
        objectName: "chipTap"
        // Grabbed on press, so the day's own tap handlers never see the chip's taps.
        gesturePolicy: TapHandler.WithinBounds
        onTapped: if (button.screen) button.screen.openEntry(button.chip, button.source, button)
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        gesturePolicy: TapHandler.WithinBounds
        onTapped: if (button.screen) button.screen.openChipMenu(button.chip.id)
    }
    Drag.active: drag.active
    Drag.dragType: Drag.Automatic
    Drag.supportedActions: Qt.CopyAction
    Drag.proposedAction: Qt.CopyAction
    Drag.mimeData: ({ "text/plain": button.entryID })
}
