import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// The colour choice of calendar entries: one swatch per colour in their fixed order, the chosen one
// ringed in the text colour. It keeps no choice of its own: `selection` is the caller's value and a
// press on a swatch reports its colour through `picked`. One Tab stop; Left and Right pick the
// neighbouring colour.
Item {
    id: row
    // The raw colour name ("blue" ... "gray").
    property string selection: "blue"
    readonly property var tokens: ["blue", "green", "orange", "red", "purple", "pink", "teal", "gray"]
    signal picked(string token)

    implicitWidth: swatches.implicitWidth
    implicitHeight: swatches.implicitHeight
    activeFocusOnTab: true
    Accessible.role: Accessible.List
    Accessible.name: qsTr("Colour")

    function pickNeighbour(step) {
        const index = tokens.indexOf(selection)
        const next = Math.max(0, Math.min(tokens.length - 1, (index < 0 ? 0 : index) + step))
        if (tokens[next] !== selection)
            picked(tokens[next])
    }
    Keys.onLeftPressed: pickNeighbour(-1)
    Keys.onRightPressed: pickNeighbour(1)

    // The keyboard focus around the whole row.
    Rectangle {
        objectName: "colorRowFocusRing"
        anchors.fill: swatches
        anchors.margins: -3
        radius: height / 2
        color: "transparent"
        visible: row.activeFocus
        border.width: 2
        border.color: Theme.accentStrong
    }

    Row {
        id: swatches
        spacing: 7
        Repeater {
            model: row.tokens
            delegate: AbstractButton {
                id: swatch
                required property string modelData
                required property int index
                readonly property bool isSelected: modelData === row.selection
                objectName: "colorSwatch_" + modelData
                implicitWidth: 17
                implicitHeight: 17
                focusPolicy: Qt.NoFocus
                hoverEnabled: true
                Accessible.role: Accessible.RadioButton
                Accessible.name: Theme.calendarColorTitle[modelData]
                Accessible.checked: isSelected
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: Theme.calendarColorTitle[modelData]
                background: Rectangle {
                    objectName: "swatchDisc"
                    radius: width / 2
                    color: Theme.calendarColor[swatch.modelData]
                    // Drawn inside the disc's edge: a selected swatch shows a 13 point disc in its ring.
                    border.width: swatch.isSelected ? 2 : 0
                    border.color: Theme.textPrimary
                }
                onClicked: row.picked(modelData)
            }
        }
    }
}
