import QtQuick
import QtQuick.Layouts
import Tavrel.Desktop

// The button bar of a calendar editor sheet: "Cancel", then the confirm button, at the trailing edge
// under a hairline. The sheet maps Escape to `cancelRequested` and Return to `confirmRequested`; a
// disabled confirm button takes neither a click nor Return. A failure text, when given, stands
// above the buttons.
Item {
    id: footer
    property string confirmTitle: ""
    property bool isConfirmEnabled: true
    property string errorMessage: ""

    signal cancelRequested()
    signal confirmRequested()

    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + 28

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 1
        color: Theme.separator
        opacity: 0.6
    }
    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        spacing: 10

        RowLayout {
            objectName: "sheetErrorMessage"
            Layout.fillWidth: true
            visible: footer.errorMessage !== ""
            spacing: 6
            SymbolText {
                name: "exclamationmark.triangle"
                size: 13
                color: Theme.dangerText
            }
            Text {
                objectName: "sheetErrorText"
                Layout.fillWidth: true
                text: footer.errorMessage
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.family: Theme.roundedFontFamily
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Theme.dangerText
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Item { Layout.fillWidth: true }
            SheetButton {
                objectName: "sheetCancelButton"
                text: qsTr("Cancel")
                onClicked: footer.cancelRequested()
            }
            SheetButton {
                objectName: "sheetConfirmButton"
                role: "prominent"
                text: footer.confirmTitle
                enabled: footer.isConfirmEnabled
                onClicked: footer.confirmRequested()
            }
        }
    }
}
