import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// One card of the home dashboard's summary strip: a tinted icon square beside the title, an
// optional figure, caption and progress bar. The whole card is one button; its tooltip is `help`.
AbstractButton {
    id: card
    property string systemImage: ""
    property color tint: Theme.accent
    property string title: ""
    // Empty for none.
    property string value: ""
    property string caption: ""
    // The bar shows only when asked for; its fraction is limited to 0...1, so a negative one draws
    // an empty track.
    property bool showsProgress: false
    property real progress: 0
    property string help: ""

    padding: 16
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    Accessible.name: title
    Accessible.description: help
    ToolTip.visible: hovered && help !== ""
    ToolTip.delay: 600
    ToolTip.text: help

    background: CardSurfaceBackground {
        HoverHighlight {
            style: "surface"
            cornerRadius: 22
        }
        Rectangle {
            anchors.fill: parent
            radius: 22
            color: "transparent"
            visible: card.visualFocus
            border.width: 2
            border.color: Theme.accentStrong
        }
    }
    contentItem: RowLayout {
        spacing: 13
        Rectangle {
            Layout.preferredWidth: 42
            Layout.preferredHeight: 42
            Layout.alignment: Qt.AlignVCenter
            radius: 12
            color: Theme.withOpacity(card.tint, 0.12)
            SymbolIcon {
                objectName: "icon"
                anchors.centerIn: parent
                name: card.systemImage
                size: 19
                color: card.tint
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 3
            Text {
                objectName: "title"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
                text: card.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.family: Theme.roundedFontFamily
                font.pixelSize: Math.round(13.5)
                font.weight: Font.ExtraBold
                color: Theme.textPrimary
            }
            Text {
                objectName: "value"
                Layout.fillWidth: true
                visible: card.value !== ""
                horizontalAlignment: Text.AlignLeft
                text: card.value
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Theme.roundedFontFamily
                font.pixelSize: 15
                font.weight: Font.ExtraBold
                color: Theme.textPrimary
            }
            Text {
                objectName: "caption"
                Layout.fillWidth: true
                visible: card.caption !== ""
                horizontalAlignment: Text.AlignLeft
                text: card.caption
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                font.family: Theme.roundedFontFamily
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Theme.textSecondary
            }
            HomeProgressBar {
                objectName: "progressBar"
                Layout.fillWidth: true
                Layout.topMargin: 2
                Layout.preferredHeight: 6
                visible: card.showsProgress
                fraction: card.progress
            }
        }
    }
}
