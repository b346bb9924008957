import QtQuick
import QtQuick.Layouts
import Tavrel.Desktop

// A stepper's label: the title, then the value at the trailing edge in a box as wide as the widest
// value, so a changing number never moves the stepper's buttons sideways.
RowLayout {
    id: row
    property string title: ""
    property string value: ""
    // The widest value the label shows.
    property string widestValue: "888"

    Layout.fillWidth: true

    Text {
        objectName: "labeledValueTitle"
        Layout.fillWidth: true
        text: row.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.family: Theme.roundedFontFamily
        font.pixelSize: 13
        font.weight: Font.Medium
        color: Theme.textPrimary
    }
    Text {
        objectName: "labeledValueValue"
        Layout.preferredWidth: Math.ceil(widest.advanceWidth)
        horizontalAlignment: Text.AlignRight
        text: row.value
        textFormat: Text.PlainText
        font: widest.font
        color: Theme.textSecondary
    }
    TextMetrics {
        id: widest
        text: row.widestValue
        font.family: Theme.roundedFontFamily
        font.pixelSize: 13
        font.weight: Font.DemiBold
    }
}
