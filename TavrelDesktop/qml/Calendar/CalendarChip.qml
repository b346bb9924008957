import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// One calendar entry as a small tinted bar: colour bar, start time or the kind's symbol, the title cut
// at its end. A chip too narrow for both leaves its start time or symbol out (the tooltip still holds
// it), so a month cell's chip reads as much of the title as fits rather than one letter. A cancelled
// sitting is struck through and faded. Draws only; its wrapper takes the input.
Item {
    id: chipView
    // A chip record of the calendar screen's C++ side: id, kind, title, leadTime, symbolName,
    // helpText, colorToken, isCancelled.
    property var chip: ({})
    property bool isCompact: false
    // The record's fields, copied in one step per new record: a field that stays the same as the
    // page turns leaves everything drawn from it alone.
    property string entryID: ""
    property string title: ""
    property string leadTimeText: ""
    property string symbolName: ""
    property string helpText: ""
    property string colorToken: "blue"
    property bool isCancelled: false
    readonly property color entryColor: Theme.calendarColor[chipView.colorToken]
    readonly property bool hasLeadTime: chipView.leadTimeText !== ""
    // The start time's width, or the symbol's.
    readonly property real leadWidth: chipView.hasLeadTime ? leadTime.width : symbol.width
    // The lead mark stays while the title keeps the room it needs beside it: its whole width, up to
    // that of a few letters.
    readonly property real titleNeed: Math.min(titleText.implicitWidth, 36)
    readonly property bool showsLead: chipView.width - 12 - 4 - chipView.leadWidth - 5 >= chipView.titleNeed
    readonly property real leadSpace: chipView.showsLead ? chipView.leadWidth + 5 : 0

    // Placed by hand: the colour bar at 4, the lead mark 5 after it, the title 5 after that.
    implicitHeight: chipView.isCompact ? 17 : 24
    implicitWidth: 8 + 3 + 5 + chipView.leadSpace + titleText.width
    opacity: chipView.isCancelled ? 0.6 : 1

    Rectangle {
        objectName: "chipBackground"
        anchors.fill: parent
        radius: 4
        color: Theme.withOpacity(chipView.entryColor, chipView.isCancelled ? 0.06 : 0.14)
    }
    // Narrower than its start time, the chip cuts its content at its edge.
    clip: true

    Rectangle {
        objectName: "chipBar"
        x: 4
        anchors.verticalCenter: parent.verticalCenter
        width: 3
        height: chipView.isCompact ? 12 : 19
        radius: 1.5
        color: chipView.entryColor
    }
    Text {
        id: leadTime
        objectName: "chipLeadTime"
        x: 12
        visible: chipView.hasLeadTime && chipView.showsLead
        anchors.verticalCenter: parent.verticalCenter
        text: chipView.leadTimeText
        textFormat: Text.PlainText
        font.family: Theme.roundedFontFamily
        font.pixelSize: Math.round(9.5)
        font.weight: Font.ExtraBold
        color: chipView.entryColor
    }
    SymbolIcon {
        id: symbol
        objectName: "chipSymbol"
        x: 12
        visible: !chipView.hasLeadTime && chipView.showsLead
        anchors.verticalCenter: parent.verticalCenter
        name: chipView.symbolName
        size: 8.5
        color: chipView.entryColor
    }
    Text {
        id: titleText
        objectName: "chipTitle"
        x: 12 + chipView.leadSpace
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, chipView.width - 12 - chipView.leadSpace - 4)
        text: chipView.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font.family: Theme.roundedFontFamily
        font.pixelSize: Math.round(10.5)
        font.weight: Font.DemiBold
        font.strikeout: chipView.isCancelled
        color: Theme.textPrimary
    }
    onChipChanged: readChip()
    Component.onCompleted: readChip()
    function readChip() {
        const record = chipView.chip || {}
        chipView.entryID = record.id || ""
        chipView.title = record.title || ""
        chipView.leadTimeText = record.leadTime || ""
        chipView.symbolName = record.symbolName || ""
        chipView.helpText = record.helpText || ""
        chipView.colorToken = record.colorToken || "blue"
        chipView.isCancelled = !!record.isCancelled
    }

    // The tooltip is made on the first hover rather than with every chip.
    HoverHandler {
        id: hover
        onHoveredChanged: {
            if (!hovered || chipView.ToolTip.delay === 600)
                return
            chipView.ToolTip.delay = 600
            chipView.ToolTip.text = Qt.binding(() => chipView.helpText)
            chipView.ToolTip.visible = Qt.binding(() => hover.hovered && chipView.helpText !== "")
        }
    }
}
