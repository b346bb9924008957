// The home dashboard (empty and with decks), its goal sheet and the Pomodoro popover drawn in a real
// window, light and dark: saved as PNG test artefacts (test-artefacts/home/, or under
// $TAVREL_TEST_ARTEFACTS) and checked through their objects' geometry, texts and colours.

#include "Theme/Theme.h"

#include "HomeScreenFixture.h"
#include "ScreenshotArtefacts.h"

#include "QuickItemLookup.h"
#include "QmlTestWindow.h"

#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

// Runs its test once per appearance, each time on a new object with its own library, engine and
// window. SetUp registers the models, show() builds the window that uses them, and only then can
// item(), save() and homeShotToken() work, as all three read the window.
class HomeScreenshots : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        appearance = QString::fromLatin1(GetParam());
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlContext *context = engine.rootContext();
        context->setContextProperty(QStringLiteral("homeModel"), fixture.home.get());
        context->setContextProperty(QStringLiteral("progressModel"), fixture.progress.get());
        context->setContextProperty(QStringLiteral("foldersModel"), fixture.folders.get());
        context->setContextProperty(QStringLiteral("pomodoroController"), &fixture.pomodoro());
    }

    // A 1180 × 800 window with the sidebar's Pomodoro item at the foot of a sidebar-wide strip and
    // the dashboard beside it, in the test's appearance.
    bool show()
    {
        // The window's theme property is there for the C++ side: homeShotToken reads the Theme
        // object through it. The appearance is spliced in as a string literal and applied once the
        // window is complete.
        window = tavrel::testing_support::makeQmlTestWindow(engine,
            "import QtQuick\nimport QtQuick.Controls\nimport Tavrel.Desktop\n"
            "ApplicationWindow { width: 1180; height: 800; visible: true; property var theme: Theme\n"
            "  Component.onCompleted: Theme.appearance = \"" + appearance.toUtf8() + "\"\n"
            "  background: AppBackground {}\n"
            "  Rectangle { width: 244; height: parent.height; color: Theme.neutral.sidebar\n"
            "    PomodoroSidebarItem { objectName: \"pomodoroItem\"; x: 174; y: parent.height - 66;"
            " pomodoro: pomodoroController } }\n"
            "  HomeDashboardView { objectName: \"dashboard\"; x: 244; width: parent.width - 244;"
            " height: parent.height; home: homeModel; progress: progressModel; folders: foldersModel }\n}",
            QUrl(QStringLiteral("qrc:/home-screenshot.qml")));
        if (!window)
            return false;
        // Keeps the event loop running so that the window can be drawn and settle before anything
        // is measured or grabbed.
        QTest::qWait(350);
        return true;
    }

    // Searches below the content item first and, if that fails, again from its parent. The result
    // is null when neither search finds the name.
    QQuickItem *item(const char *name) const
    {
        QQuickItem *found = tavrel::testing_support::findQuickItemNamed(window->contentItem(), QString::fromLatin1(name));
        return found ? found : tavrel::testing_support::findQuickItemNamed(window->contentItem()->parentItem(), QString::fromLatin1(name));
    }

    // Adds the appearance to the file name, as in "home-empty-light.png", so the two runs do not
    // overwrite each other's pictures. The ASSERT leaves only this function; the calling test goes
    // on.
    void save(const char *screen)
    {
        const QImage image = window->grabWindow();
        ASSERT_FALSE(image.isNull());
        const QDir folder(tavrel::testing_support::screenshotArtefactDirectory(QStringLiteral("home")));
        const QString path = folder.filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(screen), appearance));
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }

    // Gives the colour the theme holds for this appearance and checks on the way that the theme
    // really switched to it. Without a theme object it returns an invalid colour.
    QColor homeShotToken(const char *name) const
    {
        auto *theme = qobject_cast<tavrel::Theme *>(window->property("theme").value<QObject *>());
        if (!theme)
            return {};
        const bool dark = appearance == QLatin1String("dark");
        EXPECT_EQ(theme->isDark(), dark);
        return theme->colorPair(QString::fromLatin1(name)).value(dark ? QStringLiteral("dark") : QStringLiteral("light")).value<QColor>();
    }

    QString appearance;
    tavrel::testing::HomeScreenFixture fixture;
    QQmlEngine engine;
    // Members are destroyed in reverse order, so the window goes first, then the engine, and last
    // the fixture whose models both refer to. Moving the fixture below them would leave QML bound
    // to deleted objects.
    std::unique_ptr<QQuickWindow> window;
};

TEST_P(HomeScreenshots, EmptyAndSeededDashboardGoalSheetAndPomodoro)
{
    ASSERT_TRUE(show());
    save("home-empty");
    QQuickItem *noDecks = item("noDecksText");
    ASSERT_NE(noDecks, nullptr);
    EXPECT_TRUE(noDecks->isVisible());
    EXPECT_EQ(noDecks->property("color").value<QColor>(), homeShotToken("textSecondary"));
    // The column is centred in the page and at most 700 points wide.
    QQuickItem *column = item("homeColumn");
    EXPECT_EQ(column->width(), 700);
    // The page is 1180 - 244 = 936 wide, so its middle lies 468 to the right of the sidebar, at x
    // = 712 in the scene.
    EXPECT_NEAR(column->mapToScene(QPointF(column->width() / 2, 0)).x(), 244 + (1180 - 244) / 2.0, 1);
    EXPECT_EQ(item("homeTopBar")->height(), 74);
    EXPECT_EQ(item("homeSearch")->width(), 260);
    // The caught-up label keeps its place in the hero, clear of the cards below it.
    QQuickItem *caughtUp = item("caughtUp");
    QQuickItem *streakCard = item("streakCard");
    // Compares scene positions, since the two items have different parents: the label's bottom
    // edge must end at least 20 above the card's top.
    EXPECT_LE(caughtUp->mapToScene(QPointF(0, caughtUp->height())).y(), streakCard->mapToScene(QPointF(0, 0)).y() - 20);

    fixture.seedLibrary();
    // A target of 20 with 19 reviews leaves one card, which brings out the singular in the tooltip
    // checked below. The reload comes after all the writes to the stores.
    fixture.stores.progress->setDailyGoalTarget(tavrel::DailyGoal{20, 0});
    fixture.stores.progress->recordReview(fixture.stores.storeClock->now(), 19);
    fixture.reloadAll();
    QTest::qWait(200);
    save("home-decks");
    EXPECT_TRUE(item("studyButton")->isVisible());
    EXPECT_EQ(item("deckRow_0")->property("summary").toString(), QString::fromUtf8("Mastered 0% \u00B7 0 cards due"));
    EXPECT_EQ(item("goalCard")->property("help").toString(),
              QString::fromUtf8("1 card to go \u2014 change the daily target"));
    // The three cards share the row equally.
    EXPECT_NEAR(item("streakCard")->width(), item("masteredCard")->width(), 1);

    auto *dashboard = item("dashboard");
    // openGoalEditor is a function of the QML view, reachable from C++ only by name.
    QMetaObject::invokeMethod(dashboard, "openGoalEditor");
    QTest::qWait(350);
    save("goal-sheet");
    QQuickItem *target = item("targetValue");
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->property("text").toString(), QStringLiteral("20"));
    auto *sheet = dashboard->property("goalEditor").value<QObject *>();
    // Closes the sheet, and waits for it, so that it does not cover the next picture.
    sheet->setProperty("isPresented", false);
    QTest::qWait(300);

    // The timer runs on the container's clock, which moves only by hand here: start, go on one
    // second, then refresh so the controller reads the new time. That makes 25:00 into exactly
    // 24:59, however long the waits take.
    fixture.pomodoro().performPrimaryAction();
    fixture.container.clock->advance(1);
    fixture.pomodoro().refresh();
    QQuickItem *pomodoro = item("pomodoroItem");
    pomodoro->setProperty("isPresented", true);
    QTest::qWait(350);
    save("pomodoro-popover");
    QQuickItem *remaining = item("remainingText");
    ASSERT_NE(remaining, nullptr);
    EXPECT_EQ(remaining->property("text").toString(), QStringLiteral("24:59"));
    EXPECT_EQ(pomodoro->property("statusLine").toString(), QString::fromUtf8("Focus \u2014 24:59"));
    QQuickItem *popover = item("pomodoroPopover");
    // The width is fixed, while the checks below hold the popover between the window's top edge
    // and its height of 800.
    EXPECT_EQ(popover->width(), 300);
    // The popover stays inside the window.
    const QRectF box = popover->mapRectToScene(popover->boundingRect());
    EXPECT_GE(box.top(), 0);
    EXPECT_LE(box.bottom(), 800);
    fixture.pomodoro().reset();
}

INSTANTIATE_TEST_SUITE_P(Appearances, HomeScreenshots, ::testing::Values("light", "dark"));
