import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// The cards of one mastery level, page by page: a row per card with its question, deck and due
// date, the next page read as one of the last ten rows comes on screen, and a click on a row opens
// the card's preview over the whole sheet. Made for one presentation with its own list view model,
// which it destroys as it closes.
StateSheet {
    id: sheet
    objectName: "masteryCardListSheet"
    // A MasteryCardListViewModel of the level; "new", "learning" or "mastered".
    property var model: null
    property string level: "mastered"
    // A DeckCardRecord while its preview shows.
    property var previewedCard: null
    // A DeckPageServices whose reader hosts draw the previewed card as the deck page's preview does,
    // or null for the plain-text stand-in. The preview takes the deck preview's slots: the two never
    // show at once (this sheet is modal over Home), so no further web view is made.
    property QtObject readers: null
    readonly property alias rows: rowModel
    readonly property bool isMastered: level === "mastered"

    width: 620
    height: 640
    title: model ? model.title : ""
    subtitle: model ? Theme.counted(model.totalCount, qsTr("card")) : ""
    systemImage: isMastered ? "star.fill" : "book.fill"
    systemImageColor: isMastered ? Theme.success : Theme.warning
    showsConfirm: false
    cancelTitle: qsTr("Done")

    onOpened: if (model) model.reload()
    onDismissed: {
        previewedCard = null
        const list = model
        model = null
        if (list)
            list.destroy()
        destroy()
    }

    // A row has come on screen: one of the last ten asks for the next page, once the list is idle.
    function rowAppeared(index) {
        if (model && model.shouldLoadMoreAt(index))
            Qt.callLater(loadNextPage)
    }
    function loadNextPage() {
        if (model)
            model.loadNextPage()
    }
    function openRow(index) {
        previewedCard = rowModel.previewCard(index)
    }
    function reader(slot) { return readers && readers.hasReaders ? readers.reader(slot) : null }

    MasteryCardRows {
        id: rowModel
        list: sheet.model
    }

    Item {
        anchors.fill: parent

        Column {
            objectName: "masteryEmptyState"
            visible: rowModel.count === 0 && !!sheet.model && !sheet.model.isLoading
            anchors.centerIn: parent
            width: parent.width - 40
            spacing: 8
            SymbolIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "tray"
                size: 26
                color: Theme.textTertiary
            }
            Text {
                objectName: "masteryEmptyText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                // A page that could not be read is not an empty level.
                text: sheet.model && sheet.model.errorMessage !== "" ? sheet.model.errorMessage
                    : sheet.isMastered ? qsTr("No cards mastered yet.") : qsTr("Nothing in learning yet.")
                textFormat: Text.PlainText
                font.family: Theme.roundedFontFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Theme.textSecondary
            }
        }

        ListView {
            id: list
            objectName: "masteryList"
            visible: rowModel.count > 0
            anchors.fill: parent
            topMargin: 16
            bottomMargin: 16
            leftMargin: 16
            rightMargin: 16
            spacing: 8
            clip: true
            // A row is on screen once its delegate exists, so no rows are built ahead.
            cacheBuffer: 0
            boundsBehavior: Flickable.StopAtBounds
            model: rowModel
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            delegate: MasteryCardRow {
                objectName: "masteryRow" + index
                width: ListView.view.width - 32
                question: model.question
                deckTitle: model.deckTitle
                dueText: model.dueText
                onClicked: sheet.openRow(index)
                Component.onCompleted: sheet.rowAppeared(index)
            }
            footer: Item {
                width: ListView.view.width - 32
                height: footerColumn.visible ? footerColumn.implicitHeight + 24 : 0
                Column {
                    id: footerColumn
                    visible: !!sheet.model && (sheet.model.hasMore || sheet.model.errorMessage !== "")
                    anchors.centerIn: parent
                    spacing: 6
                    ActivitySpinner {
                        objectName: "masteryPageSpinner"
                        visible: !!sheet.model && sheet.model.hasMore && sheet.model.errorMessage === ""
                        anchors.horizontalCenter: parent.horizontalCenter
                        size: 16
                    }
                    Text {
                        objectName: "masteryPageError"
                        visible: !!sheet.model && sheet.model.errorMessage !== ""
                        text: sheet.model ? sheet.model.errorMessage : ""
                        textFormat: Text.PlainText
                        font.family: Theme.roundedFontFamily
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: Theme.dangerText
                    }
                }
            }
        }

        // The preview covers the header and the list; the list keeps its rows and scroll position.
        Loader {
            objectName: "masteryPreviewLoader"
            parent: sheet.contentItem
            anchors.fill: parent
            z: 10
            active: sheet.previewedCard !== null
            sourceComponent: CardPreviewOverlay {
                card: sheet.previewedCard
                questionReader: sheet.reader("previewQuestion")
                revealedReader: sheet.reader("previewRevealed")
                answerReader: sheet.reader("previewAnswer")
                onCloseRequested: sheet.previewedCard = null
            }
        }
    }
}
