// The calendar's mark, exam and class sheets in a real window over the calendar view model, light
// and dark, saved as PNG test artefacts (test-artefacts/calendar/, or under $TAVREL_TEST_ARTEFACTS)
// and checked through their items, never by comparing images.

#include "Foundation/Uuid.h"

#include "CalendarViewModelFixture.h"
#include "QuickItemLookup.h"
#include "ScreenshotArtefacts.h"

#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

// Outside the anonymous namespace: the parameterised tests derive from it.
class CalendarSheetScreenshots : public ::testing::TestWithParam<const char *> {
protected:
    // Runs before each test and light or dark value. The Biology deck gets a plan for 14 March
    // 2026, which the exam test relies on; the Chemistry deck has none. The view model must be in
    // the root context before show() creates the QML, which refers to it by the name shotCalendar.
    void SetUp() override
    {
        appearance = QString::fromLatin1(GetParam());
        engine.addImportPath(QStringLiteral("qrc:/"));
        const tavrel::Folder science = fixture.addFolder(QStringLiteral("Science"));
        deck = fixture.addDeck(QStringLiteral("Biology"), science.id);
        fixture.addDeck(QStringLiteral("Chemistry"));
        fixture.addPlan(tavrel::StudyPlanScope::deck(deck.id), {2026, 3, 14}, tavrel::LocalTime(9, 0));
        calendar = fixture.make();
        // The context does not take ownership; the calendar member keeps the view model alive.
        engine.rootContext()->setContextProperty(QStringLiteral("shotCalendar"), calendar.get());
    }
    // The window goes while the engine and view model it uses still exist. The short wait then
    // runs the event loop, so deletions that were put off can happen before the next test.
    void TearDown() override
    {
        window.reset();
        QTest::qWait(50);
    }

    // Writes a small QML program around one sheet: %1 is the appearance, %2 the sheet's type and
    // %3 the request id. All three are filled in one pass, so a percent sign inside a value is not
    // taken for a placeholder.
    void show(const char *sheetType, const QString &request)
    {
        QQmlComponent component(&engine);
        component.setData(QStringLiteral("import QtQuick\nimport QtQuick.Controls\nimport Tavrel.Desktop\n"
                                         "ApplicationWindow { width: 1180; height: 760; visible: true\n"
                                         "  Component.onCompleted: Theme.appearance = \"%1\"\n"
                                         "  background: AppBackground {}\n"
                                         "  %2 { objectName: \"shownSheet\"; calendar: shotCalendar; request: \"%3\" }\n}")
                              .arg(appearance, QLatin1String(sheetType), request)
                              .toUtf8(),
                          QUrl(QStringLiteral("qrc:/calendar-sheet-screenshot.qml")));
        // create() gives null when the QML has errors; the test then fails with the engine's
        // messages, and window stays empty.
        QObject *object = component.create();
        if (!object) {
            ADD_FAILURE() << component.errorString().toStdString();
            return;
        }
        // The caller owns what create() returns, so the window is handed to the member that
        // TearDown resets.
        window.reset(qobject_cast<QQuickWindow *>(object));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Exposure only says that the window is on screen; the further 300 ms let events and
        // animations run on before items are read.
        QTest::qWait(300);
    }
    // Searches the visual tree afresh on each call, and callers compare with null where an item
    // might be missing.
    QQuickItem *item(const char *name) const
    {
        return tavrel::testing_support::findQuickItemNamed(window->contentItem(), QString::fromLatin1(name));
    }
    QObject *sheetObject() const { return window->findChild<QObject *>(QStringLiteral("shownSheet")); }
    // Grabs the window after a short wait, so property changes made just before are drawn. The
    // appearance is part of the name, as in mark-sheet-dark.png, so the light and dark runs don't
    // overwrite each other. A null image ends only this function, not the calling test.
    void save(const char *screen)
    {
        QTest::qWait(200);
        const QImage image = window->grabWindow();
        ASSERT_FALSE(image.isNull());
        const QString path = QDir(tavrel::testing_support::screenshotArtefactDirectory(QStringLiteral("calendar")))
                                 .filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(screen), appearance));
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }
    // The sheet's own form object. The tests set its properties instead of typing into fields,
    // then look at how the sheet's items follow.
    QObject *form() const { return sheetObject()->property("form").value<QObject *>(); }

    QString appearance;
    // Members are destroyed from last to first, so the window and engine go before the view model,
    // and that goes before the fixture which made it.
    tavrel::calendar_testing::CalendarViewModelFixture fixture;
    tavrel::Deck deck;
    std::unique_ptr<tavrel::CalendarViewModel> calendar;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

TEST_P(CalendarSheetScreenshots, MarkSheetWithATimedDeadline)
{
    show("CalendarMarkSheet", QStringLiteral("new-mark:2025-03-14"));
    ASSERT_NE(sheetObject(), nullptr);
    form()->setProperty("title", QStringLiteral("Essay on cell division"));
    // Turning the time on is what makes markTimeField visible, checked below.
    form()->setProperty("hasTime", true);
    form()->setProperty("time", QStringLiteral("12:30"));
    form()->setProperty("kind", QStringLiteral("deadline"));
    form()->setProperty("colorToken", QStringLiteral("orange"));
    form()->setProperty("deckID", tavrel::uuidUpperText(deck.id));
    save("mark-sheet");
    QQuickItem *confirm = item("sheetConfirmButton");
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(confirm->isEnabled());
    EXPECT_TRUE(item("markTimeField")->isVisible());
    EXPECT_EQ(sheetObject()->property("height").toInt(), 480);
}

// The request names 20 April 2026, while SetUp already planned this deck's exam for 14 March.
// Choosing the deck as scope therefore makes the sheet move that exam, and confirming must stay
// possible.
TEST_P(CalendarSheetScreenshots, ExamSheetMovingAnExistingExam)
{
    show("CalendarExamSheet", QStringLiteral("new-exam:2026-04-20"));
    ASSERT_NE(sheetObject(), nullptr);
    form()->setProperty("scope", QStringLiteral("deck:") + tavrel::uuidUpperText(deck.id));
    save("exam-sheet");
    EXPECT_TRUE(item("examFormSection")->isVisible());
    EXPECT_TRUE(item("sheetConfirmButton")->isEnabled());
}

TEST_P(CalendarSheetScreenshots, ClassSheetAddingAndAfterAFailedSave)
{
    show("CalendarClassSheet", QStringLiteral("new-class:2025-09-03"));
    ASSERT_NE(sheetObject(), nullptr);
    form()->setProperty("title", QStringLiteral("Linear algebra"));
    // 3 September 2025 is a Wednesday, day 3 when Monday is 1. The sheet is expected to have
    // selected it already, so toggling 5 adds Friday and must leave button 3 selected.
    QMetaObject::invokeMethod(form(), "toggleWeekday", Q_ARG(int, 5));
    save("class-sheet");
    EXPECT_TRUE(item("weekdayButton_3")->property("isSelected").toBool());

    fixture.calendar->failsWrites = true;
    // Starts as true so that the false expected below can only come from save() itself; a call
    // that never ran would leave it true and fail the test.
    bool saved = true;
    QMetaObject::invokeMethod(form(), "save", Q_RETURN_ARG(bool, saved));
    EXPECT_FALSE(saved);
    save("class-sheet-failed");
    QQuickItem *error = item("sheetErrorMessage");
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
    // The message stands above the buttons.
    EXPECT_LT(error->mapToScene(QPointF(0, error->height())).y(), item("sheetConfirmButton")->mapToScene(QPointF()).y());
}

TEST_P(CalendarSheetScreenshots, ClassSheetZoneFieldOpenWithATypedFilter)
{
    show("CalendarClassSheet", QStringLiteral("new-class:2025-09-03"));
    ASSERT_NE(sheetObject(), nullptr);
    form()->setProperty("title", QStringLiteral("Linear algebra"));
    QQuickItem *input = item("zoneFieldInput");
    ASSERT_NE(input, nullptr);
    // Key events sent to the window reach the item with active focus, so the input needs it before
    // the letters are typed.
    input->forceActiveFocus(Qt::TabFocusReason);
    for (const char letter : {'e', 'u', 'r'})
        QTest::keyClick(window.get(), letter);
    QQuickItem *field = item("classTimeZonePicker");
    // Polls, because the list need not be open as soon as the last key is handled.
    QTRY_VERIFY(field->property("isListOpen").toBool());
    save("class-sheet-zone-filter");
    const QStringList matches = field->property("matches").toStringList();
    ASSERT_FALSE(matches.isEmpty());
    EXPECT_TRUE(matches.first().startsWith(QStringLiteral("Europe/"))) << matches.first().toStdString();
    // The typed text stays as it was, not replaced by the first match, and the unchanged title
    // shows that the keys went to the zone field alone.
    EXPECT_EQ(input->property("text").toString(), QStringLiteral("eur"));
    EXPECT_EQ(form()->property("title").toString(), QStringLiteral("Linear algebra"));
}

// Runs each test above twice; SetUp reads the value through GetParam().
INSTANTIATE_TEST_SUITE_P(Appearances, CalendarSheetScreenshots, ::testing::Values("light", "dark"));
