#include "LearningHistory/UseCases/SubmitReviewRatingUseCase.h"

#include "Foundation/DateProvider.h"
#include "LearningHistory/LearningEventFold.h"
#include "LearningHistory/LearningHistoryStore.h"
#include "LearningHistory/ReleaseContractJSON.h"
#include "Library/DeckRepository.h"
#include "Study/LearningEngine.h"
#include "Study/ReviewRecords.h"

#include "Foundation/Error.h"

#include <QLoggingCategory>
#include <QTimeZone>

#include <exception>

namespace tavrel {

namespace {

Q_LOGGING_CATEGORY(ratingLog, "study.rating")

// The state a card without a scheduler state starts its review from.
SchedulerState derivedPreviousState(const ReviewState &reviewState, const SchedulerDescriptor &descriptor)
{
    if (descriptor.algorithmID == SchedulerAlgorithmID::sm2) {
        SchedulerState state = SchedulerState::legacySM2(reviewState);
        state.scheduler = descriptor;
        return state;
    }
    SchedulerState state;
    state.schemaVersion = 1;
    state.scheduler = descriptor;
    state.dueAt = reviewState.dueDate;
    state.lastReviewedAt = reviewState.lastReviewedAt;
    state.payload = JSONValue::object({});
    state.unrecognized = std::nullopt;
    return state;
}

QString currentTimezoneID()
{
    return QString::fromUtf8(QTimeZone::systemTimeZoneId());
}

} // namespace

std::optional<QDateTime> SubmitReviewRatingUseCase::roundTripped(const QDateTime &instant)
{
    return ReleaseContractJSON::date(ReleaseContractJSON::string(instant));
}

QDateTime SubmitReviewRatingUseCase::reviewInstant(const QDateTime &now)
{
    // QDateTime already holds whole milliseconds; the floor is taken on them.
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(now.toMSecsSinceEpoch(), Qt::UTC);
    const QDateTime candidate = roundTripped(t).value_or(t);
    if (candidate <= now)
        return candidate;
    const QDateTime earlier = t.addMSecs(-1);
    return roundTripped(earlier).value_or(earlier);
}

namespace {

// A rating scheduled and not yet stored: the event, the card's new state and its legacy form.
struct ScheduledRating {
    ReviewEvent event;
    SchedulerState state;
    ReviewState legacy;
};

// What a rating of one card reads before it is scheduled: the deck's header, the card, the review
// instant, the state it starts from and, with a scheduler of scheduler-neutral states, the memory
// unit's history. Read once, it schedules any rating, so a preview of the four and the rating itself
// take the same steps.
struct RatingPreparation {
    Deck deck;
    Flashcard card;
    QDateTime reviewedAt;
    SchedulerDescriptor descriptor;
    SchedulerState previousState;
    QString timezoneID;
    const ReviewScheduler *scheduler = nullptr;
    const ReleaseReviewScheduler *release = nullptr;
    LearningFoldInput history; // the fold path's recorded input

    // None when the deck or card is missing or the history cannot be read.
    [[nodiscard]] static std::optional<RatingPreparation> read(const SubmitReviewRatingUseCase &useCase,
                                                               const QUuid &deckId, const QUuid &cardId);
    // None when the history cannot be folded or the fold gives no state.
    [[nodiscard]] std::optional<ScheduledRating> schedule(ReviewRating rating, const QUuid &sessionID) const;
};

std::optional<RatingPreparation> RatingPreparation::read(const SubmitReviewRatingUseCase &useCase,
                                                         const QUuid &deckId, const QUuid &cardId)
{
    // The deck's header and the one card: reading the whole deck would cost a large deck's every card.
    std::optional<Deck> deck = useCase.deckRepository->deckMetadata(deckId);
    if (!deck)
        return std::nullopt;
    std::optional<Flashcard> card = useCase.deckRepository->deckCard(deckId, cardId);
    if (!card)
        return std::nullopt;

    RatingPreparation prepared;
    prepared.deck = std::move(*deck);
    prepared.card = std::move(*card);
    prepared.reviewedAt = SubmitReviewRatingUseCase::reviewInstant(useCase.dateProvider->now());
    prepared.scheduler = useCase.scheduler.get();
    prepared.release = dynamic_cast<const ReleaseReviewScheduler *>(prepared.scheduler);
    prepared.descriptor = prepared.release ? prepared.deck.scheduler
                                           : SchedulerDescriptor{prepared.scheduler->algorithmID(),
                                                                 prepared.scheduler->algorithmVersion()};
    prepared.previousState = prepared.card.schedulerState
                                 ? *prepared.card.schedulerState
                                 : derivedPreviousState(prepared.card.reviewState, prepared.descriptor);
    prepared.timezoneID = currentTimezoneID();
    if (!prepared.release)
        return prepared;

    if (!useCase.foldInputs)
        return prepared;
    try {
        prepared.history = useCase.foldInputs->foldInput(prepared.card.memoryUnitID, deckId);
    } catch (...) {
        qCWarning(ratingLog) << "history of memory unit" << prepared.card.memoryUnitID
                             << "could not be read:" << describeErrorText(std::current_exception());
        return std::nullopt;
    }
    return prepared;
}

std::optional<ScheduledRating> RatingPreparation::schedule(ReviewRating rating, const QUuid &sessionID) const
{
    if (!release) {
        const ReviewState legacy = scheduler->schedule(card.reviewState, rating, reviewedAt);
        SchedulerState resultingState = SchedulerState::legacySM2(legacy);
        resultingState.scheduler = descriptor;
        const ReviewEvent event{1, QUuid::createUuid(), card.memoryUnitID, sessionID, rating,
                                previousState, resultingState, reviewedAt};
        return ScheduledRating{event, resultingState, legacy};
    }

    const ReviewEvent pending{1, QUuid::createUuid(), card.memoryUnitID, sessionID, rating,
                              previousState, previousState, reviewedAt};
    std::optional<LearningEventFold::Result> folded;
    try {
        const LearningFoldInput input = history.appendingPendingReview(pending, timezoneID);
        const LearningEventFold fold{[scheduling = release](const SchedulerState &state, ReviewRating stepRating,
                                                            const QDateTime &at, const QString &zone,
                                                            double desiredRetention,
                                                            const std::vector<double> &parameters) {
            return scheduling->schedule(state, stepRating, at, zone, desiredRetention, parameters);
        }};
        folded = fold.fold(card.memoryUnitID, input);
    } catch (...) {
        qCWarning(ratingLog) << "history of memory unit" << card.memoryUnitID
                             << "could not be folded:" << describeErrorText(std::current_exception());
        return std::nullopt;
    }
    if (!folded)
        return std::nullopt;
    ReviewEvent event = pending;
    event.resultingState = folded->state;
    return ScheduledRating{std::move(event), folded->state, folded->legacyReviewState()};
}

} // namespace

std::optional<RatingOutcomes> SubmitReviewRatingUseCase::preview(const QUuid &deckId, const QUuid &cardId) const
{
    const std::optional<RatingPreparation> prepared = RatingPreparation::read(*this, deckId, cardId);
    if (!prepared)
        return std::nullopt;
    RatingOutcomes outcomes;
    outcomes.reviewedAt = prepared->reviewedAt;
    const QUuid noSession;
    for (ReviewRating rating : allCases<ReviewRating>()) {
        const std::optional<ScheduledRating> scheduled = prepared->schedule(rating, noSession);
        if (!scheduled)
            return std::nullopt;
        outcomes.states.at(static_cast<std::size_t>(rating)) = scheduled->legacy;
    }
    return outcomes;
}

std::optional<ReviewState> SubmitReviewRatingUseCase::execute(const QUuid &deckId, const QUuid &cardId,
                                                              ReviewRating rating, const QUuid &sessionID) const
{
    const std::optional<RatingPreparation> prepared = RatingPreparation::read(*this, deckId, cardId);
    if (!prepared)
        return std::nullopt;
    const std::optional<ScheduledRating> scheduled = prepared->schedule(rating, sessionID);
    if (!scheduled)
        return std::nullopt;
    const Flashcard &card = prepared->card;
    const ReviewEvent &event = scheduled->event;

    // Reported as unsaved when the committer fails, so the card stays on screen.
    if (reviewCommitter &&
        reviewCommitter->commitReview(event, scheduled->state, scheduled->legacy, card, deckId, prepared->timezoneID))
        return scheduled->legacy;
    qCWarning(ratingLog) << "review of card" << card.id << "was not saved";
    return std::nullopt;
}

} // namespace tavrel
