// The settings panel's Quick tests over the in-memory container's profile view model.

#include "QuickTestFolder.h"
#include "Settings/AccountServices.h"
#include "Settings/SettingsAbout.h"
#include "ViewModels/Progress/ProfileViewModel.h"

#include "InMemoryAppContainer.h"
#include "LibraryLocation/LegacyLibraryImport.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

namespace {

// Runs the SettingsPanel folder of QML tests against a profile, account, sync source and about
// object held by one setup object. The constructor builds the profile first; Qt Quick Test then
// calls qmlEngineAvailable by name through the meta-object, which is why it is a slot and the
// class needs Q_OBJECT and the .moc include. The QML tests reach the objects through the context
// names set there.
class SettingsQuickSetup : public QObject {
    Q_OBJECT
public:
    SettingsQuickSetup()
    {
        fixture.start();
        profile = fixture.container->makeProfileViewModel();
    }

public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlContext *context = engine->rootContext();
        context->setContextProperty(QStringLiteral("settingsProfile"), profile.get());
        context->setContextProperty(QStringLiteral("settingsAccount"), &account);
        context->setContextProperty(QStringLiteral("settingsSync"), &sync);
        context->setContextProperty(QStringLiteral("settingsAbout"), &about);
    }

public:
    tavrel::testing::InMemoryAppContainerFixture fixture;
    std::unique_ptr<tavrel::ProfileViewModel> profile;
    tavrel::InMemoryAccountSession account;
    tavrel::InMemorySyncStatusSource sync;
    // Links the QML tests press lead nowhere, so no browser opens.
    tavrel::SettingsAbout about{[](const QUrl &) {}};
};

} // namespace

TEST(SettingsQuick, PanelRowsSheetsAndAppearance)
{
    // The context holds plain pointers into this object, so it must live until the run returns.
    SettingsQuickSetup setup;
    // Paths are relative to the build folder, where the tests run.
    EXPECT_EQ(tavrel::testing::runQuickTestFolder("SettingsPanel", tavrel::testing::quickFolderBeside(__FILE__), &setup), 0);
}

#include "SettingsQuickTest.moc"
