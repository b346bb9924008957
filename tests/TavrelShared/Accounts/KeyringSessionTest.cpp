// The session controller over the desktop's real Secret Service (the keyring harness of
// tests/support/keyring): a session survives a restart when the keyring holds it, and lasts for the
// run only, written to no file, when the device has none. These suites run only in the harness's
// ctest entries ("KeyringUnlocked", "KeyringNone"); elsewhere they skip.

#include "Accounts/AccountCredentialRelay.h"
#include "Accounts/AuthSessionController.h"
#include "Accounts/KeychainTokenStore.h"
#include "Foundation/Clock.h"

#include "FakeBackend.h"

#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace tavrel::keyring_session_test {

// An unset variable reads as an empty string, which equals neither "unlocked" nor "none", so both
// tests skip when run without the harness.
bool keyringModeIs(const char *mode)
{
    return qEnvironmentVariable("TAVREL_TEST_KEYRING") == QLatin1String(mode);
}

// One start of the application: the live controller on the fake backend over the real keyring item.
struct KeyringRun {
    // The backend is borrowed by reference and must outlive the run. Passing the same backend and
    // settings to a later run is what makes it a restart of the same application rather than a new
    // installation.
    KeyringRun(testing::FakeBackend &backend, const std::shared_ptr<QSettings> &defaults)
    {
        AuthSessionController::LiveEnvironment live;
        live.userDefaults = defaults;
        // The item name is fixed, so a later run looks up the item an earlier one wrote. A name
        // made up per run would make every restore come back signed out.
        live.tokenStore = std::make_shared<KeychainTokenStore>(KeychainTokenStore::defaultService(),
                                                               QStringLiteral("session.tokens.test.v1"));
        live.openBrowser = backend.browser();
        controller = AuthSessionController::makeLive(backend.configuration(), relay, std::move(live));
    }

    // Built by a default member initializer, so the relay exists before the constructor body hands
    // it to makeLive. Its selection callback answers true for any account, because no data scopes
    // take part here.
    std::shared_ptr<AccountCredentialRelay> relay = [] {
        auto made = std::make_shared<AccountCredentialRelay>();
        made->setOnAccountSelected([](const QString &) { return true; });
        return made;
    }();
    // Declared after the relay, so it is destroyed before the run's own hold on the relay is
    // released.
    std::unique_ptr<AuthSessionController> controller;
};

// Any file below the folder whose bytes hold the text.
std::vector<QString> filesHolding(const QString &folder, const QByteArray &text)
{
    std::vector<QString> found;
    // Hidden and system entries are included and subfolders are walked, so a dot file deep in a
    // configuration folder is searched too.
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        // A file that can't be opened is passed over without a report. The text must not be empty,
        // since an empty byte string is contained in every file and each readable one would be
        // listed.
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            found.push_back(file.fileName());
    }
    return found;
}

class KeyringUnlockedSession : public ::testing::Test {};
class KeyringNoneSession : public ::testing::Test {};

TEST_F(KeyringUnlockedSession, ASignedInSessionIsRestoredAtTheNextStart)
{
    if (!keyringModeIs("unlocked"))
        GTEST_SKIP() << "runs inside the keyring harness";
    testing::FakeBackend backend;
    QTemporaryDir folder;
    const auto defaults = std::make_shared<QSettings>(folder.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    {
        // The inner block ends this run before the next is built, so no controller or relay
        // survives in memory; the session can come back only through what was stored.
        KeyringRun first(backend, defaults);
        QCoro::waitFor(first.controller->restoreSession());
        // Besides checking a first start, this stops the test when an earlier run left an item in
        // the keyring, which would otherwise let the sign-in below prove nothing.
        ASSERT_EQ(first.controller->state(), AuthSessionState::signedOut());
        QCoro::waitFor(first.controller->signInWithBrowser(BrowserSignInProvider::google));
        ASSERT_TRUE(first.controller->state().isSignedIn()) << first.controller->errorMessage().value_or(QString()).toStdString();
        EXPECT_FALSE(first.controller->keepsSessionForThisRunOnly());
    }
    KeyringRun second(backend, defaults);
    // Before restoreSession has been awaited the state is restoring, not signed out, although the
    // keyring already holds a session.
    EXPECT_EQ(second.controller->state(), AuthSessionState::restoring());
    QCoro::waitFor(second.controller->restoreSession());
    ASSERT_TRUE(second.controller->state().isSignedIn());
    EXPECT_EQ(second.controller->state().account()->id, testing::FakeBackend::firstUserID);
    // Signing out leaves nothing for a third start.
    QCoro::waitFor(second.controller->signOut());
    // The second run is still alive here, but the third has its own relay and controller, so it
    // sees the sign-out only through the stored state.
    KeyringRun third(backend, defaults);
    QCoro::waitFor(third.controller->restoreSession());
    EXPECT_EQ(third.controller->state(), AuthSessionState::signedOut());
}

TEST_F(KeyringNoneSession, WithoutAKeyringTheSessionLastsTheRunAndIsWrittenNowhere)
{
    if (!keyringModeIs("none"))
        GTEST_SKIP() << "runs inside the keyring harness";
    testing::FakeBackend backend;
    QTemporaryDir folder;
    const auto defaults = std::make_shared<QSettings>(folder.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    QByteArray accessToken;
    {
        KeyringRun first(backend, defaults);
        QCoro::waitFor(first.controller->restoreSession());
        QCoro::waitFor(first.controller->signInWithBrowser(BrowserSignInProvider::apple));
        ASSERT_TRUE(first.controller->state().isSignedIn()) << first.controller->errorMessage().value_or(QString()).toStdString();
        // The sign-in itself succeeds without a keyring; this flag is what tells the two cases
        // apart, and the unlocked suite expects it to be false.
        EXPECT_TRUE(first.controller->keepsSessionForThisRunOnly());
        const auto held = first.relay->currentAccountCredential();
        ASSERT_TRUE(held);
        accessToken = held->credential.tokens.accessToken.toUtf8();
        // QSettings may hold changes in memory for a while. Syncing first puts them in the ini
        // file, so the search below can't miss a token that was merely waiting to be written.
        defaults->sync();
        // Two places are searched while the run is still signed in: the user folders named by the
        // harness and the temporary folder with the settings file. The trace names the root that
        // failed.
        for (const QString &root : {qEnvironmentVariable("TAVREL_TEST_USER_FOLDERS"), folder.path()}) {
            SCOPED_TRACE(root.toStdString());
            EXPECT_EQ(filesHolding(root, accessToken), std::vector<QString>{});
            EXPECT_EQ(filesHolding(root, held->credential.tokens.refreshToken.toUtf8()), std::vector<QString>{});
        }
    }
    // Same backend and same settings as before, so coming up signed out shows that neither of them
    // carried the session over.
    KeyringRun next(backend, defaults);
    QCoro::waitFor(next.controller->restoreSession());
    EXPECT_EQ(next.controller->state(), AuthSessionState::signedOut());
}

} // namespace tavrel::keyring_session_test
