import QtQuick
import Tavrel.Desktop

// The screen background: `Theme.background` at the top fading into `Theme.backgroundElevated` at
// 0.45 opacity at the bottom. Fill the window with it, below the content.
Rectangle {
    gradient: Gradient {
        GradientStop { position: 0; color: Theme.background }
        GradientStop { position: 1; color: Theme.withOpacity(Theme.backgroundElevated, 0.45) }
    }
}
