import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// What a picked file holds before anything is written: a grouped form of the summary rows, the
// "Decks" section with one row per deck, the name conflict when there is one, what the import
// leaves out with each reason, and the format's "Notes". Import (Return) or Cancel (Escape); the
// caller closes the sheet. While the import is stored a bar over the content shows how far it got and
// Import is off; Cancel (Escape) stops it. Once its save has begun it cannot stop: the sheet stays,
// says so, and closes when the import is stored.
StateSheet {
    id: sheet
    property var preview: ({})
    property bool isImporting: false
    property real importProgress: 0
    property bool isFinishing: false
    signal importRequested()
    signal cancelRequested()

    objectName: "importPreviewSheet"
    width: 480
    height: 520
    title: qsTr("Import preview")
    confirmTitle: qsTr("Import")
    confirmEnabled: !isImporting
    onConfirmed: importRequested()
    onCancelled: cancelRequested()
    onDismissed: {
        cancelRequested()
        // Too late to stop: the import goes on, and so does the sheet.
        if (isPresented)
            open()
    }

    StudyProgressBar {
        objectName: "importProgressBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 20
        anchors.topMargin: 14
        implicitHeight: 6
        visible: sheet.isImporting
        fraction: sheet.importProgress
        reduceMotion: true
    }
    Text {
        objectName: "importFinishingText"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 20
        anchors.topMargin: 28
        visible: sheet.isImporting && sheet.isFinishing
        text: qsTr("Too late to stop: the import is being saved.")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: Theme.textSecondary
    }
    ScrollView {
        id: scroll
        objectName: "importPreviewScroll"
        anchors.fill: parent
        anchors.topMargin: !sheet.isImporting ? 0 : sheet.isFinishing ? 48 : 24
        contentWidth: availableWidth
        clip: true
        ColumnLayout {
            x: 20
            width: scroll.availableWidth - 40
            spacing: 16
            Item { Layout.preferredHeight: 2 }
            GroupedFormSection {
                objectName: "importSummarySection"
                Repeater {
                    model: sheet.preview.summaryRows || []
                    delegate: RowLayout {
                        required property var modelData
                        objectName: "importSummaryRow"
                        property string label: modelData.label
                        property string value: modelData.value
                        Layout.fillWidth: true
                        Text {
                            text: modelData.label
                            textFormat: Text.PlainText
                            font.pixelSize: 13
                            color: Theme.textPrimary
                        }
                        Item { Layout.fillWidth: true }
                        Text {
                            Layout.maximumWidth: 280
                            text: modelData.value
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 13
                            color: Theme.textSecondary
                        }
                    }
                }
            }
            GroupedFormSection {
                objectName: "importDecksSection"
                header: qsTr("Decks")
                showsCard: (sheet.preview.decks || []).length > 0
                Repeater {
                    model: sheet.preview.decks || []
                    delegate: ColumnLayout {
                        required property var modelData
                        objectName: "importDeckRow"
                        property string path: modelData.path
                        property string detail: modelData.detail
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignLeft
                            text: modelData.path
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 13
                            color: Theme.textPrimary
                        }
                        Text {
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignLeft
                            text: modelData.detail
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            color: Theme.textSecondary
                        }
                    }
                }
            }
            GroupedFormSection {
                objectName: "importConflictSection"
                visible: sheet.preview.hasNameConflict === true
                ImportPreviewLabelRow {
                    objectName: "importNameConflict"
                    symbolName: "doc.on.doc"
                    symbolColor: Theme.warning
                    text: sheet.preview.conflictText || ""
                }
            }
            GroupedFormSection {
                objectName: "importSkippedSection"
                header: sheet.preview.skippedHeader || ""
                visible: (sheet.preview.skipped || []).length > 0
                Repeater {
                    model: sheet.preview.skipped || []
                    delegate: ImportPreviewLabelRow {
                        required property var modelData
                        objectName: "importSkippedRow"
                        symbolName: "exclamationmark.triangle"
                        symbolColor: Theme.warning
                        text: modelData
                    }
                }
            }
            GroupedFormSection {
                objectName: "importNotesSection"
                header: qsTr("Notes")
                visible: (sheet.preview.warnings || []).length > 0
                Repeater {
                    model: sheet.preview.warnings || []
                    delegate: ImportPreviewLabelRow {
                        required property var modelData
                        objectName: "importWarningRow"
                        symbolName: modelData.symbolName
                        symbolColor: modelData.isInfo ? Theme.accent : Theme.warning
                        text: modelData.message
                    }
                }
            }
            Item { Layout.preferredHeight: 6 }
        }
    }
}
