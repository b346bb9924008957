import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop
import "KeyboardFocus.js" as KeyboardFocus

// The one alert of the screens, shown while `isPresented` is true (bind it to the screen's flag or
// to a non-empty error text). A title, an optional message and its buttons, each {title, role} with
// the role "cancel", "destructive" or "default"; Escape presses the cancel button (or closes), Return
// a button the keyboard focused, else the default one (or the button at `defaultIndex`, where a screen
// names one), also from the optional field. A button emits `buttonClicked(index)` and closes the alert; any closing emits `dismissed`,
// where the screen clears what it presented (the waiting item, the error text).
Popup {
    id: alert
    property bool isPresented: false
    property string title: ""
    property string message: ""
    property var buttons: [{ title: qsTr("OK"), role: "default" }]
    // The button Return presses; -1 for none.
    property int defaultIndex: indexOfRole("default")
    // An optional field under the message (a TextField for a prompt); it has the focus while the
    // alert is up, and Return and Escape in it press the default and the cancel button.
    property Component fieldComponent: null
    readonly property Item field: fieldLoader.item

    signal buttonClicked(int index)
    signal dismissed()

    function press(index) {
        buttonClicked(index)
        close()
    }
    function pressDefault() {
        if (defaultIndex >= 0 && defaultIndex < buttons.length)
            press(defaultIndex)
    }
    function indexOfRole(role) {
        for (let i = 0; i < buttons.length; ++i)
            if ((buttons[i].role || "default") === role)
                return i
        return -1
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.NoAutoClose
    padding: 20
    width: 320

    onIsPresentedChanged: isPresented ? open() : close()
    Component.onCompleted: if (isPresented) open()
    onClosed: if (isPresented) dismissed()

    Overlay.modal: Rectangle {
        color: Theme.isDark ? Qt.rgba(0, 0, 0, 0.45) : Qt.rgba(0.06, 0.15, 0.18, 0.22)
    }
    background: Rectangle {
        radius: 14
        color: Theme.backgroundElevated
        border.width: 1
        border.color: Theme.separator
        BoxShadow {
            cornerRadius: 14
            blur: 24
            offsetY: 12
            color: Qt.rgba(0, 0, 0, Theme.isDark ? 0.45 : 0.16)
        }
    }
    contentItem: FocusScope {
        focus: true
        implicitHeight: column.implicitHeight
        Keys.onEscapePressed: {
            const cancel = alert.indexOfRole("cancel")
            if (cancel >= 0)
                alert.press(cancel)
            else
                alert.close()
        }
        // A learner who tabbed to Cancel beside a destructive default means Cancel.
        Keys.onReturnPressed: if (!KeyboardFocus.pressFocusedButton(Window.activeFocusItem)) alert.pressDefault()
        Keys.onEnterPressed: if (!KeyboardFocus.pressFocusedButton(Window.activeFocusItem)) alert.pressDefault()

        ColumnLayout {
            id: column
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 10
            Text {
                objectName: "alertTitle"
                Layout.fillWidth: true
                text: alert.title
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                font.family: Theme.roundedFontFamily
                font.pixelSize: 14
                font.weight: Font.ExtraBold
                color: Theme.textPrimary
            }
            Text {
                objectName: "alertMessage"
                Layout.fillWidth: true
                visible: alert.message !== ""
                text: alert.message
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                font.family: Theme.roundedFontFamily
                font.pixelSize: Math.round(12.5)
                color: Theme.textSecondary
            }
            Loader {
                id: fieldLoader
                Layout.fillWidth: true
                active: alert.fieldComponent !== null
                visible: active
                focus: active
                sourceComponent: alert.fieldComponent
            }
            RowLayout {
                Layout.topMargin: 6
                Layout.alignment: Qt.AlignHCenter
                spacing: 8
                Repeater {
                    model: alert.buttons
                    delegate: SheetButton {
                        required property var modelData
                        required property int index
                        objectName: "alertButton" + index
                        text: modelData.title
                        role: modelData.role === "destructive" ? "destructive"
                            : (modelData.role || "default") === "default" ? "prominent" : "bordered"
                        onClicked: alert.press(index)
                    }
                }
            }
        }
    }
}
