import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// The context menu of a day on either board: a new mark, class or exam on that day.
Menu {
    id: menu
    objectName: "dayMenu"
    property string day: ""
    signal createMark(string day)
    signal createClass(string day)
    signal createExam(string day)

    MenuItem { objectName: "dayMenuNewMark"; text: qsTr("New Mark…"); onTriggered: menu.createMark(menu.day) }
    MenuItem { objectName: "dayMenuNewClass"; text: qsTr("New Class…"); onTriggered: menu.createClass(menu.day) }
    MenuItem { objectName: "dayMenuNewExam"; text: qsTr("New Exam…"); onTriggered: menu.createExam(menu.day) }
}
