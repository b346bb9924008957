#pragma once

// Turns review launches into review session sheets, the same way for every screen that starts a
// review: the sheet at once, showing that it is busy while the container's factory prepares its new
// session view model (its library reads off the main thread), the first image prefetch, the player's
// size, and the progress-refresh hold while the sheet is on screen. Closing the sheet ends
// the hold, empties the renderers' prefetched media and reloads the screens behind. It also hands
// each summary a new celebration and haptic feedback. One per window, kept by the root controller.

#include "Notes/NoteCardUseCases.h"
#include "ViewModels/Study/SessionCelebrationChoreography.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QSizeF>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class QSettings;
class QWindow;

namespace tavrel {

class AppContainer;
class HapticPerformer;
class ProgressRefreshNotifier;
class ReduceMotionSetting;
class ReviewSheetModel;
class RichCardReaderHost;
class SessionCelebrationFeedback;
class SessionEndAdvertising;
class StudyRendererPool;
class StudySessionViewModel;
class WindowFullScreenAdapter;
struct ReviewLaunch;

class ReviewPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The root controller keeps the window's review presenter.")
    Q_MOC_INCLUDE("Review/ReviewSheetModel.h")
    Q_MOC_INCLUDE("Review/ReduceMotionSetting.h")
    Q_MOC_INCLUDE("Review/SessionCelebrationFeedback.h")
    Q_MOC_INCLUDE(<QWindow>)
    Q_MOC_INCLUDE("Editor/RichCardReaderHost.h")
    // The open sheet's model; null while no sheet is open.
    Q_PROPERTY(tavrel::ReviewSheetModel *sheet READ sheet NOTIFY sheetChanged)
    Q_PROPERTY(tavrel::ReduceMotionSetting *reduceMotion READ reduceMotion CONSTANT)
    // The review readers once prepareReaders() asked for them, for the window to keep their views in
    // a hidden slot while no sheet lays them out; null before, and without a renderer pool.
    Q_PROPERTY(tavrel::RichCardReaderHost *preparedFrontReader READ preparedFrontReader NOTIFY preparedReadersChanged)
    Q_PROPERTY(tavrel::RichCardReaderHost *preparedBackReader READ preparedBackReader NOTIFY preparedReadersChanged)
    // The spare question reader as well, when the next question is drawn ahead; null otherwise.
    Q_PROPERTY(tavrel::RichCardReaderHost *preparedSpareFrontReader READ preparedSpareFrontReader NOTIFY preparedReadersChanged)

public:
    struct Dependencies {
        Dependencies();
        Dependencies(Dependencies &&) noexcept;
        Dependencies &operator=(Dependencies &&) noexcept;
        ~Dependencies();

        // The session of one launch, built and started before its sheet shows.
        std::function<std::unique_ptr<StudySessionViewModel>(const ReviewLaunch &launch)> makeSession;
        // The session of one launch, prepared while its sheet already shows (busy); it must not fail.
        // When set, it is used in place of makeSession.
        std::function<QCoro::Task<std::unique_ptr<StudySessionViewModel>>(const ReviewLaunch &launch)> prepareSession;
        StudyRendererPool *rendererPool = nullptr;                  // none: sides are drawn natively
        // Whether a spare reader draws the next card's question while the current one shows, so that
        // a rating shows it at once; off: the one front reader draws each question when it comes.
        bool drawsNextQuestionAhead = false;
        ProgressRefreshNotifier *progressRefreshNotifier = nullptr; // none: nothing is held
        SessionEndAdvertising *sessionEnd = nullptr;                // none: summaries show at once
        std::function<std::optional<CardSourceNote>(const QUuid &cardID)> loadSourceNote;
        // The presenting screen's note opener; launches that ask for none never show the button.
        std::function<void(const CardSourceNote &note)> openSourceNote;
        // Reloads the screens behind once a sheet has closed.
        std::function<void()> afterClose;
        // The main window's full-screen state; none: a window adapter set through attachWindow().
        std::unique_ptr<WindowFullScreenAdapter> fullScreen;
        // The main screen's available size; 1440 by 900 when empty or when it answers an empty size.
        std::function<QSizeF()> screenSize;
        // The current moment for the summary's texts; the system clock when empty.
        std::function<QDateTime()> now;
        std::shared_ptr<HapticPerformer> haptics;
        // The celebration's waits (a timer by default); tests run it on a fake clock.
        SessionCelebrationChoreography::Wait celebrationWait;
        std::unique_ptr<ReduceMotionSetting> reduceMotion;
    };

    // The presenter over the container's session factory, renderers, notifier and stores; the next
    // question is drawn ahead unless the environment sets TAVREL_REVIEW_ONE_QUESTION_READER (the
    // benchmarks' baseline).
    [[nodiscard]] static std::unique_ptr<ReviewPresenter> make(AppContainer &container, std::shared_ptr<QSettings> defaults,
                                                               std::function<void()> afterClose,
                                                               std::function<void(const CardSourceNote &)> openSourceNote,
                                                               QObject *parent = nullptr);

    explicit ReviewPresenter(Dependencies dependencies, QObject *parent = nullptr);
    ~ReviewPresenter() override;

    [[nodiscard]] ReviewSheetModel *sheet() const { return m_sheet.get(); }
    [[nodiscard]] ReduceMotionSetting *reduceMotion() const { return m_deps.reduceMotion.get(); }
    [[nodiscard]] WindowFullScreenAdapter *fullScreen() const { return m_deps.fullScreen.get(); }

    // Opens a sheet for the launch (a ReviewLaunch value), closing one still open first; with a session
    // being prepared, the sheet shows at once and takes the session when it comes. An invalid launch
    // opens nothing. `opensSourceNote`: whether the presenting screen can open a card's note.
    bool present(const ReviewLaunch &launch, bool opensSourceNote);
    Q_INVOKABLE bool present(const QVariant &launch, bool opensSourceNote = false);
    // Closes the open sheet, if any: gives the window back, ends the hold, empties the prefetched
    // media and reloads the screens behind.
    Q_INVOKABLE void close();
    // The window whose full-screen state the player uses (when no adapter was given).
    Q_INVOKABLE void attachWindow(QWindow *window);

    // Makes the review readers and starts their pages ahead of the first review, so that it finds
    // them loaded; their warm-up side is drawn only while no sheet shows a card in them.
    Q_INVOKABLE void prepareReaders();
    [[nodiscard]] RichCardReaderHost *preparedFrontReader() const;
    [[nodiscard]] RichCardReaderHost *preparedBackReader() const;
    [[nodiscard]] RichCardReaderHost *preparedSpareFrontReader() const;

    // A new, idle celebration and feedback for each summary; QML owns them.
    Q_INVOKABLE tavrel::SessionCelebrationChoreography *makeCelebration();
    Q_INVOKABLE tavrel::SessionCelebrationFeedback *makeCelebrationFeedback();

signals:
    void sheetChanged();
    void closed();
    void preparedReadersChanged();

private:
    [[nodiscard]] QSizeF expandedSize() const;

    Dependencies m_deps;
    std::unique_ptr<ReviewSheetModel> m_sheet;
    bool m_readersRequested = false;
};

} // namespace tavrel
