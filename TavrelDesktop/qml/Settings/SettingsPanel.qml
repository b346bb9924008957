import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// The Settings section: a fixed title bar over a scrolling column of the profile card, the account,
// the profile figures, the appearance choice, the settings rows, the about rows and the footer. The
// panel owns its sheets and alerts; importing is handed to the root through `importRequested`.
Item {
    id: panel
    // A ProfileViewModel, an AccountSession, a SyncStatusSource and a SettingsAbout.
    property var profile: null
    property var accountSession: null
    property var syncStatus: null
    property var about: null

    property bool isEditingName: false
    property bool isEditingGoal: false
    property bool isShowingLicenses: false
    property bool showingDeleteConfirmation: false
    // The import row shows only while the root can import.
    property bool showsImport: true

    signal importRequested()
    // The account section's "Needs attention" button: the shell presents the sync conflicts sheet.
    signal conflictsRequested()

    readonly property var profileRecord: profile ? profile.profile : null
    readonly property int dailyGoalTarget: profile ? profile.dailyGoal.target : 0

    // Each time the panel comes on screen the figures reload and the sync status refreshes.
    function handleAppear() {
        if (profile)
            profile.reload()
        if (syncStatus)
            syncStatus.refreshStatus()
    }
    function selectAppearance(rawValue) {
        Theme.appearance = rawValue
    }
    onVisibleChanged: if (visible) handleAppear()
    Component.onCompleted: {
        seenSessionState = accountSession ? accountSession.state : ""
        if (visible)
            handleAppear()
    }

    // Every change of the session's state after the panel is shown refreshes the sync status once;
    // the state it starts with does not.
    property string seenSessionState: ""
    Connections {
        target: panel.accountSession
        function onChanged() {
            const current = panel.accountSession.state
            if (current === panel.seenSessionState)
                return
            panel.seenSessionState = current
            if (panel.syncStatus)
                panel.syncStatus.refreshStatus()
        }
    }
    onAccountSessionChanged: seenSessionState = accountSession ? accountSession.state : ""

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            objectName: "settingsTitleBar"
            Layout.fillWidth: true
            Layout.preferredHeight: 74
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 28
                anchors.rightMargin: 28
                spacing: 12
                DiagonalGradient {
                    Layout.preferredWidth: 34
                    Layout.preferredHeight: 34
                    radius: 10
                    gradient: Theme.desktopAccent
                    SymbolIcon {
                        anchors.centerIn: parent
                        name: "gearshape.fill"
                        size: 15
                        color: Theme.onAccent
                    }
                }
                ColumnLayout {
                    spacing: 1
                    Text {
                        objectName: "settingsTitle"
                        text: qsTr("Settings")
                        textFormat: Text.PlainText
                        font.family: Theme.roundedFontFamily
                        font.pixelSize: 19
                        font.weight: Font.Black
                        color: Theme.textPrimary
                    }
                    Text {
                        text: qsTr("Profile, account and app information")
                        textFormat: Text.PlainText
                        font.family: Theme.roundedFontFamily
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: Theme.textSecondary
                    }
                }
                Item { Layout.fillWidth: true; Layout.minimumWidth: 12 }
            }
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: Theme.separator
                opacity: 0.6
            }
        }

        FocusFollower { flickable: scroller.contentItem }
        ScrollView {
            id: scroller
            objectName: "settingsScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AsNeeded

            Item {
                width: scroller.availableWidth
                implicitHeight: column.implicitHeight + 56

                ColumnLayout {
                    id: column
                    objectName: "settingsColumn"
                    y: 28
                    width: Math.min(760, parent.width - 56)
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 22

                    // Profile card.
                    Control {
                        objectName: "profileCard"
                        Layout.fillWidth: true
                        padding: 18
                        background: CardSurfaceBackground {}
                        contentItem: RowLayout {
                            spacing: 16
                            DiagonalGradient {
                                Layout.preferredWidth: 64
                                Layout.preferredHeight: 64
                                radius: 32
                                gradient: Theme.desktopAccent
                                Text {
                                    objectName: "profileInitials"
                                    anchors.centerIn: parent
                                    text: panel.profileRecord ? panel.profileRecord.initials : ""
                                    textFormat: Text.PlainText
                                    font.family: Theme.roundedFontFamily
                                    font.pixelSize: 24
                                    font.weight: Font.Black
                                    color: Theme.onAccent
                                }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 6
                                Text {
                                    objectName: "profileName"
                                    Layout.fillWidth: true
                                    text: panel.profileRecord ? panel.profileRecord.name : ""
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font.family: Theme.roundedFontFamily
                                    font.pixelSize: 19
                                    font.weight: Font.Black
                                    color: Theme.textPrimary
                                }
                                DesktopPill {
                                    text: qsTr("Local profile")
                                    systemImage: "desktopcomputer"
                                    foreground: Theme.accent
                                    background: Theme.withOpacity(Theme.accentSoft, 0.6)
                                }
                            }
                            DesktopIconButton {
                                objectName: "editNameButton"
                                systemImage: "pencil"
                                tint: Theme.accent
                                isProminent: true
                                size: 36
                                helpText: qsTr("Edit display name")
                                onClicked: panel.isEditingName = true
                            }
                        }
                    }

                    SettingsSection {
                        objectName: "accountSection"
                        Layout.fillWidth: true
                        title: qsTr("ACCOUNT")
                        AccountSection {
                            Layout.fillWidth: true
                            session: panel.accountSession
                            syncStatus: panel.syncStatus
                            onDeleteRequested: panel.showingDeleteConfirmation = true
                            onConflictsRequested: panel.conflictsRequested()
                            onLinkRequested: page => { if (panel.about) panel.about.openLink(page) }
                        }
                    }

                    RowLayout {
                        objectName: "profileStats"
                        Layout.fillWidth: true
                        spacing: 16
                        StatTile {
                            objectName: "dayStreakTile"
                            Layout.fillWidth: true
                            value: panel.profileRecord ? String(panel.profileRecord.dayStreak) : "0"
                            caption: qsTr("Day streak")
                            systemImage: "flame.fill"
                            tint: Theme.streak
                            valueColor: Theme.textPrimary
                        }
                        StatTile {
                            objectName: "cardsStudiedTile"
                            Layout.fillWidth: true
                            value: panel.profileRecord ? String(panel.profileRecord.totalCardsStudied) : "0"
                            caption: qsTr("Cards studied")
                            systemImage: "rectangle.stack.fill"
                            tint: Theme.accent
                            valueColor: Theme.textPrimary
                        }
                    }

                    SettingsSection {
                        objectName: "appearanceSection"
                        Layout.fillWidth: true
                        title: qsTr("APPEARANCE")
                        Text {
                            Layout.fillWidth: true
                            text: qsTr("Choose how the app looks. “System” follows the desktop's light and dark setting.")
                            textFormat: Text.PlainText
                            wrapMode: Text.WordWrap
                            font.family: Theme.roundedFontFamily
                            font.pixelSize: 13
                            font.weight: Font.Medium
                            color: Theme.textSecondary
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 12
                            Repeater {
                                model: Theme.appearanceOptions
                                AppearanceOptionTile {
                                    required property var modelData
                                    objectName: "appearanceTile_" + modelData.id
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 1
                                    option: modelData
                                    isSelected: Theme.appearance === modelData.id
                                    onClicked: panel.selectAppearance(modelData.id)
                                }
                            }
                        }
                    }

                    Control {
                        objectName: "preferencesCard"
                        Layout.fillWidth: true
                        padding: 6
                        background: CardSurfaceBackground {}
                        contentItem: ColumnLayout {
                            spacing: 0
                            SettingsActionRow {
                                objectName: "dailyGoalRow"
                                Layout.fillWidth: true
                                symbolName: "target"
                                tint: Theme.accent
                                title: qsTr("Daily goal")
                                detail: qsTr("%1/day").arg(panel.dailyGoalTarget)
                                onClicked: panel.isEditingGoal = true
                            }
                            SettingsRowDivider {}
                            SettingsActionRow {
                                objectName: "editDisplayNameRow"
                                Layout.fillWidth: true
                                symbolName: "person.crop.circle.fill"
                                tint: Theme.highlight
                                title: qsTr("Edit display name")
                                onClicked: panel.isEditingName = true
                            }
                            SettingsRowDivider { visible: panel.showsImport }
                            SettingsActionRow {
                                objectName: "importRow"
                                visible: panel.showsImport
                                Layout.fillWidth: true
                                symbolName: "square.and.arrow.down"
                                tint: Theme.accent
                                title: qsTr("Import decks & folders")
                                onClicked: panel.importRequested()
                            }
                        }
                    }

                    ColumnLayout {
                        objectName: "aboutSection"
                        Layout.fillWidth: true
                        spacing: 10
                        Text {
                            text: qsTr("ABOUT")
                            textFormat: Text.PlainText
                            font.family: Theme.roundedFontFamily
                            font.pixelSize: 11
                            font.weight: Font.Black
                            font.letterSpacing: 0.6
                            color: Theme.textSecondary
                        }
                        Control {
                            objectName: "aboutCard"
                            Layout.fillWidth: true
                            padding: 6
                            background: CardSurfaceBackground {}
                            contentItem: ColumnLayout {
                                spacing: 0
                                Repeater {
                                    model: [
                                        { page: "website", icon: "globe", tint: Theme.accent, title: qsTr("Website"), detail: panel.about ? panel.about.websiteHost : "" },
                                        { page: "support", icon: "questionmark.circle.fill", tint: Theme.success, title: qsTr("Support"), detail: "" },
                                        { page: "privacy", icon: "hand.raised.fill", tint: Theme.highlight, title: qsTr("Privacy Policy"), detail: "" },
                                        { page: "terms", icon: "doc.text.fill", tint: Theme.accentStrong, title: qsTr("Terms of Use"), detail: "" },
                                        { page: "licenses", icon: "shippingbox.fill", tint: Theme.warning, title: qsTr("Licenses"), detail: "" }
                                    ]
                                    ColumnLayout {
                                        required property var modelData
                                        required property int index
                                        Layout.fillWidth: true
                                        spacing: 0
                                        SettingsRowDivider { visible: index > 0 }
                                        SettingsActionRow {
                                            objectName: "aboutRow_" + modelData.page
                                            Layout.fillWidth: true
                                            symbolName: modelData.icon
                                            tint: modelData.tint
                                            title: modelData.title
                                            detail: modelData.detail
                                            onClicked: {
                                                if (modelData.page === "licenses")
                                                    panel.isShowingLicenses = true
                                                else if (panel.about)
                                                    panel.about.openLink(modelData.page)
                                            }
                                        }
                                    }
                                }
                                SettingsRowDivider { visible: versionRow.visible }
                                SettingsActionRow {
                                    id: versionRow
                                    objectName: "aboutRow_version"
                                    Layout.fillWidth: true
                                    visible: detail !== ""
                                    hasAction: false
                                    symbolName: "info.circle.fill"
                                    tint: Theme.textTertiary
                                    title: qsTr("Version")
                                    detail: panel.about ? panel.about.versionText : ""
                                    Accessible.name: qsTr("App version %1").arg(detail)
                                }
                            }
                        }
                    }

                    Row {
                        objectName: "footerLine"
                        Layout.alignment: Qt.AlignHCenter
                        Wordmark {
                            id: footerMark
                            font: Qt.font({ family: Theme.roundedFontFamily, pixelSize: 11.5, weight: Font.Black })
                        }
                        Text {
                            objectName: "footerText"
                            text: qsTr(" · Local-first. Your data stays on this device.")
                            textFormat: Text.PlainText
                            font.family: Theme.roundedFontFamily
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            color: Theme.textTertiary
                        }
                    }
                }
            }
        }
    }

    DisplayNameEditorSheet {
        id: nameSheet
        objectName: "displayNameSheet"
        isPresented: panel.isEditingName
        initialName: panel.profile ? panel.profile.displayName : ""
        onSaved: name => { if (panel.profile) panel.profile.updateDisplayName(name) }
        onClosed: panel.isEditingName = false
    }
    DailyGoalEditorSheet {
        objectName: "dailyGoalSheet"
        isPresented: panel.isEditingGoal
        initialTarget: panel.dailyGoalTarget
        onSaved: target => { if (panel.profile) panel.profile.updateDailyGoal(target) }
        onClosed: panel.isEditingGoal = false
    }
    LicensesSheet {
        objectName: "licensesSheet"
        isPresented: panel.isShowingLicenses
        notices: panel.about ? panel.about.notices : []
        onNoticeOpened: name => { if (panel.about) panel.about.openNotice(name) }
        onClosed: panel.isShowingLicenses = false
    }
    StateAlert {
        objectName: "deleteAccountAlert"
        isPresented: panel.showingDeleteConfirmation
        title: qsTr("Delete account?")
        message: qsTr("This permanently deletes your cloud account and server-side data. Your cards and progress on this device are kept. This can't be undone.")
        buttons: [{ title: qsTr("Delete Account"), role: "destructive" }, { title: qsTr("Cancel"), role: "cancel" }]
        onButtonClicked: index => { if (index === 0 && panel.accountSession) panel.accountSession.deleteAccount() }
        onClosed: panel.showingDeleteConfirmation = false
    }
}
