/*
 * Opens and closes review sheets, one at a time, and connects each to the shared renderers, the
 * refresh hold and the player. Opening closes the earlier sheet, begins the hold and the renderer
 * session, creates the sheet model, and gives it a study session either at once or when an
 * asynchronous task delivers it. Closing gives the window back, stores a pending rating and ends
 * what opening began, so each begin call must keep its matching end call. The destructor takes a
 * shorter path without signals or reloads.
 */
#include "Review/ReviewPresenter.h"

#include "App/AppContainer.h"
#include "Editor/StudyRendererPool.h"
#include "Review/HapticPerformer.h"
#include "Review/ReduceMotionSetting.h"
#include "Review/ReviewFullScreenPlayer.h"
#include "Review/ReviewLaunch.h"
#include "Review/ReviewSheetModel.h"
#include "Review/SessionCelebrationFeedback.h"
#include "Review/WindowFullScreenAdapter.h"
#include "ViewModels/Progress/ProgressRefreshNotifier.h"
#include "ViewModels/Study/StudySessionViewModel.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QScreen>
#include <QTimer>

#include <utility>

namespace tavrel {

namespace {

// A rating's commit waits about a frame, so the window draws the next question before the store is
// written; the session commits at once whatever needs the rating stored before then.
void commitRatingsOnceTheNextQuestionIsDrawn(StudySessionViewModel &session)
{
    constexpr int frameMilliseconds = 16;
    // The session is the timer's context object, so a session destroyed within the 16 milliseconds
    // never runs the delayed commit. That is why close() commits pending ratings itself.
    session.setRatingCommitScheduler([&session](std::function<void()> commit) {
        QTimer::singleShot(frameMilliseconds, &session, std::move(commit));
    });
}

} // namespace

// Defined here because the header only forward-declares types held through unique_ptr, and
// destroying those needs the complete types included above.
ReviewPresenter::Dependencies::Dependencies() = default;
ReviewPresenter::Dependencies::Dependencies(Dependencies &&) noexcept = default;
ReviewPresenter::Dependencies &ReviewPresenter::Dependencies::operator=(Dependencies &&) noexcept = default;
ReviewPresenter::Dependencies::~Dependencies() = default;

std::unique_ptr<ReviewPresenter> ReviewPresenter::make(AppContainer &container, std::shared_ptr<QSettings> defaults,
                                                       std::function<void()> afterClose,
                                                       std::function<void(const CardSourceNote &)> openSourceNote,
                                                       QObject *parent)
{
    // Several of these members keep a reference or pointer into the container, so it must outlive
    // the presenter.
    Dependencies deps;
    // A large deck takes long to read: the sheet shows busy meanwhile and the window keeps answering.
    deps.prepareSession = [&container](const ReviewLaunch &launch) {
        return container.prepareStudySessionViewModel(launch.deckId, launch.filters, launch.resume, false,
                                                      launch.cardIDs);
    };
    deps.rendererPool = &container.studyRenderers();
    // Only the variable's presence counts: setting it to 0 or to nothing also turns drawing ahead
    // off.
    deps.drawsNextQuestionAhead = !qEnvironmentVariableIsSet("TAVREL_REVIEW_ONE_QUESTION_READER");
    deps.progressRefreshNotifier = &container.progressRefreshNotifier();
    deps.sessionEnd = &container.sessionEndAdvertising();
    deps.loadSourceNote = [sourceNotes = LoadCardSourceNoteUseCase{container.studyNoteCardOriginStore(),
                                                                   container.studyNoteRepository()}](
                              const QUuid &cardID) { return sourceNotes.execute(cardID); };
    deps.openSourceNote = std::move(openSourceNote);
    deps.afterClose = std::move(afterClose);
    deps.now = [&container] { return container.now(); };
    deps.reduceMotion = std::make_unique<ReduceMotionSetting>(std::move(defaults));
    return std::make_unique<ReviewPresenter>(std::move(deps), parent);
}

ReviewPresenter::ReviewPresenter(Dependencies dependencies, QObject *parent)
    : QObject(parent), m_deps(std::move(dependencies))
{
    // Filled in here so that attachWindow() has a window adapter to work on and each celebration
    // feedback gets a performer, even when the caller gave neither.
    if (!m_deps.fullScreen)
        m_deps.fullScreen = std::make_unique<QWindowFullScreenAdapter>();
    if (!m_deps.haptics)
        m_deps.haptics = std::make_shared<SilentHapticPerformer>();
}

ReviewPresenter::~ReviewPresenter()
{
    // The window goes with its presenter: the sheet's session and player go first, and no screen
    // behind is reloaded any more.
    if (!m_sheet)
        return;
    // Needs the player, which was handed to the sheet, so it must come before the reset.
    m_sheet->player()->restoreWindowIfNeeded();
    m_sheet.reset();
    if (m_deps.rendererPool)
        m_deps.rendererPool->endSession();
    if (m_deps.progressRefreshNotifier)
        m_deps.progressRefreshNotifier->endHold();
}

bool ReviewPresenter::present(const ReviewLaunch &launch, bool opensSourceNote)
{
    // Checked before close(), so a refused launch leaves a sheet that is already open untouched.
    if (!launch.isValid() || (!m_deps.makeSession && !m_deps.prepareSession))
        return false;
    close();
    std::unique_ptr<StudySessionViewModel> session;
    if (!m_deps.prepareSession) {
        // A factory that answers null ends the call before the hold and the renderer session
        // begin, so there is nothing to undo. The earlier sheet is closed by then all the same.
        session = m_deps.makeSession(launch);
        if (!session)
            return false;
        commitRatingsOnceTheNextQuestionIsDrawn(*session);
    }
    // From here on a sheet is certain to follow. close() and the destructor do nothing without
    // one, so a return between these calls and the creation of m_sheet would leave the hold and
    // the renderer session open.
    if (m_deps.progressRefreshNotifier)
        m_deps.progressRefreshNotifier->beginHold();
    if (m_deps.rendererPool)
        m_deps.rendererPool->beginSession();

    ReviewSheetModel::Dependencies sheetDeps;
    sheetDeps.rendererPool = m_deps.rendererPool;
    sheetDeps.drawsNextQuestionAhead = m_deps.drawsNextQuestionAhead;
    sheetDeps.now = m_deps.now;
    sheetDeps.sessionEnd = m_deps.sessionEnd;
    if (opensSourceNote) {
        sheetDeps.loadSourceNote = m_deps.loadSourceNote;
        sheetDeps.openSourceNote = m_deps.openSourceNote;
    }
    auto player = std::make_unique<ReviewFullScreenPlayer>(m_deps.fullScreen.get(), expandedSize());
    // The session is still null here when it is being prepared; setViewModel() supplies it later.
    m_sheet =
        std::make_unique<ReviewSheetModel>(launch.id, std::move(session), std::move(player), std::move(sheetDeps));
    // m_sheet owns the model, so the QML engine must never garbage-collect it.
    QQmlEngine::setObjectOwnership(m_sheet.get(), QQmlEngine::CppOwnership);
    // Opening the note hands it over, then closes the sheet, once the button's click is done.
    connect(m_sheet.get(), &ReviewSheetModel::sourceNoteOpened, this, &ReviewPresenter::close, Qt::QueuedConnection);
    // The sheet is stored and announced before preparation starts, so even a task that finishes
    // right away finds it in place.
    emit sheetChanged();
    if (m_deps.prepareSession) {
        // A sheet closed meanwhile is gone, and its session with it: a closed sheet still waiting for
        // its deletion takes none, or it would fill the image cache its close emptied.
        ReviewSheetModel *sheet = m_sheet.get();
        QCoro::connect(
            m_deps.prepareSession(launch), sheet,
            [self = QPointer<ReviewPresenter>(this), sheet](std::unique_ptr<StudySessionViewModel> prepared) {
                // Also covers a sheet that was replaced. If launch A is still preparing when
                // launch B opens, m_sheet is B's by the time A's session arrives, so that session
                // is discarded and B keeps waiting for its own.
                if (!self || self->m_sheet.get() != sheet)
                    return;
                if (prepared)
                    commitRatingsOnceTheNextQuestionIsDrawn(*prepared);
                sheet->setViewModel(std::move(prepared));
            });
    }
    return true;
}

void ReviewPresenter::prepareReaders()
{
    if (!m_deps.rendererPool)
        return;
    // An open sheet draws its own card in them: they are only made.
    if (m_sheet) {
        m_deps.rendererPool->frontReader();
        m_deps.rendererPool->backReader();
        if (m_deps.drawsNextQuestionAhead)
            m_deps.rendererPool->spareFrontReader();
    } else {
        m_deps.rendererPool->warmUp(m_deps.drawsNextQuestionAhead);
    }
    // std::exchange() sets the flag and answers its old value, so the signal goes out on the first
    // call only, though later calls still ask the pool for the readers.
    if (!std::exchange(m_readersRequested, true))
        emit preparedReadersChanged();
}

RichCardReaderHost *ReviewPresenter::preparedFrontReader() const
{
    // The flag is tested before the pool is asked, because asking makes the reader, as
    // prepareReaders() relies on. Without the test, a binding that reads this property early would
    // create it.
    return m_readersRequested && m_deps.rendererPool ? m_deps.rendererPool->frontReader() : nullptr;
}

RichCardReaderHost *ReviewPresenter::preparedBackReader() const
{
    return m_readersRequested && m_deps.rendererPool ? m_deps.rendererPool->backReader() : nullptr;
}

RichCardReaderHost *ReviewPresenter::preparedSpareFrontReader() const
{
    return m_readersRequested && m_deps.rendererPool && m_deps.drawsNextQuestionAhead
        ? m_deps.rendererPool->spareFrontReader()
        : nullptr;
}

bool ReviewPresenter::present(const QVariant &launch, bool opensSourceNote)
{
    // A value of another type answers false here and leaves an open sheet alone.
    const std::optional<ReviewLaunch> value = reviewLaunchFromVariant(launch);
    return value && present(*value, opensSourceNote);
}

void ReviewPresenter::close()
{
    // A repeated close, such as a queued one arriving after the sheet has gone, stops here, so the
    // hold is not ended twice and the screens behind are not reloaded again.
    if (!m_sheet)
        return;
    m_sheet->player()->restoreWindowIfNeeded();
    // A rating given just before is stored before the screens behind reload.
    if (StudySessionViewModel *session = m_sheet->viewModel())
        (void)session->commitPendingRatings();
    // QML may still be finishing the click that closed the sheet: the model goes once it is done.
    ReviewSheetModel *sheet = m_sheet.release();
    // m_sheet is already empty at this point, so handlers that read the property get null, and a
    // handler that calls close() returns at once.
    emit sheetChanged();
    sheet->deleteLater();
    if (m_deps.rendererPool) {
        m_deps.rendererPool->endSession();
        m_deps.rendererPool->resetMediaCache();
    }
    if (m_deps.progressRefreshNotifier)
        m_deps.progressRefreshNotifier->endHold();
    if (m_deps.afterClose)
        m_deps.afterClose();
    // Comes last, when the hold has ended and afterClose has run, so a handler may open the next
    // sheet without this close undoing it.
    emit closed();
}

void ReviewPresenter::attachWindow(QWindow *window)
{
    // The cast gives null for an adapter of another kind supplied through the dependencies, and
    // the window is then ignored.
    if (auto *adapter = qobject_cast<QWindowFullScreenAdapter *>(m_deps.fullScreen.get()))
        adapter->setWindow(window);
}

SessionCelebrationChoreography *ReviewPresenter::makeCelebration()
{
    // Created without a parent and given to the JavaScript engine, which frees it once QML no
    // longer refers to it; the presenter keeps no pointer. makeCelebrationFeedback() does the
    // same.
    auto *celebration = new SessionCelebrationChoreography(m_deps.celebrationWait);
    QQmlEngine::setObjectOwnership(celebration, QQmlEngine::JavaScriptOwnership);
    return celebration;
}

SessionCelebrationFeedback *ReviewPresenter::makeCelebrationFeedback()
{
    auto *feedback = new SessionCelebrationFeedback(m_deps.haptics);
    QQmlEngine::setObjectOwnership(feedback, QQmlEngine::JavaScriptOwnership);
    return feedback;
}

QSizeF ReviewPresenter::expandedSize() const
{
    QSizeF size;
    if (m_deps.screenSize) {
        size = m_deps.screenSize();
    } else if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        size = screen->availableSize();
    }
    // A default QSizeF counts as empty, so this also covers having no primary screen. When
    // screenSize is set but answers an empty size, the fallback applies directly and the primary
    // screen is not asked.
    return size.isEmpty() ? QSizeF(1440, 900) : size;
}

} // namespace tavrel
