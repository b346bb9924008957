import QtQuick
import QtQuick.Controls
import Tavrel.Desktop
import Tavrel.ViewModels

// The popover of a calendar entry: a frame 288 points wide around the editor of the entry's kind
// (the exam or mark editor, or the class sitting view), anchored below the item it is opened for.
// It adds no title, buttons or state of its own; it closes when its content is done, on Escape and on
// a press outside it. Each kind's content is made once, in idle time after the popover is placed (or
// at the latest on its first opening), and kept: every opening loads its entry afresh, so the fields
// start from the entry's values and an edit left unsaved is gone.
//
// The calendar screen places one of these anywhere and calls open(entry, anchorItem) with an entry
// record (or an entry's id) when a chip is clicked; editScheduleRequested asks it to open the class
// sheet ("class:" + the identifier) after the popover has closed.
Item {
    id: host
    property CalendarViewModel calendar: null
    readonly property string entryId: popup.entryId
    // "exam", "personal" or "classOccurrence"; empty while closed.
    readonly property string entryKind: popup.entryKind
    readonly property bool isOpen: popup.visible
    readonly property alias popup: popup
    readonly property Item content: popup.content

    signal editScheduleRequested(string scheduleId, string entryId)
    signal closed()

    // Opens the entry's editor below the anchor; false (nothing opens) for an entry the calendar has
    // not loaded. An open popover of another entry is replaced.
    function open(entry, anchorItem) {
        const id = typeof entry === "string" ? entry : (entry && entry.id !== undefined ? String(entry.id) : "")
        const record = calendar && id !== "" ? calendar.entryRecord(id) : undefined
        if (!record)
            return false
        if (popup.visible)
            popup.close()
        const content = popup.contentFor(record.kind)
        for (const kind in popup.contents)
            popup.contents[kind].visible = popup.contents[kind] === content
        content.show(id)
        popup.parent = anchorItem ? anchorItem : host
        popup.entryId = id
        popup.entryKind = record.kind
        popup.content = content
        popup.placedAbove = popup.fitsOnlyAbove()
        popup.open()
        return true
    }
    function close() {
        popup.close()
    }

    Component.onCompleted: Qt.callLater(() => {
        for (const kind of ["personal", "exam", "classOccurrence"])
            popup.prepare(kind)
    })

    Popup {
        id: popup
        objectName: "calendarEntryPopover"
        property string entryId: ""
        property string entryKind: ""
        property Item content: null
        // The content of each kind made so far, and the makings still under way, by kind.
        property var contents: ({})
        property var incubators: ({})

        function componentOf(kind) {
            return kind === "exam" ? examComponent : kind === "personal" ? markComponent : sittingComponent
        }
        function adopt(kind, made) {
            made.calendar = Qt.binding(() => host.calendar)
            made.width = Qt.binding(() => contentHolder.width)
            contents[kind] = made
        }
        // Starts making the kind's content in the window's idle time, so even a first opening is quick.
        function prepare(kind) {
            if (contents[kind] || incubators[kind])
                return
            const incubator = componentOf(kind).incubateObject(contentHolder, { calendar: host.calendar, visible: false },
                                                               Qt.Asynchronous)
            incubators[kind] = incubator
            if (incubator.status === Component.Ready)
                adopt(kind, incubator.object)
            else
                incubator.onStatusChanged = status => {
                    if (status === Component.Ready && !contents[kind])
                        adopt(kind, incubator.object)
                }
        }
        function contentFor(kind) {
            const incubator = incubators[kind]
            if (!contents[kind] && incubator && incubator.status === Component.Loading)
                incubator.forceCompletion()
            if (!contents[kind] && incubator && incubator.status === Component.Ready)
                adopt(kind, incubator.object)
            if (!contents[kind])
                adopt(kind, componentOf(kind).createObject(contentHolder, { calendar: host.calendar }))
            return contents[kind]
        }

        parent: host
        // Centred below the anchor; the window's edges push it back inside.
        x: Math.round((parent ? parent.width : 0) / 2 - width / 2)
        // Below the anchor when it fits in the window, else above it, so the popover never covers the
        // chip it belongs to (the window's edges only push it sideways then). Decided at each opening;
        // the height it grows to as its fields fill in is followed.
        property bool placedAbove: false
        y: placedAbove ? -height - 6 : (parent ? parent.height : 0) + 6
        function fitsOnlyAbove() {
            const anchor = parent
            const window = anchor ? anchor.Window.window : null
            if (!anchor || !window)
                return false
            const bottom = anchor.mapToItem(null, 0, anchor.height).y + 6 + implicitHeight + margins
            const top = anchor.mapToItem(null, 0, 0).y - 6 - implicitHeight - margins
            return bottom > window.height && top >= 0
        }
        width: 288
        padding: 16
        margins: 8
        modal: false
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

        background: Rectangle {
            radius: 12
            color: Theme.backgroundElevated
            border.width: 1
            border.color: Theme.separator
            BoxShadow {
                cornerRadius: 12
                blur: 18
                offsetY: 8
                color: Qt.rgba(0, 0, 0, Theme.isDark ? 0.4 : 0.14)
            }
        }

        contentItem: Item {
            id: contentHolder
            implicitWidth: 256
            implicitHeight: popup.content ? popup.content.implicitHeight : 0
        }

        onOpened: if (content && content.focusFirst) content.focusFirst()
        onClosed: {
            entryId = ""
            entryKind = ""
            content = null
            host.closed()
        }
    }

    Connections {
        target: popup.content
        ignoreUnknownSignals: true
        function onCloseRequested() {
            popup.close()
        }
        function onEditScheduleRequested(scheduleId) {
            const entryId = popup.entryId
            popup.close()
            host.editScheduleRequested(scheduleId, entryId)
        }
    }

    Component {
        id: examComponent
        ExamPopoverContent {}
    }
    Component {
        id: markComponent
        PersonalEventPopoverContent {}
    }
    Component {
        id: sittingComponent
        ClassOccurrencePopoverContent {}
    }
}
