import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// The session settings sheet over one ReviewSettingsForm (a new one per presentation): the mode, the
// card types, the session size, the card order and, in practice mode, whether missed cards come back.
// Done saves and closes only once the presenter stored the settings; otherwise the failure sentence
// is the form's last row and every edit stays for another try. Escape closes without saving, so a
// sheet whose saves keep failing can still be left.
StateSheet {
    id: sheet
    objectName: "reviewSettingsSheet"
    property var form: null

    title: qsTr("Session settings")
    confirmTitle: qsTr("Done")
    showsCancel: false
    width: Math.min(500, parent ? parent.width - 32 : 500)
    height: Math.min(620, parent ? parent.height - 32 : 620)

    onConfirmed: {
        if (form && form.save())
            close()
    }

    ScrollView {
        id: scroller
        objectName: "sheetScroller"
        anchors.fill: parent
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            width: scroller.availableWidth
            spacing: 18

            Item { Layout.preferredHeight: 2 }

            GroupedFormSection {
                objectName: "modeSection"
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                header: qsTr("Session Mode")
                Repeater {
                    model: sheet.form ? sheet.form.presetOptions : []
                    delegate: FormChoiceRow {
                        required property var modelData
                        objectName: "preset-" + modelData.value
                        text: modelData.title
                        symbol: modelData.symbol
                        selected: sheet.form.preset === modelData.value
                        onClicked: sheet.form.preset = modelData.value
                    }
                }
                Text {
                    objectName: "presetSummary"
                    Layout.fillWidth: true
                    Layout.leftMargin: 6
                    text: sheet.form ? sheet.form.presetSummary : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: 12
                    color: Theme.textSecondary
                }
            }

            GroupedFormSection {
                objectName: "cardTypesSection"
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                header: qsTr("Card Types")
                Repeater {
                    model: sheet.form ? sheet.form.cardTypeOptions : []
                    delegate: FormToggleRow {
                        required property var modelData
                        objectName: "cardType-" + modelData.value
                        text: modelData.title
                        checked: sheet.form.selectedCardTypes.indexOf(modelData.value) >= 0
                        onToggled: (isOn) => sheet.form.setCardTypeSelected(modelData.value, isOn)
                    }
                }
            }

            GroupedFormSection {
                objectName: "sessionSizeSection"
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                header: qsTr("Session Size")
                Repeater {
                    model: sheet.form ? sheet.form.sessionSizeOptions : []
                    delegate: FormChoiceRow {
                        required property var modelData
                        objectName: "size-" + modelData.value
                        text: modelData.title
                        selected: sheet.form.sessionSize === modelData.value
                        onClicked: sheet.form.sessionSize = modelData.value
                    }
                }
            }

            GroupedFormSection {
                objectName: "cardOrderSection"
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                header: qsTr("Card Order")
                Repeater {
                    model: sheet.form ? sheet.form.cardOrderOptions : []
                    delegate: FormChoiceRow {
                        required property var modelData
                        objectName: "order-" + modelData.value
                        text: modelData.title
                        selected: sheet.form.cardOrder === modelData.value
                        onClicked: sheet.form.cardOrder = modelData.value
                    }
                }
            }

            GroupedFormSection {
                objectName: "repeatSection"
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                visible: sheet.form !== null && sheet.form.showsRepeatIncorrect
                footer: qsTr("Missed cards come back for a few extra passes within the session.")
                FormToggleRow {
                    objectName: "repeatIncorrectToggle"
                    text: qsTr("Repeat incorrect cards")
                    checked: sheet.form !== null && sheet.form.repeatIncorrect
                    onToggled: (isOn) => sheet.form.repeatIncorrect = isOn
                }
            }

            Text {
                objectName: "persistenceError"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                visible: text !== ""
                text: sheet.form ? sheet.form.persistenceErrorMessage : ""
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.family: Theme.roundedFontFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Theme.dangerText
            }

            Item { Layout.preferredHeight: 12 }
        }
    }
}
