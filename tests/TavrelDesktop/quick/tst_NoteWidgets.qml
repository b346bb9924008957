import QtQuick
import QtTest
import Tavrel.Desktop

// The notes screens' small pieces, offscreen: the icon button's colours and plate, the quiet hover
// of a selected and an unselected row, and the hairline that takes no space.
Item {
    id: top
    width: 600
    height: 300

    NoteIconButton {
        id: plainButton
        x: 10
        y: 10
        symbol: "ellipsis"
        help: "Note actions"
    }
    NoteIconButton {
        id: prominentButton
        x: 60
        y: 10
        symbol: "sidebar.trailing"
        isProminent: true
    }
    property int clicks: 0
    NoteIconButton {
        id: countingButton
        x: 110
        y: 10
        symbol: "folder"
        onClicked: top.clicks += 1
    }
    Rectangle {
        id: plainRow
        x: 10
        y: 60
        width: 200
        height: 30
        color: "transparent"
        NoteQuietHover { id: plainHover; cornerRadius: 8 }
    }
    Rectangle {
        id: selectedRow
        x: 10
        y: 100
        width: 200
        height: 30
        color: "transparent"
        NoteQuietHover { id: selectedHover; cornerRadius: 8; isSelected: true }
    }
    Rectangle {
        id: strip
        x: 250
        y: 60
        width: 300
        height: 44
        color: "transparent"
        NoteHairline { id: bottomLine; edge: "bottom" }
        NoteHairline { id: leadingLine; edge: "leading" }
    }

    TestCase {
        name: "NoteWidgets"
        when: windowShown

        function plateAlpha(button) { return findChild(button, "plate").color.a }
        function iconColor(button) { return findChild(button, "icon").color }

        function init() { mouseMove(top, 590, 290) }

        function test_iconButtonColoursFollowHoverAndProminence() {
            compare(plainButton.width, 26)
            compare(plainButton.height, 26)
            tryVerify(() => Qt.colorEqual(iconColor(plainButton), Theme.textSecondary))
            compare(plateAlpha(plainButton), 0)
            // Prominent: primary without hover; hovering adds only the plate.
            tryVerify(() => Qt.colorEqual(iconColor(prominentButton), Theme.textPrimary))
            compare(plateAlpha(prominentButton), 0)
            mouseMove(prominentButton, 13, 13)
            tryVerify(() => Math.abs(plateAlpha(prominentButton) - 0.035) < 0.004)
            verify(Qt.colorEqual(iconColor(prominentButton), Theme.textPrimary))
            mouseMove(plainButton, 13, 13)
            tryVerify(() => Qt.colorEqual(iconColor(plainButton), Theme.textPrimary))
            verify(plainButton.isHovering)
            tryVerify(() => plateAlpha(prominentButton) === 0)
        }

        function test_iconButtonRunsItsActionOnClickAndReturn() {
            top.clicks = 0
            mouseClick(countingButton)
            compare(top.clicks, 1)
            countingButton.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            compare(top.clicks, 2)
        }

        function test_aSelectedRowShowsNoHoverPlateButKnowsItIsHovered() {
            const plain = findChild(plainRow, "quietHoverPlate")
            const selected = findChild(selectedRow, "quietHoverPlate")
            mouseMove(plainRow, 50, 15)
            tryCompare(plain, "opacity", 1)
            fuzzyCompare(plain.color.a, 0.025, 0.004)
            verify(plainHover.isHovering)
            mouseMove(selectedRow, 50, 15)
            tryVerify(() => selectedHover.isHovering)
            tryCompare(plain, "opacity", 0)
            wait(NoteMotion.hover.duration + 40)
            compare(selected.opacity, 0)
        }

        function test_hairlinesLieOverTheirEdgeAndTakeNoSpace() {
            compare(strip.height, 44)
            compare(bottomLine.height, 1)
            compare(bottomLine.width, 300)
            compare(bottomLine.y, 43)
            compare(leadingLine.width, 1)
            compare(leadingLine.height, 44)
            compare(leadingLine.x, 0)
            fuzzyCompare(bottomLine.color.a, 0.07, 0.004)
        }

        function test_motionConstants() {
            compare(NoteMotion.hover.duration, 140)
            compare(NoteMotion.standard.duration, 160)
            compare(NoteMotion.focus.duration, 200)
            compare(NoteMotion.focus.easing, Easing.InOutQuad)
        }
    }
}
