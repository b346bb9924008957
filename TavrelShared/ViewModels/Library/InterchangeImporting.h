#pragma once

// What the file import controller needs of the interchange service: reading a picked file into an
// import session with its preview (writing nothing), and storing a session in one save. The service
// itself lives with the interchange formats; tests use a fake.

#include "Foundation/Error.h"
#include "Foundation/UserDescribedError.h"
#include "Interchange/InterchangeRecords.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace tavrel {

// What an apply reports while it runs, from the thread it runs on. Both may be empty.
struct ImportApplyObserver {
    // The share done so far, from 0 to 1, never decreasing.
    std::function<void(double fraction)> progress;
    // Asked before the one save (and between long steps); true ends the apply with OperationCancelled
    // and nothing saved.
    std::function<bool()> isCancelled;
};

class InterchangeImporting {
public:
    virtual ~InterchangeImporting() = default;
    // Picks the format from the path extension and builds the preview; writes nothing.
    [[nodiscard]] virtual ImportSession importFile(const QByteArray &bytes, const QString &pathExtension) const = 0;
    // Writes the session's folders, decks, cards and media in one save.
    virtual ImportSummary applyImport(const ImportSession &session, const ImportApplyObserver &observer) const = 0;
};

} // namespace tavrel
