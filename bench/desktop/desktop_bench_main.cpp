// Entry of the benchmarks that need a GUI application with the web engine (and the rich editor's
// schemes) set up before it, as the desktop program does.
#include "CardEditorOpenBench.h"
#include "DesktopApplication.h"
#include "NoteFirstOpenBench.h"

#include "../BenchScale.h"
#include "UserFolders.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

int main(int argc, char **argv)
{
    const auto userFolders = tavrel::testing::isolateUserFolders("TAVREL_BENCH_USER_FOLDERS");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    tavrel::prepareDesktopProcess();
    QGuiApplication app(argc, argv);
    // A child of the card editor's first-opening benchmark.
    const QString childMode = QStringLiteral("--card-editor-first-open=");
    // A child of the first note page's benchmark.
    const QString noteChildMode = QStringLiteral("--note-page-first-open=");
    for (const QString &argument : QCoreApplication::arguments()) {
        if (argument.startsWith(childMode))
            return tavrel::bench::runCardEditorFirstOpen(argument.mid(childMode.size()));
        if (argument.startsWith(noteChildMode))
            return tavrel::bench::runNotePageFirstOpen(argument.mid(noteChildMode.size()));
    }
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    return tavrel::bench::runCheckedBenchmarks();
}
