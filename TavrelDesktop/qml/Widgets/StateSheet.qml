import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "KeyboardFocus.js" as KeyboardFocus
import Tavrel.Desktop

// The one modal sheet of the screens, shown while `isPresented` is true (bind it to the screen's
// flag). A fixed-size panel with a header bar (the title at 17 points, heavy; "Cancel", bordered, on
// Escape; the confirming button, filled with the accent, on Return unless a button has the focus) over a 1-point separator at 0.6,
// then the content. "Cancel" emits `cancelled`; the confirming button emits `confirmed` and the
// screen lowers its flag once the change is stored. Any closing emits `dismissed`, where the
// screen lowers its flag.
Popup {
    id: sheet
    property bool isPresented: false
    property string title: ""
    // A second line under the title (a folder's name); none when empty.
    property string subtitle: ""
    property string cancelTitle: qsTr("Cancel")
    property string confirmTitle: qsTr("Done")
    // A symbol before the title (a level's star); none when empty.
    property string systemImage: ""
    property color systemImageColor: Theme.textPrimary
    property bool showsConfirm: true
    // Sheets without a Cancel button still close on Escape.
    property bool showsCancel: true
    property bool confirmEnabled: true
    // Sheets that draw their own title and button bars leave this one out; Escape and Return still
    // cancel and confirm.
    property bool showsHeaderBar: true
    default property alias content: body.data

    signal cancelled()
    signal confirmed()
    signal dismissed()

    function cancel() {
        cancelled()
        close()
    }
    function confirm() {
        if (showsConfirm && confirmEnabled)
            confirmed()
    }
    // Return and Enter press a button the keyboard focused (Cancel, a sheet's own choices) as Space
    // does; anywhere else they confirm.
    function answerReturn(focused) {
        if (!KeyboardFocus.pressFocusedButton(focused))
            confirm()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.NoAutoClose
    padding: 0
    width: 440
    height: 320

    onIsPresentedChanged: isPresented ? open() : close()
    Component.onCompleted: if (isPresented) open()
    onClosed: if (isPresented) dismissed()

    Overlay.modal: Rectangle {
        color: Theme.isDark ? Qt.rgba(0, 0, 0, 0.45) : Qt.rgba(0.06, 0.15, 0.18, 0.22)
    }
    background: Rectangle {
        radius: 14
        color: Theme.backgroundElevated
        border.width: 1
        border.color: Theme.separator
        BoxShadow {
            cornerRadius: 14
            blur: 24
            offsetY: 12
            color: Qt.rgba(0, 0, 0, Theme.isDark ? 0.45 : 0.16)
        }
    }
    contentItem: FocusScope {
        focus: true
        Keys.onEscapePressed: sheet.cancel()
        Keys.onReturnPressed: sheet.answerReturn(Window.activeFocusItem)
        Keys.onEnterPressed: sheet.answerReturn(Window.activeFocusItem)

        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 16
                visible: sheet.showsHeaderBar
                spacing: 10
                SymbolIcon {
                    objectName: "sheetSymbol"
                    visible: sheet.systemImage !== ""
                    name: sheet.systemImage
                    size: 17
                    color: sheet.systemImageColor
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 1
                    Text {
                        objectName: "sheetTitle"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignLeft
                        text: sheet.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.family: Theme.roundedFontFamily
                        font.pixelSize: 17
                        font.weight: Font.ExtraBold
                        color: Theme.textPrimary
                    }
                    Text {
                        objectName: "sheetSubtitle"
                        Layout.fillWidth: true
                        visible: sheet.subtitle !== ""
                        horizontalAlignment: Text.AlignLeft
                        text: sheet.subtitle
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.family: Theme.roundedFontFamily
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: Theme.textSecondary
                    }
                }
                SheetButton {
                    objectName: "cancelButton"
                    visible: sheet.showsCancel
                    text: sheet.cancelTitle
                    onClicked: sheet.cancel()
                }
                SheetButton {
                    objectName: "confirmButton"
                    role: "prominent"
                    visible: sheet.showsConfirm
                    enabled: sheet.confirmEnabled
                    text: sheet.confirmTitle
                    onClicked: sheet.confirm()
                }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                visible: sheet.showsHeaderBar
                color: Theme.separator
                opacity: 0.6
            }
            Item {
                id: body
                objectName: "sheetBody"
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
        }
    }
}
