// The settings panel in a real window over the in-memory container's profile, light and dark: saved
// as PNG test artefacts (test-artefacts/settings/, or under $TAVREL_TEST_ARTEFACTS) and checked
// through its objects' geometry, texts, enabled state and colours, never by comparing images.

#include "Settings/AccountServices.h"
#include "Settings/SettingsAbout.h"
#include "Theme/AppearancePreference.h"
#include "Theme/Theme.h"
#include "ViewModels/Progress/ProfileViewModel.h"

#include "InMemoryAppContainer.h"
#include "LibraryLocation/LegacyLibraryImport.h"

#include "QuickItemLookup.h"
#include "QmlTestWindow.h"

#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Loads the settings panel into a QML window over the fixture's own profile, account, sync and
// about objects, then drives those objects or the window's mouse and keyboard and reads the result
// back from named items. SetUp() has to publish the objects before show(), because the QML text
// resolves their names as it loads; the lookups, save() and token() need the window that show()
// makes. The test parameter is both the theme's appearance and the ending of the picture names.
// Changes reach the items through the event loop, so the tests wait after a step before they check
// it.
QString settingsShotDirectory()
{
    // A variable that is set but empty counts as set: root is then empty and the "settings" folder
    // lands relative to the current directory.
    const QString root = qEnvironmentVariableIsSet("TAVREL_TEST_ARTEFACTS")
                             ? qEnvironmentVariable("TAVREL_TEST_ARTEFACTS")
                             : QDir::current().filePath(QStringLiteral("test-artefacts"));
    const QString directory = QDir(root).filePath(QStringLiteral("settings"));
    // An existing folder counts as success. A folder that could not be made shows up later, when
    // save() fails to write its image.
    QDir().mkpath(directory);
    return directory;
}


} // namespace

// Outside the anonymous namespace: the test cases derive from it in a unity batch.
class SettingsPanelWindow : public ::testing::TestWithParam<const char *> {
protected:
    // The profile comes from the container, so the fixture is started first. The context keeps
    // plain pointers and takes no ownership; the objects stay members of this class.
    void SetUp() override
    {
        appearance = QString::fromLatin1(GetParam());
        fixture.start();
        profile = fixture.container->makeProfileViewModel();
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlContext *context = engine.rootContext();
        context->setContextProperty(QStringLiteral("settingsProfile"), profile.get());
        context->setContextProperty(QStringLiteral("settingsAccount"), &account);
        context->setContextProperty(QStringLiteral("settingsSync"), &sync);
        context->setContextProperty(QStringLiteral("settingsAbout"), &about);
    }

    // Returns false when no window was made, so callers wrap it in ASSERT_TRUE before touching any
    // item. The wait runs the event loop long enough for layout and a first frame.
    bool show()
    {
        // The window's theme property hands the QML Theme object to C++ for token(). Setting the
        // appearance in onCompleted starts each run from its own parameter, whatever an earlier
        // test left selected.
        window = tavrel::testing_support::makeQmlTestWindow(engine,
            "import QtQuick\nimport QtQuick.Controls\nimport Tavrel.Desktop\n"
            "ApplicationWindow { width: 1180; height: 760; visible: true; property var theme: Theme\n"
            "  Component.onCompleted: Theme.appearance = \"" + appearance.toUtf8() + "\"\n"
            "  SettingsPanel { objectName: \"panel\"; anchors.fill: parent; profile: settingsProfile;\n"
            "    accountSession: settingsAccount; syncStatus: settingsSync; about: settingsAbout }\n}",
            QUrl(QStringLiteral("qrc:/settings-window.qml")));
        if (!window)
            return false;
        QTest::qWait(300);
        return true;
    }

    // Needs the window from show(). The search covers the whole content, so it suits names that
    // occur once.
    QQuickItem *item(const char *name) const { return tavrel::testing_support::findQuickItemNamed(window->contentItem(), QString::fromLatin1(name)); }
    // Searches below one item, for names that repeat: "value" exists in both the streak tile and
    // the cards tile, and "caption" in more than one appearance tile.
    QQuickItem *in(QQuickItem *root, const char *name) const { return tavrel::testing_support::findQuickItemNamed(root, QString::fromLatin1(name)); }

    // With "settings-panel" in the dark run this writes settings-panel-dark.png, so the two runs
    // do not overwrite each other. A failed ASSERT leaves only this function; the calling test
    // carries on with the failure recorded.
    void save(const char *screen)
    {
        const QImage image = window->grabWindow();
        ASSERT_FALSE(image.isNull());
        const QString path = QDir(settingsShotDirectory())
                                 .filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(screen), appearance));
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }

    // Reads the theme at the moment of the call: once a test has switched a light run to dark, it
    // returns the dark half of the pair. Without a theme the result is an invalid colour.
    QColor token(const char *name) const
    {
        auto *theme = qobject_cast<tavrel::Theme *>(window->property("theme").value<QObject *>());
        if (!theme)
            return {};
        const QVariantMap pair = theme->colorPair(QString::fromLatin1(name));
        return pair.value(theme->isDark() ? QStringLiteral("dark") : QStringLiteral("light")).value<QColor>();
    }
    // Needs an existing item, unlike text(), which turns a missing one into an empty string so
    // that the comparison fails instead of crashing.
    static QColor color(QQuickItem *item) { return item->property("color").value<QColor>(); }
    static QString text(QQuickItem *item) { return item ? item->property("text").toString() : QString(); }

    // Sends a real mouse press to the middle of the item, so the item must lie inside the window
    // and be uncovered. For a 200 by 40 button the local point is (100, 20), which mapToScene
    // moves to window coordinates. The wait gives a sheet or dialog time to open or close.
    void click(QQuickItem *target)
    {
        ASSERT_NE(target, nullptr);
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
        QTest::qWait(250);
    }

    // Members are destroyed from last to first: the window goes before the engine, and the engine
    // before the objects its context points to. Keep that order when adding members.
    QString appearance;
    tavrel::testing::InMemoryAppContainerFixture fixture;
    std::unique_ptr<tavrel::ProfileViewModel> profile;
    tavrel::InMemoryAccountSession account;
    tavrel::InMemorySyncStatusSource sync;
    std::vector<QUrl> opened;
    // The callback only records the address, so no browser starts during a test. It writes to
    // opened, which is declared earlier and therefore outlives it.
    tavrel::SettingsAbout about{[this](const QUrl &url) { opened.push_back(url); }};
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

TEST_P(SettingsPanelWindow, ShowsTheLocalProfileSignedOutAndTheStoredAppearance)
{
    const bool dark = appearance == QLatin1String("dark");
    ASSERT_TRUE(show());
    save("settings-panel");

    // Showing the panel reloads the figures and refreshes the sync status.
    EXPECT_GE(sync.refreshes, 1);
    QQuickItem *titleBar = item("settingsTitleBar");
    ASSERT_NE(titleBar, nullptr);
    EXPECT_EQ(titleBar->height(), 74);
    EXPECT_EQ(titleBar->width(), 1180);
    EXPECT_EQ(text(item("settingsTitle")), QStringLiteral("Settings"));
    EXPECT_EQ(color(item("settingsTitle")), token("textPrimary"));
    // The column is at most 760 wide, centred.
    QQuickItem *column = item("settingsColumn");
    EXPECT_EQ(column->width(), 760);
    // Half of the 1180 window is 590, so a centre from 582 to 598 passes.
    EXPECT_NEAR(column->mapToScene(QPointF(column->width() / 2, 0)).x(), 590, 8);

    EXPECT_EQ(text(in(item("dayStreakTile"), "value")), QStringLiteral("0"));
    EXPECT_EQ(text(in(item("cardsStudiedTile"), "value")), QStringLiteral("0"));
    // The expected text is built from the profile's own target, so a changed default goal needs no
    // edit here; a target of 20 would read "20/day".
    EXPECT_EQ(item("dailyGoalRow")->property("detail").toString(),
              QStringLiteral("%1/day").arg(profile->property("dailyGoal").value<tavrel::DailyGoalRecord>().target()));

    // Signed out through the browser only: no progress row, enabled provider buttons.
    EXPECT_TRUE(item("signedOutBlock")->isVisible());
    EXPECT_FALSE(item("signedInBlock")->isVisible());
    EXPECT_FALSE(item("signInProgressRow")->isVisible());
    EXPECT_FALSE(item("accountErrorLine")->isVisible());
    EXPECT_TRUE(item("signInWithAppleButton")->isEnabled());
    // Apple's button: white on black in light mode, black on white in dark mode.
    EXPECT_EQ(item("signInWithAppleButton")->property("fill").value<QColor>(), dark ? QColor(Qt::white) : QColor(Qt::black));

    // Three preference rows, no "Sync & backup" in this direct build; the Version row only with a version.
    QStringList titles;
    // Children whose names do not end in "Row" are skipped. The lists are compared in order, so an
    // added, missing or moved row fails the check.
    for (QQuickItem *child : item("preferencesCard")->property("contentItem").value<QQuickItem *>()->childItems())
        if (child->objectName().endsWith(QLatin1String("Row")))
            titles << child->property("title").toString();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Daily goal"), QStringLiteral("Edit display name"),
                                   QStringLiteral("Import decks & folders")}));
    EXPECT_EQ(item("aboutRow_version")->isVisible(), !about.versionText().isEmpty());
    EXPECT_EQ(item("aboutRow_website")->property("detail").toString(), QStringLiteral("tavrel.app"));

    // Only the stored appearance's tile is selected, with the 2-point border.
    for (const char *raw : {"system", "light", "dark"}) {
        SCOPED_TRACE(raw);
        QQuickItem *tile = item((std::string("appearanceTile_") + raw).c_str());
        ASSERT_NE(tile, nullptr);
        const bool selected = appearance == QLatin1String(raw);
        EXPECT_EQ(tile->property("isSelected").toBool(), selected);
        // The width sits inside the grouped border property, which QObject::property cannot reach
        // by a dotted name; QQmlProperty can.
        EXPECT_EQ(QQmlProperty::read(in(tile, "previewBorder"), QStringLiteral("border.width")).toReal(), selected ? 2 : 1);
    }
    // The three tiles share the row's width.
    EXPECT_NEAR(item("appearanceTile_system")->width(), item("appearanceTile_dark")->width(), 1);
}

// The steps build on one another in a single window: dark stays selected for the later ones, and
// the name saved with Return is the one Escape must leave in place.
TEST_P(SettingsPanelWindow, DarkTileStoresDarkAndTheNameSheetHandsTheTypedNameOn)
{
    ASSERT_TRUE(show());
    QObject *panel = window->findChild<QObject *>(QStringLiteral("panel"));
    ASSERT_NE(panel, nullptr);

    // Pressing Dark stores "dark" under the appearance key and selects only the Dark tile.
    QQuickItem *darkTile = item("appearanceTile_dark");
    ASSERT_NE(darkTile, nullptr);
    // Emits the tile's signal directly, so its position in the window does not matter. In the dark
    // run the tile is already selected and must stay so.
    QMetaObject::invokeMethod(darkTile, "clicked");
    QTest::qWait(50);
    auto *theme = qobject_cast<tavrel::Theme *>(window->property("theme").value<QObject *>());
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(theme->appearance(), QStringLiteral("dark"));
    EXPECT_TRUE(theme->isDark());
    EXPECT_TRUE(darkTile->property("isSelected").toBool());
    EXPECT_FALSE(item("appearanceTile_light")->property("isSelected").toBool());
    EXPECT_EQ(color(in(darkTile, "caption")), token("textPrimary"));
    EXPECT_EQ(color(in(item("appearanceTile_light"), "caption")), token("textSecondary"));

    // The pencil opens the editor with the stored name; Save passes "  Biology  " on and the profile
    // stores it trimmed.
    click(item("editNameButton"));
    EXPECT_TRUE(panel->property("isEditingName").toBool());
    QQuickItem *field = window->findChild<QQuickItem *>(QStringLiteral("displayNameField"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->property("placeholderText").toString(), QStringLiteral("Your name"));
    field->setProperty("text", QStringLiteral("  Biology  "));
    save("display-name-sheet");
    QTest::keyClick(window.get(), Qt::Key_Return);
    QTest::qWait(250);
    EXPECT_FALSE(panel->property("isEditingName").toBool());
    EXPECT_EQ(profile->displayName(), QStringLiteral("Biology"));
    EXPECT_EQ(text(item("profileName")), QStringLiteral("Biology"));
    EXPECT_EQ(text(item("profileInitials")), QStringLiteral("B"));

    // Escape cancels: the name stays.
    click(item("editNameButton"));
    // This is still the field found at the first opening, so the step relies on the sheet keeping
    // its items after it closes.
    field->setProperty("text", QStringLiteral("Chemistry"));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QTest::qWait(250);
    EXPECT_FALSE(panel->property("isEditingName").toBool());
    EXPECT_EQ(profile->displayName(), QStringLiteral("Biology"));

    // The licences sheet lists every notice; Done closes it and lowers the flag.
    panel->setProperty("isShowingLicenses", true);
    QTest::qWait(300);
    save("licenses-sheet");
    QQuickItem *list = window->findChild<QQuickItem *>(QStringLiteral("licensesList"));
    ASSERT_NE(list, nullptr);
    // Compared with the about object's own list, so adding a notice does not break the test.
    EXPECT_EQ(list->property("count").toInt(), about.notices().size());
    QTest::keyClick(window.get(), Qt::Key_Return);
    QTest::qWait(250);
    EXPECT_FALSE(panel->property("isShowingLicenses").toBool());
}

TEST_P(SettingsPanelWindow, SessionStatesSwitchTheAccountBlockAndRefreshSyncOnce)
{
    ASSERT_TRUE(show());
    // Showing the panel already refreshes, so later checks count from here: if this is 1,
    // "restoring" must bring it to 2 and "signedIn" to 3.
    const int refreshesAtAppear = sync.refreshes;
    // The two true flags put the signed-out block into its waiting state. The session state itself
    // remains "signedOut", which is why no refresh is expected up to the cancel.
    account.setPublished(QStringLiteral("signedOut"), {}, true, true, {});
    QTest::qWait(50);
    EXPECT_TRUE(item("signInProgressRow")->isVisible());
    EXPECT_EQ(text(item("signInProgressText")), QStringLiteral("Waiting for browser sign-in…"));
    // Busy: the buttons take no press but keep the keyboard focus for the Tab to Cancel.
    EXPECT_FALSE(item("signInWithAppleButton")->property("isAvailable").toBool());
    click(item("cancelSignInButton"));
    EXPECT_FALSE(item("signInProgressRow")->isVisible());
    EXPECT_TRUE(item("signInWithAppleButton")->property("isAvailable").toBool());
    EXPECT_EQ(sync.refreshes, refreshesAtAppear);

    account.setPublished(QStringLiteral("restoring"), {}, false, false, QStringLiteral("Couldn't reach the server."));
    QTest::qWait(50);
    EXPECT_TRUE(item("accountCheckingRow")->isVisible());
    EXPECT_FALSE(item("signedOutBlock")->isVisible());
    EXPECT_TRUE(item("accountErrorLine")->isVisible());
    EXPECT_EQ(color(item("accountErrorLine")), token("dangerText"));
    EXPECT_EQ(sync.refreshes, refreshesAtAppear + 1);

    account.setPublished(QStringLiteral("signedIn"), {}, false, false, {});
    QTest::qWait(50);
    EXPECT_EQ(sync.refreshes, refreshesAtAppear + 2);
    EXPECT_TRUE(item("signedInBlock")->isVisible());
    // No address was published, so the line falls back to this general text.
    EXPECT_EQ(text(item("accountEmail")), QStringLiteral("Signed in"));
    save("settings-signed-in");
    click(item("deleteAccountButton"));
    QObject *panel = window->findChild<QObject *>(QStringLiteral("panel"));
    EXPECT_TRUE(panel->property("showingDeleteConfirmation").toBool());
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QTest::qWait(250);
    EXPECT_FALSE(panel->property("showingDeleteConfirmation").toBool());
    // Opening the confirmation and leaving it with Escape must not reach the account.
    EXPECT_EQ(account.deleteRequests, 0);
}

TEST_P(SettingsPanelWindow, AccountBlockWaitingForTheBrowserAndSignedInWithoutKeyring)
{
    ASSERT_TRUE(show());
    account.setPublished(QStringLiteral("signedOut"), {}, true, true, {});
    QTest::qWait(100);
    EXPECT_TRUE(item("cancelSignInButton")->isVisible());
    save("settings-account-waiting");

    account.setPublished(QStringLiteral("signedOut"), {}, false, false,
                         QStringLiteral("Browser sign-in expired. Start sign-in again."));
    QTest::qWait(50);
    save("settings-account-error");

    account.setKeepsSessionForThisRunOnly(true);
    account.setPublished(QStringLiteral("signedIn"), QStringLiteral("learner@example.com"), false, false, {});
    QTest::qWait(100);
    QQuickItem *line = item("keyringLine");
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(text(item("keyringLineText")),
              QStringLiteral("No keyring on this device: you'll be signed out when Tavrel closes."));
    // Under the account's name, above the sync section.
    EXPECT_GT(line->mapToScene(QPointF(0, 0)).y(), item("accountEmail")->mapToScene(QPointF(0, 0)).y());
    EXPECT_LT(line->mapToScene(QPointF(0, 0)).y(), item("cloudSyncSection")->mapToScene(QPointF(0, 0)).y());
    EXPECT_EQ(color(item("keyringLineText")), token("textSecondary"));
    save("settings-account-no-keyring");

    // Nothing is published after this, so the line has to follow this flag on its own.
    account.setKeepsSessionForThisRunOnly(false);
    QTest::qWait(50);
    EXPECT_FALSE(item("keyringLine")->isVisible()) << "a device with a keyring shows no line";
}

// Each value goes straight into Theme.appearance and into file names, so a new one must suit both.
INSTANTIATE_TEST_SUITE_P(Appearances, SettingsPanelWindow, ::testing::Values("light", "dark"));
