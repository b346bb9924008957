#include "Progress/LoadProgressAnalyticsUseCase.h"

#include "Foundation/DateProvider.h"
#include "LearningHistory/LearningHistoryStore.h"
#include "Library/DeckRepository.h"
#include "Library/LibraryEntities.h"
#include "Progress/ProgressRepository.h"
#include "Study/DeckStudyPlanStore.h"

#include <QDate>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>
#include <exception>
#include <limits>
#include <numeric>
#include <tuple>
#include <utility>

namespace tavrel {

Q_LOGGING_CATEGORY(progressAnalyticsLog, "progress.analytics")

namespace {

constexpr qint64 secondsPerDay = 86'400;
constexpr qint64 msPerSecond = 1'000;
// Fewer pauses than this say too little about the user's pace; longer ones than
// ReviewTallies::longestPauseMs are breaks, not time spent on a card.
constexpr std::int64_t minimumPauseCount = 12;
// A share of recalled reviews needs at least this many reviews.
constexpr std::int64_t minimumRetentionSample = 20;
constexpr double retentionTarget = 0.9;

// The canonical text of an identifier (upper-case hexadecimal, 8-4-4-4-12) orders
// exactly as its fields compare as unsigned numbers in text order.
bool uuidTextLess(const QUuid &a, const QUuid &b)
{
    const auto fields = [](const QUuid &u) {
        return std::tuple(u.data1, u.data2, u.data3, u.data4[0], u.data4[1], u.data4[2], u.data4[3], u.data4[4],
                          u.data4[5], u.data4[6], u.data4[7]);
    };
    return fields(a) < fields(b);
}

// Runs a collaborator's callback; a thrown error counts as no answer and is logged,
// so the analytics never fail because a callback did.
template <typename Result, typename Call>
Result guarded(const char *what, Result fallback, Call &&call)
{
    try {
        return call();
    } catch (const std::exception &error) {
        qCWarning(progressAnalyticsLog) << what << "failed:" << error.what();
    } catch (...) {
        qCWarning(progressAnalyticsLog) << what << "failed with an unknown error";
    }
    return fallback;
}


} // namespace

LoadProgressAnalyticsUseCase::LoadProgressAnalyticsUseCase(
    std::shared_ptr<DeckRepository> deckRepository, std::shared_ptr<ProgressRepository> progressRepository,
    std::shared_ptr<LearningHistoryStore> historyStore, ClassifyStatuses classifyStatuses,
    std::shared_ptr<DeckStudyPlanStore> studyPlanStore, PlanQueue planQueue, PlanPacing planPacing,
    std::shared_ptr<DateProvider> dateProvider, QTimeZone calendar)
    : deckRepository(std::move(deckRepository))
    , progressRepository(std::move(progressRepository))
    , historyStore(std::move(historyStore))
    , classifyStatuses(std::move(classifyStatuses))
    , studyPlanStore(std::move(studyPlanStore))
    , planQueue(std::move(planQueue))
    , planPacing(std::move(planPacing))
    , dateProvider(std::move(dateProvider))
    , progressCalendar(calendar)
    // The same zone the progress calendar settled on, so both count the same days.
    , calendar(progressCalendar.calendar())
{
}

ProgressAnalytics LoadProgressAnalyticsUseCase::execute() const
{
    const QDateTime now = dateProvider->now();
    const QDateTime startOfToday = progressCalendar.startOfDay(now);

    const QList<Deck> decks = deckRepository->allDeckMetadata();
    const LibrarySurvey survey = surveyLibrary(decks, now);
    // One pass over the history gives the retention, pace and per-card time figures.
    ReviewFigures reviews = reviewFigures(*historyStore, now);
    const std::optional<double> seconds = reviews.secondsPerCard;
    const DailyGoal goal = progressRepository->dailyGoal();
    WeakSpots spots = weakSpots(survey);
    QList<ForecastDay> dueForecast = forecast(survey.dueDates, startOfToday);
    const LearningPace pace{static_cast<double>(reviews.introducedInPaceWindow) / static_cast<double>(Windows::paceDays),
                            reviews.introducedLastWeek, survey.mastery.newCount};
    std::optional<ExamReadiness> readiness = examReadiness(decks, now, startOfToday);

    const TodayFocus today{survey.dueCount, survey.mastery.newCount, survey.failedDueCount, goal.completed,
                           goal.target,     seconds};
    return ProgressAnalytics{today,
                             survey.mastery,
                             std::move(reviews.retention),
                             std::move(spots),
                             std::move(dueForecast),
                             pace,
                             std::move(readiness)};
}

LoadProgressAnalyticsUseCase::LibrarySurvey LoadProgressAnalyticsUseCase::surveyLibrary(const QList<Deck> &decks,
                                                                                       const QDateTime &now) const
{
    // Each deck is surveyed into its own place, so the figures and the order of the weak cards do not
    // depend on which deck was done first.
    std::vector<DeckSurvey> surveyed(static_cast<std::size_t>(decks.size()));
    const SurveyDeck survey = [&](qsizetype place, const ReadSurveyStates &read) {
        const Deck &deck = decks[place];
        std::optional<QList<CardSchedulingState>> states = read(deck.id);
        DeckSurvey &slot = surveyed[static_cast<std::size_t>(place)];
        if (states)
            slot = surveyDeck(deck, *states, now);
        else
            slot.unread = true;
    };
    // The progress store's own read when it has one: it leaves out what the survey does not use.
    const ReadSurveyStates own = [this](const QUuid &deckID) {
        return progressRepository->surveySchedulingStates(deckID);
    };
    if (surveyFanOut) {
        surveyFanOut(decks.size(), own, survey);
    } else {
        for (qsizetype place = 0; place < decks.size(); ++place)
            survey(place, own);
    }

    // Sized once: lists grown a deck at a time were copied over and over.
    LibrarySurvey library;
    qsizetype dueDateCount = 0;
    std::size_t candidateCount = 0;
    for (const DeckSurvey &deck : surveyed) {
        dueDateCount += deck.dueDates.size();
        candidateCount += deck.weakCandidates.size();
    }
    library.dueDates.reserve(dueDateCount);
    library.weakCandidates.reserve(candidateCount);
    for (qsizetype place = 0; place < decks.size(); ++place) {
        DeckSurvey &deck = surveyed[static_cast<std::size_t>(place)];
        if (deck.unread)
            deck = surveyDeck(decks[place], deckRepository->cardSchedulingStates(decks[place].id), now);
        library.mastery.newCount += deck.mastery.newCount;
        library.mastery.failedCount += deck.mastery.failedCount;
        library.mastery.inProcessCount += deck.mastery.inProcessCount;
        library.mastery.masteredCount += deck.mastery.masteredCount;
        library.dueCount += deck.dueCount;
        library.failedDueCount += deck.failedDueCount;
        library.dueDates.append(std::move(deck.dueDates));
        if (deck.weakDeck)
            library.weakDecks.append(*deck.weakDeck);
        library.totalWeakCardCount += static_cast<std::int64_t>(deck.weakCandidates.size());
        library.weakCandidates.insert(library.weakCandidates.end(),
                                      std::make_move_iterator(deck.weakCandidates.begin()),
                                      std::make_move_iterator(deck.weakCandidates.end()));
    }
    library.mastery.dueCount = library.dueCount;
    return library;
}

LoadProgressAnalyticsUseCase::DeckSurvey LoadProgressAnalyticsUseCase::surveyDeck(const Deck &deck,
                                                                                 const QList<CardSchedulingState> &states,
                                                                                 const QDateTime &now) const
{
    DeckSurvey survey;
    if (states.isEmpty())
        return survey;
    const QHash<QUuid, CardStatus> statuses = guarded("Card status classification", QHash<QUuid, CardStatus>(),
                                                      [&] { return classifyStatuses(states, now); });

    std::int64_t reviewed = 0;
    survey.dueDates.reserve(states.size());
    for (const CardSchedulingState &state : states) {
        const CardStatus status = statuses.value(state.id, CardStatus::new_);
        switch (status) {
        case CardStatus::new_: ++survey.mastery.newCount; break;
        case CardStatus::failed:
            ++survey.mastery.failedCount;
            ++reviewed;
            break;
        case CardStatus::inProcess:
            ++survey.mastery.inProcessCount;
            ++reviewed;
            break;
        case CardStatus::mastered:
            ++survey.mastery.masteredCount;
            ++reviewed;
            break;
        }

        // Due is the library's one rule (reviewed, and due at now), whatever the status says; the
        // forecast takes every due date.
        if (const std::optional<QDateTime> &due = state.reviewState.dueDate)
            survey.dueDates.append(*due);
        if (isDueCard(state.reviewState, now)) {
            ++survey.dueCount;
            if (status == CardStatus::failed)
                ++survey.failedDueCount;
        }

        if (status == CardStatus::failed)
            survey.weakCandidates.push_back(
                WeakCandidate{state.id, deck.id, deck.title, state.reviewState.lapses, status});
    }
    const auto weak = static_cast<std::int64_t>(survey.weakCandidates.size());
    if (weak > 0)
        survey.weakDeck = WeakDeck{deck.id, deck.title, weak, reviewed};
    return survey;
}

WeakSpots LoadProgressAnalyticsUseCase::weakSpots(const LibrarySurvey &survey) const
{
    // Most lapses first, then the identifier's text; the candidate's place breaks the
    // remaining ties, so the first few come out exactly as a stable sort would put them
    // without sorting every failed card of the library.
    std::vector<std::size_t> order(survey.weakCandidates.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto weaker = [&](std::size_t a, std::size_t b) {
        const WeakCandidate &x = survey.weakCandidates[a];
        const WeakCandidate &y = survey.weakCandidates[b];
        if (x.lapses != y.lapses)
            return x.lapses > y.lapses;
        if (x.id != y.id)
            return uuidTextLess(x.id, y.id);
        return a < b;
    };
    const std::size_t taken = std::min(order.size(), static_cast<std::size_t>(Windows::weakCardLimit));
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(taken), order.end(), weaker);
    order.resize(taken);

    QList<QUuid> ids;
    ids.reserve(static_cast<qsizetype>(taken));
    for (std::size_t index : order)
        ids.append(survey.weakCandidates[index].id);
    QHash<QUuid, Flashcard> cardsByID;
    for (Flashcard &card : deckRepository->cards(ids)) {
        const QUuid id = card.id;
        cardsByID.insert(id, std::move(card));
    }

    QList<WeakCard> cards;
    for (std::size_t index : order) {
        const WeakCandidate &candidate = survey.weakCandidates[index];
        const auto card = cardsByID.constFind(candidate.id);
        // A card deleted since the survey is dropped; its place is not refilled.
        if (card == cardsByID.cend())
            continue;
        cards.append(WeakCard{*card, candidate.deckID, candidate.deckTitle, candidate.lapses, candidate.status});
    }

    QList<WeakDeck> decks = survey.weakDecks;
    std::stable_sort(decks.begin(), decks.end(), [](const WeakDeck &a, const WeakDeck &b) {
        const double shareA = a.weakShare();
        const double shareB = b.weakShare();
        if (shareA != shareB)
            return shareA > shareB;
        return a.weakCardCount > b.weakCardCount;
    });
    if (decks.size() > Windows::weakDeckLimit)
        decks.resize(Windows::weakDeckLimit);

    return WeakSpots{std::move(cards), std::move(decks), survey.totalWeakCardCount};
}

LoadProgressAnalyticsUseCase::ReviewFigures
LoadProgressAnalyticsUseCase::reviewFigures(const LearningHistoryStore &history, const QDateTime &now)
{
    // An invalid now makes every window start invalid, and an invalid date comes before every valid
    // one: every review then falls in each window.
    constexpr qint64 beforeEverything = std::numeric_limits<qint64>::min();
    const auto windowStart = [&](std::int64_t days) {
        return now.isValid() ? now.toMSecsSinceEpoch() - days * secondsPerDay * msPerSecond : beforeEverything;
    };
    const ReviewTallies tallies = history.reviewTallies(ReviewTallyWindows{windowStart(Windows::retentionDays),
                                                                          windowStart(2 * Windows::retentionDays),
                                                                          windowStart(Windows::paceDays),
                                                                          windowStart(Windows::forecastDays)});
    const auto share = [](std::int64_t recalled, std::int64_t total) -> std::optional<double> {
        if (total < minimumRetentionSample)
            return std::nullopt;
        return static_cast<double>(recalled) / static_cast<double>(total);
    };
    ReviewFigures figures;
    figures.retention = RetentionSummary{share(tallies.recentRecalled, tallies.recentTotal),
                                         share(tallies.previousRecalled, tallies.previousTotal), tallies.recentTotal,
                                         retentionTarget};
    figures.introducedInPaceWindow = tallies.introducedSincePace;
    figures.introducedLastWeek = tallies.introducedSinceWeek;
    figures.secondsPerCard = secondsPerCard(tallies.pauses);
    return figures;
}

std::optional<QDateTime> LoadProgressAnalyticsUseCase::startOfDayAdding(const QDateTime &dayStart,
                                                                        std::int64_t days) const
{
    if (!dayStart.isValid())
        return std::nullopt;
    const QDate day = dayStart.toTimeZone(calendar).date().addDays(days);
    if (!day.isValid())
        return std::nullopt;
    const QDateTime start = day.startOfDay(calendar);
    if (!start.isValid())
        return std::nullopt;
    return start.toUTC();
}

QList<ForecastDay> LoadProgressAnalyticsUseCase::forecast(const QList<QDateTime> &dueDates,
                                                          const QDateTime &startOfToday) const
{
    const std::optional<QDateTime> end = startOfDayAdding(startOfToday, Windows::forecastDays);
    if (!end)
        return {};

    // The day starts in order; a day the calendar cannot form is left out.
    QList<ForecastDay> days;
    for (std::int64_t i = 0; i < Windows::forecastDays; ++i) {
        if (const std::optional<QDateTime> day = startOfDayAdding(startOfToday, i))
            days.append(ForecastDay{*day, 0});
    }
    if (days.isEmpty())
        return days;

    for (const QDateTime &due : dueDates) {
        if (!(due < *end))
            continue;
        // Overdue dates, and those due at today's start, fall under today. A later one
        // falls under the start of its own local day: the last listed start at or
        // before it, which spares a time-zone lookup per card.
        if (due <= startOfToday) {
            if (days.front().date == startOfToday)
                ++days.front().dueCount;
            continue;
        }
        const auto after = std::upper_bound(days.begin(), days.end(), due,
                                            [](const QDateTime &date, const ForecastDay &day) {
                                                return date < day.date;
                                            });
        if (after != days.begin())
            ++std::prev(after)->dueCount;
    }
    return days;
}

std::optional<double>
LoadProgressAnalyticsUseCase::secondsPerCard(const std::vector<std::pair<qint64, std::int64_t>> &pausesByLength)
{
    std::int64_t pauseCount = 0;
    for (const auto &[length, count] : pausesByLength)
        pauseCount += length > 0 && length <= ReviewTallies::longestPauseMs ? count : 0;
    if (pauseCount < minimumPauseCount)
        return std::nullopt;
    // The pause at place count / 2 in ascending order: for an even count the upper of the two middle
    // pauses, without averaging.
    std::int64_t before = 0;
    for (const auto &[length, count] : pausesByLength) {
        if (length <= 0 || length > ReviewTallies::longestPauseMs)
            continue;
        before += count;
        if (before > pauseCount / 2)
            return static_cast<double>(length) / static_cast<double>(msPerSecond);
    }
    return std::nullopt; // not reached: the counts add up to pauseCount
}

std::optional<ExamReadiness> LoadProgressAnalyticsUseCase::examReadiness(const QList<Deck> &decks,
                                                                         const QDateTime &now,
                                                                         const QDateTime &startOfToday) const
{
    if (!studyPlanStore)
        return std::nullopt;

    // An exam earlier today still counts.
    QList<DeckStudyPlan> candidates;
    for (const DeckStudyPlan &plan : studyPlanStore->allPlans()) {
        if (plan.isEnabled && plan.examDate >= startOfToday)
            candidates.append(plan);
    }
    if (candidates.isEmpty())
        return std::nullopt;
    std::stable_sort(candidates.begin(), candidates.end(), [](const DeckStudyPlan &a, const DeckStudyPlan &b) {
        if (a.examDate != b.examDate)
            return a.examDate < b.examDate;
        if (a.targetRetention != b.targetRetention)
            return a.targetRetention > b.targetRetention;
        return uuidTextLess(a.id, b.id);
    });

    const QList<Folder> folders = deckRepository->folderSummaries();
    QHash<QUuid, std::optional<QUuid>> parentOf;
    QHash<QUuid, QString> folderNames;
    for (const Folder &folder : folders) {
        parentOf.insert(folder.id, folder.parentFolderId);
        folderNames.insert(folder.id, folder.name);
    }
    // Whether the folder is on the deck's chain of folders. The walk ends at a top-level
    // folder, at a folder not among the summaries, or when a folder comes round again.
    const auto chainContains = [&](const Deck &deck, const QUuid &folderID) {
        QSet<QUuid> visited;
        std::optional<QUuid> current = deck.folderId;
        while (current && !visited.contains(*current)) {
            if (*current == folderID)
                return true;
            visited.insert(*current);
            const auto parent = parentOf.constFind(*current);
            if (parent == parentOf.cend())
                break;
            current = *parent;
        }
        return false;
    };

    for (const DeckStudyPlan &plan : candidates) {
        const Deck *found = nullptr;
        for (const Deck &deck : decks) {
            const bool covered = plan.scope.isFolder() ? chainContains(deck, plan.scope.id) : deck.id == plan.scope.id;
            if (covered) {
                found = &deck;
                break;
            }
        }
        if (!found)
            continue;

        // The plan's own title is not shown: the deck's title or the folder's name is.
        QString title = found->title;
        if (plan.scope.isFolder()) {
            const auto name = folderNames.constFind(plan.scope.id);
            if (name != folderNames.cend())
                title = *name;
        }

        const QUuid deckID = found->id;
        const std::optional<StudyPlanDay> day =
            planQueue ? guarded("Study plan queue", std::optional<StudyPlanDay>(), [&] { return planQueue(deckID); })
                      : std::nullopt;
        const std::optional<StudyPlanPacing> pacing =
            planPacing
                ? guarded("Study plan pacing", std::optional<StudyPlanPacing>(), [&] { return planPacing(deckID); })
                : std::nullopt;

        std::int64_t daysRemaining = 0;
        const QDateTime examDayStart = progressCalendar.startOfDay(plan.examDate);
        const QDateTime todayStart = progressCalendar.startOfDay(now);
        if (examDayStart.isValid() && todayStart.isValid()) {
            const QDate today = todayStart.toTimeZone(calendar).date();
            const QDate examDay = examDayStart.toTimeZone(calendar).date();
            daysRemaining = std::max<std::int64_t>(today.daysTo(examDay), 0);
        }

        return ExamReadiness{title,
                             deckID,
                             plan.scope.isFolder(),
                             plan.examDate,
                             daysRemaining,
                             day ? std::optional<double>(day->projectedCoverage) : std::nullopt,
                             day ? std::optional<double>(day->currentCoverage) : std::nullopt,
                             day ? day->requiredDailyWorkload : 0,
                             day ? day->atRiskCount : 0,
                             pacing};
    }
    return std::nullopt;
}

} // namespace tavrel
