import QtQuick
import QtQuick.Controls
import QtTest
import Tavrel.Desktop

Item {
    id: root
    width: 1180
    height: 760

    SettingsPanel {
        id: panel
        anchors.fill: parent
        profile: settingsProfile
        accountSession: settingsAccount
        syncStatus: settingsSync
        about: settingsAbout
    }

    TestCase {
        name: "AccountSession"
        when: windowShown

        function find(name) {
            return findChild(panel, name)
        }

        function init() {
            accountScenario.setBrowser("signIn")
            if (settingsAccount.state === "restoring")
                accountScenario.restore()
            if (settingsAccount.state === "signedIn")
                accountScenario.signOut()
            tryCompare(settingsAccount, "state", "signedOut")
        }

        function test_aStartWithoutStoredTokensEndsSignedOut() {
            compare(settingsAccount.state, "signedOut")
            verify(find("signedOutBlock").visible)
            verify(!find("accountCheckingRow").visible)
            verify(!find("accountErrorLine").visible)
            // This desktop names no phone of its own.
            compare(find("signInDevicesHint").text,
                    "Continue in your browser. To sync on your other devices, use the same sign-in method and account.")
        }

        function test_theWaitingRowCancelsWithoutAMessage() {
            accountScenario.setBrowser("silent")
            const exchangesBefore = accountScenario.exchangeRequests()
            const flowsBefore = accountScenario.flowRequests()
            find("signInWithGoogleButton").clicked()
            tryVerify(() => find("signInProgressRow").visible)
            tryCompare(find("signInProgressText"), "text", "Waiting for browser sign-in…")
            verify(find("cancelSignInButton").visible)
            tryVerify(() => accountScenario.flowRequests() === flowsBefore + 1)
            find("cancelSignInButton").clicked()
            tryVerify(() => !find("signInProgressRow").visible)
            compare(settingsAccount.state, "signedOut")
            compare(settingsAccount.errorMessage, "")
            verify(!find("accountErrorLine").visible)
            compare(accountScenario.exchangeRequests(), exchangesBefore)
        }

        function test_failuresShowTheirSentence() {
            accountScenario.setBrowser("expired")
            find("signInWithAppleButton").clicked()
            tryCompare(find("accountErrorLine"), "text", "Browser sign-in expired. Start sign-in again.")
            verify(find("accountErrorLine").visible)
            verify(!settingsAccount.isBusy)

            accountScenario.refuseNextFlow(503)
            find("signInWithGoogleButton").clicked()
            tryCompare(find("accountErrorLine"), "text",
                       "The server couldn't complete the request. Please try again.")
            compare(settingsAccount.state, "signedOut")
        }

        function test_aSignInWithoutKeyringShowsTheKeyringLine() {
            find("signInWithGoogleButton").clicked()
            tryCompare(settingsAccount, "state", "signedIn", 10000)
            verify(find("signedInBlock").visible)
            compare(find("accountEmail").text, "learner@example.com")
            verify(find("keyringLine").visible)
            compare(find("keyringLineText").text,
                    "No keyring on this device: you'll be signed out when Tavrel closes.")
            verify(!find("accountErrorLine").visible)
        }

        function test_theKeyboardStartsAndCancelsASignIn() {
            accountScenario.setBrowser("silent")
            const google = find("signInWithGoogleButton")
            const cancel = find("cancelSignInButton")
            panel.forceActiveFocus()
            let presses = 0
            while (!google.activeFocus && presses < 60) {
                keyClick(Qt.Key_Tab)
                ++presses
            }
            verify(google.activeFocus, "Tab reaches Sign in with Google")
            keyClick(Qt.Key_Return)
            tryVerify(() => cancel.visible)
            tryCompare(find("signInProgressText"), "text", "Waiting for browser sign-in…")
            keyClick(Qt.Key_Tab)
            verify(cancel.activeFocus, "the next Tab is Cancel")
            keyClick(Qt.Key_Return)
            tryVerify(() => !find("signInProgressRow").visible)
            compare(settingsAccount.state, "signedOut")
            compare(settingsAccount.errorMessage, "")
        }
    }
}
