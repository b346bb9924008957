// The time from making a rich editor (its profile, web view and page load) to the page's "ready",
// against the 300 ms goal, beside the same host loading a bare page that only connects its channel
// and posts "ready": the part of the start that is the web engine's own. Each repetition starts one
// editor and the medians are reported: a start takes a fresh page process, whose launch is noisy.
#include "Editor/EditorPageBridge.h"
#include "Editor/WebEngineEditor.h"

#include "WebEnginePageFixture.h"
#include "../BenchScale.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QQmlEngine>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace tavrel;

EditorMediaSchemeHandler editorStartBenchMedia()
{
    return EditorMediaSchemeHandler::offMainThread([](QUuid) { return std::optional<QByteArray>(); });
}

// A bundle whose editor page does nothing but announce itself once the channel is up.
class BarePageBundle {
public:
    BarePageBundle()
    {
        write(QStringLiteral("index.html"),
              "<!doctype html><html><head><meta charset=\"utf-8\">"
              "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'self'; img-src tavrel-media:\">"
              "<script src=\"bare.js\" defer></script></head><body><div id=\"editor\"></div></body></html>");
        write(QStringLiteral("bare.js"),
              "(function attempt() {"
              " if (!globalThis.qt?.webChannelTransport || typeof QWebChannel !== 'function') { setTimeout(attempt, 10); return; }"
              " new QWebChannel(qt.webChannelTransport, (channel) => channel.objects.editorBridge.post({"
              "  protocolVersion: 4, editorSessionID: crypto.randomUUID().toUpperCase(), documentRevision: 0,"
              "  type: 'ready', payload: { loadMilliseconds: performance.now() } }));"
              "})();");
    }
    [[nodiscard]] QString path() const { return m_folder.path(); }

private:
    void write(const QString &name, const QByteArray &contents) const
    {
        QFile file(QDir(m_folder.path()).filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(contents);
    }
    QTemporaryDir m_folder;
};

void measureEditorStart(benchmark::State &state, const QString &bundleFolder)
{
    QQmlEngine engine;
    double pageMilliseconds = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        std::optional<double> ready;
        WebEngineEditor::Options options;
        options.bundleFolder = bundleFolder;
        WebEngineEditor editor(engine, editorStartBenchMedia(), std::move(options));
        editor.bridge().setOnReady([&](double milliseconds) { ready = milliseconds; });
        auto window = testing_support::windowShowing(editor.webView(), 640, 480);
        if (!testing_support::runEventsUntil([&] { return ready.has_value(); }, 20000)) {
            state.SkipWithError("the page never reported ready");
            return;
        }
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        pageMilliseconds += *ready;
    }
    state.counters["pageLoadMs"] = benchmark::Counter(pageMilliseconds / static_cast<double>(state.iterations()));
}

void BM_EditorStartToReady(benchmark::State &state) { measureEditorStart(state, {}); }
// One start per repetition, so the median is over single starts.
void editorStartArguments(benchmark::internal::Benchmark *benchmark)
{
    benchmark->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(1))->Repetitions(tavrel::bench::benchRepetitions(15))->ReportAggregatesOnly(true);
}
BENCHMARK(BM_EditorStartToReady)->Apply(editorStartArguments);

void BM_BarePageStartToReady(benchmark::State &state)
{
    const BarePageBundle bundle;
    measureEditorStart(state, bundle.path());
}
BENCHMARK(BM_BarePageStartToReady)->Apply(editorStartArguments);

} // namespace
