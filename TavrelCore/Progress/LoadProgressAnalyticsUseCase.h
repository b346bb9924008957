#pragma once

// Computes the progress panel's analytics in one synchronous pass over the
// visible decks' scheduling states, the history's review tallies over the
// retention and pace windows (no review is read one by one where the history
// keeps them), the daily goal and the stored study plans. Only reads; keeps
// nothing between calls.

#include "Library/CardSchedulingState.h"
#include "Library/LibraryEnumerations.h"
#include "Progress/LocalProgressCalendar.h"
#include "Progress/ProgressAnalytics.h"
#include "Study/ReviewRecords.h"
#include "Study/StudyPlanDay.h"
#include "Study/StudyPlanSimulation.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tavrel {

class DateProvider;
class DeckRepository;
class DeckStudyPlanStore;
class LearningHistoryStore;
class ProgressRepository;
struct Deck;

struct LoadProgressAnalyticsUseCase {
    // The statuses of the given cards by card id (the application binds the card-status
    // classifier); a card missing from the map counts as new.
    using ClassifyStatuses =
        std::function<QHash<QUuid, CardStatus>(const QList<CardSchedulingState> &states, const QDateTime &now)>;
    // Today's day plan of the plan governing the deck, none without one.
    using PlanQueue = std::function<std::optional<StudyPlanDay>(const QUuid &deckID)>;
    // The pacing of the deck's own plan, none without one.
    using PlanPacing = std::function<std::optional<StudyPlanPacing>(const QUuid &deckID)>;
    // One deck's scheduling states as ProgressRepository::surveySchedulingStates reads them, on the
    // thread the read was made for; none when it cannot.
    using ReadSurveyStates = std::function<std::optional<QList<CardSchedulingState>>(const QUuid &deckID)>;
    // One deck's share of the survey, by the deck's place among the decks.
    using SurveyDeck = std::function<void(qsizetype place, const ReadSurveyStates &read)>;
    // Calls survey once for every place below count, possibly several at once on other threads, each
    // with reads of its own thread (`own` on the calling one), and returns once every call has
    // returned, rethrowing the first failure.
    using SurveyFanOut =
        std::function<void(qsizetype count, const ReadSurveyStates &own, const SurveyDeck &survey)>;

    struct Windows {
        static constexpr std::int64_t paceDays = 14;
        static constexpr std::int64_t forecastDays = 7; // also the last-week pace window
        static constexpr std::int64_t retentionDays = 30;
        static constexpr qsizetype weakCardLimit = 5;
        static constexpr qsizetype weakDeckLimit = 3;
    };

    std::shared_ptr<DeckRepository> deckRepository;
    std::shared_ptr<ProgressRepository> progressRepository;
    std::shared_ptr<LearningHistoryStore> historyStore;
    ClassifyStatuses classifyStatuses;
    std::shared_ptr<DeckStudyPlanStore> studyPlanStore; // none: no exam readiness
    PlanQueue planQueue;                                // may be empty
    PlanPacing planPacing;                              // may be empty
    std::shared_ptr<DateProvider> dateProvider;
    // Empty: the decks are surveyed one after another on the calling thread. The classifier is then
    // called from every thread the fan-out uses.
    SurveyFanOut surveyFanOut;
    // Where local days begin; every start of a day below is its startOfDay.
    LocalProgressCalendar progressCalendar;
    // The zone whose calendar adds days and counts the days between two dates.
    QTimeZone calendar;

    // The progress calendar wraps the same calendar, so both agree on day boundaries.
    LoadProgressAnalyticsUseCase(std::shared_ptr<DeckRepository> deckRepository,
                                 std::shared_ptr<ProgressRepository> progressRepository,
                                 std::shared_ptr<LearningHistoryStore> historyStore, ClassifyStatuses classifyStatuses,
                                 std::shared_ptr<DeckStudyPlanStore> studyPlanStore, PlanQueue planQueue,
                                 PlanPacing planPacing, std::shared_ptr<DateProvider> dateProvider,
                                 QTimeZone calendar);

    // Every figure recomputed at the provider's current instant. Never fails: failed
    // reads give zero counts and absent values, and a callback that throws counts as
    // one that answered nothing (the failure is logged).
    [[nodiscard]] ProgressAnalytics execute() const;

private:
    // A failed card noted while surveying, before the weakest are chosen.
    struct WeakCandidate {
        QUuid id;
        QUuid deckID;
        QString deckTitle;
        std::int64_t lapses = 0;
        CardStatus status = CardStatus::failed;
    };

    // What one deck adds to the pass over the library.
    struct DeckSurvey {
        MasteryBreakdown mastery; // without its due count
        std::int64_t dueCount = 0;
        std::int64_t failedDueCount = 0;
        QList<QDateTime> dueDates;
        std::optional<WeakDeck> weakDeck;
        std::vector<WeakCandidate> weakCandidates; // in stored order
        bool unread = false; // the deck's own read had none: read again through the deck repository
    };

    // The result of the pass over the library.
    struct LibrarySurvey {
        MasteryBreakdown mastery;
        std::int64_t dueCount = 0; // always mastery.dueCount
        std::int64_t failedDueCount = 0;
        QList<QDateTime> dueDates; // every due instant a card has, due yet or not
        QList<WeakDeck> weakDecks; // deck order
        std::int64_t totalWeakCardCount = 0;
        std::vector<WeakCandidate> weakCandidates; // deck order, each deck's cards in stored order
    };

    [[nodiscard]] LibrarySurvey surveyLibrary(const QList<Deck> &decks, const QDateTime &now) const;
    [[nodiscard]] DeckSurvey surveyDeck(const Deck &deck, const QList<CardSchedulingState> &states,
                                        const QDateTime &now) const;
    [[nodiscard]] WeakSpots weakSpots(const LibrarySurvey &survey) const;
    // What the reviews give: the retention shares, the introductions within the pace windows and
    // the typical time per card, from the history's tallies over the windows.
    struct ReviewFigures {
        RetentionSummary retention;
        std::int64_t introducedInPaceWindow = 0;
        std::int64_t introducedLastWeek = 0;
        std::optional<double> secondsPerCard;
    };
    [[nodiscard]] static ReviewFigures reviewFigures(const LearningHistoryStore &history, const QDateTime &now);
    [[nodiscard]] QList<ForecastDay> forecast(const QList<QDateTime> &dueDates, const QDateTime &startOfToday) const;
    // The median pause between one session's successive reviews, over every session, from the pauses'
    // lengths (ms) and counts in ascending length.
    [[nodiscard]] static std::optional<double>
    secondsPerCard(const std::vector<std::pair<qint64, std::int64_t>> &pausesByLength);
    [[nodiscard]] std::optional<ExamReadiness> examReadiness(const QList<Deck> &decks, const QDateTime &now,
                                                             const QDateTime &startOfToday) const;
    // The day that lies `days` days after the instant's local day, at its local start.
    [[nodiscard]] std::optional<QDateTime> startOfDayAdding(const QDateTime &dayStart, std::int64_t days) const;
};

} // namespace tavrel
