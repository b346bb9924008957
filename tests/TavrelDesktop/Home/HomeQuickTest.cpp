// The home dashboard, its goal sheet and search, and the Pomodoro item and popover, driven from Qt
// Quick tests over the real view models on the in-memory twins.

#include "QuickTestFolder.h"

#include "HomeScreenFixture.h"

#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

namespace tavrel::testing {

// What the Quick tests change behind the view models, as `homeFixture`.
class HomeQuickFixture : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString biologyId READ biologyId CONSTANT)
    Q_PROPERTY(QString cellBiologyId READ cellBiologyId CONSTANT)

public:
    // The ids reach QML as plain strings without braces, the form the tests compare and pass on.
    [[nodiscard]] static QString biologyId() { return HomeScreenFixture::biologyID().toString(QUuid::WithoutBraces); }
    [[nodiscard]] static QString cellBiologyId()
    {
        return HomeScreenFixture::cellBiologyID().toString(QUuid::WithoutBraces);
    }

    Q_INVOKABLE void seedLibrary() { screen.seedLibrary(); }
    // Stamps the reviews with the store's clock, not the wall clock, then reloads so that the view
    // models show what was written behind them.
    Q_INVOKABLE void recordReviews(int count)
    {
        screen.stores.progress->recordReview(screen.stores.storeClock->now(), count);
        screen.reloadAll();
    }
    Q_INVOKABLE void setGoalTarget(int target)
    {
        screen.stores.progress->setDailyGoalTarget(DailyGoal{target, 0});
        screen.reloadAll();
    }
    // -1 stands for no stored target, which QML can tell from a stored 0.
    Q_INVOKABLE int storedGoalTarget() const
    {
        return int(screen.stores.progress->storedDailyGoalTarget().value_or(-1));
    }
    Q_INVOKABLE void failGoalSaves() { screen.stores.failGoalSaves(); }
    Q_INVOKABLE void healGoalSaves() { screen.stores.healGoalSaves(); }
    Q_INVOKABLE void advancePomodoroClock(int seconds) { screen.container.clock->advance(seconds); }

    HomeScreenFixture screen;
};

class HomeQuickSetup : public QObject {
    Q_OBJECT
public slots:
    // Qt Quick Test finds this slot by its name and calls it before the QML test files load, so
    // names set here are ready for their first bindings. Renaming it would leave the tests without
    // their models.
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlContext *context = engine->rootContext();
        // The context does not take ownership of these objects; they belong to the fixture, which
        // must outlive the engine.
        context->setContextProperty(QStringLiteral("homeFixture"), &fixture);
        context->setContextProperty(QStringLiteral("homeModel"), fixture.screen.home.get());
        context->setContextProperty(QStringLiteral("progressModel"), fixture.screen.progress.get());
        context->setContextProperty(QStringLiteral("foldersModel"), fixture.screen.folders.get());
        context->setContextProperty(QStringLiteral("pomodoroController"), &fixture.screen.pomodoro());
    }

public:
    HomeQuickFixture fixture;
};

} // namespace tavrel::testing

TEST(HomeQuick, DashboardGoalSheetSearchAndPomodoro)
{
    // Lives on this frame for the whole run, and with it every model handed to QML. The result is
    // the number of failures, hence the comparison with 0.
    tavrel::testing::HomeQuickSetup setup;
    EXPECT_EQ(tavrel::testing::runQuickTestFolder("Home", tavrel::testing::quickFolderBeside(__FILE__), &setup), 0);
}

#include "HomeQuickTest.moc"
