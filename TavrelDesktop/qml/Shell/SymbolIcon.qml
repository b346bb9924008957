import QtQuick

// A named symbol drawn from the bundled icons: the one table from symbol names to files.
Image {
    id: icon
    property string name: ""
    readonly property var table: ({
        "lock.fill": "symbols/lock.fill.svg",
        "arrow.up.circle": "symbols/arrow.up.circle.svg",
        "exclamationmark.triangle": "symbols/exclamationmark.triangle.svg"
    })
    property int size: 24

    source: table[name] !== undefined ? Qt.resolvedUrl(table[name]) : ""
    width: size
    height: size
    sourceSize.width: size * 2
    sourceSize.height: size * 2
    fillMode: Image.PreserveAspectFit
    smooth: true
}
