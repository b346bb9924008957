// The class sheet from its creation to its first drawn frame over a calendar with 40 decks and 10
// folders (goal under 100 ms, the zone list included). The first opening of the run builds the
// shared zone list; every later opening reuses it, which `zone_list_builds` counts. Beside them the
// zone list's own build, from the system's identifiers, and the mark sheet's opening.
#include "Calendar/CalendarTimeZones.h"

#include "CalendarViewModelFixture.h"
#include "../BenchScale.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace tavrel;

struct CalendarSheetBenchLibrary {
    CalendarSheetBenchLibrary()
    {
        for (int folder = 0; folder < 10; ++folder)
            fixture.addFolder(QStringLiteral("Folder %1").arg(folder));
        for (int deck = 0; deck < 40; ++deck)
            fixture.addDeck(QStringLiteral("Deck %1").arg(deck));
        calendar = fixture.make();
    }
    calendar_testing::CalendarViewModelFixture fixture;
    std::unique_ptr<CalendarViewModel> calendar;
};

void measureSheetOpening(benchmark::State &state, const char *sheetType, const char *request)
{
    CalendarSheetBenchLibrary library;
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.rootContext()->setContextProperty(QStringLiteral("benchCalendar"), library.calendar.get());
    QQmlComponent component(&engine);
    component.setData(QStringLiteral("import QtQuick\nimport QtQuick.Controls\nimport Tavrel.Desktop\n"
                                     "ApplicationWindow { width: 1180; height: 760; visible: true\n"
                                     // The calendar screen behind the sheet has drawn its text already.
                                     "  Text { text: \"March 2026\"; font.family: Theme.roundedFontFamily; font.pixelSize: 22 }\n"
                                     "  property Component sheet: Component { %1 { calendar: benchCalendar; request: \"%2\" } }\n"
                                     "  function openSheet() { return sheet.createObject(contentItem) }\n}")
                          .arg(QLatin1String(sheetType), QLatin1String(request))
                          .toUtf8(),
                      QUrl(QStringLiteral("qrc:/calendar-sheet-bench.qml")));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
    if (!window) {
        state.SkipWithError(component.errorString().toUtf8().constData());
        return;
    }
    bool drawn = false;
    QObject::connect(window.get(), &QQuickWindow::frameSwapped, window.get(), [&drawn] { drawn = true; });
    // The window's own first frame (the renderer set up) comes before any sheet.
    while (!drawn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const int buildsBefore = CalendarTimeZones::buildCount();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QVariant opened;
        QMetaObject::invokeMethod(window.get(), "openSheet", Q_RETURN_ARG(QVariant, opened));
        drawn = false;
        window->requestUpdate();
        while (!drawn)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        delete opened.value<QObject *>();
        QCoreApplication::processEvents();
    }
    state.counters["zone_list_builds"] = CalendarTimeZones::buildCount() - buildsBefore;
}

// Runs first of this file's benchmarks: the run's first class sheet, which builds the zone list.
void BM_CalendarClassSheetFirstFrame_FirstOpening(benchmark::State &state)
{
    measureSheetOpening(state, "CalendarClassSheet", "new-class:2025-09-03");
}
void BM_CalendarClassSheetFirstFrame_LaterOpenings(benchmark::State &state)
{
    measureSheetOpening(state, "CalendarClassSheet", "new-class:2025-09-03");
}
void BM_CalendarMarkSheetFirstFrame(benchmark::State &state)
{
    measureSheetOpening(state, "CalendarMarkSheet", "new-mark:2025-03-14");
}

// What the first opening adds: the system's identifiers read, filtered and sorted.
void BM_CalendarTimeZoneChoicesBuild(benchmark::State &state)
{
    std::size_t count = 0;
    for (auto _ : state) {
        const QStringList choices = calendarTimeZoneChoices(QTimeZone::availableTimeZoneIds(), QTimeZone::systemTimeZoneId());
        count = std::size_t(choices.size());
        benchmark::DoNotOptimize(choices);
    }
    state.counters["zones"] = double(count);
}

} // namespace

BENCHMARK(BM_CalendarClassSheetFirstFrame_FirstOpening)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(1));
BENCHMARK(BM_CalendarClassSheetFirstFrame_LaterOpenings)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(30));
BENCHMARK(BM_CalendarMarkSheetFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(30));
BENCHMARK(BM_CalendarTimeZoneChoicesBuild)->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(20));
