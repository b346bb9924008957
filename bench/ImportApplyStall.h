#pragma once

// What the import apply benchmarks share to find the window's longest stall: a confirmed import
// stored through the import controller (its applier runs the save on a pool thread) while a 1 ms
// timer on the main loop records the longest gap between its ticks.

#include "MainLoopGaps.h"

#include "ViewModels/Library/ImportFileReading.h"
#include "ViewModels/Library/InterchangeImportController.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <utility>

namespace tavrel::bench {

// Hands the controller one session, whatever file it is asked to read: the import under test was read
// before the measurement.
class BenchSessionInterchange final : public InterchangeImporting {
public:
    explicit BenchSessionInterchange(ImportSession session = {}) : m_session(std::move(session)) {}
    [[nodiscard]] ImportSession importFile(const QByteArray &, const QString &) const override { return m_session; }
    ImportSummary applyImport(const ImportSession &, const ImportApplyObserver &) const override { return {}; }

private:
    ImportSession m_session;
};

// Gives the controller its session through its on-the-spot read of a picked file (a stand-in file in
// `files`), so that confirming has something to store.
inline void selectBenchImportFile(InterchangeImportController &controller, const QTemporaryDir &files,
                                  const QString &name = QStringLiteral("package.tavrel"))
{
    const QString file = files.filePath(name);
    {
        QFile out(file);
        (void)out.open(QIODevice::WriteOnly);
        out.write("x");
    }
    controller.handleFileSelection({QUrl::fromLocalFile(file)});
}

struct MainThreadStall {
    double longestGapMs = 0; // the longest the main loop went without a tick
    double elapsedMs = 0;    // from confirming to the summary or the error
    bool succeeded = false;  // a summary came, no error
};

// Confirms the controller's session and runs the main loop until the import ends, timing the loop.
inline MainThreadStall confirmImportTimingMainThread(InterchangeImportController &controller)
{
    MainLoopGaps gaps;
    gaps.start();
    controller.confirmImport();
    // Confirming itself is a main-thread step too.
    gaps.mark();
    while (!controller.hasSummary() && controller.errorMessage() == std::nullopt)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    gaps.stop();
    return MainThreadStall{gaps.longestMilliseconds(), gaps.elapsedMilliseconds(), controller.hasSummary()};
}

} // namespace tavrel::bench
