import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// A link written in the note: its symbol, its text and the section it names. A broken link (no note
// has its title) is drawn in the warning colour and makes its note when clicked.
AbstractButton {
    id: link
    property string label: ""
    property string section: ""
    property bool isBroken: false
    property string help: ""

    Layout.fillWidth: true
    Accessible.name: label
    hoverEnabled: true
    ToolTip.visible: hovered
    ToolTip.text: help
    ToolTip.delay: 600

    contentItem: RowLayout {
        spacing: 6
        SymbolIcon {
            objectName: "linkSymbol"
            name: link.isBroken ? "questionmark.circle" : "link"
            size: 10
            font.weight: Font.DemiBold
            color: link.isBroken ? Theme.warning : Theme.textTertiary
        }
        Text {
            objectName: "linkLabel"
            Layout.fillWidth: link.section === ""
            // Room is left for the section it names.
            Layout.maximumWidth: link.section === "" ? -1 : 170
            text: link.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.family: Theme.roundedFontFamily
            font.pixelSize: 12
            font.weight: Font.Medium
            color: link.isBroken ? Theme.textSecondary : Theme.textPrimary
        }
        Text {
            objectName: "linkSection"
            visible: link.section !== ""
            Layout.fillWidth: true
            text: "# " + link.section
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.family: Theme.roundedFontFamily
            font.pixelSize: Math.round(10.5)
            color: Theme.textTertiary
        }
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
