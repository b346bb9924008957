import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// One row of a settings card: a tinted icon tile, the title, an optional detail and, for a row with
// an action, a chevron. A row without an action takes no clicks.
AbstractButton {
    id: row
    property string symbolName: ""
    property color tint: Theme.accent
    property string title: ""
    property string detail: ""
    property bool hasAction: true

    enabled: hasAction
    hoverEnabled: hasAction
    implicitHeight: Math.max(44, contentItem.implicitHeight)
    leftPadding: 12
    rightPadding: 12
    Accessible.name: detail === "" ? title : title + ", " + detail
    background: Rectangle {
        objectName: "focusRing"
        radius: 10
        color: "transparent"
        visible: row.visualFocus
        border.width: 2
        border.color: Theme.accentStrong
    }
    contentItem: RowLayout {
        spacing: 12
        Rectangle {
            objectName: "iconTile"
            Layout.preferredWidth: 28
            Layout.preferredHeight: 28
            radius: 9
            color: row.tint
            SymbolIcon {
                anchors.centerIn: parent
                name: row.symbolName
                size: 13
                color: "white"
            }
        }
        Text {
            objectName: "rowTitle"
            Layout.fillWidth: true
            text: row.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: Theme.roundedFontFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: Theme.textPrimary
        }
        Text {
            objectName: "rowDetail"
            visible: row.detail !== ""
            text: row.detail
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: Theme.textTertiary
        }
        SymbolIcon {
            objectName: "chevron"
            visible: row.hasAction
            name: "chevron.right"
            size: 11
            color: Theme.textTertiary
        }
    }
}
