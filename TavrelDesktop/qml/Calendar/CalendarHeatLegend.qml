import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// Below the month grid: the four heat colours from less to more, and the month's active days.
Item {
    id: legend
    property int activeDays: 0

    implicitHeight: row.implicitHeight + 8

    Rectangle {
        width: parent.width
        height: 1
        color: Theme.withOpacity(Theme.separator, 0.6)
    }
    RowLayout {
        id: row
        y: 8
        width: parent.width
        spacing: 10
        Text { text: qsTr("Less"); font: legendFont.font; color: Theme.textSecondary }
        Repeater {
            model: ["none", "low", "medium", "high"]
            delegate: Rectangle {
                id: swatch
                required property string modelData
                objectName: "heatSwatch_" + modelData
                implicitWidth: 14
                implicitHeight: 14
                radius: 4
                color: modelData === "none" ? Theme.surfaceMuted : Theme.calendarActivityFill[modelData]
                HoverHandler { id: swatchHover }
                ToolTip.visible: swatchHover.hovered
                ToolTip.delay: 600
                ToolTip.text: Theme.calendarActivityTitle[modelData]
            }
        }
        Text { text: qsTr("More"); font: legendFont.font; color: Theme.textSecondary }
        Item { Layout.fillWidth: true }
        Text {
            objectName: "activeDaysText"
            text: Theme.counted(legend.activeDays, qsTr("active day"))
            textFormat: Text.PlainText
            font: legendFont.font
            color: Theme.textSecondary
        }
    }
    Text {
        id: legendFont
        visible: false
        font.family: Theme.roundedFontFamily
        font.pixelSize: 11
        font.weight: Font.Bold
    }
}
