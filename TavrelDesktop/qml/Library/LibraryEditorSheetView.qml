import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// The folder or deck editor sheet over the view model's sheet object (`sheet`): the identity card
// with its live preview tile, the name field with its counter, and the symbol and accent picker.
// Create/Save (Return) hands the values on and closes only once the change is stored; Cancel
// (Escape) closes and stores nothing.
StateSheet {
    id: editor
    property var sheet: null
    signal finished()

    readonly property var accents: ["blue", "teal", "green", "yellow", "warm", "red", "purple", "pink"]

    objectName: "libraryEditorSheet"
    width: 460
    height: 520
    isPresented: sheet !== null
    title: sheet ? sheet.title : ""
    confirmTitle: sheet ? sheet.confirmTitle : ""
    confirmEnabled: sheet ? sheet.canSave : false
    onConfirmed: if (sheet) sheet.save()
    onCancelled: finished()
    onDismissed: finished()
    onOpened: nameField.forceActiveFocus()

    Connections {
        target: editor.sheet
        function onDismissRequested() { editor.finished() }
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            x: 22
            width: scroll.availableWidth - 44
            spacing: 20

            Item { Layout.preferredHeight: 2 }
            Control {
                objectName: "identityCard"
                Layout.fillWidth: true
                padding: 14
                background: Rectangle { radius: 14; color: Theme.neutral.surfaceMuted }
                contentItem: RowLayout {
                    spacing: 14
                    Item {
                        objectName: "previewTile"
                        property string accent: editor.sheet ? editor.sheet.accent : "blue"
                        property string symbolName: editor.sheet ? editor.sheet.symbolName : ""
                        implicitWidth: 52
                        implicitHeight: 52
                        DiagonalGradient {
                            anchors.fill: parent
                            radius: 14
                            gradient: Theme.deckAccentGradient[parent.accent] || Theme.accentGradient
                        }
                        SymbolText {
                            anchors.centerIn: parent
                            name: parent.symbolName
                            size: 22
                            color: Theme.foreground.onTint
                        }
                    }
                    ColumnLayout {
                        spacing: 4
                        Layout.fillWidth: true
                        TextField {
                            id: nameField
                            objectName: "nameField"
                            Layout.fillWidth: true
                            placeholderText: editor.sheet ? editor.sheet.namePlaceholder : ""
                            horizontalAlignment: TextInput.AlignLeft
                            text: editor.sheet ? editor.sheet.name : ""
                            onTextEdited: if (editor.sheet) editor.sheet.name = text
                            font.family: Theme.roundedFontFamily
                            font.pixelSize: 17
                            font.weight: Font.DemiBold
                            color: Theme.textPrimary
                            background: null
                            Keys.onReturnPressed: editor.confirm()
                            Keys.onEnterPressed: editor.confirm()
                        }
                        Text {
                            objectName: "nameCounter"
                            text: editor.sheet ? editor.sheet.counterText : ""
                            font.family: Theme.roundedFontFamily
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                            color: editor.sheet && editor.sheet.isNameTooLong ? Theme.dangerText : Theme.textSecondary
                        }
                    }
                }
            }
            GridLayout {
                objectName: "symbolPicker"
                Layout.fillWidth: true
                columns: Math.max(1, Math.floor((width + 8) / 52))
                columnSpacing: 8
                rowSpacing: 8
                Repeater {
                    model: editor.sheet ? editor.sheet.symbolChoices : []
                    delegate: AbstractButton {
                        required property string modelData
                        readonly property bool isChosen: editor.sheet && editor.sheet.symbolName === modelData
                        objectName: "symbolChoice-" + modelData
                        Layout.fillWidth: true
                        implicitHeight: 44
                        onClicked: editor.sheet.symbolName = modelData
                        background: Rectangle {
                            radius: 10
                            color: parent.isChosen ? Theme.withOpacity(Theme.accent, 0.16) : Theme.neutral.surfaceMuted
                            border.width: parent.isChosen || parent.visualFocus ? 2 : 0
                            border.color: parent.visualFocus ? Theme.accentStrong : Theme.accent
                        }
                        contentItem: SymbolText { name: modelData; size: 17; color: Theme.textPrimary }
                    }
                }
            }
            RowLayout {
                objectName: "accentPicker"
                spacing: 10
                Repeater {
                    model: editor.accents
                    delegate: AbstractButton {
                        required property string modelData
                        readonly property bool isChosen: editor.sheet && editor.sheet.accent === modelData
                        objectName: "accentChoice-" + modelData
                        implicitWidth: 28
                        implicitHeight: 28
                        onClicked: editor.sheet.accent = modelData
                        background: Item {
                            DiagonalGradient {
                                anchors.fill: parent
                                radius: 14
                                gradient: Theme.deckAccentGradient[modelData] || Theme.accentGradient
                            }
                            Rectangle {
                                anchors.fill: parent
                                anchors.margins: -3
                                radius: width / 2
                                visible: parent.parent.isChosen
                                color: "transparent"
                                border.width: 2
                                border.color: Theme.textPrimary
                            }
                            // Outside the chosen mark, so both can show.
                            Rectangle {
                                anchors.fill: parent
                                anchors.margins: -6
                                radius: width / 2
                                visible: parent.parent.visualFocus
                                color: "transparent"
                                border.width: 2
                                border.color: Theme.accentStrong
                            }
                        }
                    }
                }
            }
            Item { Layout.preferredHeight: 2 }
        }
    }
}
