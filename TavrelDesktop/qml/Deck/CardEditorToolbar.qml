import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// The card editor's formatting row: marks, style and alignment menus, image, formula and link,
// undo and redo. Every control and shortcut waits for the editor to be ready and not busy. While the
// editor page has the keyboard, its own keymap handles bold, italic, underline, undo and redo, so
// those shortcuts are off here and each key acts once.
Rectangle {
    id: toolbar
    property RichCardEditorHost host: null
    // The editor page holds the keyboard.
    property bool editorHasFocus: false
    readonly property bool isAvailable: host !== null && host.isEditorAvailable
    readonly property var activeMarks: host ? host.controller.activeMarks : []
    // The link field's text; kept while the sheet lives, so the next opening shows the last address.
    property string linkURL: "https://"
    readonly property alias linkPopover: linkPopup
    readonly property alias styleMenu: styleMenu
    readonly property alias alignmentMenu: alignmentMenu

    // A command whose result is typed next (a new formula's LaTeX): the sheet gives the page the keyboard.
    signal editorKeyboardWanted()

    implicitHeight: row.implicitHeight + 16
    color: Theme.withOpacity(Theme.surfaceMuted, 0.72)
    enabled: isAvailable

    function send(name) {
        if (toolbar.isAvailable)
            toolbar.host.sendCommand(name)
    }
    function insertFormula() {
        if (!toolbar.isAvailable)
            return
        toolbar.host.sendCommand("insertFormula")
        toolbar.editorKeyboardWanted()
    }
    function openLinkPopover() {
        if (toolbar.isAvailable && !linkPopup.opened)
            linkPopup.open()
    }
    function applyLink() {
        if (toolbar.host && toolbar.host.applyLink(toolbar.linkURL))
            linkPopup.close()
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.withOpacity(Theme.separator, 0.45)
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 18
        anchors.rightMargin: 18
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 5

        CardEditorFormatButton {
            objectName: "boldButton"; symbol: "bold"; helpText: qsTr("Bold")
            isActive: toolbar.activeMarks.indexOf("bold") >= 0
            onClicked: toolbar.send("toggleBold")
        }
        CardEditorFormatButton {
            objectName: "italicButton"; symbol: "italic"; helpText: qsTr("Italic")
            isActive: toolbar.activeMarks.indexOf("italic") >= 0
            onClicked: toolbar.send("toggleItalic")
        }
        CardEditorFormatButton {
            objectName: "underlineButton"; symbol: "underline"; helpText: qsTr("Underline")
            isActive: toolbar.activeMarks.indexOf("underline") >= 0
            onClicked: toolbar.send("toggleUnderline")
        }
        CardEditorFormatButton {
            objectName: "strikethroughButton"; symbol: "strikethrough"; helpText: qsTr("Strikethrough")
            onClicked: toolbar.send("toggleStrikethrough")
        }
        ToolbarDivider {}
        CardEditorFormatButton {
            id: styleButton
            objectName: "styleMenuButton"; symbol: "textformat.size"; label: qsTr("Style")
            onClicked: styleMenu.popup(styleButton, 0, styleButton.height)
            Menu {
                id: styleMenu
                objectName: "styleMenu"
                MenuItem { objectName: "styleText"; text: qsTr("Text"); onTriggered: toolbar.send("setParagraph") }
                MenuItem { objectName: "styleHeading1"; text: qsTr("Heading 1"); onTriggered: toolbar.host.setHeading(1) }
                MenuItem { objectName: "styleHeading2"; text: qsTr("Heading 2"); onTriggered: toolbar.host.setHeading(2) }
                MenuItem { objectName: "styleHeading3"; text: qsTr("Heading 3"); onTriggered: toolbar.host.setHeading(3) }
            }
        }
        CardEditorFormatButton {
            id: alignmentButton
            objectName: "alignmentMenuButton"; symbol: "text.alignleft"; helpText: qsTr("Alignment")
            onClicked: alignmentMenu.popup(alignmentButton, 0, alignmentButton.height)
            Menu {
                id: alignmentMenu
                objectName: "alignmentMenu"
                MenuItem { objectName: "alignLeading"; text: qsTr("Leading"); onTriggered: toolbar.host.setAlignment("leading") }
                MenuItem { objectName: "alignCenter"; text: qsTr("Center"); onTriggered: toolbar.host.setAlignment("center") }
                MenuItem { objectName: "alignTrailing"; text: qsTr("Trailing"); onTriggered: toolbar.host.setAlignment("trailing") }
            }
        }
        ToolbarDivider {}
        CardEditorFormatButton {
            objectName: "imageButton"; symbol: "photo"; helpText: qsTr("Insert image")
            onClicked: toolbar.send("insertImage")
        }
        CardEditorFormatButton {
            objectName: "formulaButton"; symbol: "function"; helpText: qsTr("Insert formula")
            onClicked: toolbar.insertFormula()
        }
        CardEditorFormatButton {
            id: linkButton
            objectName: "linkButton"; symbol: "link"; helpText: qsTr("Insert link (Ctrl+K)")
            onClicked: toolbar.openLinkPopover()
        }
        Item { Layout.fillWidth: true }
        CardEditorFormatButton {
            objectName: "undoButton"; symbol: "arrow.uturn.backward"; helpText: qsTr("Undo")
            onClicked: toolbar.send("undo")
        }
        CardEditorFormatButton {
            objectName: "redoButton"; symbol: "arrow.uturn.forward"; helpText: qsTr("Redo")
            onClicked: toolbar.send("redo")
        }
    }

    // The page's keymap owns these while it has the keyboard.
    readonly property bool pageOwnsEditingKeys: toolbar.editorHasFocus
    Shortcut { sequence: "Ctrl+B"; enabled: toolbar.isAvailable && !toolbar.pageOwnsEditingKeys; onActivated: toolbar.send("toggleBold") }
    Shortcut { sequence: "Ctrl+I"; enabled: toolbar.isAvailable && !toolbar.pageOwnsEditingKeys; onActivated: toolbar.send("toggleItalic") }
    Shortcut { sequence: "Ctrl+U"; enabled: toolbar.isAvailable && !toolbar.pageOwnsEditingKeys; onActivated: toolbar.send("toggleUnderline") }
    Shortcut { sequence: "Ctrl+Z"; enabled: toolbar.isAvailable && !toolbar.pageOwnsEditingKeys; onActivated: toolbar.send("undo") }
    Shortcut { sequence: "Ctrl+Shift+Z"; enabled: toolbar.isAvailable && !toolbar.pageOwnsEditingKeys; onActivated: toolbar.send("redo") }
    // These belong to their controls, wherever the keyboard is.
    Shortcut { sequence: "Ctrl+Shift+I"; enabled: toolbar.isAvailable; onActivated: toolbar.send("insertImage") }
    Shortcut { sequence: "Ctrl+Shift+M"; enabled: toolbar.isAvailable; onActivated: toolbar.insertFormula() }
    Shortcut { sequence: "Ctrl+K"; enabled: toolbar.isAvailable; onActivated: toolbar.openLinkPopover() }

    Popup {
        id: linkPopup
        objectName: "linkPopover"
        parent: linkButton
        y: linkButton.height + 4
        padding: 12
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onOpened: linkField.forceActiveFocus()
        background: Rectangle {
            radius: 10
            color: Theme.backgroundElevated
            border.width: 1
            border.color: Theme.separator
        }
        contentItem: RowLayout {
            spacing: 8
            TextField {
                id: linkField
                objectName: "linkField"
                Layout.preferredWidth: 260
                placeholderText: qsTr("https://…")
                text: toolbar.linkURL
                onTextEdited: toolbar.linkURL = text
                onAccepted: toolbar.applyLink()
            }
            SheetButton {
                objectName: "linkApplyButton"
                role: "prominent"
                text: qsTr("Apply")
                // Only an http, https or mailto address goes to the page.
                enabled: toolbar.host !== null && toolbar.host.linkToSend(toolbar.linkURL) !== ""
                onClicked: toolbar.applyLink()
            }
        }
    }

    component ToolbarDivider: Rectangle {
        Layout.preferredWidth: 1
        Layout.preferredHeight: 20
        Layout.leftMargin: 3
        Layout.rightMargin: 3
        color: Theme.separator
    }
}
