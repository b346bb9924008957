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
        onOpenNoteRequested: (noteId) => inspector.openNoteRequested(noteId)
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

    // The outline rows' top in the content once the column placed the outline, else out of reach.
    // One value, read by each row for its place: a row reading "placed" beside its place from before
    // the column's first layout would find itself at the top, near the view.
    readonly property real outlineRowsTop: outlineSection.y > 0 ? column.y + outlineSection.y + outlineRows.y : Infinity

    function commitNewTag() {
        if (inspectorModel.commitNewTag(tagField.text))
            tagField.clear()
    }

    ColumnLayout {
        id: column
        x: 16
        y: 18
        width: inspector.availableWidth - 32
        spacing: 18

        // Study
        ColumnLayout {
            objectName: "studySection"
            Layout.fillWidth: true
            spacing: 8
            NoteSidePanelSectionHeader {
                Layout.fillWidth: true
                title: qsTr("Study")
                trailing: inspectorModel.masteredPercentText
            }
            NoteSidePanelHint {
                objectName: "studyHint"
                visible: inspectorModel.cardCount === 0
                text: qsTr("No cards from this note yet. Select text in the page and choose “Create card”.")
            }
            // The four figures share the width equally.
            Item {
                id: figures
                objectName: "studyFigures"
                readonly property real share: (width - 3 * figureRow.spacing) / 4
                visible: inspectorModel.cardCount > 0
                Layout.fillWidth: true
                implicitHeight: figureRow.implicitHeight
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
        ColumnLayout {
            objectName: "propertiesSection"
            Layout.fillWidth: true
            spacing: 8
            NoteSidePanelSectionHeader {
                Layout.fillWidth: true
                title: qsTr("Properties")
                actionTitle: inspector.isEditingProperties ? qsTr("Done") : qsTr("Edit")
                actionObjectName: "propertiesEditButton"
                onActionTriggered: inspector.isEditingProperties = !inspector.isEditingProperties
            }
            Loader {
                id: propertiesEditor
                objectName: "propertiesEditorLoader"
                Layout.fillWidth: true
                active: inspector.isEditingProperties
                visible: active
                sourceComponent: NotePropertiesEditor {
                    session: inspector.session
                }
            }
            NoteSidePanelHint {
                objectName: "propertiesHint"
                visible: !inspector.isEditingProperties && inspectorModel.propertiesEmpty
                text: qsTr("Course, semester, type, status — filled in when it helps you find the note again, and ignorable until then.")
            }
            ColumnLayout {
                objectName: "propertyRows"
                visible: !inspector.isEditingProperties && !inspectorModel.propertiesEmpty
                Layout.fillWidth: true
                spacing: 5
                Repeater {
                    model: inspectorModel.propertyRows
                    delegate: RowLayout {
                        required property var modelData
                        objectName: "propertyRow_" + modelData.label
                        Layout.fillWidth: true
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
        ColumnLayout {
            objectName: "tagsSection"
            Layout.fillWidth: true
            spacing: 8
            NoteSidePanelSectionHeader {
                Layout.fillWidth: true
                title: qsTr("Tags")
            }
            NoteChipFlow {
                objectName: "tagChips"
                Layout.fillWidth: true
                // The column's width from the start: placed for no width at first, the chips would
                // stand in one row, and the column's first layout would find the outline high up.
                width: column.width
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
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: addRow.implicitHeight + 12
                radius: 7
                color: Theme.withOpacity(Theme.textPrimary, 0.04)
                RowLayout {
                    id: addRow
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    anchors.topMargin: 6
                    anchors.bottomMargin: 6
                    spacing: 6
                    TextField {
                        id: tagField
                        objectName: "note_tag_field"
                        Layout.fillWidth: true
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
                        objectName: "addTagButton"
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
            }
            NoteChipFlow {
                objectName: "tagSuggestions"
                Layout.fillWidth: true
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
        ColumnLayout {
            id: outlineSection
            objectName: "outlineSection"
            visible: inspectorModel.outlineRows.length > 0
            Layout.fillWidth: true
            spacing: 8
            NoteSidePanelSectionHeader {
                Layout.fillWidth: true
                title: qsTr("Outline")
            }
            // A positioner, not a layout: a long outline adds its rows without laying out the column
            // again for each.
            // Each row is made once it comes near the view: a long outline draws no rows out of sight.
            Column {
                id: outlineRows
                Layout.fillWidth: true
                Layout.leftMargin: -6
                Layout.rightMargin: -6
                spacing: 1
                Repeater {
                    id: outlineRepeater
                    model: inspectorModel.outlineRows
                    delegate: NoteSidePanelLazySlot {
                        id: outlineSlot
                        required property var modelData
                        required property int index
                        width: outlineRows.width
                        view: inspector.contentItem
                        // Every row above has the expected height: the place is known before the
                        // column lays the slot out.
                        topInView: inspector.outlineRowsTop + lowestTop
                        expectedHeight: outlineRowProbe.implicitHeight + 8
                        lowestTop: index * (expectedHeight + outlineRows.spacing)
                        row: Component {
                            NoteSidePanelOutlineRow {
                                objectName: "outlineRow_" + outlineSlot.index
                                width: outlineSlot.width
                                title: outlineSlot.modelData.title
                                indent: outlineSlot.modelData.indent
                                cardCount: outlineSlot.modelData.cardCount
                                onRevealRequested: inspectorModel.revealSection(outlineSlot.modelData.id)
                                onStudyRequested: inspector.studyRequested(inspectorModel.sectionBlockIds(outlineSlot.modelData.id))
                            }
                        }
                    }
                }
            }
        }

        // Links
        ColumnLayout {
            id: linksSection
            objectName: "linksSection"
            visible: inspectorModel.links.length > 0
            Layout.fillWidth: true
            spacing: 8
            NoteSidePanelSectionHeader {
                Layout.fillWidth: true
                title: qsTr("Links")
                trailing: String(inspectorModel.links.length)
            }
            Column {
                id: linkRows
                Layout.fillWidth: true
                spacing: 8
                Repeater {
                    model: inspectorModel.links
                    delegate: NoteSidePanelLazySlot {
                        id: linkSlot
                        required property var modelData
                        required property int index
                        width: linkRows.width
                        view: inspector.contentItem
                        topInView: column.y + linksSection.y + linkRows.y + index * (expectedHeight + linkRows.spacing)
                        isPlaced: linksSection.y > 0
                        expectedHeight: linkRowProbe.implicitHeight
                        // Below the whole outline.
                        lowestTop: outlineRepeater.count * (outlineRowProbe.implicitHeight + 8 + outlineRows.spacing)
                                   + index * (expectedHeight + linkRows.spacing)
                        row: Component {
                            NoteSidePanelLinkRow {
                                objectName: "linkRow_" + linkSlot.index
                                width: linkSlot.width
                                label: linkSlot.modelData.label
                                section: linkSlot.modelData.section
                                isBroken: linkSlot.modelData.isBroken
                                help: linkSlot.modelData.help
                                onClicked: inspectorModel.openLink(linkSlot.modelData.id)
                            }
                        }
                    }
                }
            }
        }

        // Referenced by
        ColumnLayout {
            objectName: "backlinksSection"
            Layout.fillWidth: true
            spacing: 8
            NoteSidePanelSectionHeader {
                Layout.fillWidth: true
                title: qsTr("Referenced by")
                trailing: inspectorModel.backlinks.length > 0 ? String(inspectorModel.backlinks.length) : ""
            }
            NoteSidePanelHint {
                objectName: "backlinksHint"
                visible: inspectorModel.backlinks.length === 0
                text: inspectorModel.backlinksHint
            }
            Column {
                id: backlinkRows
                Layout.fillWidth: true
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
