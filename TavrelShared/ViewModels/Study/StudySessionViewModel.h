#pragma once

// One review session from its queue to its summary: builds the session (continuing a paused one, a
// given card list, today's study-plan queue or the stored settings narrowed by filters), asks the
// learning engine how each card is asked, reveals, judges typed and multiple-choice answers, records
// ratings and practice answers, repeats wrong answers when asked to, keeps the paused session up to date,
// and finishes with the summary. A rating or answer that could not be saved keeps its card on screen.
//
// With a commit scheduler (the review screen's), a rating shows the next question at once and its
// commit runs once the scheduler calls back: the question is drawn before the store is written. Until
// then the rating is pending; anything that needs it stored (showing an answer, another rating, a new
// session, the view model's end) commits it first. A pending rating that cannot be stored brings its
// card back in front, revealed, with the rating failure, so the same key retries it.

#include "LearningHistory/UseCases/SubmitReviewRatingUseCase.h"
#include "Library/LibraryEntities.h"
#include "Library/LibraryEnumerations.h"
#include "Study/ResumableSession.h"
#include "Study/SessionEngineContract.h"
#include "Study/StudyPlanDay.h"
#include "LearningHistory/UseCases/SubmitReviewRatingUseCase.h"
#include "Progress/StudyActivity.h"
#include "Study/StudySession.h"
#include "Study/StudySessionSettings.h"
#include "Study/UseCases/BuildStudySessionUseCase.h"
#include "Study/UseCases/LearningEngineUseCases.h"
#include "ViewModels/Study/StudyBlock.h"
#include "ViewModels/Study/StudySummary.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace tavrel {

class DateProvider;
class DeckRepository;
class ImageStorage;
class LearningEngine;
class ProgressRepository;
class ResumableSessionStore;
class StudySettingsStore;

class StudySessionViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the application container for one review launch.")
    Q_PROPERTY(int index READ index NOTIFY indexChanged)
    Q_PROPERTY(bool isFinished READ isFinished NOTIFY isFinishedChanged)
    Q_PROPERTY(bool isRevealed READ isRevealed NOTIFY isRevealedChanged)
    Q_PROPERTY(QString selectedOptionID READ selectedOptionText NOTIFY selectedOptionIDChanged)
    Q_PROPERTY(QString typedAnswer READ typedAnswer WRITE setTypedAnswer NOTIFY typedAnswerChanged)
    Q_PROPERTY(QVariantList frontBlocks READ frontBlockValues NOTIFY blocksChanged)
    Q_PROPERTY(QVariantList backBlocks READ backBlockValues NOTIFY blocksChanged)
    Q_PROPERTY(int cardCount READ cardCount NOTIFY sessionChanged)
    Q_PROPERTY(double progressFraction READ progressFraction NOTIFY indexChanged)
    Q_PROPERTY(QString deckTitle READ deckTitle NOTIFY sessionChanged)
    Q_PROPERTY(QString activePreset READ activePresetText NOTIFY sessionChanged)
    Q_PROPERTY(bool isDeckMissing READ isDeckMissing NOTIFY sessionChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY sessionChanged)
    Q_PROPERTY(bool isEmptyBecauseOfFilters READ isEmptyBecauseOfFilters NOTIFY sessionChanged)
    Q_PROPERTY(QString emptyFilterMessage READ emptyFilterMessage NOTIFY sessionChanged)
    Q_PROPERTY(QString currentQuestionType READ currentQuestionTypeText NOTIFY indexChanged)
    Q_PROPERTY(bool isMultipleChoiceQuestion READ isMultipleChoiceQuestion NOTIFY indexChanged)
    Q_PROPERTY(bool isTypedAnswerQuestion READ isTypedAnswerQuestion NOTIFY indexChanged)
    // Empty while nothing failed.
    Q_PROPERTY(QString failureMessage READ failureMessageText NOTIFY failureChanged)
    Q_PROPERTY(QString settingsPersistenceErrorMessage READ settingsPersistenceErrorText
                   NOTIFY settingsPersistenceErrorMessageChanged)
    Q_PROPERTY(bool canRepeatSession READ canRepeatSession NOTIFY sessionChanged)
    Q_PROPERTY(bool hasIncorrectCards READ hasIncorrectCards NOTIFY isFinishedChanged)
    Q_PROPERTY(QVariant summary READ summaryValue NOTIFY isFinishedChanged)
    // The interval each rating would give the current card, again to easy ("<1m", "6m", "1d", "4d").
    Q_PROPERTY(QStringList ratingHints READ ratingHints NOTIFY ratingHintsChanged)

public:
    // What the session is built for; restart() builds again from the same launch without resuming.
    struct Launch {
        QUuid deckId;
        std::optional<std::set<ReviewFilter>> filters;
        bool resume = false;
        bool resolvesImageData = false;
        std::optional<QList<QUuid>> cardIDs;
        std::optional<StudyPreset> presetOverride;
    };

    struct Dependencies {
        std::shared_ptr<DeckRepository> deckRepository;
        std::shared_ptr<DateProvider> dateProvider;
        std::shared_ptr<StudySettingsStore> settingsStore;
        std::shared_ptr<ResumableSessionStore> resumableSessionStore;
        std::shared_ptr<ProgressRepository> progressRepository;
        std::shared_ptr<ImageStorage> imageStorage; // may be null: images carry no bytes
        std::shared_ptr<LearningEngine> engine;     // may be null: every card is revealed and rated
        // Classifies card states for the status filters; may be empty.
        CardStatusClassifier classifyStatuses;
        // Today's study-plan day of the deck, none without a plan; may be empty.
        std::function<std::optional<StudyPlanDay>(const QUuid &deckID)> todayPlanQueue;
        // Records each rating and tells the rating bar what each rating would give the card, scheduled
        // as the rating will be. Absent: nothing is rated and the bar shows fixed hints.
        std::optional<SubmitReviewRatingUseCase> submitRating;
        // Records practice answers; absent, no practice answer can be recorded.
        std::optional<RecordLearningInteractionUseCase> recordPracticeAnswer;
        // Adds the finished session's activity entry.
        std::optional<RecordStudyActivityUseCase> recordStudyActivity;
        // Fires the sync trigger of an ended study session.
        std::function<void()> onSessionEnded;
    };

    // What a session opens with, decided from its launch before the view model starts it: the session
    // (none when the deck is missing), its preset and identifier, the card it starts at, the tally a
    // continued session brings, and the settings it was built under.
    struct Opening {
        std::optional<StudySession> session;
        StudyPreset preset = StudyPreset::study;
        QUuid sessionID;
        qsizetype startIndex = 0;
        ResumableSession::Stats resumedStats;
        StudySessionSettings settings;
    };

    // What deciding an opening reads: the stored settings and the paused session as values read
    // before, and a repository, clock, classifier and plan queue used only during the call, on the
    // thread that makes it.
    struct OpeningSources {
        std::shared_ptr<DeckRepository> deckRepository;
        std::shared_ptr<DateProvider> dateProvider;
        StudySessionSettings settings;
        std::optional<ResumableSession> pausedSession;
        CardStatusClassifier classifyStatuses;
        std::function<std::optional<StudyPlanDay>(const QUuid &deckID)> todayPlanQueue;
    };

    // The opening of the launch: its paused session continued when it asks to resume and that session
    // still has cards to do, else a fresh session from its cards, today's plan or the settings.
    [[nodiscard]] static Opening open(const Launch &launch, const OpeningSources &sources);

    // Runs a rating's commit later on the calling thread, once the next question can be drawn.
    using CommitScheduler = std::function<void(std::function<void()> commit)>;

    static inline const QString ratingFailureMessage = QStringLiteral(
        "This rating couldn't be saved. The card stays here so your review history stays complete.");
    static inline const QString practiceFailureMessage = QStringLiteral(
        "This answer couldn't be saved. The card stays here so your practice history stays complete.");
    static inline const QString settingsSaveFailureMessage =
        QStringLiteral("The session settings could not be saved. Please try again.");

    // Builds and starts the session at once; a deck that no longer exists leaves no session.
    StudySessionViewModel(Launch launch, Dependencies dependencies, QObject *parent = nullptr);
    // Starts an opening decided beforehand (by open() over the same library) instead of building one.
    StudySessionViewModel(Launch launch, Opening opening, Dependencies dependencies, QObject *parent = nullptr);
    // Commits a pending rating first: closing the sheet right after a rating still stores it.
    ~StudySessionViewModel() override;

    // From now on ratings are committed through the scheduler (none: before rate() returns).
    void setRatingCommitScheduler(CommitScheduler scheduler);
    // Stores every pending rating now; false when one could not be stored (its card is back in front).
    bool commitPendingRatings();
    [[nodiscard]] bool hasPendingRatings() const { return !m_pendingRatings.isEmpty(); }

    // State.
    [[nodiscard]] const std::optional<StudySession> &session() const { return m_session; }
    [[nodiscard]] int index() const { return m_index; }
    [[nodiscard]] bool isFinished() const { return m_isFinished; }
    [[nodiscard]] bool isRevealed() const { return m_isRevealed; }
    [[nodiscard]] const std::optional<QUuid> &selectedOptionID() const { return m_selectedOptionID; }
    [[nodiscard]] const QString &typedAnswer() const { return m_typedAnswer; }
    void setTypedAnswer(const QString &answer);
    [[nodiscard]] const QList<StudyBlock> &frontBlocks() const { return m_frontBlocks; }
    [[nodiscard]] const QList<StudyBlock> &backBlocks() const { return m_backBlocks; }
    [[nodiscard]] int cardCount() const;
    [[nodiscard]] double progressFraction() const;
    [[nodiscard]] QString deckTitle() const { return m_session ? m_session->deckTitle : QString(); }
    [[nodiscard]] std::optional<Flashcard> currentCard() const;
    [[nodiscard]] StudyQuestionType currentQuestionType() const;
    [[nodiscard]] StudyPreset activePreset() const;
    [[nodiscard]] bool isDeckMissing() const { return !m_session.has_value(); }
    [[nodiscard]] bool isEmpty() const { return m_session && m_session->cards.isEmpty(); }
    [[nodiscard]] bool isEmptyBecauseOfFilters() const;
    [[nodiscard]] QString emptyFilterMessage() const;
    [[nodiscard]] bool isMultipleChoiceQuestion() const;
    [[nodiscard]] bool isTypedAnswerQuestion() const;
    [[nodiscard]] std::optional<QString> failureMessage() const;
    [[nodiscard]] const std::optional<QString> &settingsPersistenceErrorMessage() const
    {
        return m_settingsPersistenceErrorMessage;
    }
    [[nodiscard]] bool canRepeatSession() const { return m_session && !m_session->cards.isEmpty(); }
    [[nodiscard]] bool hasIncorrectCards() const { return !m_incorrectCardIDs.isEmpty(); }
    [[nodiscard]] QList<QUuid> prefetchAttachmentIDs() const;
    [[nodiscard]] StudySessionSettings sessionSettings() const;
    [[nodiscard]] const std::optional<StudySummary> &summary() const { return m_summary; }
    [[nodiscard]] const QUuid &sessionID() const { return m_sessionID; }
    // The current card's answers in the order this presentation shows them (see
    // answerOptionsInPresentationOrder); empty without a card.
    [[nodiscard]] QList<AnswerOption> presentedOptions() const;
    // Four texts, again to easy: what each rating would give the current card, from the same
    // scheduling its rating runs, recomputed at every card; the fixed hints when that fails.
    [[nodiscard]] const QStringList &ratingHints() const { return m_ratingHints; }

    // Actions.
    Q_INVOKABLE void reveal();
    Q_INVOKABLE void checkTypedAnswer();
    Q_INVOKABLE void continueAfterAnswer();
    void selectOption(const AnswerOption &option);
    Q_INVOKABLE void selectOption(const QString &optionID);
    void rate(ReviewRating rating);
    // The rating's raw text ("again", "hard", "good", "easy"); anything else does nothing.
    Q_INVOKABLE void rate(const QString &rating);
    bool applySessionSettings(const StudySessionSettings &settings);
    Q_INVOKABLE void restart();
    Q_INVOKABLE void repeatSession();
    Q_INVOKABLE void studyIncorrectCards();

signals:
    void sessionChanged();
    void indexChanged();
    void isFinishedChanged();
    void isRevealedChanged();
    void selectedOptionIDChanged();
    void typedAnswerChanged();
    void blocksChanged();
    void failureChanged();
    void settingsPersistenceErrorMessageChanged();
    void ratingHintsChanged();

private:
    enum class Failure { none, rating, practiceAnswer };

    // A rating given and not stored yet, with the answer state its card showed.
    struct PendingRating {
        Flashcard card;
        ReviewRating rating = ReviewRating::good;
        QDateTime ratedAt;
        qsizetype position = 0;
        std::optional<QUuid> selectedOptionID;
        QString typedAnswer;
    };

    struct Tally {
        ResumableSession::Stats stats;
        std::int64_t reviewedCount = 0;
        std::int64_t answeredCount = 0;
        std::int64_t correctCount = 0;
    };

    void startFresh();
    void start(Opening opening);
    [[nodiscard]] OpeningSources openingSources(bool readsPausedSession) const;
    [[nodiscard]] static std::optional<Opening> resumedOpening(const Launch &launch, const OpeningSources &sources);
    [[nodiscard]] static Opening freshOpening(const Launch &launch, const OpeningSources &sources,
                                              const std::optional<StudyPreset> &presetOverride);
    [[nodiscard]] static std::optional<StudySession> buildFreshSession(const Launch &launch,
                                                                       const OpeningSources &sources,
                                                                       StudyPreset preset);
    void startWithCards(const QList<QUuid> &cardIDs);
    // Makes `session` the running one from `startIndex`.
    void begin(std::optional<StudySession> session, StudyPreset preset, const QUuid &sessionID, qsizetype startIndex,
               Tally tally);
    void planQuestions();
    // The next question; with `ratingPending` it is published with nothing stored or saved yet.
    void moveToNext(bool ratingPending = false);
    // What a stored rating changes: the card's state, the tally, the mistakes.
    void applyRecordedRating(const PendingRating &rating, const ReviewState &recorded);
    // A pending rating that could not be stored: its card comes back in front, revealed.
    void bringBackUnstoredRating(const PendingRating &rating);
    void scheduleCommit();
    void finish();
    void loadBlocks();
    void updateRatingHints();
    void setRevealed(bool revealed);
    void setSelectedOption(std::optional<QUuid> optionID);
    void setFailure(Failure failure);
    void markAnswered(bool correct, const Flashcard &card);
    void countMultipleChoice(bool correct);
    // Remembers the card for the mistakes session and, with repeats on, asks it again at the end.
    void noteIncorrect(const Flashcard &card, qsizetype position);
    void saveResumableSession();
    // Records a practice answer; false (with the practice failure set) when it could not be recorded.
    [[nodiscard]] bool recordPractice(const Flashcard &card, std::optional<bool> isCorrect);
    [[nodiscard]] bool isPracticeOnly() const;
    [[nodiscard]] const Flashcard *current() const;
    [[nodiscard]] QDateTime now() const;

    [[nodiscard]] QString selectedOptionText() const;
    [[nodiscard]] QVariantList frontBlockValues() const;
    [[nodiscard]] QVariantList backBlockValues() const;
    [[nodiscard]] QString activePresetText() const { return rawValue(activePreset()); }
    [[nodiscard]] QString currentQuestionTypeText() const { return rawValue(currentQuestionType()); }
    [[nodiscard]] QString failureMessageText() const { return failureMessage().value_or(QString()); }
    [[nodiscard]] QString settingsPersistenceErrorText() const
    {
        return m_settingsPersistenceErrorMessage.value_or(QString());
    }
    [[nodiscard]] QVariant summaryValue() const;

    Launch m_launch;
    Dependencies m_deps;

    std::optional<StudySession> m_session;
    StudySessionSettings m_settings; // as loaded when the session was built
    std::optional<StudyPreset> m_presetOverride;
    std::optional<SessionPlan> m_plan;
    QHash<QUuid, StudyQuestionType> m_questionTypes; // by memory unit
    QUuid m_sessionID;
    int m_index = 0;
    bool m_isFinished = false;
    bool m_isRevealed = false;
    std::optional<QUuid> m_selectedOptionID;
    QString m_typedAnswer;
    QList<StudyBlock> m_frontBlocks;
    QList<StudyBlock> m_backBlocks;
    Failure m_failure = Failure::none;
    std::optional<QString> m_settingsPersistenceErrorMessage;

    Tally m_tally;
    QList<QUuid> m_incorrectCardIDs;
    bool m_hadReviewsTodayBefore = false;
    std::optional<StudySummary> m_summary;
    QStringList m_ratingHints = fixedRatingHints();
    CommitScheduler m_commitScheduler;
    QList<PendingRating> m_pendingRatings;
    bool m_commitScheduled = false;

    [[nodiscard]] static QStringList fixedRatingHints();
};

// A multiple-choice card's answers shuffled for one presentation: the card editor puts the correct
// answer first, so the stored order would give it away. The order follows from the session, the card
// and its position in the session alone, so a resumed session shows the same order again and a card
// asked again later in the session is shuffled anew.
[[nodiscard]] QList<AnswerOption> answerOptionsInPresentationOrder(QList<AnswerOption> options,
                                                                   const QUuid &sessionID, const QUuid &cardID,
                                                                   qsizetype position);

} // namespace tavrel
