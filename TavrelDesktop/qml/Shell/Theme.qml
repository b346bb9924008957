pragma Singleton
import QtQuick

// Design tokens shared by every screen.
QtObject {
    readonly property color windowBackground: "#f6f5f2"
    readonly property color accent: "#3b6fd8"
    readonly property int spacing: 8
    readonly property int radius: 8
}
