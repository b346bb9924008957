import QtQuick
import QtQuick.Layouts
import Tavrel.Desktop

// The header row of every library page and of the archive: an optional back button (Ctrl+[), the
// accent icon tile when both a symbol and an accent are given, the title over an optional subtitle,
// and the page's trailing controls. A hairline lies over its bottom edge.
Item {
    id: header
    property string title: ""
    property string subtitle: ""
    property string symbolName: ""
    property string accent: ""
    property bool hasBack: false
    default property alias trailing: trailingRow.data

    signal back()

    implicitHeight: 74
    Layout.fillWidth: true

    Shortcut {
        sequence: "Ctrl+["
        enabled: header.hasBack && header.visible
        onActivated: header.back()
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 28
        anchors.rightMargin: 28
        spacing: 12

        DesktopIconButton {
            objectName: "headerBackButton"
            visible: header.hasBack
            systemImage: "chevron.left"
            tint: Theme.textSecondary
            size: 34
            helpText: qsTr("Back")
            onClicked: header.back()
        }
        Item {
            objectName: "headerIconTile"
            visible: header.symbolName !== "" && header.accent !== ""
            implicitWidth: 34
            implicitHeight: 34
            DiagonalGradient {
                anchors.fill: parent
                radius: 10
                gradient: Theme.deckAccentGradient[header.accent] || Theme.accentGradient
            }
            SymbolText {
                anchors.centerIn: parent
                name: header.symbolName
                size: 15
                color: Theme.deckAccentForeground[header.accent] || Theme.foreground.onTint
            }
        }
        ColumnLayout {
            spacing: 1
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Text {
                objectName: "headerTitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
                text: header.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: Theme.roundedFontFamily
                font.pixelSize: 19
                font.weight: Font.Black
                color: Theme.textPrimary
            }
            Text {
                objectName: "headerSubtitle"
                Layout.fillWidth: true
                visible: header.subtitle !== ""
                horizontalAlignment: Text.AlignLeft
                text: header.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: Theme.roundedFontFamily
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Theme.textSecondary
            }
        }
        RowLayout {
            id: trailingRow
            spacing: 8
            Layout.leftMargin: 12
        }
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.neutral.separator
        opacity: 0.6
    }
}
