import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// A capsule control of a header's trailing area: an optional symbol and the title in `tint` on the
// muted surface. Dimmed to 0.45 while disabled. The tooltip is `helpText`, else the title.
AbstractButton {
    id: pill
    property string systemImage: ""
    property color tint: Theme.textSecondary
    property string helpText: ""

    implicitHeight: 30
    implicitWidth: row.implicitWidth + 26
    opacity: enabled ? 1 : 0.45
    hoverEnabled: true
    ToolTip.visible: hovered
    ToolTip.delay: 600
    ToolTip.text: helpText !== "" ? helpText : text

    background: Rectangle {
        radius: height / 2
        color: Theme.neutral.surfaceMuted
        border.width: pill.visualFocus ? 2 : 0
        border.color: Theme.accentStrong
    }
    contentItem: Item {
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 5
            SymbolText {
                visible: pill.systemImage !== ""
                name: pill.systemImage
                size: 11
                color: pill.tint
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                objectName: "pillTitle"
                text: pill.text
                textFormat: Text.PlainText
                font.family: Theme.roundedFontFamily
                font.pixelSize: 13
                font.weight: Font.Black
                color: pill.tint
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
