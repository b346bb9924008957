import QtQuick
import Tavrel.Desktop

// A named symbol ("folder.fill") drawn as its glyph of the bundled icon font; names the icon table
// does not know draw its fallback glyph. `size` is the glyph's height in points.
Text {
    id: icon
    property string name: ""
    property real size: 24
    // Whether the name has a glyph of its own rather than the fallback.
    readonly property bool isKnown: Theme.hasIcon(name)

    text: name === "" ? "" : Theme.iconGlyph(name)
    font.family: Theme.iconFamily(name)
    font.pixelSize: size
    color: Theme.textPrimary
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    width: size
    height: size
    Accessible.ignored: true
}
