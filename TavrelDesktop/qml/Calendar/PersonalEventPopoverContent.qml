import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop
import Tavrel.ViewModels

// A personal mark (a mark, deadline or milestone) in the entry popover: title, day, optional time,
// kind and colour, edited in place. Nothing is written until Save (Return, while the title is not
// blank); the popover closes once the save or Delete went through, and stays open when the calendar
// refused the mark (a title over 80 characters) or its store failed, then with the calendar's message.
ColumnLayout {
    id: content
    objectName: "personalEventPopoverContent"
    property CalendarViewModel calendar: null
    property string entryId: ""
    readonly property alias form: form
    readonly property string errorMessage: calendar ? calendar.persistenceErrorMessage : ""

    signal closeRequested()

    // Loads the entry afresh for an opening: every field starts from its stored values.
    function show(id) {
        if (entryId === id)
            form.load(id)
        else
            entryId = id
    }
    function focusFirst() {
        titleField.forceActiveFocus(Qt.TabFocusReason)
    }
    function kindIndex(type) {
        const choices = form.typeChoices
        for (let i = 0; i < choices.length; ++i)
            if (choices[i].value === type)
                return i
        return -1
    }
    function save() {
        if (form.canSave && form.save())
            closeRequested()
    }
    function remove() {
        if (form.remove())
            closeRequested()
    }

    spacing: 12
    // Return saves from any field (a text field hands the key on after it is done with it).
    Keys.onReturnPressed: save()
    Keys.onEnterPressed: save()

    // Loaded as it is made, so the fields start from the mark's values.
    PersonalEventPopoverForm {
        id: form
        calendar: content.calendar
        entryId: content.entryId
    }

    CalendarPopoverHeader {
        objectName: "popoverHeader"
        title: "Mark"
        subtitle: form.subtitle
        tint: Theme.calendarColor[form.colorToken]
    }

    TextField {
        id: titleField
        objectName: "markTitleField"
        Layout.fillWidth: true
        text: form.title
        placeholderText: qsTr("Title")
        leftPadding: 8
        rightPadding: 8
        topPadding: 5
        bottomPadding: 5
        font.family: Theme.roundedFontFamily
        font.pixelSize: 13
        font.weight: Font.Medium
        color: Theme.textPrimary
        placeholderTextColor: Theme.textTertiary
        selectByMouse: true
        background: Rectangle {
            radius: 6
            color: Theme.backgroundElevated
            border.width: titleField.activeFocus ? 2 : 1
            border.color: titleField.activeFocus ? Theme.accentStrong : Theme.separator
        }
        onTextEdited: form.title = text
    }

    DateField {
        objectName: "markDayField"
        title: qsTr("Day")
        isoDate: form.day
        onPicked: isoDate => form.day = isoDate
    }

    CalendarPopoverToggleRow {
        objectName: "setTimeToggle"
        text: qsTr("Set a time")
        checked: form.hasTime
        onToggled: checked => form.hasTime = checked
    }

    TimeField {
        objectName: "markTimeRow"
        visible: form.hasTime
        title: qsTr("Time")
        isoTime: form.time
        onPicked: isoTime => form.time = isoTime
    }

    RowLayout {
        objectName: "kindRow"
        Layout.fillWidth: true
        spacing: 10
        Text {
            Layout.fillWidth: true
            text: qsTr("Kind")
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: 13
            font.weight: Font.Medium
            color: Theme.textPrimary
        }
        ComboBox {
            id: kindPicker
            objectName: "kindPicker"
            implicitHeight: 26
            implicitWidth: 124
            focusPolicy: Qt.StrongFocus
            model: form.typeChoices
            textRole: "title"
            valueRole: "value"
            currentIndex: content.kindIndex(form.type)
            font.family: Theme.roundedFontFamily
            font.pixelSize: 12
            font.weight: Font.DemiBold
            leftPadding: 10
            rightPadding: 24
            Accessible.name: qsTr("Kind")
            onActivated: {
                form.type = currentValue
                currentIndex = Qt.binding(() => content.kindIndex(form.type))
            }
            contentItem: Text {
                text: kindPicker.displayText
                font: kindPicker.font
                color: Theme.textPrimary
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
            indicator: SymbolIcon {
                x: kindPicker.width - width - 9
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron.down"
                size: 9
                font.weight: Font.Bold
                color: Theme.textSecondary
            }
            background: Rectangle {
                radius: 7
                color: kindPicker.down ? Theme.surfaceMuted : Theme.backgroundElevated
                border.width: kindPicker.visualFocus ? 2 : 1
                border.color: kindPicker.visualFocus ? Theme.accentStrong : Theme.separator
            }
            delegate: ItemDelegate {
                id: kindChoice
                required property var modelData
                required property int index
                width: kindPicker.width
                implicitHeight: 26
                highlighted: kindPicker.highlightedIndex === index
                contentItem: Text {
                    text: kindChoice.modelData.title
                    font: kindPicker.font
                    color: Theme.textPrimary
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    color: kindChoice.highlighted ? Theme.withOpacity(Theme.accent, 0.18) : "transparent"
                }
            }
            popup.background: Rectangle {
                radius: 8
                color: Theme.backgroundElevated
                border.width: 1
                border.color: Theme.separator
            }
        }
    }

    CalendarPopoverColorRow {
        objectName: "colorRow"
        selection: form.colorToken
        onPicked: token => form.colorToken = token
    }

    Text {
        objectName: "popoverError"
        Layout.fillWidth: true
        visible: content.errorMessage !== ""
        text: content.errorMessage
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.family: Theme.roundedFontFamily
        font.pixelSize: 12
        font.weight: Font.DemiBold
        color: Theme.danger
    }

    CalendarPopoverDivider {}

    RowLayout {
        objectName: "actionRow"
        Layout.fillWidth: true
        CalendarPopoverButton {
            objectName: "deleteButton"
            text: qsTr("Delete")
            role: "destructive"
            onClicked: content.remove()
        }
        Item { Layout.fillWidth: true }
        CalendarPopoverButton {
            objectName: "saveButton"
            text: qsTr("Save")
            role: "prominent"
            enabled: form.canSave
            onClicked: content.save()
        }
    }
}
