import QtQuick

// Holds a card's answer side: hidden, it is transparent and 14 points lower, yet keeps its place in
// the layout; revealing fades it in while it rises into place (a short ease-out with reduced motion).
Item {
    id: reveal
    property bool isRevealed: false
    property bool reduceMotion: false
    // Off: a change shows at once.
    property bool animates: true
    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    opacity: isRevealed ? 1 : 0

    Behavior on opacity {
        enabled: reveal.animates
        NumberAnimation {
            duration: reveal.reduceMotion ? 180 : 420
            easing.type: reveal.reduceMotion ? Easing.OutCubic : Easing.OutBack
            easing.overshoot: 0.6
        }
    }
    Item {
        id: holder
        anchors.fill: parent
        transform: Translate {
            y: reveal.isRevealed ? 0 : 14
            Behavior on y {
                enabled: reveal.animates
                NumberAnimation {
                    duration: reveal.reduceMotion ? 180 : 420
                    easing.type: reveal.reduceMotion ? Easing.OutCubic : Easing.OutBack
                    easing.overshoot: 0.6
                }
            }
        }
    }
}
