import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// One calendar entry as a small tinted bar: colour bar, start time or the kind's symbol, the title cut
// at its end. A cancelled sitting is struck through and faded. Draws only; its wrapper takes the input.
Item {
    id: chipView
    // A chip record of the calendar screen's C++ side: id, kind, title, leadTime, symbolName,
    // helpText, colorToken, isCancelled.
    property var chip: ({})
    property bool isCompact: false
    readonly property color entryColor: Theme.calendarColor[chipView.chip.colorToken || "blue"]
    readonly property bool isCancelled: !!chipView.chip.isCancelled

    implicitHeight: chipView.isCompact ? 17 : 24
    implicitWidth: row.implicitWidth + 8
    opacity: chipView.isCancelled ? 0.6 : 1

    Rectangle {
        objectName: "chipBackground"
        anchors.fill: parent
        radius: 4
        color: Theme.withOpacity(chipView.entryColor, chipView.isCancelled ? 0.06 : 0.14)
    }
    // Narrower than its start time, the chip cuts its content at its edge.
    clip: true

    Row {
        id: row
        x: 4
        width: parent.width - 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 5
        Rectangle {
            objectName: "chipBar"
            anchors.verticalCenter: parent.verticalCenter
            width: 3
            height: chipView.isCompact ? 12 : 19
            radius: 1.5
            color: chipView.entryColor
        }
        Text {
            id: leadTime
            objectName: "chipLeadTime"
            visible: (chipView.chip.leadTime || "") !== ""
            anchors.verticalCenter: parent.verticalCenter
            text: chipView.chip.leadTime || ""
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: Math.round(9.5)
            font.weight: Font.ExtraBold
            color: chipView.entryColor
        }
        SymbolIcon {
            id: symbol
            objectName: "chipSymbol"
            visible: !leadTime.visible
            anchors.verticalCenter: parent.verticalCenter
            name: chipView.chip.symbolName || ""
            size: 8.5
            color: chipView.entryColor
        }
        Text {
            objectName: "chipTitle"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, row.width - 3 - (leadTime.visible ? leadTime.width : symbol.width) - 10)
            text: chipView.chip.title || ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.family: Theme.roundedFontFamily
            font.pixelSize: Math.round(10.5)
            font.weight: Font.DemiBold
            font.strikeout: chipView.isCancelled
            color: Theme.textPrimary
        }
    }
    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered && (chipView.chip.helpText || "") !== ""
    ToolTip.delay: 600
    ToolTip.text: chipView.chip.helpText || ""
}
