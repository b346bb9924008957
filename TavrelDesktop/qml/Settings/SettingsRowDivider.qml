import QtQuick
import QtQuick.Layouts
import Tavrel.Desktop

// The divider between two settings rows, indented past the rows' icon tiles.
Rectangle {
    Layout.fillWidth: true
    Layout.leftMargin: 52
    Layout.preferredHeight: 1
    color: Theme.separator
}
