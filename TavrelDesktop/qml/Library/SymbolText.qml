import QtQuick
import Tavrel.Desktop

// A named symbol drawn as its glyph of the bundled icon font, at `size` points.
Text {
    property string name: ""
    property real size: 16

    text: name === "" ? "" : Theme.iconGlyph(name)
    font.family: Theme.iconFamily(name)
    font.pixelSize: size
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
