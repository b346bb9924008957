import QtQuick
import Tavrel.Desktop

// Under the header while the last calendar change failed: the view model's failure text.
Rectangle {
    id: banner
    objectName: "calendarErrorBanner"
    property string message: ""

    visible: message !== ""
    implicitHeight: visible ? label.implicitHeight + 20 : 0
    color: Theme.withOpacity(Theme.danger, Theme.isDark ? 0.18 : 0.12)

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.withOpacity(Theme.danger, 0.35)
    }
    Row {
        x: 28
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "exclamationmark.triangle.fill"
            size: 13
            color: Theme.danger
        }
        Text {
            id: label
            objectName: "calendarErrorText"
            anchors.verticalCenter: parent.verticalCenter
            width: banner.width - 28 * 2 - 21
            text: banner.message
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.family: Theme.roundedFontFamily
            font.pixelSize: Math.round(12.5)
            font.weight: Font.DemiBold
            color: Theme.textPrimary
        }
    }
}
