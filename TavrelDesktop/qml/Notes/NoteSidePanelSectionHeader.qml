import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// A section's header in the note inspector: the title in capitals, then at the trailing edge a figure
// and a text button, each only when given. Placed by hand as a row layout would place them (whole
// points, each part as wide as its text rounded up), since the inspector's first frame lays out a
// header per section.
Item {
    id: header
    property string title: ""
    property string trailing: ""
    property string actionTitle: ""
    property string actionObjectName: ""
    signal actionTriggered()

    readonly property real spacing: 6

    implicitWidth: titleText.width + (trailingText.visible ? spacing + trailingText.width : 0)
                   + (action.visible ? spacing + action.width : 0)
    implicitHeight: Math.max(titleText.implicitHeight, trailingText.visible ? trailingText.implicitHeight : 0,
                             action.visible ? action.implicitHeight : 0)

    Text {
        id: titleText
        width: Math.ceil(implicitWidth)
        y: Math.round((header.height - height) / 2)
        text: header.title.toUpperCase()
        textFormat: Text.PlainText
        font.family: Theme.roundedFontFamily
        font.pixelSize: 10
        font.weight: Font.ExtraBold
        font.letterSpacing: 0.6
        color: Theme.textTertiary
    }
    Text {
        id: trailingText
        objectName: "sectionTrailing"
        visible: header.trailing !== ""
        width: Math.ceil(implicitWidth)
        x: header.width - width - (action.visible ? header.spacing + action.width : 0)
        y: Math.round((header.height - height) / 2)
        text: header.trailing
        textFormat: Text.PlainText
        font.family: Theme.roundedFontFamily
        font.pixelSize: 10
        font.weight: Font.DemiBold
        color: Theme.textTertiary
    }
    AbstractButton {
        id: action
        objectName: header.actionObjectName
        visible: header.actionTitle !== ""
        width: Math.ceil(implicitWidth)
        x: header.width - width
        y: Math.round((header.height - height) / 2)
        text: header.actionTitle
        Accessible.name: text
        onClicked: header.actionTriggered()
        contentItem: Text {
            text: header.actionTitle
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: Math.round(10.5)
            font.weight: Font.DemiBold
            color: Theme.accent
        }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }
}
