import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Desktop

// The ACCOUNT section's content by session state: the checking row while the session is restored,
// the browser sign-in choices when signed out, the account with sync and its actions when signed in;
// the session's error line under it in every state.
ColumnLayout {
    id: account
    // An AccountSession and a SyncStatusSource.
    property var session: null
    property var syncStatus: null

    signal deleteRequested()
    signal conflictsRequested()
    signal linkRequested(string page)

    readonly property string sessionState: session ? session.state : "signedOut"
    readonly property bool isBusy: session ? session.isBusy : false

    // A browser sign-in that ends signed in asks for one immediate sync.
    BrowserSignIn {
        id: browserSignIn
        session: account.session
        syncStatus: account.syncStatus
    }

    spacing: 14

    // One figure of the sync section: its value over its caption.
    component SyncFigure: ColumnLayout {
        property string value: ""
        property string caption: ""
        spacing: 1
        Text {
            objectName: "figureValue"
            text: parent.value
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: 13
            font.weight: Font.Black
            color: Theme.textPrimary
        }
        Text {
            text: parent.caption
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: Theme.textTertiary
        }
    }

    RowLayout {
        objectName: "accountCheckingRow"
        visible: account.sessionState === "restoring"
        spacing: 10
        BusyIndicator {
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
            running: parent.visible
        }
        Text {
            text: qsTr("Checking your account…")
            textFormat: Text.PlainText
            font.family: Theme.roundedFontFamily
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: Theme.textSecondary
        }
    }

    ColumnLayout {
        objectName: "signedOutBlock"
        visible: account.sessionState === "signedOut"
        Layout.fillWidth: true
        spacing: 8
        RowLayout {
            spacing: 6
            SymbolIcon {
                name: "person.crop.circle.badge.questionmark"
                size: 14
                color: Theme.textPrimary
            }
            Text {
                objectName: "accountOptionalTitle"
                text: qsTr("An account is optional")
                textFormat: Text.PlainText
                font.family: Theme.roundedFontFamily
                font.pixelSize: 14
                font.weight: Font.Black
                color: Theme.textPrimary
            }
        }
        Text {
            Layout.fillWidth: true
            text: qsTr("Study, decks and progress work fully on this device without signing in. Sign in with Apple or Google to enable optional cloud backup and multi-device sync.")
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.family: Theme.roundedFontFamily
            font.pixelSize: 13
            font.weight: Font.Medium
            color: Theme.textSecondary
        }
        Text {
            objectName: "signInDevicesHint"
            Layout.fillWidth: true
            text: qsTr("Continue in your browser. To sync on your other devices, use the same sign-in method and account.")
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.family: Theme.roundedFontFamily
            font.pixelSize: 12
            font.weight: Font.Medium
            color: Theme.textSecondary
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: [
                    { provider: "apple", name: "signInWithAppleButton", title: qsTr("Sign in with Apple"), symbol: "apple.logo" },
                    { provider: "google", name: "signInWithGoogleButton", title: qsTr("Sign in with Google"), symbol: "g.circle.fill" }
                ]
                AbstractButton {
                    id: providerButton
                    required property var modelData
                    objectName: modelData.name
                    Layout.fillWidth: true
                    implicitHeight: 40
                    readonly property bool isApple: modelData.provider === "apple"
                    // Apple's button is black on white in dark mode and white on black in light mode.
                    readonly property color fill: isApple ? (Theme.isDark ? "white" : "black")
                                                          : (Theme.isDark ? "#131314" : "white")
                    readonly property color ink: isApple ? (Theme.isDark ? "black" : "white")
                                                         : (Theme.isDark ? "#E3E3E3" : "#1F1F1F")
                    // Dimmed and deaf while a sign-in runs, yet still holding the keyboard focus, so that
                    // Tab goes on from here to the waiting row's Cancel.
                    readonly property bool isAvailable: !account.isBusy
                    opacity: isAvailable ? 1 : 0.5
                    focusPolicy: Qt.StrongFocus
                    Accessible.name: modelData.title
                    onClicked: {
                        if (isAvailable)
                            browserSignIn.start(modelData.provider)
                    }
                    // Return starts the sign-in as Space does.
                    Keys.onReturnPressed: event => { event.accepted = true; clicked() }
                    Keys.onEnterPressed: event => { event.accepted = true; clicked() }
                    background: Rectangle {
                        radius: 12
                        color: providerButton.fill
                        border.width: providerButton.visualFocus ? 2 : (providerButton.isApple ? 0 : 1)
                        border.color: providerButton.visualFocus ? Theme.accentStrong
                                                                 : (Theme.isDark ? "#8E918F" : "#747775")
                    }
                    contentItem: Item {
                        RowLayout {
                            anchors.centerIn: parent
                            spacing: 8
                            SymbolIcon {
                                name: providerButton.modelData.symbol
                                size: 16
                                color: providerButton.ink
                            }
                            Text {
                                text: providerButton.modelData.title
                                textFormat: Text.PlainText
                                font.pixelSize: 16
                                font.weight: Font.Medium
                                color: providerButton.ink
                            }
                        }
                    }
                }
            }
        }
        RowLayout {
            objectName: "signInProgressRow"
            visible: account.isBusy
            Layout.alignment: Qt.AlignHCenter
            spacing: 8
            BusyIndicator {
                Layout.preferredWidth: 16
                Layout.preferredHeight: 16
                running: parent.visible
            }
            Text {
                objectName: "signInProgressText"
                text: account.session && account.session.isWaitingForBrowser ? qsTr("Waiting for browser sign-in…")
                                                                              : qsTr("Signing in…")
                textFormat: Text.PlainText
                font.family: Theme.roundedFontFamily
                font.pixelSize: 12
                font.weight: Font.Medium
                color: Theme.textSecondary
            }
            SheetButton {
                objectName: "cancelSignInButton"
                visible: account.session ? account.session.isWaitingForBrowser : false
                text: qsTr("Cancel")
                onClicked: account.session.cancelBrowserSignIn()
                Keys.onReturnPressed: event => { event.accepted = true; clicked() }
                Keys.onEnterPressed: event => { event.accepted = true; clicked() }
            }
        }
        Text {
            objectName: "signInConsentLine"
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            textFormat: Text.StyledText
            linkColor: Theme.accent
            text: qsTr("By signing in, you agree to the <a href=\"terms\">Terms of Use</a> and <a href=\"privacy\">Privacy Policy</a>.")
            font.family: Theme.roundedFontFamily
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: Theme.textTertiary
            onLinkActivated: link => account.linkRequested(link)
        }
    }

    ColumnLayout {
        objectName: "signedInBlock"
        visible: account.sessionState === "signedIn"
        Layout.fillWidth: true
        spacing: 14
        RowLayout {
            spacing: 14
            DiagonalGradient {
                Layout.preferredWidth: 46
                Layout.preferredHeight: 46
                radius: 13
                gradient: Theme.desktopAccent
                SymbolIcon {
                    anchors.centerIn: parent
                    name: "person.crop.circle.fill.badge.checkmark"
                    size: 20
                    color: Theme.onAccent
                }
            }
            ColumnLayout {
                spacing: 2
                Text {
                    objectName: "accountEmail"
                    text: account.session && account.session.email !== "" ? account.session.email : qsTr("Signed in")
                    textFormat: Text.PlainText
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: 14
                    font.weight: Font.Black
                    color: Theme.textPrimary
                }
                Text {
                    text: qsTr("Account is the source of truth for sync eligibility.")
                    textFormat: Text.PlainText
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: Theme.textSecondary
                }
            }
        }
        RowLayout {
            objectName: "keyringLine"
            visible: account.session ? account.session.keepsSessionForThisRunOnly : false
            Layout.fillWidth: true
            spacing: 6
            SymbolIcon {
                Layout.alignment: Qt.AlignTop
                name: "exclamationmark.triangle.fill"
                size: 13
                color: Theme.warning
            }
            Text {
                objectName: "keyringLineText"
                Layout.fillWidth: true
                text: qsTr("No keyring on this device: you'll be signed out when Tavrel closes.")
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.family: Theme.roundedFontFamily
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Theme.textSecondary
            }
        }
        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.separator }
        ColumnLayout {
            id: cloudSync
            objectName: "cloudSyncSection"
            Layout.fillWidth: true
            spacing: 10
            readonly property var status: account.syncStatus
            readonly property string title: status ? status.title : ""
            readonly property string detail: status ? status.detail : ""

            RowLayout {
                objectName: "cloudSyncHeader"
                Layout.fillWidth: true
                spacing: 12
                Accessible.role: Accessible.StaticText
                Accessible.name: qsTr("Cloud sync: ") + cloudSync.title + ". " + cloudSync.detail
                Rectangle {
                    Layout.alignment: Qt.AlignTop
                    Layout.preferredWidth: 30
                    Layout.preferredHeight: 30
                    radius: 9
                    color: Theme.withOpacity(Theme.accentStrong, 0.12)
                    SymbolIcon {
                        anchors.centerIn: parent
                        name: "arrow.triangle.2.circlepath.icloud"
                        size: 15
                        color: Theme.accentStrong
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 3
                    RowLayout {
                        spacing: 8
                        Text {
                            text: qsTr("Cloud sync")
                            textFormat: Text.PlainText
                            font.family: Theme.roundedFontFamily
                            font.pixelSize: 14
                            font.weight: Font.Black
                            color: Theme.textPrimary
                        }
                        DesktopPill {
                            objectName: "cloudSyncPill"
                            text: cloudSync.title
                            foreground: Theme.accent
                            background: Theme.withOpacity(Theme.accentSoft, 0.6)
                        }
                    }
                    Text {
                        objectName: "cloudSyncDetail"
                        Layout.fillWidth: true
                        text: cloudSync.detail
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font.family: Theme.roundedFontFamily
                        font.pixelSize: 12
                        font.weight: Font.Medium
                        color: Theme.textSecondary
                    }
                }
            }
            // While a library restore runs: its progress with a total, a spinner without one.
            RowLayout {
                objectName: "syncBootstrapRow"
                readonly property bool hasFraction: account.syncStatus ? account.syncStatus.bootstrapFraction >= 0 : false
                visible: account.syncStatus ? account.syncStatus.isBootstrapping : false
                Layout.fillWidth: true
                spacing: 8
                Accessible.role: Accessible.StaticText
                Accessible.name: cloudSync.detail
                // A small spinner: a faint ring with an accent dot going round it.
                Item {
                    id: restoreSpinner
                    objectName: "syncBootstrapProgressIndeterminate"
                    visible: !parent.hasFraction
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 16
                    Accessible.role: Accessible.Animation
                    Accessible.name: cloudSync.detail
                    Rectangle {
                        anchors.fill: parent
                        radius: width / 2
                        color: "transparent"
                        border.width: 2
                        border.color: Theme.withOpacity(Theme.accent, 0.25)
                    }
                    Item {
                        anchors.fill: parent
                        Rectangle {
                            x: (parent.width - width) / 2
                            width: 5
                            height: 5
                            radius: 2.5
                            color: Theme.accent
                        }
                        RotationAnimator on rotation {
                            from: 0
                            to: 360
                            duration: 900
                            loops: Animation.Infinite
                            running: restoreSpinner.visible
                        }
                    }
                }
                StudyProgressBar {
                    objectName: "syncBootstrapProgress"
                    visible: parent.hasFraction
                    // The fill stands where the percentage beside it says, however fast pages come.
                    glides: false
                    reduceMotion: true
                    fraction: parent.hasFraction ? account.syncStatus.bootstrapFraction : 0
                    Layout.fillWidth: true
                    Layout.maximumWidth: 220
                    Layout.preferredHeight: 6
                }
                Text {
                    objectName: "syncBootstrapPercent"
                    visible: parent.hasFraction && text !== ""
                    text: account.syncStatus ? account.syncStatus.bootstrapPercentText : ""
                    textFormat: Text.PlainText
                    font.family: Theme.roundedFontFamily
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: Theme.textTertiary
                }
                Item { Layout.fillWidth: true }
            }
            RowLayout {
                objectName: "cloudSyncFigures"
                // From the figures' own conditions: a child's visible reads false while this row is hidden.
                visible: lastSyncFigure.value !== "" || sendingFigure.count >= 1 || applyingFigure.count >= 1
                spacing: 22
                SyncFigure {
                    id: lastSyncFigure
                    objectName: "lastSyncFigure"
                    visible: value !== ""
                    value: account.syncStatus ? account.syncStatus.lastSyncText : ""
                    caption: qsTr("Last sync")
                }
                SyncFigure {
                    id: sendingFigure
                    objectName: "sendingFigure"
                    readonly property int count: account.syncStatus ? account.syncStatus.outgoingPending : 0
                    visible: count >= 1
                    value: String(count)
                    caption: qsTr("Sending")
                }
                SyncFigure {
                    id: applyingFigure
                    objectName: "applyingFigure"
                    readonly property int count: account.syncStatus ? account.syncStatus.incomingPending : 0
                    visible: count >= 1
                    value: String(count)
                    caption: qsTr("Applying")
                }
            }
            SheetButton {
                objectName: "syncConflictsButton"
                readonly property int count: account.syncStatus ? account.syncStatus.attentionCount : 0
                visible: count > 0
                role: "prominent"
                text: qsTr("Needs attention: ") + count
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Review conflicts and retained server rejections")
                onClicked: account.conflictsRequested()
                Keys.onReturnPressed: event => { event.accepted = true; clicked() }
                Keys.onEnterPressed: event => { event.accepted = true; clicked() }
            }
            SheetButton {
                objectName: "syncNowButton"
                readonly property bool syncing: account.syncStatus ? account.syncStatus.isSyncing : false
                text: syncing ? qsTr("Syncing…") : qsTr("Sync Now")
                enabled: !syncing
                // Starts one manual cycle; the status it publishes updates the section.
                onClicked: account.syncStatus.syncNow()
                Keys.onReturnPressed: event => { event.accepted = true; if (enabled) clicked() }
                Keys.onEnterPressed: event => { event.accepted = true; if (enabled) clicked() }
            }
        }
        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.separator }
        RowLayout {
            spacing: 10
            SheetButton {
                objectName: "signOutButton"
                text: qsTr("Sign Out")
                enabled: !account.isBusy
                onClicked: account.session.signOut()
            }
            SheetButton {
                objectName: "deleteAccountButton"
                role: "destructive"
                text: qsTr("Delete Account")
                enabled: !account.isBusy
                onClicked: account.deleteRequested()
            }
            Item { Layout.fillWidth: true }
        }
    }

    Text {
        objectName: "accountErrorLine"
        visible: text !== ""
        Layout.fillWidth: true
        text: account.session ? account.session.errorMessage : ""
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font.family: Theme.roundedFontFamily
        font.pixelSize: 12
        font.weight: Font.DemiBold
        color: Theme.dangerText
    }
}
