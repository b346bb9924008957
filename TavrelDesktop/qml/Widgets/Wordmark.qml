import QtQuick
import Tavrel.Desktop

// The product wordmark: "Tavre" and then its last letter in the brand azure, on one baseline.
// On an ordinary surface ("adaptive") the first run follows the text colour; on a dark fill in every
// appearance ("dark") it is the fixed paper colour.
Row {
    id: wordmark
    property font font: Qt.font({ family: Theme.roundedFontFamily, pixelSize: 22, weight: Font.Black })
    property string surface: "adaptive"

    Text {
        id: head
        objectName: "head"
        text: qsTr("Tavre")
        font: wordmark.font
        color: wordmark.surface === "dark" ? Theme.brand.paper : Theme.neutral.textPrimary
    }
    Text {
        objectName: "tail"
        anchors.baseline: head.baseline
        text: qsTr("l")
        font: wordmark.font
        color: Theme.brand.azure
    }
    Accessible.role: Accessible.StaticText
    Accessible.name: head.text + "l"
}
