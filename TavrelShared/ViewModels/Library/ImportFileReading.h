#pragma once

// Reading a picked file for import: refused before reading when it is larger than any package the
// import can hold in memory, so a huge pick cannot exhaust the memory of the process.

#include "Foundation/Error.h"
#include "LibraryLocation/Scopes/PinnedScope.h"
#include "ViewModels/Library/InterchangeImporting.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>

namespace tavrel {

// 1 GiB.
inline constexpr std::int64_t maximumImportFileBytes = std::int64_t{1} << 30;

// The file could not be read for import: missing, unreadable, or over maximumImportFileBytes. Carries
// no user sentence: the controller shows its generic import text for it.
class ImportFileUnreadable : public Error {
public:
    enum class Reason { unreadable, tooLarge };
    explicit ImportFileUnreadable(Reason reason);
    [[nodiscard]] Reason reason() const noexcept { return m_reason; }

private:
    Reason m_reason;
};

// The whole file; throws ImportFileUnreadable, tooLarge before reading anything when the file is over
// the limit (and when it grew past it while being read).
[[nodiscard]] QByteArray readImportFile(const QString &path, std::int64_t limit = maximumImportFileBytes);

// Access to a file the user picked. The desktop needs no grant to read a picked file, so access is never
// reported granted and there is nothing to end; the guard keeps the place where a sandbox would ask.
class PickedFileAccess {
public:
    explicit PickedFileAccess(const QString &path) { (void)path; }
    [[nodiscard]] bool isGranted() const { return false; }
};

// Reads and parses a picked file on a pool thread with a fresh store context pinned to the data scope
// selected when it starts (a run that ends under another selection runs again); the main thread only
// awaits. `parse` is given that context and the file's path (it reads the file itself, so a reader that
// can read a package from its file need never hold it whole) and must use nothing else of the main
// thread's.
using PinnedImportParser = std::function<ImportSession(PinnedScope &, const QString &path)>;
using ImportPreviewPreparer = std::function<QCoro::Task<ImportSession>(QString path, CancellationToken cancellation)>;
[[nodiscard]] ImportPreviewPreparer pinnedImportPreviewPreparer(PinnedScopeRunner &runner, PinnedImportParser parse);

// Stores a confirmed session on a pool thread with a fresh store context pinned to the data scope
// selected when it starts, so that a large import never holds up the window. `apply` is given that
// context and an observer whose `isCancelled` turns true once the caller cancels through the gate or
// the selection moves, and whose `claimSave` takes the gate's save side (false once cancelled or
// moved); it must claim the save at its last moment before committing and use nothing else of the
// main thread's. `progress` is called on the awaiting thread, with fractions that never decrease,
// coalesced so that a fast reporter cannot flood the event queue. The task yields the summary of a
// save that happened (the caller's cancel was then told it came too late); it throws
// OperationCancelled when the apply stopped before its save or the selection moved meanwhile (the
// result is then dropped), else the apply's own failure.
using PinnedImportApply =
    std::function<ImportSummary(PinnedScope &, const ImportSession &session, const ImportApplyObserver &observer)>;
using ImportApplier = std::function<QCoro::Task<ImportSummary>(ImportSession session,
                                                                std::function<void(double)> progress,
                                                                ImportSaveGate gate)>;
[[nodiscard]] ImportApplier pinnedImportApplier(PinnedScopeRunner &runner, PinnedImportApply apply);

} // namespace tavrel
