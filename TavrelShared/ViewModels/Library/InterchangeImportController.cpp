/*
 * Turns a picked file into a session and a confirmed session into a summary, choosing at each
 * stage between a coroutine run and a blocking call by whether a preparer or an applier was given.
 * Coroutine runs are wrapped so that a throw comes back as a value, and their callbacks finish the
 * stage on the controller. Each run keeps its own copy of a cancellation token or save gate while
 * the member holds the current one, which is how late results of an abandoned run are told apart.
 * Failures of both stages become one sentence through failureText.
 */
#include "ViewModels/Library/InterchangeImportController.h"

#include "Foundation/CaughtError.h"
#include "Foundation/PublishedValue.h"
#include "ViewModels/Library/LibraryEditTexts.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace tavrel {

namespace {

// The outcome of one preparer run, caught inside the coroutine so that the handling runs outside it.
struct PreparedImport {
    // Set on success; a throw sets the failure instead, so the handler needs to test only one of
    // them.
    std::optional<ImportSession> session;
    std::exception_ptr failure;
};

// The parameters are taken by value because they must live in the coroutine frame across the
// suspension: a reference to the controller's member would dangle if the controller were destroyed
// meanwhile.
QCoro::Task<PreparedImport> preparedImportOf(ImportPreviewPreparer preparer, QString path,
                                             CancellationToken cancellation)
{
    PreparedImport outcome;
    try {
        ImportSession session = co_await preparer(std::move(path), std::move(cancellation));
        outcome.session = std::move(session);
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

// The outcome of one applier run, caught inside the coroutine for the same reason.
struct AppliedImport {
    std::optional<ImportSummary> summary;
    std::exception_ptr failure;
};

// The run owns its session, so clearing the controller's session on cancel does not touch what the
// applier is still reading.
QCoro::Task<AppliedImport> appliedImportOf(ImportApplier applier, ImportSession session,
                                           std::function<void(double)> progress, ImportSaveGate gate)
{
    AppliedImport outcome;
    try {
        ImportSummary summary = co_await applier(std::move(session), std::move(progress), std::move(gate));
        outcome.summary = std::move(summary);
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

} // namespace

InterchangeImportController::InterchangeImportController(std::shared_ptr<const InterchangeImporting> service,
                                                         ImportPreviewPreparer preparePreview, ImportApplier apply,
                                                         QObject *parent)
    : QObject(parent)
    , m_service(std::move(service))
    , m_preparePreview(std::move(preparePreview))
    , m_apply(std::move(apply))
{
}

InterchangeImportController::~InterchangeImportController()
{
    // Runs may outlive the controller, so they are told to stop here. The gate's answer is
    // ignored: a save that has begun goes on, with no controller left to report it.
    if (m_previewCancellation)
        m_previewCancellation->cancel();
    if (m_applyGate)
        (void)m_applyGate->cancel();
}

// The error must not be null, as std::rethrow_exception requires. Rethrowing lets the catch
// clauses pick by type; a missing or empty description falls through to the general sentence.
QString InterchangeImportController::failureText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const UserDescribedError &described) {
        if (std::optional<QString> text = described.userDescription(); text && !text->isEmpty())
            return *text;
    } catch (...) {
    }
    return QStringLiteral("This file could not be imported.");
}

void InterchangeImportController::setSession(std::optional<ImportSession> session)
{
    publishValue(this, m_session, std::move(session), &InterchangeImportController::sessionChanged);
}

void InterchangeImportController::setSummary(std::optional<ImportSummary> summary)
{
    publishValue(this, m_summary, std::move(summary), &InterchangeImportController::summaryChanged);
}

void InterchangeImportController::setErrorMessage(std::optional<QString> message)
{
    publishValue(this, m_errorMessage, std::move(message), &InterchangeImportController::errorMessageChanged);
}

void InterchangeImportController::setErrorMessageText(const QString &text)
{
    setErrorMessage(messageFromText(text));
}

void InterchangeImportController::setPreparing(bool preparing)
{
    publishValue(this, m_isPreparingPreview, preparing, &InterchangeImportController::isPreparingPreviewChanged);
}

// Cancels before letting go of the token, since the run's callback holds a copy and checks it to
// drop its result. Does no harm when nothing is being prepared, and leaves an earlier session in
// place.
void InterchangeImportController::abandonPreparation()
{
    if (m_previewCancellation) {
        m_previewCancellation->cancel();
        m_previewCancellation.reset();
    }
    setPreparing(false);
}

void InterchangeImportController::handleFileSelectionFailure()
{
    abandonPreparation();
    setErrorMessage(QStringLiteral("No file was selected."));
}

void InterchangeImportController::handleFileSelection(const QList<QUrl> &files)
{
    abandonPreparation();
    if (files.isEmpty())
        return;
    const QUrl &first = files.first();
    const QString path = first.isLocalFile() ? first.toLocalFile() : first.toString();
    if (m_preparePreview)
        startPreparing(path);
    else
        previewNow(path);
}

// Blocks the calling thread until the file is parsed. The suffix is the part after the last dot,
// so "a.tar.gz" passes "gz". On failure an earlier session stays as it was.
void InterchangeImportController::previewNow(const QString &path)
{
    const PickedFileAccess access(path);
    try {
        const QByteArray bytes = readImportFile(path);
        ImportSession session = m_service->importFile(bytes, QFileInfo(path).suffix());
        setSession(std::move(session));
    } catch (...) {
        setErrorMessage(failureText(std::current_exception()));
    }
}

void InterchangeImportController::startPreparing(const QString &path)
{
    setPreparing(true);
    CancellationToken cancellation;
    // Stored before the run is created: a QCoro task starts executing at the call, up to its first
    // suspension.
    m_previewCancellation = cancellation;
    QPointer<InterchangeImportController> self(this);
    QCoro::connect(preparedImportOf(m_preparePreview, path, cancellation), this,
                   [self, cancellation](PreparedImport outcome) {
                       // A newer selection or a cancel made this run stale: it publishes nothing.
                       if (!self || cancellation.isCancelled())
                           return;
                       self->finishPreparing(std::move(outcome.session), outcome.failure);
                   });
}

// Reached only while the run's token is not cancelled, so the member reset here is this run's own
// and not a newer selection's.
void InterchangeImportController::finishPreparing(std::optional<ImportSession> session, std::exception_ptr failure)
{
    m_previewCancellation.reset();
    setPreparing(false);
    if (failure)
        setErrorMessage(failureText(failure));
    else
        setSession(std::move(session));
}

void InterchangeImportController::setImporting(bool importing)
{
    publishValue(this, m_isImporting, importing, &InterchangeImportController::isImportingChanged);
}

void InterchangeImportController::raiseImportProgress(double fraction)
{
    // With 0.3 reached, a report of 0.2 is ignored; 1.2 is published as 1.0. A NaN fails the
    // comparison and is dropped.
    if (fraction > m_importProgress)
        publishValue(this, m_importProgress, std::min(fraction, 1.0), &InterchangeImportController::importProgressChanged);
}

void InterchangeImportController::confirmImport()
{
    if (!m_session || m_isImporting)
        return;
    if (m_apply)
        startApplying();
    else
        applyNow();
}

void InterchangeImportController::startApplying()
{
    ImportSaveGate gate;
    m_applyGate = gate;
    // Published directly, because raiseImportProgress cannot lower the value left by an earlier
    // import.
    publishValue(this, m_importProgress, 0.0, &InterchangeImportController::importProgressChanged);
    setImporting(true);
    QPointer<InterchangeImportController> self(this);
    // The gate check keeps a cancelled run's late reports from raising the progress of an import
    // started after it.
    std::function<void(double)> progress = [self, gate](double fraction) {
        if (self && !gate.isCancelled())
            self->raiseImportProgress(fraction);
    };
    QCoro::connect(appliedImportOf(m_apply, *m_session, std::move(progress), gate), this,
                   [self, gate](AppliedImport outcome) {
                       if (self)
                           self->finishApplying(gate, std::move(outcome.summary), outcome.failure);
                   });
}

// Takes the run's own gate, because after a cancel m_applyGate may be empty or belong to a later
// import.
void InterchangeImportController::finishApplying(const ImportSaveGate &gate, std::optional<ImportSummary> summary,
                                                 std::exception_ptr failure)
{
    // A cancelled run has already been let go of: its session is gone and another may be running.
    const bool cancelled = gate.isCancelled();
    if (!cancelled) {
        m_applyGate.reset();
        setImporting(false);
        setFinishing(false);
    }
    if (summary) {
        // Saved: a cancel came too late to stop it (or an apply saved past its gate), and the library
        // has the content, so say so.
        if (!cancelled)
            setSession(std::nullopt);
        setSummary(std::move(summary));
        if (onImported)
            onImported();
        return;
    }
    // A moved data scope stopped it before its save: nothing was stored, and the session may be
    // imported again into the scope selected now.
    if (cancelled || errorIs<OperationCancelled>(failure))
        return;
    setErrorMessage(failureText(failure));
}

// True means the caller may drop the session: nothing was running, or the run was cancelled in
// time. In the latter case its coroutine may still be winding down, and finishApplying recognises
// it by its gate.
bool InterchangeImportController::abandonApplying()
{
    if (!m_applyGate)
        return true;
    // Its save has begun: the import completes, and its end reports it with the sheet still up.
    if (!m_applyGate->cancel()) {
        setFinishing(true);
        return false;
    }
    m_applyGate.reset();
    setImporting(false);
    return true;
}

void InterchangeImportController::setFinishing(bool finishing)
{
    publishValue(this, m_isFinishing, finishing, &InterchangeImportController::isFinishingChanged);
}

// Blocks until the import is stored, so the observer is left empty. A failure returns before the
// session is cleared, and the user can confirm it again.
void InterchangeImportController::applyNow()
{
    ImportSummary summary;
    try {
        summary = m_service->applyImport(*m_session, {});
    } catch (...) {
        setErrorMessage(failureText(std::current_exception()));
        return;
    }
    setSession(std::nullopt);
    setSummary(std::move(summary));
    // Called last, so the listener finds the session gone and the summary set.
    if (onImported)
        onImported();
}

void InterchangeImportController::cancel()
{
    abandonPreparation();
    if (abandonApplying())
        setSession(std::nullopt);
}

} // namespace tavrel
