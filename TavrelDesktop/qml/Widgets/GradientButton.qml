import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// A full-width button on the accent gradient: symbol, title and, when `count` is set (0 included),
// "· " and the count at 90% opacity, in the rounded face at 14.5 points, heavy. An accent glow below.
AbstractButton {
    id: control
    property string title: ""
    property string systemImage: ""
    // A whole number, or undefined for none.
    property var count: undefined
    readonly property bool hasCount: count !== undefined && count !== null

    topPadding: 13
    bottomPadding: 13
    leftPadding: 16
    rightPadding: 16
    opacity: down ? 0.85 : 1
    Accessible.name: title

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: control.systemImage !== ""
                name: control.systemImage
                size: 14.5
                color: Theme.onAccent
            }
            Text {
                objectName: "title"
                anchors.verticalCenter: parent.verticalCenter
                text: control.title
                textFormat: Text.PlainText
                font.family: Theme.roundedFontFamily
                font.pixelSize: Math.round(14.5)
                font.weight: Font.ExtraBold
                color: Theme.onAccent
            }
            Text {
                objectName: "count"
                anchors.verticalCenter: parent.verticalCenter
                visible: control.hasCount
                text: control.hasCount ? qsTr("· %1").arg(Number(control.count).toFixed(0)) : ""
                font.family: Theme.roundedFontFamily
                font.pixelSize: Math.round(14.5)
                font.weight: Font.ExtraBold
                color: Theme.onAccent
                opacity: 0.9
            }
        }
    }
    // The shadow lies beside the gradient, not in it: the gradient's multisampled layer would clip
    // it to the button's own bounds.
    background: Item {
        BoxShadow {
            cornerRadius: 14
            blur: 14
            offsetY: 8
            color: Theme.withOpacity(Theme.accent, 0.35)
        }
        DiagonalGradient {
            anchors.fill: parent
            radius: 14
            gradient: Theme.prominentGradient
        }
        // Outside the gradient, where the accent ring stands out.
        Rectangle {
            objectName: "focusRing"
            anchors.fill: parent
            anchors.margins: -3
            radius: 17
            color: "transparent"
            visible: control.visualFocus
            border.width: 2
            border.color: Theme.accentStrong
        }
    }
}
