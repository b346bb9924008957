import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// The "Colour" row of a calendar sheet: the eight calendar colours as dots, the chosen one ringed.
// One stop of the Tab chain; Left and Right move the choice, a click picks a dot.
RowLayout {
    id: row
    property string colorToken: "blue"
    readonly property var tokens: ["blue", "green", "orange", "red", "purple", "pink", "teal", "gray"]

    signal picked(string colorToken)

    function step(direction) {
        const index = tokens.indexOf(colorToken)
        const next = Math.max(0, Math.min(tokens.length - 1, (index < 0 ? 0 : index) + direction))
        if (tokens[next] !== colorToken)
            picked(tokens[next])
    }

    Layout.fillWidth: true
    spacing: 10

    Text {
        Layout.preferredWidth: 84
        text: qsTr("Colour")
        textFormat: Text.PlainText
        font.family: Theme.roundedFontFamily
        font.pixelSize: 13
        font.weight: Font.Medium
        color: Theme.textPrimary
    }
    FocusScope {
        id: swatches
        objectName: "colorSwatches"
        Layout.fillWidth: true
        implicitHeight: 26
        activeFocusOnTab: true
        Accessible.role: Accessible.RadioButton
        Accessible.name: qsTr("Colour") + ", " + (Theme.calendarColorTitle[row.colorToken] || "")
        Keys.onLeftPressed: row.step(-1)
        Keys.onRightPressed: row.step(1)

        Rectangle {
            anchors.fill: swatchRow
            anchors.margins: -3
            radius: 8
            visible: swatches.activeFocus
            color: "transparent"
            border.width: 2
            border.color: Theme.accentStrong
        }
        Row {
            id: swatchRow
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Repeater {
                model: row.tokens
                delegate: Item {
                    id: swatch
                    required property string modelData
                    readonly property bool isSelected: modelData === row.colorToken
                    objectName: "colorSwatch_" + modelData
                    width: 24
                    height: 24
                    Rectangle {
                        anchors.fill: parent
                        radius: width / 2
                        visible: swatch.isSelected
                        color: "transparent"
                        border.width: 2
                        border.color: Theme.calendarColor[swatch.modelData]
                    }
                    Rectangle {
                        anchors.centerIn: parent
                        width: 16
                        height: 16
                        radius: 8
                        color: Theme.calendarColor[swatch.modelData]
                    }
                    ToolTip.visible: hover.hovered
                    ToolTip.delay: 600
                    ToolTip.text: Theme.calendarColorTitle[swatch.modelData] || ""
                    HoverHandler { id: hover }
                    TapHandler { onTapped: if (!swatch.isSelected) row.picked(swatch.modelData) }
                }
            }
        }
    }
}
