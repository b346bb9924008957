import QtQuick
import QtQuick.Layouts
import Tavrel.Desktop

// The hairline between an entry popover's fields and its actions.
Rectangle {
    Layout.fillWidth: true
    implicitHeight: 1
    color: Theme.separator
}
