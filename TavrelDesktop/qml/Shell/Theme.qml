pragma Singleton
import QtQuick

// Design tokens shared by every screen. `appearance` is the appearance setting ("system", "light"
// or "dark"); under "system" the platform palette decides.
QtObject {
    property string appearance: "system"
    property bool systemDark: false
    readonly property bool dark: appearance === "dark" || (appearance === "system" && systemDark)

    readonly property color windowBackground: dark ? "#1f1f21" : "#f6f5f2"
    readonly property color accent: dark ? "#4a82f0" : "#3b6fd8"
    readonly property color accentPressed: dark ? "#3a6bd0" : "#2f5cb8"
    readonly property color textOnAccent: "#ffffff"
    readonly property color textPrimary: dark ? "#ececee" : "#1d1d1f"
    readonly property color textSecondary: dark ? "#a0a0a6" : "#6b6b70"
    readonly property color controlBackground: dark ? "#2d2d31" : "#ffffff"
    readonly property color controlPressed: dark ? "#3a3a3f" : "#ebebee"
    readonly property color controlBorder: dark ? "#45454b" : "#d2d2d7"
    readonly property color focusRing: dark ? "#6a9af5" : "#7fa3ea"

    readonly property int spacing: 8
    readonly property int radius: 8
    readonly property int controlRadius: 6
    readonly property int controlHeight: 30

    readonly property int bodySize: 14
    readonly property int title2Size: 22
    readonly property int symbolSize: 48
}
