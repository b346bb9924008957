import QtQuick
import Tavrel.Desktop

// The screen background: `Theme.background` at the top fading into `Theme.backgroundElevated` at
// 0.45 opacity at the bottom. Fill the window with it, below the content. The fade lies over an
// opaque `Theme.background`, so the result is the same over any window colour.
Rectangle {
    color: Theme.background

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.background }
            GradientStop { position: 1; color: Theme.withOpacity(Theme.backgroundElevated, 0.45) }
        }
    }
}
