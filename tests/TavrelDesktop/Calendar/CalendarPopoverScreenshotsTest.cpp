// The entry popovers in a real window over the calendar view model, light and dark: a timed
// deadline, a folder's exam, a moved class sitting seen from another zone and a mark whose save
// failed, each saved as a PNG test artefact (test-artefacts/calendar/, or under
// $TAVREL_TEST_ARTEFACTS) and checked through its items, never by comparing images.

#include "CalendarPopoverFixture.h"
#include "QmlTestWindow.h"
#include "QuickItemLookup.h"
#include "ScreenshotArtefacts.h"

#include <QDir>
#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

// Outside the anonymous namespace: the parameterised tests derive from it.
class CalendarPopoverScreenshots : public ::testing::TestWithParam<const char *> {
protected:
    // The inline QML imports Tavrel.Desktop, which the engine looks up under this resource path,
    // so the path has to be added before show() creates a window.
    void SetUp() override { engine.addImportPath(QStringLiteral("qrc:/")); }
    void TearDown() override { window.reset(); }

    // Opens the entry's popover below a stand-in chip in a window of the default size.
    QQuickItem *show(tavrel::CalendarViewModel &calendar, const QString &entryID)
    {
        // Set before the window is created, because the popover's calendar binding looks up
        // shotCalendar as the QML loads. The engine does not own the model, which belongs to the
        // fixture in the test body.
        engine.rootContext()->setContextProperty(QStringLiteral("shotCalendar"), &calendar);
        // %1 takes the test parameter, so the same scene is built once as light and once as dark.
        // The chip's geometry is fixed: it spans x 420 to 560 and y 60 to 82, which
        // expectFrameBelowChip() measures against.
        window = tavrel::testing_support::makeQmlTestWindow(
            engine,
            QStringLiteral("import QtQuick\nimport QtQuick.Controls\nimport Tavrel.Desktop\n"
                           "ApplicationWindow { width: 1180; height: 760; visible: true\n"
                           "  Component.onCompleted: Theme.appearance = \"%1\"\n"
                           "  background: AppBackground {}\n"
                           "  Rectangle { objectName: \"shotChip\"; x: 420; y: 60; width: 140; height: 22; radius: 6;\n"
                           "    color: Theme.withOpacity(Theme.accent, 0.3) }\n"
                           "  CalendarEntryPopover { objectName: \"shotPopover\"; calendar: shotCalendar }\n}")
                .arg(QLatin1String(GetParam()))
                .toUtf8(),
            QUrl(QStringLiteral("qrc:/calendar-popover-screenshot.qml")));
        if (!window)
            return nullptr;
        QQuickItem *host = item("shotPopover");
        QVariant opened;
        // The arguments and the result travel as QVariant, the type by which QML functions with
        // untyped parameters are exposed to C++. If the call does not go through, opened stays
        // invalid, reads as false and fails the expectation below.
        QMetaObject::invokeMethod(host, "open", Q_RETURN_ARG(QVariant, opened), Q_ARG(QVariant, entryID),
                                  Q_ARG(QVariant, QVariant::fromValue<QObject *>(item("shotChip"))));
        EXPECT_TRUE(opened.toBool()) << entryID.toStdString();
        // The wait comes before the content is handed back, so callers measure positions and grab
        // images after the opening animation rather than halfway through it.
        settle(300);
        return host->property("content").value<QQuickItem *>();
    }
    QQuickItem *item(const char *name) const
    {
        return tavrel::testing_support::findQuickItemNamed(window->contentItem(), QString::fromLatin1(name));
    }
    // An item of the open content: the popover keeps the other kinds' contents, hidden, beside it.
    static QQuickItem *inContent(QQuickItem *content, const char *name)
    {
        return tavrel::testing_support::findQuickItemNamed(content, QString::fromLatin1(name));
    }
    // Runs the window's event loop, so its animations come to their end.
    static void settle(int milliseconds) { QTest::qWait(milliseconds); }
    void save(const char *screen)
    {
        const QImage image = window->grabWindow();
        ASSERT_FALSE(image.isNull());
        // The appearance is part of the file name, for example mark-popover-dark.png, so the light
        // and dark runs do not overwrite each other.
        const QString path = QDir(tavrel::testing_support::screenshotArtefactDirectory(QStringLiteral("calendar")))
                                 .filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(screen), QLatin1String(GetParam())));
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }
    void expectFrameBelowChip(QQuickItem *content)
    {
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->width(), 256);
        // The content sits deep in the popover, so its top left corner is mapped to scene
        // coordinates. The chip's own x and y serve as they are, since it lies directly in a
        // window without header or menu bar.
        const QPointF top = content->mapToScene(QPointF());
        const QQuickItem *chip = item("shotChip");
        EXPECT_GT(top.y(), chip->y() + chip->height());
        // Centres are compared with one pixel of tolerance for rounding: the chip's centre is 420
        // + 70 = 490, so content 256 wide should start near x 362.
        EXPECT_NEAR(top.x() + content->width() / 2, chip->x() + chip->width() / 2, 1);
    }

    // Declared before the window, so that it is destroyed after it: QML items must not outlive
    // their engine.
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

using tavrel::LocalTime;
using tavrel::calendar_testing::CalendarPopoverFixture;

TEST_P(CalendarPopoverScreenshots, ATimedDeadline)
{
    CalendarPopoverFixture fixture("2025-03-10T09:00:00Z");
    const tavrel::PersonalCalendarEvent viva =
        fixture.addMark(QStringLiteral("Viva voce for the thesis on river deltas"), {2025, 3, 20}, LocalTime(12, 30),
                        tavrel::PersonalCalendarEventType::deadline, tavrel::CalendarColorToken::purple);
    QQuickItem *content = show(fixture.start(), CalendarPopoverFixture::markID(viva));
    expectFrameBelowChip(content);
    EXPECT_TRUE(inContent(content, "markTimeRow")->isVisible());
    // The switch shows the mark's time at once, its knob at the far end.
    EXPECT_EQ(inContent(inContent(content, "setTimeToggle"), "switchKnob")->x(), 18);
    EXPECT_EQ(inContent(content, "popoverHeaderSubtitle")->property("text").toString(), QStringLiteral("Deadline"));
    save("mark-popover");
}

TEST_P(CalendarPopoverScreenshots, AFolderExamWithItsPlanOn)
{
    CalendarPopoverFixture fixture("2025-03-10T09:00:00Z");
    const tavrel::StudyPlanScope biology = tavrel::StudyPlanScope::folder(fixture.addFolder(QStringLiteral("Biology")).id);
    // The exam has no title of its own; the folder's name still has to appear in the subtitle
    // checked below.
    fixture.addExam(biology, {2025, 3, 14}, std::nullopt);
    QQuickItem *content = show(fixture.start(), CalendarPopoverFixture::examID(biology));
    expectFrameBelowChip(content);
    EXPECT_EQ(inContent(content, "popoverHeaderSubtitle")->property("text").toString(), QStringLiteral("Exam \u00b7 Biology folder"));
    EXPECT_TRUE(inContent(content, "newCardsStepper")->isVisible());
    save("exam-popover");
}

TEST_P(CalendarPopoverScreenshots, AMovedSittingSeenFromNewYork)
{
    CalendarPopoverFixture fixture("2025-03-03T15:00:00Z", "America/New_York");
    const tavrel::ClassSchedule chemistry = fixture.addClass(QStringLiteral("Organic chemistry"), {2025, 3, 4},
                                                             LocalTime(9, 15), LocalTime(10, 45));
    fixture.moveSitting(chemistry, {2025, 3, 4}, {2025, 3, 6});
    // A sitting is identified by the day it was scheduled for, so the lookup uses 4 March although
    // the sitting now falls on 6 March.
    QQuickItem *content = show(fixture.start(), CalendarPopoverFixture::sittingID(chemistry, {2025, 3, 4}));
    expectFrameBelowChip(content);
    // 09:15 in Berlin is 08:15 UTC in early March, and 03:15 in New York. The dates matter: from 9
    // March 2025 New York is on summer time and Berlin is not until 30 March, so a sitting in
    // between would read 04:15.
    EXPECT_EQ(inContent(content, "viewerTimeLine")->property("text").toString(), QStringLiteral("03:15 your time"));
    EXPECT_TRUE(inContent(content, "resetButton")->isVisible());
    save("sitting-popover");
}

TEST_P(CalendarPopoverScreenshots, AMarkWhoseSaveFailed)
{
    CalendarPopoverFixture fixture("2025-03-10T09:00:00Z");
    const tavrel::PersonalCalendarEvent essay = fixture.addMark(QStringLiteral("Essay"), {2025, 3, 14});
    tavrel::CalendarViewModel &calendar = fixture.start();
    QQuickItem *content = show(calendar, CalendarPopoverFixture::markID(essay));
    ASSERT_NE(content, nullptr);
    // Switched on only once the mark is stored and its popover open, so that the save below is
    // what fails.
    fixture.calendar->failsWrites = true;
    // Starts as true so that a call that never reaches save() also fails the expectation, instead
    // of passing for a refused close.
    bool closes = true;
    QMetaObject::invokeMethod(content->property("form").value<QObject *>(), "save", Q_RETURN_ARG(bool, closes));
    EXPECT_FALSE(closes);
    settle(200);
    QQuickItem *error = inContent(content, "popoverError");
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
    // Both tops are taken in scene coordinates, as the two items may have different parents; the
    // smaller y is the higher one.
    EXPECT_LT(error->mapToScene(QPointF()).y(), inContent(content, "actionRow")->mapToScene(QPointF()).y());
    save("mark-popover-failed");
}

// Each test runs once per value, which sets the theme in show() and the suffix in save(): four
// tests give eight images.
INSTANTIATE_TEST_SUITE_P(Appearances, CalendarPopoverScreenshots, ::testing::Values("light", "dark"));
