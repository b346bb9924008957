// An entry popover from the click on its chip (the open call) to its first drawn frame, for each kind
// of entry (goal: within one frame, 16 ms), opened again and again and as the first opening of a
// popover just placed. The calendar holds a month of entries around the opened
// one, as a busy month does; the frame in which nothing opens is measured in the same run as the
// baseline.
#include "CalendarPopoverFixture.h"
#include "../BenchScale.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace tavrel;
using calendar_testing::CalendarPopoverFixture;

enum class PopoverBenchKind { none, mark, exam, sitting };

// Three marks and a class every day of March 2025, and one folder exam; the entry of the kind asked for.
QString fillPopoverBenchMonth(CalendarPopoverFixture &fixture, PopoverBenchKind kind)
{
    QString markID;
    for (int day = 1; day <= 31; ++day) {
        for (int mark = 0; mark < 3; ++mark) {
            const PersonalCalendarEvent event =
                fixture.addMark(QStringLiteral("Mark %1 of day %2").arg(mark).arg(day), {2025, 3, day},
                                mark == 0 ? std::nullopt : std::optional(LocalTime(8 + mark, 0)));
            if (day == 14 && mark == 1)
                markID = CalendarPopoverFixture::markID(event);
        }
    }
    ClassSchedule physics;
    for (int weekday = 0; weekday < 7; ++weekday)
        physics = fixture.addClass(QStringLiteral("Physics %1").arg(weekday), LocalDate{2025, 3, 3}.adding(weekday),
                                   LocalTime(9, 15), LocalTime(10, 45), QStringLiteral("Asia/Tokyo"));
    fixture.moveSitting(physics, {2025, 3, 9}, {2025, 3, 12});
    const StudyPlanScope biology = StudyPlanScope::folder(fixture.addFolder(QStringLiteral("Biology")).id);
    fixture.addExam(biology, {2025, 3, 14}, std::nullopt);
    switch (kind) {
    case PopoverBenchKind::mark:
        return markID;
    case PopoverBenchKind::exam:
        return CalendarPopoverFixture::examID(biology);
    case PopoverBenchKind::sitting:
        return CalendarPopoverFixture::sittingID(physics, {2025, 3, 9});
    case PopoverBenchKind::none:
        break;
    }
    return {};
}

// `firstOpening`: every opening is the first of a popover just placed on the screen, after a quarter
// of a second of idle frames (as a screen is looked at before a chip is clicked); otherwise the same
// popover opens again and again.
void measurePopoverOpen(benchmark::State &state, PopoverBenchKind kind, bool firstOpening = false)
{
    CalendarPopoverFixture fixture("2025-03-10T09:00:00Z");
    const QString entryID = fillPopoverBenchMonth(fixture, kind);
    CalendarViewModel &calendar = fixture.start();

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.rootContext()->setContextProperty(QStringLiteral("benchCalendar"), &calendar);
    QQuickWindow window;
    window.resize(1180, 760);
    window.show();
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Tavrel.Desktop\n"
                      "Item { width: 1180; height: 760\n"
                      "  property alias popover: popover\n"
                      "  property alias chip: chip\n"
                      "  Rectangle { id: chip; x: 420; y: 60; width: 140; height: 22 }\n"
                      "  CalendarEntryPopover { id: popover; calendar: benchCalendar }\n}",
                      QUrl(QStringLiteral("qrc:/calendar-popover-bench.qml")));
    if (component.isError()) {
        state.SkipWithError(component.errorString().toUtf8().constData());
        return;
    }
    std::unique_ptr<QQuickItem> root;
    QQuickItem *popover = nullptr;
    QObject *chip = nullptr;
    const auto place = [&] {
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        root->setParentItem(window.contentItem());
        popover = root->property("popover").value<QQuickItem *>();
        chip = root->property("chip").value<QObject *>();
    };
    bool drawn = false;
    bool flip = false;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&drawn] { drawn = true; });
    const auto nextFrame = [&] {
        // A scene with nothing changed draws no frame: the chip's barely changed opacity makes one
        // in every case alike, the baseline included.
        flip = !flip;
        chip->setProperty("opacity", flip ? 0.99 : 1.0);
        drawn = false;
        window.requestUpdate();
        while (!drawn)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    const auto idle = [&](int milliseconds) {
        QElapsedTimer idleClock;
        idleClock.start();
        while (idleClock.elapsed() < milliseconds)
            nextFrame();
    };
    place();
    idle(250);
    qint64 openNanos = 0; // the open call: the content found or made, and loaded; the rest is layout and drawing
    for (auto _ : state) {
        if (firstOpening) {
            place();
            idle(250);
        }
        QElapsedTimer clock;
        clock.start();
        if (kind != PopoverBenchKind::none) {
            QVariant opened;
            QMetaObject::invokeMethod(popover, "open", Q_RETURN_ARG(QVariant, opened), Q_ARG(QVariant, entryID),
                                      Q_ARG(QVariant, QVariant::fromValue(chip)));
            if (!opened.toBool()) {
                state.SkipWithError("the entry did not open");
                break;
            }
        }
        openNanos += clock.nsecsElapsed();
        nextFrame();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        QMetaObject::invokeMethod(popover, "close");
        nextFrame();
        QCoreApplication::processEvents();
    }
    state.counters["open_ms"] = double(openNanos) / 1e6 / double(std::max<benchmark::IterationCount>(1, state.iterations()));
}

void BM_CalendarPopoverFirstFrame_Baseline(benchmark::State &state)
{
    measurePopoverOpen(state, PopoverBenchKind::none);
}
void BM_CalendarPopoverFirstFrame_Mark(benchmark::State &state)
{
    measurePopoverOpen(state, PopoverBenchKind::mark);
}
void BM_CalendarPopoverFirstFrame_Exam(benchmark::State &state)
{
    measurePopoverOpen(state, PopoverBenchKind::exam);
}
void BM_CalendarPopoverFirstFrame_Sitting(benchmark::State &state)
{
    measurePopoverOpen(state, PopoverBenchKind::sitting);
}
void BM_CalendarPopoverFirstFrame_MarkFirstOpening(benchmark::State &state)
{
    measurePopoverOpen(state, PopoverBenchKind::mark, true);
}
void BM_CalendarPopoverFirstFrame_ExamFirstOpening(benchmark::State &state)
{
    measurePopoverOpen(state, PopoverBenchKind::exam, true);
}

} // namespace

BENCHMARK(BM_CalendarPopoverFirstFrame_Baseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(30));
BENCHMARK(BM_CalendarPopoverFirstFrame_Mark)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(30));
BENCHMARK(BM_CalendarPopoverFirstFrame_Exam)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(30));
BENCHMARK(BM_CalendarPopoverFirstFrame_Sitting)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(30));
BENCHMARK(BM_CalendarPopoverFirstFrame_MarkFirstOpening)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(10));
BENCHMARK(BM_CalendarPopoverFirstFrame_ExamFirstOpening)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(10));
