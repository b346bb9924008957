import QtQuick
import QtTest
import Tavrel.Desktop

// The option row's four looks: the first line of the table that holds decides.
Item {
    width: 400
    height: 200

    ReviewOptionRow {
        id: row
        width: 360
    }

    TestCase {
        name: "ReviewOptionRow"
        when: windowShown

        function test_looks_data() {
            return [
                { tag: "revealed correct, not chosen", isCorrect: true, isSelected: false, isRevealed: true,
                  look: "correct", symbol: "checkmark.circle.fill", stroke: Theme.success },
                { tag: "revealed correct, chosen", isCorrect: true, isSelected: true, isRevealed: true,
                  look: "correct", symbol: "checkmark.circle.fill", stroke: Theme.success },
                { tag: "revealed wrong, chosen", isCorrect: false, isSelected: true, isRevealed: true,
                  look: "wrong", symbol: "xmark.circle.fill", stroke: Theme.danger },
                { tag: "revealed wrong, not chosen", isCorrect: false, isSelected: false, isRevealed: true,
                  look: "neutral", symbol: "", stroke: Theme.neutral.separator },
                { tag: "chosen before the reveal", isCorrect: true, isSelected: true, isRevealed: false,
                  look: "selected", symbol: "", stroke: Theme.accent },
                { tag: "correct before the reveal", isCorrect: true, isSelected: false, isRevealed: false,
                  look: "neutral", symbol: "", stroke: Theme.neutral.separator },
            ]
        }
        function test_looks(data) {
            row.option = { id: "o", text: "Paris", isCorrect: data.isCorrect }
            row.isSelected = data.isSelected
            row.isRevealed = data.isRevealed
            compare(row.look, data.look)
            compare(row.symbolName, data.symbol)
            compare(row.border.color, data.stroke)
            compare(findChild(row, "optionSymbol").visible, data.symbol !== "")
            compare(findChild(row, "optionText").text, "Paris")
        }
    }
}
