import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// The application window in the Theme's colours. The palette is set here once: every control,
// menu, submenu and tooltip inside inherits it (menus and the shared tooltip live in the window's
// overlay, where a palette set on a screen does not reach), so they follow the appearance.
ApplicationWindow {
    color: Theme.background

    palette.window: Theme.surface
    palette.windowText: Theme.textPrimary
    palette.base: Theme.surface
    palette.alternateBase: Theme.surfaceMuted
    palette.text: Theme.textPrimary
    palette.button: Theme.surfaceMuted
    palette.buttonText: Theme.textPrimary
    palette.brightText: Theme.onAccent
    palette.placeholderText: Theme.textTertiary
    palette.highlight: Theme.accent
    // The dark appearance's accent is light: ink reads on it, white does not.
    palette.highlightedText: Theme.isDark ? Theme.inkOnTint : Theme.onAccent
    palette.link: Theme.accentStrong
    // Menus: `light` under the highlighted entry, `midlight` under a pressed one, `mid` for
    // separators, `dark` for the frame of menus and tooltips.
    palette.light: Theme.surfaceMuted
    palette.midlight: Theme.separator
    palette.mid: Theme.separator
    palette.dark: Theme.textSecondary
    palette.toolTipBase: Theme.surface
    palette.toolTipText: Theme.textPrimary
}
