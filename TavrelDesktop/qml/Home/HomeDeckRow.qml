import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// A deck of the "Continue learning" list: its tile, title and "Mastered N% · M cards due", and a
// chevron. The whole row is one button that opens the deck.
AbstractButton {
    id: row
    property string title: ""
    property string symbolName: ""
    property string accent: "blue"
    property string summary: ""
    property string help: ""

    padding: 14
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    Accessible.name: title
    Accessible.description: summary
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
            visible: row.visualFocus
            border.width: 2
            border.color: Theme.accentStrong
        }
    }
    contentItem: RowLayout {
        spacing: 13
        DiagonalGradient {
            Layout.preferredWidth: 34
            Layout.preferredHeight: 34
            radius: 11
            gradient: Theme.deckAccentGradient[row.accent] || Theme.desktopAccent
            SymbolIcon {
                anchors.centerIn: parent
                name: row.symbolName
                size: 14
                font.weight: Font.Bold
                color: Theme.foreground.onTint
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "title"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
                text: row.title
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                font.family: Theme.roundedFontFamily
                font.pixelSize: Math.round(13.5)
                font.weight: Font.ExtraBold
                color: Theme.textPrimary
            }
            Text {
                objectName: "summary"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
                text: row.summary
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                font.family: Theme.roundedFontFamily
                font.pixelSize: Math.round(11.5)
                font.weight: Font.DemiBold
                color: Theme.textSecondary
            }
        }
        SymbolIcon {
            Layout.leftMargin: 8
            name: "chevron.right"
            size: 12
            font.weight: Font.Bold
            color: Theme.textTertiary
        }
    }
}
