.pragma library
.import QtQuick.Templates as T

// Presses a button that the keyboard focused, the one showing its ring, as Space would, and says
// whether it did: Return and Enter in a sheet press such a button, and otherwise do the sheet's own
// work (confirm, save). A button last clicked, without its ring, is left to the sheet.
function pressFocusedButton(focused) {
    if (!(focused instanceof T.AbstractButton) || !focused.visualFocus)
        return false
    if (!focused.enabled)
        return true
    if (focused.action) {
        focused.action.trigger(focused)
        return true
    }
    if (focused.checkable)
        focused.toggle()
    focused.clicked()
    return true
}
