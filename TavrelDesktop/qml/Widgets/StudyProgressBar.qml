import QtQuick
import Tavrel.Desktop

// The progress bar of a study session: a capsule track and a capsule fill as wide as the fraction
// limited to 0...1. The fill glides to its new width; each time the fraction grows it pulses once
// (not with reduced motion, not on first showing). Read by assistive technology as "N percent".
Item {
    id: bar
    property real fraction: 0
    property color trackColor: Theme.neutral.surfaceMuted
    // A gradient token ({start, end}) or any value with those two colours.
    property var fillStyle: Theme.accentGradient
    property bool reduceMotion: false
    // Whether the fill glides to a new width. A figure that moves many times a second (a restore's
    // count) turns it off, as each new width would restart the glide and leave the fill behind.
    property bool glides: true
    // How often the limited fraction grew while the bar was on screen.
    property int advances: 0

    readonly property real clampedFraction: isNaN(fraction) ? 0 : Math.max(0, Math.min(1, fraction))
    readonly property int percent: {
        if (fraction >= 1)
            return 100
        const value = Math.max(0, isNaN(fraction) ? 0 : fraction) * 100
        return Math.round(value)
    }
    property real shownFraction: -1

    implicitHeight: 10
    Accessible.role: Accessible.ProgressBar
    Accessible.name: qsTr("%1 percent").arg(percent)

    Component.onCompleted: shownFraction = clampedFraction
    onClampedFractionChanged: {
        if (shownFraction >= 0 && clampedFraction > shownFraction) {
            advances += 1
            if (!reduceMotion)
                pulse.restart()
        }
        shownFraction = clampedFraction
    }

    Rectangle {
        objectName: "track"
        anchors.fill: parent
        radius: height / 2
        color: bar.trackColor
        Accessible.ignored: true
    }
    DiagonalGradient {
        id: fill
        objectName: "fill"
        height: parent.height
        width: bar.clampedFraction * bar.width
        radius: height / 2
        gradient: bar.fillStyle
        Accessible.ignored: true
        Behavior on width {
            enabled: bar.glides
            NumberAnimation { duration: 250; easing.type: Easing.OutCubic }
        }
        transform: Scale {
            id: pulseScale
            origin.y: fill.height / 2
            yScale: 1
        }
    }
    SequentialAnimation {
        id: pulse
        NumberAnimation { target: pulseScale; property: "yScale"; to: 1.16; duration: 80; easing.type: Easing.InOutCubic }
        NumberAnimation { target: pulseScale; property: "yScale"; to: 1; duration: 160; easing.type: Easing.OutBack }
    }
}
