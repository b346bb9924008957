import QtQuick

// The place of one row of a long inspector list. The row is made only once the place comes near the
// inspector's view (within `reach` of it) and is kept from then on; until then an empty place of the
// row's expected height keeps the list's layout, so a note with many headings and links draws its
// first frame without making rows nobody sees yet.
Item {
    id: slot
    // The row, made in the slot's context (the delegate's model data reach it there).
    property Component row: null
    // The height an unmade row takes.
    property real expectedHeight: 0
    // The inspector's scrolling view and the slot's top in its content.
    property Flickable view: null
    property real topInView: 0
    property real reach: 60
    // Whether the slot stands where it will stay: before its list is laid out every place is at the
    // top, and near the view.
    property bool isPlaced: true
    // The least the slot's top can be, known before anything is laid out (the rows above it at their
    // expected heights): while the layout settles its places pass through smaller values, and a slot
    // whose least top is out of reach is never near.
    property real lowestTop: 0
    readonly property bool isNearView: isPlaced && !!view && lowestTop < view.contentY + view.height + reach
                                       && topInView < view.contentY + view.height + reach
                                       && topInView + height > view.contentY - reach
    readonly property alias item: loader.item
    property bool isMade: false

    implicitHeight: loader.item ? loader.item.implicitHeight : expectedHeight
    onIsNearViewChanged: if (isNearView) isMade = true
    Component.onCompleted: if (isNearView) isMade = true

    Loader {
        id: loader
        width: slot.width
        active: slot.isMade
        sourceComponent: slot.row
    }
}
