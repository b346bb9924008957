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
    signal linkRequested(string page)

    readonly property string sessionState: session ? session.state : "signedOut"
    readonly property bool isBusy: session ? session.isBusy : false

    spacing: 14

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
            Layout.fillWidth: true
            text: qsTr("Continue in your browser. To sync with your iPhone, use the same sign-in method and account.")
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
            enabled: !account.isBusy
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
                    opacity: enabled ? 1 : 0.5
                    onClicked: account.session.signInWithBrowser(modelData.provider)
                    background: Rectangle {
                        radius: 12
                        color: providerButton.fill
                        border.width: providerButton.isApple ? 0 : 1
                        border.color: Theme.isDark ? "#8E918F" : "#747775"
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
        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.separator }
        RowLayout {
            spacing: 12
            Text {
                text: qsTr("Cloud sync")
                textFormat: Text.PlainText
                font.family: Theme.roundedFontFamily
                font.pixelSize: 14
                font.weight: Font.Black
                color: Theme.textPrimary
            }
            Item { Layout.fillWidth: true }
            SheetButton {
                objectName: "syncNowButton"
                readonly property bool syncing: account.syncStatus ? account.syncStatus.isSyncing : false
                text: syncing ? qsTr("Syncing…") : qsTr("Sync Now")
                enabled: !syncing
                onClicked: account.syncStatus.syncNow()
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
