#pragma once

// What the file import controller needs of the interchange service: reading a picked file into an
// import session with its preview (writing nothing), and storing a session in one save. The service
// itself lives with the interchange formats; tests use a fake.

#include "Foundation/Error.h"
#include "Foundation/UserDescribedError.h"
#include "Interchange/InterchangeRecords.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace tavrel {

// The one decision between a cancel and the save of a running import, shared by the canceller and the
// apply: whichever comes first wins, so once a cancel was told it stopped the import, the import can
// never be saved, and a cancel that comes after the save began is told so. Copies share the decision.
class ImportSaveGate {
public:
    // The caller's cancel: true when the import will store nothing (this cancel or an earlier one
    // stopped it), false when its save had already begun, so the import completes.
    bool cancel() const
    {
        State expected = State::running;
        return m_state->compare_exchange_strong(expected, State::cancelled) || expected == State::cancelled;
    }
    // The apply's last step before its save commits: true when the save may go on (a later cancel is
    // then too late), false once cancelled.
    [[nodiscard]] bool claimSave() const
    {
        State expected = State::running;
        return m_state->compare_exchange_strong(expected, State::saving) || expected == State::saving;
    }
    [[nodiscard]] bool isCancelled() const { return m_state->load() == State::cancelled; }

private:
    enum class State { running, cancelled, saving };
    std::shared_ptr<std::atomic<State>> m_state = std::make_shared<std::atomic<State>>(State::running);
};

// What an apply reports while it runs, from the thread it runs on. Both may be empty.
struct ImportApplyObserver {
    // The share done so far, from 0 to 1, never decreasing.
    std::function<void(double fraction)> progress;
    // Asked before the save (and between long steps); true ends the apply with OperationCancelled
    // and nothing of it kept.
    std::function<bool()> isCancelled;
    // Asked at the last moment before the save that publishes the import commits, every row of it
    // written: false removes them all and ends the apply with OperationCancelled; once it answered
    // true a cancel is too late.
    // Empty: the save always goes on.
    std::function<bool()> claimSave;
};

class InterchangeImporting {
public:
    virtual ~InterchangeImporting() = default;
    // Picks the format from the path extension and builds the preview; writes nothing.
    [[nodiscard]] virtual ImportSession importFile(const QByteArray &bytes, const QString &pathExtension) const = 0;
    // Writes the session's folders, decks, cards and media, all or nothing.
    virtual ImportSummary applyImport(const ImportSession &session, const ImportApplyObserver &observer) const = 0;
};

} // namespace tavrel
