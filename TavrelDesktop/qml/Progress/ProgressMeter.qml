import QtQuick
import Tavrel.Desktop

// The capsule meter of the progress screens, 9 points tall, over the muted surface: filled with the
// accent gradient, or with `tint` while `tinted`.
DesktopMeter {
    implicitHeight: 9
    trackColor: Theme.surfaceMuted
    gradientStart: Theme.desktopAccent.start
    gradientEnd: Theme.desktopAccent.end
}
