import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// Sets the daily goal: the target in cards per day, stepped within 1...500 from the goal as it stood
// when the sheet opened. Save hands the clamped target to the home view model and closes only once
// it is stored; a failed save keeps the sheet open with the view model's error sentence.
StateSheet {
    id: sheet
    objectName: "dailyGoalSheet"
    // The HomeViewModel that stores the target.
    property var home: null
    property HomeDashboard figures: null
    // The goal when the sheet opened; not re-read while it is open.
    property int goalTarget: 20
    property int goalCompleted: 0
    property int target: goalTarget
    // Shown only after a Save of this presentation failed.
    property bool showsError: false

    function save() {
        if (!home || !figures)
            return
        home.updateDailyGoal(figures.clampedGoalTarget(target))
        if (home.persistenceErrorMessage !== "") {
            showsError = true
            return
        }
        isPresented = false
    }

    title: qsTr("Daily Goal")
    confirmTitle: qsTr("Save")
    width: 420
    height: 320

    onAboutToShow: {
        target = goalTarget
        showsError = false
    }
    onConfirmed: save()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 22
        spacing: 18

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Text {
                text: qsTr("Cards per day")
                textFormat: Text.PlainText
                font.family: Theme.roundedFontFamily
                font.pixelSize: 15
                font.weight: Font.ExtraBold
                color: Theme.textPrimary
            }
            Text {
                objectName: "reviewedToday"
                Layout.fillWidth: true
                text: qsTr("%1 reviewed today. Changing the target keeps that count unchanged.").arg(sheet.goalCompleted)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Theme.roundedFontFamily
                font.pixelSize: Math.round(12.5)
                font.weight: Font.Medium
                color: Theme.textSecondary
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 14
            Rectangle {
                Layout.fillWidth: true
                Layout.minimumWidth: 90
                implicitHeight: targetText.implicitHeight + 20
                radius: 14
                color: Theme.withOpacity(Theme.accentSoft, 0.6)
                Text {
                    id: targetText
                    objectName: "targetValue"
                    anchors.centerIn: parent
                    text: String(sheet.target)
                    textFormat: Text.PlainText
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: 40
                    font.weight: Font.ExtraBold
                    color: Theme.textPrimary
                }
            }
            CountStepper {
                id: stepper
                objectName: "targetStepper"
                value: sheet.target
                from: sheet.figures ? sheet.figures.goalTargetMinimum : 1
                to: sheet.figures ? sheet.figures.goalTargetMaximum : 1
                accessibleName: qsTr("Cards per day")
                onStepped: next => sheet.target = next
            }
        }
        Text {
            objectName: "allowedRange"
            text: qsTr("Allowed range: %1\u2013%2 cards.").arg(stepper.from).arg(stepper.to)
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: Math.round(11.5)
            font.weight: Font.DemiBold
            color: Theme.textTertiary
        }
        Text {
            objectName: "goalError"
            Layout.fillWidth: true
            visible: sheet.showsError && sheet.home !== null && sheet.home.persistenceErrorMessage !== ""
            text: sheet.home ? sheet.home.persistenceErrorMessage : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Theme.roundedFontFamily
            font.pixelSize: Math.round(12.5)
            font.weight: Font.DemiBold
            color: Theme.dangerText
        }
        Item { Layout.fillHeight: true }
    }
}
