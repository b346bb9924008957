import QtQuick

// Chips flowed into left-aligned rows 5 points apart: a chip starts the next row only when it would
// end beyond the width (one ending exactly at it stays), a chip wider than the width sits alone on
// its row, unshrunk, and chips of one row are top-aligned. Without a width every chip is on one row.
// `model` gives the items, `delegate` draws one.
Flow {
    id: flow
    property alias model: chips.model
    property alias delegate: chips.delegate
    readonly property alias count: chips.count

    spacing: 5
    flow: Flow.LeftToRight

    Repeater { id: chips }
}
