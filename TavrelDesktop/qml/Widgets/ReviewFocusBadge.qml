import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// A selectable tile with a count, what it counts and a symbol. Selected: filled with `tint`, ink
// texts and a tinted shadow; otherwise `tint` at 10%. Changes of `isSelected` show at once.
AbstractButton {
    id: control
    property string value: ""
    property string caption: ""
    property string systemImage: ""
    property color tint: Theme.accent
    property bool isSelected: false

    leftPadding: 14
    rightPadding: 14
    topPadding: 12
    bottomPadding: 12
    opacity: down ? 0.85 : 1
    Accessible.name: caption

    contentItem: RowLayout {
        spacing: 12
        SymbolIcon {
            objectName: "icon"
            Layout.preferredWidth: 26
            name: control.systemImage
            size: 22
            width: 26
            color: control.isSelected ? Theme.inkOnTint : control.tint
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 1
            Text {
                objectName: "value"
                Layout.fillWidth: true
                text: control.value
                textFormat: Text.PlainText
                font.family: Theme.roundedFontFamily
                font.pixelSize: 22
                font.weight: Font.Bold
                color: control.isSelected ? Theme.inkOnTint : Theme.textPrimary
            }
            Text {
                objectName: "caption"
                Layout.fillWidth: true
                text: control.caption
                textFormat: Text.PlainText
                font.family: Theme.roundedFontFamily
                font.pixelSize: 12
                font.weight: Font.DemiBold
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: Math.round(12 * 0.8)
                maximumLineCount: 1
                elide: Text.ElideRight
                color: control.isSelected ? Theme.withOpacity(Theme.inkOnTint, 0.9) : Theme.textSecondary
            }
        }
    }
    background: Rectangle {
        objectName: "fill"
        radius: 16
        color: control.isSelected ? control.tint : Theme.withOpacity(control.tint, 0.10)
        border.width: control.visualFocus ? 2 : 0
        border.color: Theme.accentStrong
        BoxShadow {
            cornerRadius: 16
            blur: 8.4
            offsetY: 4.8
            color: control.isSelected ? Theme.withOpacity(control.tint, 0.21) : "transparent"
        }
    }
}
