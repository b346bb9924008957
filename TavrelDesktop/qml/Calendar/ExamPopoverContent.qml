import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop
import Tavrel.ViewModels

// The exam of a deck's or folder's study plan in the entry popover: its own name, its day, the plan's
// switch and daily limits. Nothing is written until Save, which stores all of it in one change of the
// plan; Delete removes the plan, and with it the exam, without asking. The popover closes once the
// change went through and stays open, with the calendar's message, when the store failed.
ColumnLayout {
    id: content
    objectName: "examPopoverContent"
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
        nameField.forceActiveFocus(Qt.TabFocusReason)
    }
    function save() {
        if (form.save())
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

    // Loaded as it is made, so the fields start from the entry's values.
    ExamPopoverForm {
        id: form
        calendar: content.calendar
        entryId: content.entryId
    }

    CalendarPopoverHeader {
        objectName: "popoverHeader"
        title: form.headerTitle
        subtitle: form.headerSubtitle
        tint: Theme.danger
    }

    TextField {
        id: nameField
        objectName: "examNameField"
        Layout.fillWidth: true
        text: form.name
        placeholderText: form.namePlaceholder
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
        hoverEnabled: true
        ToolTip.visible: hovered
        ToolTip.delay: 600
        ToolTip.text: qsTr("Leave empty to call the exam after its %1").arg(form.scopeKind)
        background: Rectangle {
            radius: 6
            color: Theme.backgroundElevated
            border.width: nameField.activeFocus ? 2 : 1
            border.color: nameField.activeFocus ? Theme.accentStrong : Theme.separator
        }
        onTextEdited: form.name = text
    }

    DateField {
        objectName: "examDayField"
        title: qsTr("Day")
        isoDate: form.day
        onPicked: isoDate => form.day = isoDate
    }

    CalendarPopoverToggleRow {
        objectName: "planEnabledToggle"
        text: qsTr("Plan enabled")
        checked: form.isPlanEnabled
        onToggled: checked => form.isPlanEnabled = checked
    }

    LimitStepper {
        objectName: "newCardsStepper"
        visible: form.isPlanEnabled
        title: "New / day"
        value: form.newCardsPerDay
        canDecrease: form.canDecreaseNewCards
        canIncrease: form.canIncreaseNewCards
        onStepped: direction => form.stepNewCards(direction)
    }
    LimitStepper {
        objectName: "reviewsStepper"
        visible: form.isPlanEnabled
        title: "Reviews / day"
        value: form.reviewsPerDay
        canDecrease: form.canDecreaseReviews
        canIncrease: form.canIncreaseReviews
        onStepped: direction => form.stepReviews(direction)
    }

    CalendarPopoverNote {
        objectName: "examNote"
        text: form.note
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
            onClicked: content.save()
        }
    }

    // A daily limit: its label with the value at the trailing edge, then the two step buttons; Up and
    // Down step too while either button has the focus.
    component LimitStepper: RowLayout {
        id: stepper
        property string title: ""
        property int value: 0
        property bool canDecrease: true
        property bool canIncrease: true
        signal stepped(int direction)

        Layout.fillWidth: true
        spacing: 8
        Keys.onUpPressed: if (canIncrease) stepped(1)
        Keys.onDownPressed: if (canDecrease) stepped(-1)

        CalendarPopoverLabeledValue {
            title: stepper.title
            value: String(stepper.value)
        }
        Row {
            StepButton {
                objectName: "decreaseButton"
                label: "\u2212"
                enabled: stepper.canDecrease
                Accessible.name: qsTr("Decrease %1").arg(stepper.title)
                onClicked: stepper.stepped(-1)
            }
            StepButton {
                objectName: "increaseButton"
                label: "+"
                enabled: stepper.canIncrease
                Accessible.name: qsTr("Increase %1").arg(stepper.title)
                onClicked: stepper.stepped(1)
            }
        }
    }

    component StepButton: AbstractButton {
        id: stepButton
        property string label: ""
        implicitWidth: 26
        implicitHeight: 22
        focusPolicy: Qt.TabFocus
        hoverEnabled: true
        autoRepeat: true
        opacity: enabled ? 1 : 0.4
        contentItem: Text {
            text: stepButton.label
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.family: Theme.roundedFontFamily
            font.pixelSize: 14
            font.weight: Font.Bold
            color: Theme.textPrimary
        }
        background: Rectangle {
            radius: 6
            color: stepButton.down ? Theme.surfaceMuted
                 : stepButton.hovered ? Theme.withOpacity(Theme.textPrimary, 0.06) : Theme.backgroundElevated
            border.width: stepButton.visualFocus ? 2 : 1
            border.color: stepButton.visualFocus ? Theme.accentStrong : Theme.separator
        }
    }
}
