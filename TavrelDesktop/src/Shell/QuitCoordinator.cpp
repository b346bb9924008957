/*
 * Decides whether the application may quit, holding it back while open note editors save. A
 * request starts one flush and one timeout side by side, and whichever ends first settles the
 * attempt. Success and timeout go through finish, which announces the outcome; a failed save
 * raises the question that quitAnyway or keepEditing answers. The flags waiting, asking and
 * decided carry this state between calls.
 */
#include "Shell/QuitCoordinator.h"

#include "ViewModels/Notes/StudyNoteEditorSessionController.h"

#include <QLoggingCategory>
#include <QTimer>

#include <exception>

namespace tavrel {

Q_LOGGING_CATEGORY(lcDesktopQuit, "desktop.quit")

namespace {

void scheduleQuitTimeoutWithTimer(std::chrono::milliseconds delay, QObject *context, std::function<void()> action)
{
    QTimer::singleShot(delay, context, std::move(action));
}

// Logged outside the coroutine: a logging statement's locals cannot live in a coroutine frame.
void logQuitSaveError(const char *what)
{
    qCWarning(lcDesktopQuit) << "Saving the note editors failed:" << what;
}

} // namespace

// A null registry is replaced by a new one, so the other methods can dereference it unchecked.
StudyNoteEditorQuitFlusher::StudyNoteEditorQuitFlusher(std::shared_ptr<StudyNoteEditorSessionRegistry> registry)
    : m_registry(registry ? std::move(registry) : std::make_shared<StudyNoteEditorSessionRegistry>())
{
}

StudyNoteEditorQuitFlusher::~StudyNoteEditorQuitFlusher() = default;

bool StudyNoteEditorQuitFlusher::hasLiveSessions() const { return m_registry->hasLiveSessions(); }

QCoro::Task<bool> StudyNoteEditorQuitFlusher::flushAll()
{
    // Held by the frame: the registry outlives the wait even when this adapter goes first.
    const std::shared_ptr<StudyNoteEditorSessionRegistry> sessions = m_registry;
    QCoro::Task<bool> flushing = sessions->flushAll();
    const bool saved = co_await std::move(flushing);
    co_return saved;
}

QuitCoordinator::QuitCoordinator(std::shared_ptr<NoteEditorFlushing> flusher, QObject *parent,
                                 ScheduleAfter scheduleAfter, std::chrono::milliseconds flushTimeout)
    : QObject(parent)
    , flusher(std::move(flusher))
    , scheduleAfter(scheduleAfter ? std::move(scheduleAfter) : ScheduleAfter(scheduleQuitTimeoutWithTimer))
    , flushTimeout(flushTimeout)
{
}

QuitCoordinator::~QuitCoordinator() = default;

bool QuitCoordinator::requestQuit()
{
    // Quitting closes the window, whose close asks again: the decision already taken stands.
    if (decided)
        return true;
    if (waiting || asking)
        return false;
    if (!flusher || !flusher->hasLiveSessions()) {
        emit quitReady(Outcome::noEditors);
        return true;
    }
    waiting = true;
    const int thisAttempt = ++attempt;
    emit isWaitingForEditorsChanged();
    scheduleAfter(flushTimeout, this, [this, thisAttempt] {
        // Say attempt 1 fails after 2000 ms and the learner keeps editing, then asks to quit again
        // at 3000 ms. With the default timeout, the timer of attempt 1 fires at 5000 ms while
        // waiting is true for attempt 2, and just the number 1 against 2 stops it from ending that
        // wait early.
        if (!waiting || attempt != thisAttempt)
            return;
        qCWarning(lcDesktopQuit) << "The note editors did not finish saving within"
                                 << flushTimeout.count() << "ms; quitting without them.";
        finish(Outcome::timedOut);
    });
    QCoro::connect(flushReportingFailure(), this, [this, thisAttempt](bool saved) {
        if (!waiting || attempt != thisAttempt)
            return;
        if (saved) {
            finish(Outcome::saved);
            return;
        }
        qCWarning(lcDesktopQuit) << "A note editor failed to save before quitting.";
        // decided stays false here, so after keepEditing a new request starts another flush.
        waiting = false;
        emit isWaitingForEditorsChanged();
        setAsking(true);
    });
    return false;
}

// An exception becomes false here, so a save that throws leads to the same question as one that
// reports failure.
QCoro::Task<bool> QuitCoordinator::flushReportingFailure()
{
    // Hold the flusher, so that it outlives this frame even when the coordinator goes first.
    const std::shared_ptr<NoteEditorFlushing> editors = flusher;
    try {
        QCoro::Task<bool> flush = editors->flushAll();
        const bool saved = co_await flush;
        co_return saved;
    } catch (const std::exception &error) {
        logQuitSaveError(error.what());
    } catch (...) {
        logQuitSaveError("unknown error");
    }
    co_return false;
}

void QuitCoordinator::quitAnyway()
{
    if (!asking)
        return;
    setAsking(false);
    decided = true;
    emit quitReady(Outcome::failed);
}

void QuitCoordinator::keepEditing() { setAsking(false); }

void QuitCoordinator::setAsking(bool value)
{
    if (asking == value)
        return;
    asking = value;
    emit isAskingAfterFailedSaveChanged();
}

void QuitCoordinator::finish(Outcome outcome)
{
    // The flags change before the signals go out: a quitReady handler that closes the window calls
    // requestQuit again, and without decided set that call would start a new attempt.
    waiting = false;
    decided = true;
    emit isWaitingForEditorsChanged();
    emit quitReady(outcome);
}

} // namespace tavrel
