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
// awaits. `parse` is given that context and must use nothing else of the main thread's.
using PinnedImportParser = std::function<ImportSession(PinnedScope &, const QByteArray &bytes, const QString &pathExtension)>;
using ImportPreviewPreparer = std::function<QCoro::Task<ImportSession>(QString path, CancellationToken cancellation)>;
[[nodiscard]] ImportPreviewPreparer pinnedImportPreviewPreparer(PinnedScopeRunner &runner, PinnedImportParser parse);

} // namespace tavrel
