import QtQuick
import QtQuick.Layouts
import Tavrel.Desktop

// The six focus tiles of the deck page in two rows of three: "Cards" (all cards; on while no tile
// is) and one tile per focus filter with the deck's count. Clicks go to the page model.
GridLayout {
    id: tiles
    // The DeckPageModel.
    property var model: null

    columns: 3
    columnSpacing: 10
    rowSpacing: 10

    readonly property var filterTiles: [
        { filter: "due", caption: qsTr("Due"), symbol: "clock.fill" },
        { filter: "mastered", caption: qsTr("Mastered"), symbol: "checkmark.seal.fill" },
        { filter: "new", caption: qsTr("New"), symbol: "sparkles" },
        { filter: "failed", caption: qsTr("Failed"), symbol: "xmark.circle.fill" },
        { filter: "inProcess", caption: qsTr("In Process"), symbol: "arrow.triangle.2.circlepath" }
    ]

    ReviewFocusBadge {
        objectName: "tile_cards"
        Layout.fillWidth: true
        Layout.minimumWidth: 10
        Layout.preferredWidth: 10
        value: tiles.model ? String(tiles.model.cardCount) : "0"
        caption: qsTr("Cards")
        systemImage: "rectangle.stack.fill"
        tint: Theme.reviewFilterTint["new"]
        isSelected: tiles.model ? tiles.model.selectedFilters.length === 0 : true
        onClicked: tiles.model.clearFilters()
    }
    Repeater {
        model: tiles.filterTiles
        delegate: ReviewFocusBadge {
            required property var modelData
            objectName: "tile_" + modelData.filter
            Layout.fillWidth: true
            Layout.minimumWidth: 10
            Layout.preferredWidth: 10
            value: tiles.model ? String(tiles.model.focusCounts[modelData.filter] || 0) : "0"
            caption: modelData.caption
            systemImage: modelData.symbol
            tint: Theme.reviewFilterTint[modelData.filter]
            isSelected: tiles.model ? tiles.model.selectedFilters.indexOf(modelData.filter) >= 0 : false
            onClicked: tiles.model.toggleFilter(modelData.filter)
        }
    }
}
