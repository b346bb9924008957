import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// A link written in the note: its symbol, its text and the section it names. A broken link (no note
// has its title) is drawn in the warning colour and makes its note when clicked. Plain items with a
// tap handler: a note with many links makes many rows at once.
Item {
    id: link
    property string label: ""
    property string section: ""
    property bool isBroken: false
    property string help: ""
    signal clicked()

    implicitHeight: labelText.implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: label
    ToolTip.visible: hover.hovered
    ToolTip.text: help
    ToolTip.delay: 600
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: link.clicked() }

    SymbolIcon {
        id: symbol
        objectName: "linkSymbol"
        anchors.verticalCenter: parent.verticalCenter
        name: link.isBroken ? "questionmark.circle" : "link"
        size: 10
        font.weight: Font.DemiBold
        color: link.isBroken ? Theme.warning : Theme.textTertiary
    }
    Text {
        id: labelText
        objectName: "linkLabel"
        x: symbol.width + 6
        anchors.verticalCenter: parent.verticalCenter
        // Room is left for the section it names.
        width: Math.min(implicitWidth, link.width - x - (link.section === "" ? 0 : Math.min(sectionText.implicitWidth + 6, 90)))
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
        id: sectionText
        objectName: "linkSection"
        visible: link.section !== ""
        x: labelText.x + labelText.width + 6
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, link.width - x)
        text: "# " + link.section
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font.family: Theme.roundedFontFamily
        font.pixelSize: Math.round(10.5)
        color: Theme.textTertiary
    }
}
