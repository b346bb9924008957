import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// The study plan sheet of one deck or folder over its StudyPlanSheetModel (a new one per
// presentation). Without a plan it offers the create form, whose exam date starts at the proposed
// day and never goes before today; with one it shows the plan's date and switch, today's figures and
// pacing, the daily limits and the removal. Every change is stored by the view model at once; a
// failed save leaves the controls on the stored values and its sentence under the form. Removing a
// folder's plan from a deck's sheet asks first, since it plans every deck of the folder.
StateSheet {
    id: sheet
    objectName: "studyPlanSheet"
    property var model: null
    readonly property var plan: model ? model.viewModel : null
    readonly property bool hasPlan: plan !== null && plan.hasPlan
    readonly property string errorMessage: plan ? plan.persistenceErrorMessage : ""
    property bool isConfirmingRemoval: false

    title: qsTr("Study Plan")
    subtitle: model ? model.subtitle : ""
    confirmTitle: qsTr("Done")
    showsCancel: false
    width: Math.min(460, parent ? parent.width - 32 : 460)
    height: Math.min((model ? model.preferredHeight : 240) + (errorMessage !== "" ? 40 : 0),
                     parent ? parent.height - 32 : 520)

    onOpened: if (model) model.appear()
    onConfirmed: close()

    function requestRemoval() {
        if (model.removalNeedsConfirmation)
            isConfirmingRemoval = true
        else
            model.removePlan()
    }

    ScrollView {
        id: scroller
        objectName: "sheetScroller"
        anchors.fill: parent
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            width: scroller.availableWidth
            spacing: 12

            Item { Layout.preferredHeight: 2 }

            GroupedFormSection {
                objectName: "createSection"
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                visible: sheet.model !== null && !sheet.hasPlan
                footer: sheet.model ? sheet.model.createFooter : ""
                DateField {
                    objectName: "draftExamDateField"
                    title: qsTr("Exam date")
                    isoDate: sheet.model ? sheet.model.draftExamDay : ""
                    earliestIsoDate: sheet.model ? sheet.model.earliestDraftExamDay : ""
                    onPicked: (isoDay) => sheet.model.setDraftExamDay(isoDay)
                }
                FormActionRow {
                    objectName: "createPlanButton"
                    text: qsTr("Create Study Plan")
                    onClicked: sheet.model.createPlan()
                }
            }

            GroupedFormSection {
                objectName: "folderNoteSection"
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                visible: sheet.hasPlan && sheet.model.showsFolderNote
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    SymbolText {
                        name: "folder"
                        size: 14
                        color: Theme.textSecondary
                    }
                    Text {
                        Layout.fillWidth: true
                        text: qsTr("This plan covers the whole folder, so its cards are ranked together.")
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font.family: Theme.roundedFontFamily
                        font.pixelSize: 13
                        color: Theme.textSecondary
                    }
                }
            }

            GroupedFormSection {
                objectName: "planSection"
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                visible: sheet.hasPlan
                header: qsTr("Plan")
                DateField {
                    objectName: "examDateField"
                    title: qsTr("Exam date")
                    isoDate: sheet.model ? sheet.model.examDay : ""
                    onPicked: (isoDay) => sheet.model.pickExamDay(isoDay)
                }
                FormToggleRow {
                    objectName: "planEnabledToggle"
                    text: qsTr("Plan enabled")
                    checked: sheet.plan !== null && sheet.plan.isPlanEnabled
                    onToggled: (isOn) => sheet.model.setPlanEnabled(isOn)
                }
            }

            GroupedFormSection {
                objectName: "todaySection"
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                visible: sheet.hasPlan && sheet.plan.isPlanEnabled
                header: qsTr("Today")
                showsCard: sheet.model !== null && sheet.model.todaySummary !== "none"

                StatusLabel {
                    objectName: "evaluationFailedLabel"
                    visible: sheet.model !== null && sheet.model.todaySummary === "failed"
                    symbol: "exclamationmark.triangle"
                    text: qsTr("This plan could not be calculated. Check the exam date.")
                    tint: Theme.dangerText
                }
                StatusLabel {
                    objectName: "examPassedLabel"
                    visible: sheet.model !== null && sheet.model.todaySummary === "passed"
                    symbol: "flag.checkered"
                    text: qsTr("The exam date has passed. Set a new one to plan again.")
                    tint: Theme.textSecondary
                }
                ColumnLayout {
                    objectName: "recommendation"
                    Layout.fillWidth: true
                    visible: sheet.model !== null && sheet.model.todaySummary === "recommendation"
                    spacing: 8
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 24
                        Repeater {
                            model: sheet.model ? sheet.model.todayFigures : []
                            delegate: StudyPlanSheetFigure {
                                required property var modelData
                                objectName: "figure-" + modelData.caption
                                value: modelData.value
                                caption: modelData.caption
                                accessibleName: modelData.accessibleName
                            }
                        }
                        Item { Layout.fillWidth: true }
                    }
                    Text {
                        objectName: "pacingLine"
                        Layout.fillWidth: true
                        visible: text !== ""
                        text: sheet.model ? sheet.model.pacingLine : ""
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font.family: Theme.roundedFontFamily
                        font.pixelSize: 13
                        color: {
                            const tone = sheet.model ? sheet.model.pacingTone : ""
                            return tone === "danger" ? Theme.dangerText
                                 : tone === "warning" ? Theme.warningText : Theme.textSecondary
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Text {
                            Layout.fillWidth: true
                            text: qsTr("Current streak")
                            textFormat: Text.PlainText
                            font.family: Theme.roundedFontFamily
                            font.pixelSize: 13
                            font.weight: Font.Medium
                            color: Theme.textPrimary
                        }
                        Text {
                            objectName: "currentStreak"
                            text: sheet.model ? sheet.model.currentStreakText : ""
                            textFormat: Text.PlainText
                            font.family: Theme.roundedFontFamily
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            color: Theme.textSecondary
                        }
                    }
                }
            }

            GroupedFormSection {
                objectName: "dailyLimitsSection"
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                visible: sheet.hasPlan && sheet.plan.isPlanEnabled
                header: qsTr("Daily limits")
                footer: qsTr("Today's recommendation is derived from these limits.")
                StudyPlanSheetStepperRow {
                    objectName: "newCardsStepper"
                    title: qsTr("New cards / day")
                    value: sheet.model ? sheet.model.newCardsPerDay : 0
                    canDecrease: sheet.model !== null && sheet.model.canDecreaseNewCards
                    canIncrease: sheet.model !== null && sheet.model.canIncreaseNewCards
                    onStepped: (direction) => sheet.model.stepNewCards(direction)
                }
                StudyPlanSheetStepperRow {
                    objectName: "reviewsStepper"
                    title: qsTr("Reviews / day")
                    value: sheet.model ? sheet.model.reviewsPerDay : 1
                    canDecrease: sheet.model !== null && sheet.model.canDecreaseReviews
                    canIncrease: sheet.model !== null && sheet.model.canIncreaseReviews
                    onStepped: (direction) => sheet.model.stepReviews(direction)
                }
            }

            GroupedFormSection {
                objectName: "removeSection"
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                visible: sheet.hasPlan
                footer: qsTr("Removing forgets the exam date and limits. Disabling keeps them.")
                FormActionRow {
                    objectName: "removePlanButton"
                    text: qsTr("Remove Study Plan")
                    isDestructive: true
                    onClicked: sheet.requestRemoval()
                }
            }

            Text {
                objectName: "persistenceError"
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                visible: text !== ""
                text: sheet.errorMessage
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.family: Theme.roundedFontFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Theme.dangerText
            }

            Item { Layout.preferredHeight: 8 }
        }
    }

    StateAlert {
        id: removalAlert
        objectName: "folderPlanRemovalAlert"
        isPresented: sheet.isConfirmingRemoval
        title: qsTr("Remove the folder's study plan?")
        message: qsTr("This plan covers the whole folder. Removing it forgets the exam date and limits for every deck in it.")
        buttons: [{ title: qsTr("Cancel"), role: "cancel" }, { title: qsTr("Remove"), role: "destructive" }]
        onButtonClicked: (index) => {
            sheet.isConfirmingRemoval = false
            if (index === 1)
                sheet.model.removePlan()
        }
        onDismissed: sheet.isConfirmingRemoval = false
    }

    component StatusLabel: RowLayout {
        id: label
        property string symbol: ""
        property string text: ""
        property color tint: Theme.textSecondary
        Layout.fillWidth: true
        spacing: 8
        SymbolText {
            name: label.symbol
            size: 14
            color: label.tint
        }
        Text {
            Layout.fillWidth: true
            text: label.text
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.family: Theme.roundedFontFamily
            font.pixelSize: 13
            color: label.tint
        }
    }

    // A form row that is one plain button: the accent's text, or the danger colour's when destructive.
    component FormActionRow: AbstractButton {
        id: action
        property bool isDestructive: false
        Layout.fillWidth: true
        implicitHeight: 30
        focusPolicy: Qt.TabFocus
        hoverEnabled: true
        leftPadding: 6
        contentItem: Text {
            text: action.text
            textFormat: Text.PlainText
            verticalAlignment: Text.AlignVCenter
            font.family: Theme.roundedFontFamily
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: action.isDestructive ? Theme.dangerText : Theme.accent
        }
        background: Rectangle {
            radius: 6
            color: action.hovered || action.visualFocus ? Theme.withOpacity(Theme.textPrimary, 0.05) : "transparent"
            border.width: action.visualFocus ? 2 : 0
            border.color: Theme.accentStrong
        }
    }
}
