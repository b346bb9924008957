// The calendar screen driven from QML over the real calendar and progress view models on the
// in-memory twins, its items found by objectName.

#include "CalendarScreenFixture.h"
#include "Foundation/Uuid.h"
#include "QuickTestFolder.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <optional>

namespace {

using tavrel::calendar_testing::calendarScreenClass;
using tavrel::calendar_testing::calendarTestMark;

class CalendarScreenQuickSetup : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *calendar READ calendar NOTIFY opened)
    Q_PROPERTY(QObject *progress READ progress NOTIFY opened)
    Q_PROPERTY(QString sittingID READ sittingID NOTIFY opened)
    Q_PROPERTY(QString markID READ markID NOTIFY opened)

public:
    [[nodiscard]] QObject *calendar() const { return fixture ? fixture->calendarModel.get() : nullptr; }
    [[nodiscard]] QObject *progress() const { return fixture ? fixture->progressModel.get() : nullptr; }
    [[nodiscard]] QString sittingID() const { return m_sittingID; }
    [[nodiscard]] QString markID() const { return m_markID; }

    // "march2026": Tuesday 10 March 2026 with 9, 10, 19 and 20 reviews on 2-5 March, four marks on
    // 12 March, one today and a two-day streak; "sitting2025": Wednesday 5 March 2025 with a Tuesday class and a
    // mark on 6 March; "oneDayStreak": 10 March 2026 with five reviews that day alone; "empty": 10 March 2026
    // with nothing.
    Q_INVOKABLE void open(const QString &scenario)
    {
        fixture.reset();
        m_sittingID.clear();
        m_markID.clear();
        if (scenario == QLatin1String("sitting2025")) {
            fixture.emplace("2025-03-05T09:00:00Z");
            const tavrel::ClassSchedule statistics = calendarScreenClass(QStringLiteral("Statistics"), {tavrel::Weekday::tuesday});
            fixture->addClass(statistics);
            m_sittingID = QStringLiteral("class:%1:2025-03-04").arg(tavrel::uuidUpperText(statistics.id));
            const tavrel::PersonalCalendarEvent essay = calendarTestMark(QStringLiteral("Essay"), {2025, 3, 6});
            fixture->addMark(essay);
            m_markID = QStringLiteral("event:") + tavrel::uuidUpperText(essay.id);
        } else {
            fixture.emplace();
            if (scenario == QLatin1String("march2026")) {
                fixture->addReviews({2026, 3, 2}, 9);
                fixture->addReviews({2026, 3, 3}, 10);
                fixture->addReviews({2026, 3, 4}, 19);
                fixture->addReviews({2026, 3, 5}, 20);
                fixture->addReviews({2026, 3, 9}, 3);
                fixture->addReviews({2026, 3, 10}, 4);
                fixture->addMark(calendarTestMark(QStringLiteral("Revise chapter 3"), {2026, 3, 10}));
                for (int n = 0; n < 4; ++n)
                    fixture->addMark(calendarTestMark(QStringLiteral("Mark %1").arg(n + 1), {2026, 3, 12},
                                                        tavrel::LocalTime(8 + n, 0)));
            } else if (scenario == QLatin1String("oneDayStreak")) {
                fixture->addReviews({2026, 3, 10}, 5);
            }
        }
        fixture->start();
        emit opened();
    }
    Q_INVOKABLE void addReviews(const QString &day, int count)
    {
        fixture->addReviews(*tavrel::localDateFromText(day), count);
    }
    // A double click as the window system delivers one, two taps 40 ms apart: the Quick test's own
    // mouse functions space every click beyond the double-click interval, which a tap handler counts
    // as two single taps.
    Q_INVOKABLE void doubleClick(QQuickItem *item, qreal x, qreal y)
    {
        QQuickWindow *window = item->window();
        const QPointF scene = item->mapToScene(QPointF(x, y));
        for (int tap = 0; tap < 2; ++tap) {
            QMouseEvent press(QEvent::MouseButtonPress, scene, scene, window->mapToGlobal(scene), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            press.setTimestamp(m_clickTimestamp += 20);
            QCoreApplication::sendEvent(window, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, scene, scene, window->mapToGlobal(scene), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            release.setTimestamp(m_clickTimestamp += 20);
            QCoreApplication::sendEvent(window, &release);
        }
        // Apart from the next double click.
        m_clickTimestamp += 10000;
    }
    Q_INVOKABLE void failWrites(bool fails) { fixture->calendar->failsWrites = fails; }
    [[nodiscard]] Q_INVOKABLE int calendarReads() const { return fixture->calendar->eventReads; }

signals:
    void opened();

public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->rootContext()->setContextProperty(QStringLiteral("calendarHarness"), this);
    }
    void cleanupTestCase() { fixture.reset(); }

private:
    std::optional<tavrel::calendar_testing::CalendarScreenFixture> fixture;
    QString m_sittingID;
    QString m_markID;
    // Far past the Quick test's own event times.
    ulong m_clickTimestamp = 1000000000;
};

} // namespace

TEST(CalendarScreenQuick, BoardsChipsMenusDropsHeaderAndKeyboard)
{
    CalendarScreenQuickSetup setup;
    EXPECT_EQ(tavrel::testing::runQuickTestFolder("CalendarScreen",
                                                  tavrel::testing::quickFolderBeside(__FILE__, QStringLiteral("calendarScreen")),
                                                  &setup),
              0);
}

#include "CalendarScreenQuickTest.moc"
