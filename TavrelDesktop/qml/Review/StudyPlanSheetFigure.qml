import QtQuick
import QtQuick.Layouts
import Tavrel.Desktop

// One figure of the plan's day: the number over its caption, read as one element ("12 New").
ColumnLayout {
    id: figure
    property string value: ""
    property string caption: ""
    property string accessibleName: ""

    spacing: 2
    Accessible.role: Accessible.StaticText
    Accessible.name: accessibleName

    Text {
        text: figure.value
        textFormat: Text.PlainText
        font.family: Theme.roundedFontFamily
        font.pixelSize: 22
        font.weight: Font.Bold
        color: Theme.textPrimary
        Accessible.ignored: true
    }
    Text {
        text: figure.caption
        textFormat: Text.PlainText
        font.family: Theme.roundedFontFamily
        font.pixelSize: 11
        font.weight: Font.DemiBold
        color: Theme.textSecondary
        Accessible.ignored: true
    }
}
