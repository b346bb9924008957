import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// The open-source components the application is built with; each row opens its project's page,
// where the full licence text is published. "Done" closes the sheet.
StateSheet {
    id: sheet
    // {name, license, url} per component.
    property var notices: []

    signal noticeOpened(string name)

    title: qsTr("Licenses")
    confirmTitle: qsTr("Done")
    width: 460
    height: 560
    onConfirmed: close()

    ListView {
        id: list
        objectName: "licensesList"
        anchors.fill: parent
        anchors.margins: 12
        clip: true
        model: sheet.notices
        spacing: 2
        ScrollBar.vertical: ScrollBar {}
        delegate: AbstractButton {
            id: notice
            required property var modelData
            objectName: "notice_" + modelData.name
            width: ListView.view.width
            padding: 8
            background: Rectangle {
                radius: 8
                color: "transparent"
                visible: notice.visualFocus
                border.width: 2
                border.color: Theme.accentStrong
            }
            onClicked: sheet.noticeOpened(modelData.name)
            contentItem: RowLayout {
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        text: modelData.name
                        textFormat: Text.PlainText
                        font.family: Theme.roundedFontFamily
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        color: Theme.textPrimary
                    }
                    Text {
                        text: modelData.license
                        textFormat: Text.PlainText
                        font.family: Theme.roundedFontFamily
                        font.pixelSize: 12
                        color: Theme.textSecondary
                    }
                }
                SymbolIcon {
                    name: "arrow.up.right"
                    size: 11
                    color: Theme.textTertiary
                }
            }
        }
        footer: Text {
            objectName: "licensesFooter"
            width: list.width
            topPadding: 12
            text: qsTr("Tavrel is built with these open-source projects. Each link opens the project, where its full licence text is published.")
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.family: Theme.roundedFontFamily
            font.pixelSize: 12
            color: Theme.textTertiary
        }
    }
}
