import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop
import Tavrel.ViewModels

// The column beside an open note: Study, Properties, Tags, Outline, Links and Referenced by, in that
// order. It reads the note through the page's editor session and its cards view model and changes
// the note only through the session; opening a note and studying are asked of the page. The page
// makes it anew each time it is shown, so the tag field, the properties editor and the link graph
// start afresh.
ScrollView {
    id: inspector
    // The page's inputs: the open note's editor session and its cards view model.
    property StudyNoteEditorSessionController session: null
    property NoteCardsViewModel cards: null
    readonly property alias model: inspectorModel
    property bool isEditingProperties: false

    // Open the note with that id.
    signal openNoteRequested(string noteId)
    // Study the note's cards: all of them for null, else those made from the given block ids.
    signal studyRequested(var blockIds)

    implicitWidth: 300
    contentWidth: availableWidth
    contentHeight: column.implicitHeight + 36
    clip: true
    ScrollBar.vertical.policy: ScrollBar.AsNeeded

    background: Rectangle {
        color: Theme.background
        NoteHairline { edge: "leading" }
    }

    NoteSidePanelModel {
        id: inspectorModel
        session: inspector.session
        cards: inspector.cards
        linksWanted: inspector.linksReached || inspector.linksMayBeNear
        onOpenNoteRequested: (noteId) => inspector.openNoteRequested(noteId)
    }

    // Whether the links and backlinks may stand near the view: they come below the outline, whose
    // rows take at least their expected heights. While a long outline keeps them out of reach the
    // link graph is not read, and a long note's first frame reads none; once near, they stay wanted.
    // Only the inspector made decides: while it is made its parts pass through every value.
    readonly property bool linksMayBeNear: inspectorModel.outlineRows.length * outlineRowPitch
                                           < (contentItem ? contentItem.contentY : 0) + height + 60
    property bool linksReached: false
    property bool isMade: false
    onLinksMayBeNearChanged: if (isMade && linksMayBeNear) linksReached = true
    Component.onCompleted: {
        isMade = true
        if (linksMayBeNear)
            linksReached = true
    }

    // The heights of an outline row's and a link row's one line of text, for the rows not made yet.
    Text {
        id: outlineRowProbe
        visible: false
        text: "Ag"
        font.family: Theme.roundedFontFamily
        font.pixelSize: 12
        font.weight: Font.Medium
    }
    Text {
        id: linkRowProbe
        visible: false
        text: "Ag"
        font.family: Theme.roundedFontFamily
        font.pixelSize: 12
        font.weight: Font.Medium
    }
    // Long lists make their rows in runs of this many, each run once it comes near the view: a place
    // per row would cost the first frame more than the rows it leaves out.
    readonly property int rowsPerPlace: 6
    // The distance from one row's top to the next one's, made or not.
    readonly property real outlineRowPitch: outlineRowProbe.implicitHeight + 8 + outlineRows.spacing
    readonly property real linkRowPitch: linkRowProbe.implicitHeight + linkRows.spacing

    // The outline rows' top in the content once the column placed the outline, else out of reach.
    // One value, read by each place for its own: a place reading "placed" beside its place from before
    // the column's first layout would find itself at the top, near the view.
    readonly property real outlineRowsTop: outlineSection.y > 0 ? column.y + outlineSection.y + outlineRows.y : Infinity

    function commitNewTag() {
        if (inspectorModel.commitNewTag(tagField.text))
            tagField.clear()
    }

    // Positioners with widths given from the start, not layouts: every text is laid out once, at the
    // width it keeps, and the first frame rearranges nothing.
    Column {
        id: column
        x: 16
        y: 18
        width: inspector.availableWidth - 32
        spacing: 18

        // Study
        Column {
            objectName: "studySection"
            width: column.width
            spacing: 8
            NoteSidePanelSectionHeader {
                width: parent.width
                title: qsTr("Study")
                trailing: inspectorModel.masteredPercentText
            }
            NoteSidePanelHint {
                objectName: "studyHint"
                width: parent.width
                visible: inspectorModel.cardCount === 0
                text: qsTr("No cards from this note yet. Select text in the page and choose “Create card”.")
            }
            // The four figures share the width equally.
            Item {
                id: figures
                objectName: "studyFigures"
                readonly property real share: (width - 3 * figureRow.spacing) / 4
                visible: inspectorModel.cardCount > 0
                width: parent.width
                height: figureRow.implicitHeight
                Row {
                    id: figureRow
                    spacing: 10
                    NoteSidePanelStudyFigure { objectName: "cardsFigure"; width: figures.share; value: inspectorModel.cardCount; label: qsTr("cards"); tint: Theme.textSecondary }
                    NoteSidePanelStudyFigure { objectName: "masteredFigure"; width: figures.share; value: inspectorModel.masteredCount; label: qsTr("mastered"); tint: Theme.success }
                    NoteSidePanelStudyFigure { objectName: "dueFigure"; width: figures.share; value: inspectorModel.dueCount; label: qsTr("due"); tint: Theme.warning }
                    NoteSidePanelStudyFigure { objectName: "weakFigure"; width: figures.share; value: inspectorModel.weakCount; label: qsTr("weak"); tint: Theme.danger }
                }
            }
            AbstractButton {
                id: studyButton
                objectName: "note_study_button"
                // Whole points wide, where its gradient's edge falls.
                width: Math.ceil(implicitWidth)
                visible: inspectorModel.cardCount > 0
                text: qsTr("Study this note")
                Accessible.name: text
                leftPadding: 10
                rightPadding: 10
                topPadding: 5
                bottomPadding: 5
                onClicked: inspector.studyRequested(null)
                opacity: down ? 0.85 : 1
                // The desktop's prominent fill, which keeps the white title readable in dark too.
                background: DiagonalGradient {
                    radius: 6
                    gradient: Theme.desktopAccent
                    opacity: studyButton.hovered ? 0.92 : 1
                }
                contentItem: Row {
                    spacing: 5
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "play.fill"
                        size: 11
                        color: Theme.onAccent
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: studyButton.text
                        textFormat: Text.PlainText
                        font.family: Theme.roundedFontFamily
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: Theme.onAccent
                    }
                }
                hoverEnabled: true
                HoverHandler { cursorShape: Qt.PointingHandCursor }
            }
        }

        // Properties
        Column {
            objectName: "propertiesSection"
            width: column.width
            spacing: 8
            NoteSidePanelSectionHeader {
                width: parent.width
                title: qsTr("Properties")
                actionTitle: inspector.isEditingProperties ? qsTr("Done") : qsTr("Edit")
                actionObjectName: "propertiesEditButton"
                onActionTriggered: inspector.isEditingProperties = !inspector.isEditingProperties
            }
            Loader {
                id: propertiesEditor
                objectName: "propertiesEditorLoader"
                width: parent.width
                active: inspector.isEditingProperties
                visible: active
                sourceComponent: NotePropertiesEditor {
                    session: inspector.session
                }
            }
            NoteSidePanelHint {
                objectName: "propertiesHint"
                width: parent.width
                visible: !inspector.isEditingProperties && inspectorModel.propertiesEmpty
                text: qsTr("Course, semester, type, status — filled in when it helps you find the note again, and ignorable until then.")
            }
            Column {
                objectName: "propertyRows"
                visible: !inspector.isEditingProperties && !inspectorModel.propertiesEmpty
                width: parent.width
                spacing: 5
                Repeater {
                    model: inspectorModel.propertyRows
                    delegate: RowLayout {
                        required property var modelData
                        objectName: "propertyRow_" + modelData.label
                        width: parent ? parent.width : 0
                        spacing: 8
                        Text {
                            Layout.preferredWidth: 92
                            Layout.alignment: Qt.AlignBaseline
                            text: modelData.label
                            textFormat: Text.PlainText
                            font.family: Theme.roundedFontFamily
                            font.pixelSize: 11
                            font.weight: Font.Medium
                            color: Theme.textTertiary
                        }
                        Text {
                            objectName: "propertyValue"
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignBaseline
                            text: modelData.value
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.family: Theme.roundedFontFamily
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            color: Theme.textPrimary
                        }
                    }
                }
            }
        }

        // Tags
        Column {
            objectName: "tagsSection"
            width: column.width
            spacing: 8
            NoteSidePanelSectionHeader {
                width: parent.width
                title: qsTr("Tags")
            }
            NoteChipFlow {
                objectName: "tagChips"
                width: parent.width
                visible: count > 0
                model: inspectorModel.tags
                delegate: NoteTagChip {
                    required property var modelData
                    objectName: "tagChip_" + modelData.normalizedName
                    text: modelData.text
                    removable: true
                    onRemoveRequested: inspectorModel.removeTag(modelData.normalizedName)
                }
            }
            // The field and its add button, 8 points in from the plate's sides and 6 from its top and
            // bottom, centred on one line.
            Rectangle {
                id: addPlate
                readonly property real lineHeight: Math.max(tagField.implicitHeight, addTagButton.implicitHeight)
                width: parent.width
                height: Math.round(lineHeight) + 12
                radius: 7
                color: Theme.withOpacity(Theme.textPrimary, 0.04)
                TextField {
                    id: tagField
                    objectName: "note_tag_field"
                    x: 8
                    y: 6 + Math.round((addPlate.height - 12 - height) / 2)
                    width: addPlate.width - 16 - 6 - addTagButton.width
                    padding: 0
                    background: null
                    placeholderText: qsTr("Add a tag")
                    placeholderTextColor: Theme.textTertiary
                    Accessible.name: qsTr("Add a tag")
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: 12
                    color: Theme.textPrimary
                    selectionColor: Theme.withOpacity(Theme.accent, 0.35)
                    selectedTextColor: Theme.textPrimary
                    onAccepted: inspector.commitNewTag()
                }
                AbstractButton {
                    id: addTagButton
                    objectName: "addTagButton"
                    x: addPlate.width - 8 - width
                    y: 6 + Math.round((addPlate.height - 12 - height) / 2)
                    enabled: inspectorModel.canAddTag(tagField.text)
                    implicitWidth: 16
                    implicitHeight: 16
                    Accessible.name: qsTr("Add tag")
                    opacity: enabled ? 1 : 0.4
                    onClicked: inspector.commitNewTag()
                    contentItem: SymbolIcon {
                        name: "plus.circle.fill"
                        size: 14
                        color: Theme.accent
                    }
                }
            }
            NoteChipFlow {
                objectName: "tagSuggestions"
                width: parent.width
                visible: count > 0
                model: inspectorModel.suggestions
                delegate: NoteTagSuggestionChip {
                    required property var modelData
                    objectName: "tagSuggestion_" + modelData.normalizedName
                    text: modelData.text
                    onClicked: inspectorModel.addSuggestedTag(modelData.name)
                }
            }
        }

        // Outline
        Column {
            id: outlineSection
            objectName: "outlineSection"
            visible: inspectorModel.outlineRows.length > 0
            width: column.width
            spacing: 8
            NoteSidePanelSectionHeader {
                width: parent.width
                title: qsTr("Outline")
            }
            // Rows reach 6 points past the section's sides, for their hover plates.
            Column {
                id: outlineRows
                objectName: "outlineRows"
                x: -6
                width: parent.width + 12
                spacing: 1
                Repeater {
                    id: outlineRepeater
                    model: Math.ceil(inspectorModel.outlineRows.length / inspector.rowsPerPlace)
                    delegate: NoteSidePanelLazySlot {
                        id: outlinePlace
                        required property int index
                        readonly property int first: index * inspector.rowsPerPlace
                        readonly property var rows: inspectorModel.outlineRows.slice(first, first + inspector.rowsPerPlace)
                        width: outlineRows.width
                        view: inspector.contentItem
                        // Every row above has the expected height: the place is known before the
                        // column lays the run out.
                        topInView: inspector.outlineRowsTop + lowestTop
                        expectedHeight: rows.length * inspector.outlineRowPitch - outlineRows.spacing
                        lowestTop: first * inspector.outlineRowPitch
                        row: Component {
                            Column {
                                width: outlinePlace.width
                                spacing: outlineRows.spacing
                                Repeater {
                                    model: outlinePlace.rows
                                    delegate: NoteSidePanelOutlineRow {
                                        required property var modelData
                                        required property int index
                                        objectName: "outlineRow_" + (outlinePlace.first + index)
                                        width: outlinePlace.width
                                        title: modelData.title
                                        indent: modelData.indent
                                        cardCount: modelData.cardCount
                                        onRevealRequested: inspectorModel.revealSection(modelData.id)
                                        onStudyRequested: inspector.studyRequested(inspectorModel.sectionBlockIds(modelData.id))
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }

        // Links
        Column {
            id: linksSection
            objectName: "linksSection"
            visible: inspectorModel.links.length > 0
            width: column.width
            spacing: 8
            NoteSidePanelSectionHeader {
                width: parent.width
                title: qsTr("Links")
                trailing: String(inspectorModel.links.length)
            }
            Column {
                id: linkRows
                objectName: "linkRows"
                width: parent.width
                spacing: 8
                Repeater {
                    model: Math.ceil(inspectorModel.links.length / inspector.rowsPerPlace)
                    delegate: NoteSidePanelLazySlot {
                        id: linkPlace
                        required property int index
                        readonly property int first: index * inspector.rowsPerPlace
                        readonly property var rows: inspectorModel.links.slice(first, first + inspector.rowsPerPlace)
                        width: linkRows.width
                        view: inspector.contentItem
                        topInView: column.y + linksSection.y + linkRows.y + first * inspector.linkRowPitch
                        isPlaced: linksSection.y > 0
                        expectedHeight: rows.length * inspector.linkRowPitch - linkRows.spacing
                        // Below the whole outline.
                        lowestTop: inspectorModel.outlineRows.length * inspector.outlineRowPitch + first * inspector.linkRowPitch
                        row: Component {
                            Column {
                                width: linkPlace.width
                                spacing: linkRows.spacing
                                Repeater {
                                    model: linkPlace.rows
                                    delegate: NoteSidePanelLinkRow {
                                        required property var modelData
                                        required property int index
                                        objectName: "linkRow_" + (linkPlace.first + index)
                                        width: linkPlace.width
                                        label: modelData.label
                                        section: modelData.section
                                        isBroken: modelData.isBroken
                                        help: modelData.help
                                        onClicked: inspectorModel.openLink(modelData.id)
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }

        // Referenced by
        Column {
            objectName: "backlinksSection"
            width: column.width
            spacing: 8
            NoteSidePanelSectionHeader {
                width: parent.width
                title: qsTr("Referenced by")
                trailing: inspectorModel.backlinks.length > 0 ? String(inspectorModel.backlinks.length) : ""
            }
            NoteSidePanelHint {
                objectName: "backlinksHint"
                width: parent.width
                visible: inspectorModel.backlinks.length === 0
                text: inspectorModel.backlinksHint
            }
            Column {
                id: backlinkRows
                width: parent.width
                visible: inspectorModel.backlinks.length > 0
                spacing: 8
                Repeater {
                    model: inspectorModel.backlinks
                    delegate: NoteSidePanelBacklinkRow {
                        required property var modelData
                        required property int index
                        objectName: "backlinkRow_" + index
                        width: backlinkRows.width
                        title: modelData.title
                        context: modelData.context
                        onClicked: inspector.openNoteRequested(modelData.sourceNoteId)
                    }
                }
            }
        }
    }
}
