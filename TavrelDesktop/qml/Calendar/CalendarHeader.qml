import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// The calendar's header band, 74 points high: the period's title, Previous, Next and Today, the mode
// switch, the "Add" menu and, from 960 points wide, the streak pill. Narrower bands give the title
// and the mode switch less room (layouts from 815 and 740, then the narrowest).
Item {
    id: header
    objectName: "calendarHeader"
    property Item screen: null
    readonly property var calendar: screen ? screen.calendar : null
    readonly property var layout: screen ? screen.actions.headerLayout(width) : ({ titleKeepsFullWidth: true, titleMinimumWidth: 0, modeSwitchWidth: 240, showsStreakPill: false })
    readonly property int streak: screen && screen.progress && screen.progress.snapshot ? screen.progress.snapshot.dayStreak : 0

    implicitHeight: 74

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 28
        anchors.rightMargin: 28
        spacing: 14

        Item {
            objectName: "periodTitleFrame"
            // Its ideal width, at least the layout's minimum; below 740 it may shrink and cut its line.
            readonly property real idealWidth: Math.max(titleText.implicitWidth, header.layout.titleMinimumWidth)
            Layout.minimumWidth: header.layout.titleKeepsFullWidth ? idealWidth : 0
            Layout.preferredWidth: idealWidth
            Layout.maximumWidth: idealWidth
            implicitHeight: titleText.implicitHeight
            Text {
                id: titleText
                objectName: "periodTitle"
                width: parent.width
                text: header.calendar ? header.calendar.periodTitle : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: Theme.roundedFontFamily
                font.pixelSize: 22
                font.weight: Font.Black
                color: Theme.textPrimary
            }
        }
        Row {
            spacing: 6
            HeaderButton {
                objectName: "previousButton"
                symbol: "chevron.left"
                helpText: qsTr("Previous")
                onClicked: header.calendar.showPrevious()
            }
            HeaderButton {
                objectName: "nextButton"
                symbol: "chevron.right"
                helpText: qsTr("Next")
                onClicked: header.calendar.showNext()
            }
            HeaderButton {
                objectName: "todayButton"
                label: qsTr("Today")
                enabled: !!header.calendar && !header.calendar.isTodayInVisiblePeriod
                onClicked: header.calendar.showToday()
            }
        }
        CalendarModeSwitcher {
            id: modeSwitcher
            objectName: "modeSwitcher"
            Layout.preferredWidth: header.layout.modeSwitchWidth
            Layout.minimumWidth: header.layout.modeSwitchWidth
            selection: header.calendar ? header.calendar.mode : "month"
            // A picked segment goes to the view model, and the switch follows the view model again.
            onSelectionChanged: {
                if (!header.calendar || header.calendar.mode === selection)
                    return
                header.calendar.setMode(selection)
                selection = Qt.binding(() => header.calendar ? header.calendar.mode : "month")
            }
        }
        Item { Layout.fillWidth: true }
        AbstractButton {
            id: addButton
            objectName: "addButton"
            hoverEnabled: true
            implicitWidth: addRow.implicitWidth + 20
            implicitHeight: 30
            Accessible.name: qsTr("Add")
            ToolTip.visible: hovered && !addMenu.visible
            ToolTip.delay: 600
            ToolTip.text: qsTr("Add an entry on the selected day")
            onClicked: addMenu.popup(0, height + 4)
            background: Rectangle {
                radius: 8
                color: addButton.hovered || addButton.visualFocus ? Theme.withOpacity(Theme.accent, 0.10) : "transparent"
                border.width: addButton.visualFocus ? 2 : 0
                border.color: Theme.accent
            }
            contentItem: Item {
                Row {
                    id: addRow
                    anchors.centerIn: parent
                    spacing: 6
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "plus"
                        size: 13
                        color: Theme.accent
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Add")
                        textFormat: Text.PlainText
                        font.family: Theme.roundedFontFamily
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: Theme.accent
                    }
                }
            }
            Menu {
                id: addMenu
                objectName: "addMenu"
                MenuItem { objectName: "addMarkItem"; text: qsTr("Add Mark…"); onTriggered: header.requestForSelectedDay("mark") }
                MenuItem { objectName: "addClassItem"; text: qsTr("Add Class…"); onTriggered: header.requestForSelectedDay("class") }
                MenuItem { objectName: "addExamItem"; text: qsTr("Add Exam…"); onTriggered: header.requestForSelectedDay("exam") }
            }
        }
        DesktopPill {
            objectName: "streakPill"
            visible: header.layout.showsStreakPill
            text: header.streak + qsTr("-day streak")
            systemImage: "flame.fill"
            foreground: "white"
            // The light ink in both appearances: white text on the dark appearance's light ink is unreadable.
            background: Theme.colorPair("textPrimary").light
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.withOpacity(Theme.separator, 0.6)
    }

    function requestForSelectedDay(kind) {
        screen.requestSheet(screen.actions.newSheetID(kind, calendar.selectedDay))
    }

    // A bordered header button: a symbol in a 22-point frame, or a short text.
    component HeaderButton: AbstractButton {
        id: control
        property string symbol: ""
        property string label: ""
        property string helpText: ""
        hoverEnabled: true
        implicitWidth: symbol !== "" ? 34 : labelText.implicitWidth + 22
        implicitHeight: 30
        opacity: enabled ? (down ? 0.7 : 1) : 0.45
        Accessible.name: label !== "" ? label : helpText
        ToolTip.visible: hovered && helpText !== ""
        ToolTip.delay: 600
        ToolTip.text: helpText
        background: Rectangle {
            radius: 8
            color: control.hovered ? Theme.withOpacity(Theme.textPrimary, 0.06) : Theme.neutral.surface
            border.width: control.visualFocus ? 2 : 1
            border.color: control.visualFocus ? Theme.accent : Theme.withOpacity(Theme.separator, 0.9)
        }
        contentItem: Item {
            SymbolIcon {
                anchors.centerIn: parent
                visible: control.symbol !== ""
                name: control.symbol
                size: 13
                color: Theme.textPrimary
            }
            Text {
                id: labelText
                anchors.centerIn: parent
                visible: control.label !== ""
                text: control.label
                textFormat: Text.PlainText
                font.family: Theme.roundedFontFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Theme.textPrimary
            }
        }
    }
}
