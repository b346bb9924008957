pragma Singleton
import QtQuick

// The notes screens' three animations, one object each for every caller: `duration` in
// milliseconds and the `easing` type. Hover highlights fade over `hover`, ordinary state changes
// over `standard`, a change of the workspace's focus stage (and the page's inspector) over `focus`.
QtObject {
    readonly property QtObject hover: QtObject {
        readonly property int duration: 140
        readonly property int easing: Easing.OutCubic
    }
    readonly property QtObject standard: QtObject {
        readonly property int duration: 160
        readonly property int easing: Easing.OutCubic
    }
    readonly property QtObject focus: QtObject {
        readonly property int duration: 200
        readonly property int easing: Easing.InOutQuad
    }
}
