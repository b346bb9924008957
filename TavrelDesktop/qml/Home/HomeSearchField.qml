import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// The home dashboard's library search field, with its results panel hanging below it over the page
// while the trimmed query is not empty (focused or not). Return opens the first match; Escape or a
// click elsewhere only takes the focus away, keeping the query and the panel.
Item {
    id: field
    property HomeLibrarySearch search: null
    property real fieldWidth: 260
    readonly property bool isFocused: input.activeFocus
    readonly property bool hasQuery: search !== null && search.hasQuery
    // 0.7 while focused: scales the glow and eases with the focus.
    property real glow: isFocused ? 0.7 : 0

    function focusField() {
        input.forceActiveFocus()
    }
    function unfocusField() {
        if (input.activeFocus)
            input.focus = false
        // The window's focus moves to the page, so typing no longer reaches the field.
        field.parent.forceActiveFocus()
    }

    implicitWidth: fieldWidth
    implicitHeight: frame.implicitHeight
    width: fieldWidth
    z: 2

    Behavior on glow { NumberAnimation { duration: 160; easing.type: Easing.InOutQuad } }

    Rectangle {
        id: frame
        objectName: "searchFrame"
        anchors.fill: parent
        implicitHeight: fieldRow.implicitHeight + 18
        radius: 13
        color: Theme.isDark ? Theme.neutral.surfaceMuted : Theme.neutral.surface
        border.width: field.isFocused ? 1.6 : 1
        border.color: field.isFocused ? Theme.withOpacity(Theme.accent, 0.85) : Theme.neutral.separator
        Behavior on border.color { ColorAnimation { duration: 160 } }

        BoxShadow {
            cornerRadius: 13
            blur: 12.6
            offsetY: 7
            color: Qt.rgba(0, 0, 0, 0.035)
        }
        BoxShadow {
            objectName: "focusGlow"
            cornerRadius: 13
            blur: 14 * field.glow
            offsetY: 8 * field.glow
            color: Theme.withOpacity(Theme.accent, 0.35 * field.glow)
            visible: field.glow > 0
        }

        RowLayout {
            id: fieldRow
            anchors.fill: parent
            anchors.leftMargin: 13
            anchors.rightMargin: 13
            spacing: 9
            SymbolIcon {
                objectName: "magnifier"
                name: "magnifyingglass"
                size: 13
                font.weight: Font.DemiBold
                color: field.isFocused || field.hasQuery ? Theme.accent : Theme.textSecondary
                Behavior on color { ColorAnimation { duration: 160 } }
            }
            TextField {
                id: input
                objectName: "searchInput"
                Layout.fillWidth: true
                placeholderText: qsTr("Search folders & decks")
                placeholderTextColor: Theme.textTertiary
                horizontalAlignment: TextInput.AlignLeft
                text: field.search ? field.search.query : ""
                onTextEdited: if (field.search) field.search.query = text
                font.family: Theme.roundedFontFamily
                font.pixelSize: Math.round(13.5)
                font.weight: Font.Medium
                color: Theme.textPrimary
                selectionColor: Theme.withOpacity(Theme.accent, 0.35)
                leftPadding: 0
                rightPadding: 0
                topPadding: 0
                bottomPadding: 0
                background: null
                Accessible.name: qsTr("Search folders & decks")
                Keys.onReturnPressed: if (field.search) field.search.submit()
                Keys.onEnterPressed: if (field.search) field.search.submit()
                Keys.onEscapePressed: field.unfocusField()
            }
            AbstractButton {
                objectName: "clearButton"
                visible: field.hasQuery
                implicitWidth: 16
                implicitHeight: 16
                focusPolicy: Qt.NoFocus
                hoverEnabled: true
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: qsTr("Clear search")
                Accessible.name: qsTr("Clear search")
                contentItem: SymbolIcon {
                    name: "xmark.circle.fill"
                    size: 13
                    color: Theme.textTertiary
                }
                onClicked: if (field.search) field.search.query = ""
            }
            Rectangle {
                objectName: "shortcutHint"
                visible: !field.hasQuery
                implicitWidth: hint.implicitWidth + 12
                implicitHeight: hint.implicitHeight + 4
                radius: 6
                color: Theme.neutral.surfaceMuted
                Accessible.ignored: true
                Text {
                    id: hint
                    anchors.centerIn: parent
                    text: qsTr("Ctrl+F")
                    textFormat: Text.PlainText
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: Theme.textTertiary
                }
            }
        }
    }

    OutsideClickDismiss {
        anchors.fill: parent
        isActive: field.isFocused
        onOutsideClicked: field.unfocusField()
    }

    // The matches, right-aligned with the field and hanging below it.
    Rectangle {
        id: panel
        objectName: "searchResultsPanel"
        visible: field.hasQuery
        anchors.right: parent.right
        y: 44
        width: Math.max(300, field.fieldWidth)
        height: list.implicitHeight + 12
        radius: 14
        color: Theme.neutral.surface
        border.width: 1
        border.color: Theme.withOpacity(Theme.neutral.separator, 0.7)

        BoxShadow {
            cornerRadius: 14
            blur: 28.8
            offsetY: 16
            color: Qt.rgba(0, 0, 0, 0.08)
        }

        Column {
            id: list
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.topMargin: 6

            Text {
                objectName: "noMatches"
                visible: field.search !== null && field.search.results.length === 0
                width: parent.width
                leftPadding: 12
                rightPadding: 12
                topPadding: 14
                bottomPadding: 14
                horizontalAlignment: Text.AlignLeft
                text: field.search ? field.search.emptyMessage : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Theme.roundedFontFamily
                font.pixelSize: Math.round(12.5)
                font.weight: Font.DemiBold
                color: Theme.textSecondary
            }
            Repeater {
                objectName: "resultRows"
                model: field.search ? field.search.results : []
                delegate: AbstractButton {
                    id: resultRow
                    required property var modelData
                    required property int index
                    objectName: "searchResult_" + index
                    width: list.width
                    leftPadding: 12
                    rightPadding: 12
                    topPadding: 8
                    bottomPadding: 8
                    hoverEnabled: true
                    focusPolicy: Qt.NoFocus
                    Accessible.name: modelData.name + ", " + modelData.kindLabel
                    background: Rectangle {
                        color: resultRow.hovered ? Theme.withOpacity(Theme.textPrimary, 0.05) : "transparent"
                        HoverHandler { cursorShape: Qt.PointingHandCursor }
                    }
                    contentItem: RowLayout {
                        spacing: 10
                        DiagonalGradient {
                            Layout.preferredWidth: 26
                            Layout.preferredHeight: 26
                            radius: 8
                            gradient: Theme.deckAccentGradient[resultRow.modelData.accent] || Theme.desktopAccent
                            SymbolIcon {
                                anchors.centerIn: parent
                                name: resultRow.modelData.symbolName
                                size: 12
                                font.weight: Font.Bold
                                color: Theme.foreground.onTint
                            }
                        }
                        Text {
                            objectName: "name"
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignLeft
                            text: resultRow.modelData.name
                            textFormat: Text.PlainText
                            maximumLineCount: 1
                            elide: Text.ElideRight
                            font.family: Theme.roundedFontFamily
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            color: Theme.textPrimary
                        }
                        Text {
                            objectName: "kindLabel"
                            Layout.leftMargin: 8
                            text: resultRow.modelData.kindLabel
                            textFormat: Text.PlainText
                            font.family: Theme.roundedFontFamily
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                            color: Theme.textTertiary
                        }
                    }
                    onClicked: field.search.openResult(index)
                }
            }
        }
    }
}
