// The note inspector from its creation to its first drawn frame for a note with 50 headings, 30 tags
// and 200 cards made from its sections (goal under 50 ms), beside the inspector of a bare note in the
// same run, each after one untimed inspector of its engine (cold_first_ms). Each inspector reloads
// the cards as it comes on screen; it reads its link graph then too, unless its outline keeps the
// links out of reach (links_read counts the links its first frame read).
#include "Notes/NoteSidePanelModel.h"

#include "NoteSidePanelFixture.h"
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

// The items under `item` whose object name starts with `prefix`: the rows a frame made.
int countItemsNamed(const QQuickItem *item, const QString &prefix)
{
    int count = 0;
    for (const QQuickItem *child : item->childItems())
        count += (child->objectName().startsWith(prefix) ? 1 : 0) + countItemsNamed(child, prefix);
    return count;
}

void measureInspector(benchmark::State &state, int headings, int tags, int cards)
{
    tavrel::testing::NoteSidePanelFixture fixture;
    const QUuid noteID = fixture.storeSectionedNote(headings, tags, cards);
    tavrel::testing::NoteSidePanelFixture::OpenNote note = fixture.open(noteID);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.rootContext()->setContextProperty(QStringLiteral("benchSession"), note.session.get());
    engine.rootContext()->setContextProperty(QStringLiteral("benchCards"), note.cards.get());
    QQuickWindow window;
    window.resize(300, 760);
    window.show();
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Tavrel.Desktop\n"
                      "NoteSidePanel { width: 300; height: 760; session: benchSession; cards: benchCards }",
                      QUrl(QStringLiteral("qrc:/note-inspector-bench.qml")));
    if (component.isError()) {
        state.SkipWithError(component.errorString().toUtf8().constData());
        return;
    }
    bool drawn = false;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&drawn] { drawn = true; });
    // One inspector from its creation to its first frame: the nanoseconds to its objects made (the
    // rest up to the frame is layout and drawing) and in all; it is left on screen.
    struct Shown {
        QQuickItem *inspector;
        qint64 createNanos;
        qint64 totalNanos;
    };
    const auto show = [&] {
        QElapsedTimer clock;
        clock.start();
        auto *inspector = qobject_cast<QQuickItem *>(component.create());
        inspector->setParentItem(window.contentItem());
        const qint64 created = clock.nsecsElapsed();
        drawn = false;
        window.requestUpdate();
        while (!drawn)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return Shown{inspector, created, clock.nsecsElapsed()};
    };
    // The first inspector of a fresh engine also makes the theme and registers the bundled fonts,
    // which the application has done long before a note's inspector opens: it is timed apart.
    const Shown cold = show();
    delete cold.inspector;
    QCoreApplication::processEvents();

    qint64 createNanos = 0;
    int outlineRows = 0;
    int linksRead = 0;
    for (auto _ : state) {
        const Shown shown = show();
        createNanos += shown.createNanos;
        state.SetIterationTime(double(shown.totalNanos) / 1e9);
        outlineRows = countItemsNamed(shown.inspector, QStringLiteral("outlineRow_"));
        linksRead = static_cast<int>(shown.inspector->property("model").value<NoteSidePanelModel *>()->links().size());
        delete shown.inspector;
        QCoreApplication::processEvents();
    }
    state.counters["cold_first_ms"] = double(cold.totalNanos) / 1e6;
    state.counters["create_ms"] = double(createNanos) / 1e6 / double(state.iterations());
    state.counters["outline_rows"] = outlineRows;
    state.counters["links_read"] = linksRead;
}

void BM_NoteSidePanelFirstFrame_50Headings30Tags200Cards(benchmark::State &state)
{
    measureInspector(state, 50, 30, 200);
}
void BM_NoteSidePanelFirstFrame_BareNote(benchmark::State &state)
{
    measureInspector(state, 0, 0, 0);
}

// What the inspector reads as it comes on screen, without drawing: the model made over the session
// and the cards, then refreshed (link graph and cards).
void BM_NoteSidePanelModelRefresh_50Headings30Tags200Cards(benchmark::State &state)
{
    tavrel::testing::NoteSidePanelFixture fixture;
    const QUuid noteID = fixture.storeSectionedNote(50, 30, 200);
    tavrel::testing::NoteSidePanelFixture::OpenNote note = fixture.open(noteID);
    qint64 reloadNanos = 0;
    qint64 outlineNanos = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        NoteSidePanelModel model(note.session.get(), note.cards.get());
        const qint64 made = clock.nsecsElapsed();
        note.cards->reload();
        reloadNanos += clock.nsecsElapsed() - made;
        const qint64 reloaded = clock.nsecsElapsed();
        benchmark::DoNotOptimize(note.session->linkGraph());
        benchmark::DoNotOptimize(model.tags());
        benchmark::DoNotOptimize(model.suggestions());
        outlineNanos += made;
        state.SetIterationTime((clock.nsecsElapsed() - reloaded + made) / 1e9);
    }
    state.counters["made_ms"] = double(outlineNanos) / 1e6 / double(state.iterations());
    state.counters["cards_reload_ms"] = double(reloadNanos) / 1e6 / double(state.iterations());
}

} // namespace

BENCHMARK(BM_NoteSidePanelModelRefresh_50Headings30Tags200Cards)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(20));
BENCHMARK(BM_NoteSidePanelFirstFrame_BareNote)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(30));
BENCHMARK(BM_NoteSidePanelFirstFrame_50Headings30Tags200Cards)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(tavrel::bench::benchIterations(30));
