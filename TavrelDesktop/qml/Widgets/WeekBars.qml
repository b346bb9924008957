import QtQuick
import QtQuick.Layouts
import Tavrel.Desktop

// A bar chart of whole numbers with a label under each bar, and optionally each value above it.
// A bar is (height of its area) × value ÷ the largest value (at least 1) high, never under 6 points;
// the bar at `highlightedIndex` (-1: none) is drawn in the warning colour, the others on the accent
// gradient. The chart has no height of its own: the screen sizes it and the bars scale.
Item {
    id: chart
    property var values: []
    property var labels: []
    property int highlightedIndex: -1
    property bool showsValues: false

    readonly property real largest: {
        let m = 1
        for (let i = 0; i < values.length; ++i)
            m = Math.max(m, values[i])
        return m
    }

    RowLayout {
        anchors.fill: parent
        spacing: 12
        Repeater {
            model: chart.values.length
            delegate: ColumnLayout {
                id: column
                required property int index
                readonly property real value: chart.values[index]
                readonly property bool highlighted: index === chart.highlightedIndex
                objectName: "column" + index
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                spacing: 8
                Text {
                    objectName: "value"
                    Layout.alignment: Qt.AlignHCenter
                    visible: chart.showsValues
                    text: Number(column.value).toFixed(0)
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: Math.round(11.5)
                    font.weight: Font.DemiBold
                    color: Theme.textSecondary
                }
                Item {
                    id: area
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    readonly property real barHeight: {
                        const h = area.height * column.value / chart.largest
                        return isNaN(h) ? 6 : Math.max(h, 6)
                    }
                    Rectangle {
                        objectName: "bar"
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: area.barHeight
                        radius: 9
                        visible: column.highlighted
                        color: Theme.warning
                    }
                    DiagonalGradient {
                        objectName: "gradientBar"
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: area.barHeight
                        radius: 9
                        visible: !column.highlighted
                        gradient: Theme.desktopAccent
                    }
                }
                Text {
                    objectName: "label"
                    Layout.alignment: Qt.AlignHCenter
                    text: column.index < chart.labels.length ? chart.labels[column.index] : ""
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: column.highlighted ? Theme.textPrimary : Theme.textSecondary
                }
            }
        }
    }
}
