import QtQuick
import QtQuick.Controls
import Tavrel.Desktop

// One block of a card side drawn natively (used when there is no card reader): text at 18 points
// that can be selected and copied, a formula as the renderer's text on a muted plate, or an image
// (at most the full width and 280 points high, opened in the image viewer by a click) with its
// placeholder when its bytes are missing or are no image.
Item {
    id: blockView
    // A StudyBlock value: {kind (0 text, 1 formula, 2 image), text, hasData, data, failed}.
    property var block: null

    // A clicked image: {attachmentID, data, caption}, as the card readers report theirs.
    signal imageTapped(var tap)

    readonly property int kind: block ? block.kind : 0
    implicitWidth: 320
    implicitHeight: kind === 0 ? textBlock.implicitHeight : kind === 1 ? formula.implicitHeight
                  : picture.decodes ? pictureFrame.height : image.implicitHeight

    ReviewFormulaText {
        id: formulaRendering
        latex: blockView.kind === 1 && blockView.block ? blockView.block.text : ""
    }
    ReviewImageBlockPicture {
        id: picture
        data: blockView.kind === 2 && blockView.block && blockView.block.hasData ? blockView.block.data : ""
    }

    TextEdit {
        id: textBlock
        objectName: "blockText"
        visible: blockView.kind === 0
        width: parent.width
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        textFormat: TextEdit.PlainText
        text: blockView.block ? blockView.block.text : ""
        font.family: Theme.roundedFontFamily
        font.pixelSize: 18
        color: Theme.textPrimary
        selectionColor: Theme.accentSoft
    }

    Rectangle {
        id: formula
        objectName: "blockFormula"
        visible: blockView.kind === 1
        width: parent.width
        implicitHeight: formulaText.implicitHeight + 20
        radius: 10
        color: Theme.neutral.surfaceMuted
        Text {
            id: formulaText
            x: 14
            y: 10
            width: parent.width - 28
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: formulaRendering.displayText
            font.family: formulaRendering.isRawSource ? "monospace" : Theme.roundedFontFamily
            font.pixelSize: formulaRendering.isRawSource ? 17 : 20
            color: Theme.textPrimary
        }
    }

    Item {
        id: pictureFrame
        objectName: "blockPicture"
        visible: blockView.kind === 2 && picture.decodes
        readonly property size fitted: picture.decodes ? picture.fittedSize(blockView.width) : Qt.size(0, 0)
        width: fitted.width
        height: fitted.height
        Image {
            anchors.fill: parent
            source: picture.source
            fillMode: Image.PreserveAspectFit
            asynchronous: false
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: blockView.imageTapped({ attachmentID: null, data: blockView.block.data, caption: null })
        }
    }

    Rectangle {
        id: image
        objectName: "blockImage"
        visible: blockView.kind === 2 && !picture.decodes
        width: parent.width
        implicitHeight: 90
        radius: 12
        color: Theme.neutral.surfaceMuted
        readonly property bool failed: blockView.block ? blockView.block.failed === true : false
        Row {
            anchors.centerIn: parent
            spacing: 8
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: image.failed ? "exclamationmark.triangle.fill" : "photo"
                size: 13
                color: Theme.textSecondary
            }
            Text {
                objectName: "imagePlaceholderText"
                anchors.verticalCenter: parent.verticalCenter
                text: image.failed ? qsTr("Image unavailable") : (blockView.block ? blockView.block.text : "")
                textFormat: Text.PlainText
                font.family: Theme.roundedFontFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Theme.textSecondary
            }
        }
    }
}
