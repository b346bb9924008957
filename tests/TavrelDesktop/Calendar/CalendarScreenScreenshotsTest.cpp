// The calendar screen in a real window, light and dark, saved as PNG test artefacts
// (test-artefacts/calendar/, or under $TAVREL_TEST_ARTEFACTS): month, week and day, a chip dragged over
// a day, the failure banner and the narrowest header. A drag is delivered as the window system would
// deliver it, so the days' drop targets are checked through their real path: text naming a loaded
// entry is taken as a copy, any other text refused.

#include "Theme/Theme.h"

#include "CalendarScreenFixture.h"
#include "Foundation/Uuid.h"
#include "QuickItemLookup.h"
#include "ScreenshotArtefacts.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

// Outside the anonymous namespace: the parameterised tests derive from it.
class CalendarScreenScreenshots : public ::testing::TestWithParam<const char *> {
protected:
    // Runs before each test once per appearance, so every test starts with its own engine, store
    // and view models and no change leaks into the next. The tests look up days by ISO date, so
    // moving the instant or an entry here changes what they find.
    void SetUp() override
    {
        appearance = QString::fromLatin1(GetParam());
        engine.addImportPath(QStringLiteral("qrc:/"));
        // The clock stands at Tuesday 10 March 2026. That fixes the month grid to March and the
        // week to 9-15 March, which the dayCell_ and agendaColumn_ names in the tests rely on.
        fixture.emplace("2026-03-10T09:30:00Z");
        // The counts differ from day to day so that the heat of the cells can be told apart in the
        // pictures. The 9th and 10th are consecutive and end today, while the 7th and 8th have
        // none, so the current streak is two days.
        for (const auto &[day, count] : std::initializer_list<std::pair<tavrel::LocalDate, int>>{
                 {{2026, 3, 2}, 6}, {{2026, 3, 3}, 14}, {{2026, 3, 4}, 23}, {{2026, 3, 6}, 9}, {{2026, 3, 9}, 12}, {{2026, 3, 10}, 4}})
            fixture->addReviews(day, count);
        // Kept as a member because the id is needed again below, to name the sitting that is
        // cancelled.
        statistics = tavrel::calendar_testing::calendarScreenClass(QStringLiteral("Statistics"), {tavrel::Weekday::tuesday, tavrel::Weekday::thursday});
        fixture->addClass(statistics);
        using tavrel::calendar_testing::calendarTestMark;
        // The long title makes the chip run out of room. The mark is a member because the drag
        // test moves it and the banner test tries to delete it, both by its id.
        essay = calendarTestMark(QStringLiteral("Essay on cell membranes and their transport proteins"), {2026, 3, 13},
                                   std::nullopt, tavrel::PersonalCalendarEventType::deadline, tavrel::CalendarColorToken::orange);
        fixture->addMark(essay);
        fixture->addMark(calendarTestMark(QStringLiteral("Study group"), {2026, 3, 12}, tavrel::LocalTime(16, 30),
                                            tavrel::PersonalCalendarEventType::general, tavrel::CalendarColorToken::pink));
        fixture->addMark(calendarTestMark(QStringLiteral("Lab report"), {2026, 3, 12}, std::nullopt,
                                            tavrel::PersonalCalendarEventType::milestone, tavrel::CalendarColorToken::teal));
        // The third mark on 12 March. With the Thursday class that day holds four entries, timed
        // and untimed, which makes it the crowded cell of the month picture.
        fixture->addMark(calendarTestMark(QStringLiteral("Flashcards"), {2026, 3, 12}, tavrel::LocalTime(19, 0)));
        const tavrel::Deck anatomy = fixture->addDeck(QStringLiteral("Anatomy"));
        fixture->addPlan(tavrel::StudyPlanScope::deck(anatomy.id), {2026, 3, 20}, tavrel::LocalTime(9, 0));
        // Everything above is put in before the view models start. The cancellation that follows
        // goes through the view model, as a user's would, so it needs a store that still takes
        // writes.
        fixture->start();
        // The Thursday sitting of this week is cancelled.
        fixture->calendarModel->cancelOccurrence(QStringLiteral("class:%1:2026-03-12").arg(tavrel::uuidUpperText(statistics.id)));
    }
    // The window goes first because its items are bound to the view models of the fixture. The
    // short wait runs the event loop, so what the window left queued is handled while the engine
    // and the fixture still exist.
    void TearDown() override
    {
        window.reset();
        QTest::qWait(50);
    }

    // Builds the window from inline QML and waits until it is exposed. Returns null when the QML
    // does not compile; the tests assert on the result because item(), save() and dragOver() all
    // dereference the window.
    QQuickWindow *show(int width, int height)
    {
        QQmlContext *context = engine.rootContext();
        // The names must be in the root context before the component is created, since the
        // bindings inside the QML look them up at creation.
        context->setContextProperty(QStringLiteral("screenCalendar"), fixture->calendarModel.get());
        context->setContextProperty(QStringLiteral("screenProgress"), fixture->progressModel.get());
        QQmlComponent component(&engine);
        // The root also exposes the Theme singleton as a property, which is how token() reaches it
        // from C++. The three placeholders are filled in turn, for example 1180, 760 and light.
        component.setData(QStringLiteral("import QtQuick\nimport QtQuick.Controls\nimport Tavrel.Desktop\n"
                                         "ApplicationWindow { width: %1; height: %2; visible: true; property var theme: Theme\n"
                                         "  Component.onCompleted: Theme.appearance = \"%3\"\n"
                                         "  background: AppBackground {}\n"
                                         "  CalendarScreen { objectName: \"screen\"; anchors.fill: parent;\n"
                                         "    calendar: screenCalendar; progress: screenProgress }\n}")
                              .arg(width)
                              .arg(height)
                              .arg(appearance)
                              .toUtf8(),
                          QUrl(QStringLiteral("qrc:/calendar-screen-screenshot.qml")));
        QObject *object = component.create();
        if (!object) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        // create() hands the object to the caller, so the unique_ptr takes it over; a window from
        // an earlier call is destroyed here.
        window.reset(qobject_cast<QQuickWindow *>(object));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window.get();
    }
    // Searches the window's visual tree from its content item. The result depends on the mode
    // shown, so pointers fetched before setMode() should be looked up again afterwards.
    QQuickItem *item(const QString &name) const
    {
        return tavrel::testing_support::findQuickItemNamed(window->contentItem(), name);
    }
    void save(const char *screen)
    {
        // Lets the event loop run, so a mode change or a highlight has reached the scene before
        // the frame is grabbed.
        QTest::qWait(250);
        const QImage image = window->grabWindow();
        // An assertion in a helper returns from the helper alone: the test is marked as failed but
        // goes on with its next line.
        ASSERT_FALSE(image.isNull());
        // The appearance is part of the name, so the two runs do not overwrite each other:
        // month-light.png and month-dark.png.
        const QString path = QDir(tavrel::testing_support::screenshotArtefactDirectory(QStringLiteral("calendar")))
                                 .filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(screen), appearance));
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }
    // Delivers a drag of the text to the middle of the item, as the window system would.
    Qt::DropAction dragOver(QQuickItem *target, const QString &text, bool thenDrop)
    {
        // The events carry a bare pointer to the data. The member owns it until the next
        // dragOver() replaces it, so it outlives the events and a drag left hovering.
        auto *mime = new QMimeData;
        mime->setText(text);
        dragData.reset(mime);
        const QPoint at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
        // Copy and move are both offered, so a copy in the result is the target's choice and not
        // the one action available.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &enter);
        // A refused enter ends the attempt: no move or drop follows, and the caller reads the
        // refusal as IgnoreAction.
        if (!enter.isAccepted())
            return Qt::IgnoreAction;
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &move);
        // Without a drop the drag stays over the item, so its highlight can be checked and
        // photographed; the caller ends it with leaveDrag().
        if (!thenDrop)
            return move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &drop);
        return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    }
    void leaveDrag()
    {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(window.get(), &leave);
    }
    // The colour a theme token has in the appearance under test, read from the same Theme object
    // the window uses, so expectations follow the palette instead of repeating its values.
    QColor token(const char *name) const
    {
        auto *theme = qobject_cast<tavrel::Theme *>(window->property("theme").value<QObject *>());
        const QVariantMap pair = theme->colorPair(QString::fromLatin1(name));
        return pair.value(appearance == QLatin1String("dark") ? QStringLiteral("dark") : QStringLiteral("light")).value<QColor>();
    }

    QString appearance;
    QQmlEngine engine;
    std::optional<tavrel::calendar_testing::CalendarScreenFixture> fixture;
    tavrel::ClassSchedule statistics;
    tavrel::PersonalCalendarEvent essay;
    std::unique_ptr<QMimeData> dragData;
    // Declared after the engine and the fixture, and members are destroyed in reverse order, so
    // the window would go before both even without TearDown().
    std::unique_ptr<QQuickWindow> window;
};

TEST_P(CalendarScreenScreenshots, MonthWeekAndDay)
{
    ASSERT_TRUE(show(1180, 760));
    save("month");
    EXPECT_TRUE(item(QStringLiteral("streakPill"))->isVisible());
    // The streak pill and card stay dark under white text in both appearances.
    EXPECT_EQ(item(QStringLiteral("streakPill"))->property("color").value<QColor>(), QColor(QStringLiteral("#10262E")));
    // 1 March 2026 is a Sunday, so the Monday-first grid opens with 23 February. That cell belongs
    // to the previous month and is dimmed.
    EXPECT_EQ(item(QStringLiteral("dayCell_2026-02-23"))->opacity(), 0.45);

    // The mode is set on the view model and not by a click; the screen has to follow through its
    // bindings.
    fixture->calendarModel->setMode(QStringLiteral("week"));
    save("week");
    QQuickItem *thursday = item(QStringLiteral("agendaColumn_2026-03-12"));
    ASSERT_NE(thursday, nullptr);
    QQuickItem *monday = item(QStringLiteral("agendaColumn_2026-03-09"));
    EXPECT_LT(monday->x(), thursday->x() + 1);

    fixture->calendarModel->setMode(QStringLiteral("day"));
    save("day");
    EXPECT_NE(item(QStringLiteral("agendaColumn_2026-03-10")), nullptr);
}

// The month grid as the window's section shows it at 1180 points (the sidebar takes 244), the
// selected day focused from the keyboard: the chips read their titles, the timed ones without the time.
TEST_P(CalendarScreenScreenshots, MonthChipsAtTheSectionsDefaultWidth)
{
    // 936 points is under the 960 from which the header shows the streak pill, so this is a
    // tighter layout than the one in the other month picture.
    ASSERT_TRUE(show(1180 - 244, 760));
    QQuickItem *selected = item(QStringLiteral("dayCell_2026-03-10"));
    ASSERT_NE(selected, nullptr);
    // The tab reason makes this count as keyboard focus, which is what the focus ring checked
    // below stands for.
    selected->forceActiveFocus(Qt::TabFocusReason);
    save("month-section-width");
    EXPECT_TRUE(selected->findChild<QQuickItem *>(QStringLiteral("dayFocusRing"))->isVisible());
    QQuickItem *thursday = item(QStringLiteral("dayCell_2026-03-12"));
    ASSERT_NE(thursday, nullptr);
    QList<QQuickItem *> titles;
    // Walks the visual children, because items made by a repeater need not be QObject children of
    // the cell. It is a std::function so that the lambda can call itself.
    const std::function<void(QQuickItem *)> collect = [&](QQuickItem *node) {
        for (QQuickItem *child : node->childItems()) {
            if (child->objectName() == QLatin1String("chipTitle"))
                titles.append(child);
            collect(child);
        }
    };
    collect(thursday);
    // Without this the loop below would pass on an empty list.
    ASSERT_FALSE(titles.isEmpty());
    for (QQuickItem *title : titles) {
        if (!title->isVisible())
            continue;
        // A title needs 30 points, or its natural width when that is smaller: one of 22 points
        // must show in full, one of 180 may be elided down to 30.
        EXPECT_GE(title->width(), std::min(title->implicitWidth(), 30.0)) << title->property("text").toString().toStdString();
    }
}

TEST_P(CalendarScreenScreenshots, ADraggedChipLightsItsDayAndOnlyEntriesAreTaken)
{
    ASSERT_TRUE(show(1180, 760));
    // A Wednesday without entries: the class meets on Tuesdays and Thursdays, and the essay starts
    // out on the 13th.
    QQuickItem *target = item(QStringLiteral("dayCell_2026-03-18"));
    ASSERT_NE(target, nullptr);
    const QString essayID = QStringLiteral("event:") + tavrel::uuidUpperText(essay.id);

    // Text from another program: refused, no outline, nothing changes.
    EXPECT_EQ(dragOver(target, QStringLiteral("Buy milk"), true), Qt::IgnoreAction);
    EXPECT_FALSE(target->property("isDropTarget").toBool());
    leaveDrag();

    EXPECT_EQ(dragOver(target, essayID, false), Qt::CopyAction) << "copy only, so the source never deletes";
    EXPECT_TRUE(target->property("isDropTarget").toBool());
    QQuickItem *plate = tavrel::testing_support::findQuickItemNamed(target, QStringLiteral("dayPlate"));
    ASSERT_NE(plate, nullptr);
    // The border is a grouped property, so its colour is read from the object behind it. The
    // outline is checked before leaveDrag(), which takes the highlight away.
    EXPECT_EQ(plate->property("border").value<QObject *>()->property("color").value<QColor>(), token("accent"));
    save("month-drag");
    leaveDrag();
    EXPECT_FALSE(target->property("isDropTarget").toBool());

    EXPECT_EQ(dragOver(target, essayID, true), Qt::CopyAction);
    // The entry is still found under the same id and now lies on the 18th instead of the 13th: for
    // the source the drop is a copy, for the calendar it is a move.
    ASSERT_TRUE(fixture->calendarModel->entry(essayID));
    EXPECT_EQ(fixture->calendarModel->entry(essayID)->date(), (tavrel::LocalDate{2026, 3, 18}));

    fixture->calendarModel->setMode(QStringLiteral("week"));
    QQuickItem *column = item(QStringLiteral("agendaColumn_2026-03-11"));
    ASSERT_NE(column, nullptr);
    // The essay now lies on 18 March, outside the week on show, and the column still takes it.
    EXPECT_EQ(dragOver(column, essayID, false), Qt::CopyAction);
    EXPECT_TRUE(column->property("isDropTarget").toBool());
    save("week-drag");
    leaveDrag();
}

TEST_P(CalendarScreenScreenshots, TheBannerAndTheNarrowestHeader)
{
    ASSERT_TRUE(show(700, 760));
    // Switched on after SetUp(), whose cancellation had to be written. The deletion then fails in
    // the store, and that failure raises the banner.
    fixture->calendar->failsWrites = true;
    fixture->calendarModel->deletePersonalEvent(essay.id);
    QQuickItem *banner = item(QStringLiteral("calendarErrorBanner"));
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisible());
    save("narrow-banner");
    // 700 is below 740, the start of the next wider layout, so the header is at its smallest: no
    // pill and a 150-point mode switcher.
    EXPECT_FALSE(item(QStringLiteral("streakPill"))->isVisible());
    EXPECT_EQ(item(QStringLiteral("modeSwitcher"))->width(), 150);
    // Everything of the header stays inside the band.
    QQuickItem *add = item(QStringLiteral("addButton"));
    EXPECT_LE(add->mapToScene(QPointF(add->width(), 0)).x(), 700 - 27);
}

// Each test runs once per value. The value is used as the Theme appearance, as the suffix of the
// picture and as the key for token().
INSTANTIATE_TEST_SUITE_P(Appearances, CalendarScreenScreenshots, ::testing::Values("light", "dark"));
