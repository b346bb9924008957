import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// A titled time-of-day row on a 24-hour clock, beside DateField: times come and go as "HH:mm" texts.
// Typing four digits gives a time; Up and Down step the hour or the minute the cursor is in.
// `picked` is emitted for every complete, changed time, so a form follows as the user types; an
// incomplete entry is put back to the last time when the field loses focus.
RowLayout {
    id: field
    property string title: ""
    property string isoTime: ""

    signal picked(string isoTime)

    function isValidTime(text) {
        return /^([01][0-9]|2[0-3]):[0-5][0-9]$/.test(text)
    }
    function pad(value) {
        return value < 10 ? "0" + value : "" + value
    }
    // The time moved by a number of hours or minutes, wrapping round the day.
    function stepped(text, inHours, step) {
        const minutes = parseInt(text.substr(0, 2), 10) * 60 + parseInt(text.substr(3, 2), 10)
        const next = ((minutes + (inHours ? step * 60 : step)) % 1440 + 1440) % 1440
        return pad(Math.floor(next / 60)) + ":" + pad(next % 60)
    }
    function offer(text) {
        if (isValidTime(text) && text !== isoTime)
            picked(text)
    }

    onIsoTimeChanged: if (input.text !== isoTime) input.text = isoTime

    Layout.fillWidth: true
    spacing: 10

    Text {
        Layout.fillWidth: true
        text: field.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.family: Theme.roundedFontFamily
        font.pixelSize: 13
        font.weight: Font.Medium
        color: Theme.textPrimary
    }
    TextField {
        id: input
        objectName: "timeFieldInput"
        implicitWidth: 70
        implicitHeight: 28
        leftPadding: 10
        rightPadding: 10
        horizontalAlignment: TextInput.AlignHCenter
        inputMask: "99:99"
        inputMethodHints: Qt.ImhTime
        text: field.isoTime
        selectByMouse: true
        font.family: Theme.roundedFontFamily
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: Theme.textPrimary
        Accessible.name: field.title + ", " + field.isoTime
        onTextEdited: field.offer(text)
        onActiveFocusChanged: if (!activeFocus && text !== field.isoTime) text = field.isoTime
        Keys.onUpPressed: step(1)
        Keys.onDownPressed: step(-1)
        function step(direction) {
            const base = field.isValidTime(text) ? text : field.isoTime
            if (!field.isValidTime(base))
                return
            const position = cursorPosition
            const next = field.stepped(base, position < 3, direction)
            text = next
            cursorPosition = position
            field.offer(next)
        }
        background: Rectangle {
            radius: 7
            color: Theme.backgroundElevated
            border.width: input.activeFocus ? 2 : 1
            border.color: input.activeFocus ? Theme.accentStrong : Theme.separator
        }
    }
}
