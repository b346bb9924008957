// The calendar screen paging from month to month, offscreen, to the first drawn frame: March 2026's
// 42 days with 10 entries each (goal under 50 ms) beside the same month with nothing in it, in the
// same run; and the week board paging between two weeks of 70 entries (goal under 30 ms). Each page
// loads the new period's snapshots from the in-memory stores, as the screen does.

#include "Calendar/CalendarDayListModel.h"

#include "CalendarScreenFixture.h"
#include "../BenchScale.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

namespace {

using namespace tavrel;

void fillCalendarBenchDays(calendar_testing::CalendarScreenFixture &fixture, const LocalDate &from,
                           const LocalDate &through, int perDay)
{
    for (const LocalDate &day : LocalDate::days(from, through)) {
        for (int n = 0; n < perDay; ++n) {
            const std::optional<LocalTime> time = n % 3 == 0 ? std::nullopt : std::optional(LocalTime(7 + n, 15));
            fixture.addMark(calendar_testing::calendarTestMark(QStringLiteral("Entry %1 of the day").arg(n + 1), day, time,
                                                                 static_cast<PersonalCalendarEventType>(n % 3),
                                                                 static_cast<CalendarColorToken>(n % 8)));
        }
        fixture.addReviews(day, day.day);
    }
}

// Pages `away` then back with the screen on screen; only the way back to the measured period is timed.
void measureCalendarPaging(benchmark::State &state, int perDay, const char *mode, const std::function<void(CalendarViewModel &)> &away,
                           const std::function<void(CalendarViewModel &)> &back)
{
    calendar_testing::CalendarScreenFixture fixture;
    if (perDay > 0)
        fillCalendarBenchDays(fixture, {2026, 2, 16}, {2026, 5, 10}, perDay);
    fixture.start();
    fixture.calendarModel->setMode(QString::fromLatin1(mode));

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.rootContext()->setContextProperty(QStringLiteral("benchCalendar"), fixture.calendarModel.get());
    engine.rootContext()->setContextProperty(QStringLiteral("benchProgress"), fixture.progressModel.get());
    QQuickWindow window;
    window.resize(1180, 760);
    window.show();
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Tavrel.Desktop\n"
                      "CalendarScreen { width: 1180; height: 760; calendar: benchCalendar; progress: benchProgress }",
                      QUrl(QStringLiteral("qrc:/calendar-board-bench.qml")));
    auto *screen = qobject_cast<QQuickItem *>(component.create());
    if (!screen) {
        state.SkipWithError(component.errorString().toUtf8().constData());
        return;
    }
    screen->setParentItem(window.contentItem());
    bool drawn = false;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&drawn] { drawn = true; });
    const auto untilDrawn = [&] {
        drawn = false;
        window.requestUpdate();
        while (!drawn)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    untilDrawn();
    // The synchronous part: the view model's load, the rows and the delegates they make.
    qint64 changeNanos = 0;
    for (auto _ : state) {
        away(*fixture.calendarModel);
        untilDrawn();
        QElapsedTimer clock;
        clock.start();
        back(*fixture.calendarModel);
        changeNanos += clock.nsecsElapsed();
        untilDrawn();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
    state.counters["change_ms"] = double(changeNanos) / 1e6 / double(state.iterations());
    delete screen;
}

void BM_CalendarMonthToMonth_42DaysOf10Entries(benchmark::State &state)
{
    // To March 2026 (six weeks) from April.
    measureCalendarPaging(state, 10, "month", [](CalendarViewModel &c) { c.showNext(); },
                          [](CalendarViewModel &c) { c.showPrevious(); });
}
void BM_CalendarMonthToMonth_EmptyMonth(benchmark::State &state)
{
    measureCalendarPaging(state, 0, "month", [](CalendarViewModel &c) { c.showNext(); },
                          [](CalendarViewModel &c) { c.showPrevious(); });
}
void BM_CalendarWeekToWeek_70Entries(benchmark::State &state)
{
    measureCalendarPaging(state, 10, "week", [](CalendarViewModel &c) { c.showNext(); },
                          [](CalendarViewModel &c) { c.showPrevious(); });
}
void BM_CalendarWeekToWeek_EmptyWeek(benchmark::State &state)
{
    measureCalendarPaging(state, 0, "week", [](CalendarViewModel &c) { c.showNext(); },
                          [](CalendarViewModel &c) { c.showPrevious(); });
}

// The same page without the screen: the view model's load and the day rows, apart from the drawing.
void BM_CalendarMonthToMonthRows_42DaysOf10Entries(benchmark::State &state)
{
    calendar_testing::CalendarScreenFixture fixture;
    fillCalendarBenchDays(fixture, {2026, 2, 16}, {2026, 5, 10}, 10);
    fixture.start();
    CalendarDayListModel rows;
    rows.setCalendar(fixture.calendarModel.get());
    qint64 rowNanos = 0;
    for (auto _ : state) {
        fixture.calendarModel->showNext();
        QElapsedTimer clock;
        clock.start();
        fixture.calendarModel->showPrevious();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        QElapsedTimer rowClock;
        rowClock.start();
        benchmark::DoNotOptimize(CalendarDayListModel::rowsOf(*fixture.calendarModel));
        rowNanos += rowClock.nsecsElapsed();
    }
    state.counters["rows_only_ms"] = double(rowNanos) / 1e6 / double(state.iterations());
}

} // namespace

BENCHMARK(BM_CalendarMonthToMonthRows_42DaysOf10Entries)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(30));
BENCHMARK(BM_CalendarMonthToMonth_EmptyMonth)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(30));
BENCHMARK(BM_CalendarMonthToMonth_42DaysOf10Entries)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(30));
BENCHMARK(BM_CalendarWeekToWeek_EmptyWeek)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(30));
BENCHMARK(BM_CalendarWeekToWeek_70Entries)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(30));
