import QtQuick
import QtTest
import Tavrel.Desktop

// The gate against a stand-in bootstrap: which screen shows, which buttons stand in which order,
// what Return presses, and which action each button calls.
Item {
    id: top
    width: 1180
    height: 760

    QtObject {
        id: fake
        property string phase: "opening"
        property string screen: ""
        property string statusSymbol: ""
        property string statusTitle: ""
        property string statusMessage: ""
        property bool canSwitchToOtherCopy: false
        property var calls: []
        function record(name) { calls = calls.concat([name]) }
        function retry() { record("retry") }
        function continueWithoutLegacyStore() { record("continueWithoutLegacyStore") }
        function switchToOtherCopy() { record("switchToOtherCopy") }
        function showLibraryFolder() { record("showLibraryFolder") }
        function quit() { record("quit") }
    }

    LibraryGate {
        id: gate
        anchors.fill: parent
        bootstrap: fake
        content: Component {
            Item {
                objectName: "builtContent"
            }
        }
    }

    TestCase {
        name: "LibraryGate"
        when: windowShown

        readonly property var buttonNames: ["continueWithoutItButton", "showLibraryFolderButton", "quitButton",
                                            "switchToItButton", "tryAgainButton"]

        function show(phase, screen, canSwitch) {
            fake.phase = phase
            fake.screen = screen
            fake.canSwitchToOtherCopy = canSwitch
            fake.statusSymbol = screen === "waitingForOtherCopy" ? "lock.fill" : "exclamationmark.triangle"
            fake.statusTitle = "Title of " + screen
            fake.statusMessage = "Message of " + screen + "\n\nwith a second paragraph"
            fake.calls = []
            // The row lays its buttons out when the frame is drawn.
            waitForRendering(gate)
        }

        function visibleButtons() {
            var names = []
            for (var i = 0; i < buttonNames.length; ++i) {
                var button = findChild(gate, buttonNames[i])
                verify(button !== null, buttonNames[i])
                if (button.visible)
                    names.push(buttonNames[i])
            }
            return names
        }

        function test_opening_shows_only_the_spinner() {
            show("opening", "", false)
            verify(findChild(gate, "openingSpinner").visible)
            verify(!findChild(gate, "statusView").visible)
            compare(findChild(gate, "contentLoader").item, null)
        }

        function test_ready_shows_the_built_content() {
            show("ready", "", false)
            verify(!findChild(gate, "openingSpinner").visible)
            verify(!findChild(gate, "statusView").visible)
            compare(findChild(gate, "contentLoader").item.objectName, "builtContent")
            keyClick(Qt.Key_Return)
            compare(fake.calls, [])
        }

        function test_screens_data() {
            return [
                { tag: "waiting, switchable", phase: "waitingForOtherCopy", screen: "waitingForOtherCopy", canSwitch: true,
                  buttons: ["quitButton", "switchToItButton"], onReturn: ["switchToOtherCopy"], spinner: true },
                { tag: "waiting, not switchable", phase: "waitingForOtherCopy", screen: "waitingForOtherCopy", canSwitch: false,
                  buttons: ["quitButton"], onReturn: [], spinner: true },
                { tag: "newer library", phase: "failed", screen: "newerLibrary", canSwitch: false,
                  buttons: ["quitButton"], onReturn: ["quit"], spinner: false },
                { tag: "earlier store unreadable", phase: "failed", screen: "legacyStoreUnreadable", canSwitch: false,
                  buttons: ["continueWithoutItButton", "showLibraryFolderButton", "tryAgainButton"], onReturn: ["retry"], spinner: false },
                { tag: "store unavailable", phase: "failed", screen: "storeUnavailable", canSwitch: false,
                  buttons: ["showLibraryFolderButton", "tryAgainButton"], onReturn: ["retry"], spinner: false },
            ]
        }

        function test_screens(data) {
            show(data.phase, data.screen, data.canSwitch)
            verify(findChild(gate, "statusView").visible)
            verify(!findChild(gate, "openingSpinner").visible)
            compare(findChild(gate, "waitingSpinner").visible, data.spinner)
            compare(findChild(gate, "statusTitle").text, fake.statusTitle)
            compare(findChild(gate, "statusMessage").text, fake.statusMessage)
            verify(findChild(gate, "statusSymbol").isKnown)
            verify(findChild(gate, "statusSymbol").text !== "")
            compare(visibleButtons(), data.buttons)
            // Left to right in the order listed.
            for (var i = 1; i < data.buttons.length; ++i)
                verify(findChild(gate, data.buttons[i - 1]).x < findChild(gate, data.buttons[i]).x)
            keyClick(Qt.Key_Return)
            compare(fake.calls, data.onReturn)
        }

        function test_buttons_call_their_actions_data() {
            return [
                { tag: "Quit", screen: "newerLibrary", button: "quitButton", label: "Quit", call: "quit" },
                { tag: "Switch to It", screen: "waitingForOtherCopy", button: "switchToItButton", label: "Switch to It", call: "switchToOtherCopy" },
                { tag: "Try Again", screen: "storeUnavailable", button: "tryAgainButton", label: "Try Again", call: "retry" },
                { tag: "Continue Without It", screen: "legacyStoreUnreadable", button: "continueWithoutItButton", label: "Continue Without It", call: "continueWithoutLegacyStore" },
                { tag: "Show Library Folder", screen: "storeUnavailable", button: "showLibraryFolderButton", label: "Show Library Folder", call: "showLibraryFolder" },
            ]
        }

        function test_buttons_call_their_actions(data) {
            show(data.screen === "waitingForOtherCopy" ? "waitingForOtherCopy" : "failed", data.screen, true)
            var button = findChild(gate, data.button)
            compare(button.text, data.label)
            mouseClick(button)
            compare(fake.calls, [data.call])
        }
    }
}
