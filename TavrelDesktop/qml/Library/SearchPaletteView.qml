import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// The command palette's content (620 × 470): the query field with its hint, then the matches in
// Notes, Cards, Decks and Folders, the prompt, "Searching…" while a search of the text is under way
// with nothing listed yet, or "Nothing matches that." once a search of the current text found
// nothing. A row opens its item and closes the palette; Escape only closes. While the field keeps the
// keyboard, Up and Down move the selection through the rows (it starts on the first) and Return
// opens the selected one; a card opens its deck with the card shown.
FocusScope {
    id: paletteView
    property var model: null

    signal openNote(string id)
    signal openDeck(string id)
    signal openFolder(string id)
    signal openCard(string deckId, string cardId)
    signal closeRequested()

    objectName: "searchPalette"
    implicitWidth: 620
    implicitHeight: 470
    focus: true

    Component.onCompleted: field.forceActiveFocus()
    Component.onDestruction: searchPalette.cancelPendingSearch()
    Keys.onEscapePressed: closeRequested()

    SearchPalette {
        id: searchPalette
        objectName: "searchPaletteState"
        model: paletteView.model
    }

    function openRow(row) {
        if (row.kind === "note")
            openNote(row.id)
        else if (row.kind === "folder")
            openFolder(row.id)
        else if (row.kind === "card")
            openCard(row.deckId, row.id)
        else
            openDeck(row.id)
        closeRequested()
    }
    // Return in the field: the selected row, or a search of the text at once when the rows listed
    // are not yet those of the text.
    function openSelected() {
        const row = searchPalette.rowToOpen()
        if (row.kind)
            openRow(row)
        else
            searchPalette.submit()
    }
    // Keeps the selected row in view as the arrows move it.
    function reveal(row) {
        const flick = resultsScroll.contentItem
        if (!row || !flick || !flick.contentItem)
            return
        const top = row.mapToItem(flick.contentItem, 0, 0).y
        if (top < flick.contentY)
            flick.contentY = Math.max(0, top - 8)
        else if (top + row.height > flick.contentY + flick.height)
            flick.contentY = Math.min(flick.contentHeight - flick.height, top + row.height + 8 - flick.height)
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.neutral.background
    }
    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            spacing: 6
            RowLayout {
                spacing: 8
                SymbolText { name: "magnifyingglass"; size: 13; color: Theme.textTertiary }
                TextField {
                    id: field
                    objectName: "universal_search_field"
                    Layout.fillWidth: true
                    placeholderText: qsTr("Search notes, cards, decks")
                    horizontalAlignment: TextInput.AlignLeft
                    text: searchPalette.term
                    onTextEdited: searchPalette.term = text
                    background: null
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: 15
                    color: Theme.textPrimary
                    Keys.onReturnPressed: paletteView.openSelected()
                    Keys.onEnterPressed: paletteView.openSelected()
                    Keys.onUpPressed: searchPalette.moveSelection(-1)
                    Keys.onDownPressed: searchPalette.moveSelection(1)
                    Keys.onEscapePressed: paletteView.closeRequested()
                }
                AbstractButton {
                    id: paletteClearButton
                    objectName: "clearButton"
                    visible: searchPalette.term !== ""
                    implicitWidth: 18
                    implicitHeight: 18
                    onClicked: searchPalette.clear()
                    background: Rectangle {
                        radius: width / 2
                        color: "transparent"
                        visible: paletteClearButton.visualFocus
                        border.width: 2
                        border.color: Theme.accentStrong
                    }
                    contentItem: SymbolText { name: "xmark.circle.fill"; size: 14; color: Theme.textTertiary }
                }
            }
            Text {
                text: qsTr("Try course:Regelungstechnik · type:lecture · tag:exam · semester:SS26")
                font.family: Theme.roundedFontFamily
                font.pixelSize: 11
                font.weight: Font.Medium
                color: Theme.textTertiary
            }
        }
        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.neutral.separator }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            ColumnLayout {
                objectName: "paletteEmptyState"
                anchors.centerIn: parent
                visible: searchPalette.resultsState !== "results"
                spacing: 8
                SymbolText { Layout.alignment: Qt.AlignHCenter; name: "magnifyingglass"; size: 24; color: Theme.textTertiary }
                Text {
                    objectName: "paletteMessage"
                    Layout.alignment: Qt.AlignHCenter
                    text: searchPalette.resultsState === "noMatches" ? qsTr("Nothing matches that.")
                        : searchPalette.resultsState === "searching" ? qsTr("Searching…")
                        : qsTr("Type to search everything you have written.")
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: Theme.textSecondary
                }
            }
            ScrollView {
                id: resultsScroll
                objectName: "paletteResults"
                anchors.fill: parent
                visible: searchPalette.resultsState === "results"
                contentWidth: availableWidth
                clip: true
                ColumnLayout {
                    x: 16
                    width: resultsScroll.availableWidth - 32
                    spacing: 16
                    Item { Layout.preferredHeight: 0 }
                    Repeater {
                        model: searchPalette.sections
                        delegate: ColumnLayout {
                            id: paletteSection
                            required property var modelData
                            readonly property string kind: modelData.kind
                            objectName: "paletteSection-" + kind
                            Layout.fillWidth: true
                            spacing: 5
                            Text {
                                objectName: "paletteSectionTitle"
                                text: modelData.title
                                font.family: Theme.roundedFontFamily
                                font.pixelSize: 10
                                font.weight: Font.Black
                                font.letterSpacing: 0.6
                                color: Theme.textTertiary
                            }
                            Repeater {
                                model: modelData.rows
                                delegate: AbstractButton {
                                    id: paletteRow
                                    required property var modelData
                                    readonly property string kind: paletteSection.kind
                                    readonly property bool isSelected: modelData.index === searchPalette.selectedIndex
                                    objectName: "paletteRow"
                                    Layout.fillWidth: true
                                    implicitHeight: rowContent.implicitHeight + 14
                                    Accessible.name: modelData.title
                                    Accessible.selected: isSelected
                                    onClicked: paletteView.openRow(Object.assign({ kind: kind }, modelData))
                                    // Reached by Tab, the row is the selection; Return opens it as a click does.
                                    onActiveFocusChanged: if (activeFocus) searchPalette.selectRow(modelData.index)
                                    onIsSelectedChanged: if (isSelected) Qt.callLater(paletteView.reveal, paletteRow)
                                    Keys.onReturnPressed: clicked()
                                    Keys.onEnterPressed: clicked()
                                    background: Rectangle {
                                        radius: 7
                                        color: paletteRow.isSelected ? Theme.withOpacity(Theme.accent, Theme.isDark ? 0.32 : 0.14)
                                                                     : Theme.withOpacity(Theme.textPrimary, 0.03)
                                        border.width: paletteRow.visualFocus ? 2 : (paletteRow.isSelected ? 1 : 0)
                                        border.color: paletteRow.visualFocus ? Theme.accentStrong : Theme.withOpacity(Theme.accent, 0.55)
                                    }
                                    contentItem: RowLayout {
                                        id: rowContent
                                        spacing: 9
                                        SymbolText {
                                            Layout.preferredWidth: 16
                                            Layout.leftMargin: 9
                                            name: modelData.symbolName
                                            size: 11
                                            color: Theme.textTertiary
                                        }
                                        ColumnLayout {
                                            spacing: 1
                                            Layout.fillWidth: true
                                            Layout.rightMargin: 9
                                            Text {
                                                objectName: "paletteRowTitle"
                                                Layout.fillWidth: true
                                                horizontalAlignment: Text.AlignLeft
                                                text: modelData.title
                                                textFormat: Text.PlainText
                                                elide: Text.ElideRight
                                                font.family: Theme.roundedFontFamily
                                                font.pixelSize: 13
                                                font.weight: Font.DemiBold
                                                color: Theme.textPrimary
                                            }
                                            Text {
                                                objectName: "paletteRowSubtitle"
                                                Layout.fillWidth: true
                                                visible: modelData.subtitle !== ""
                                                horizontalAlignment: Text.AlignLeft
                                                text: modelData.subtitle
                                                textFormat: Text.PlainText
                                                elide: Text.ElideRight
                                                font.family: Theme.roundedFontFamily
                                                font.pixelSize: 11
                                                color: Theme.textSecondary
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                    Item { Layout.preferredHeight: 0 }
                }
            }
        }
    }
}
