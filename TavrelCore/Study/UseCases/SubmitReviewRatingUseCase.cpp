/*
 * Turns one rating of a card into a new scheduler state, the matching legacy review state and a
 * review event, and stores them. A plain scheduler takes a single step from the card's current
 * review state. A ReleaseReviewScheduler instead has the memory unit's recorded input folded
 * together with the new rating, and the fold's result becomes the new state. Both paths finish in
 * the same store step, and an empty result tells the caller that the review was not fully saved.
 * Nothing is written before the new state is known.
 */
#include "Study/UseCases/SubmitReviewRatingUseCase.h"

#include "LearningHistory/LearningEventFold.h"
#include "LearningHistory/LearningHistoryStore.h"
#include "LearningHistory/ReleaseContractJSON.h"
#include "Library/DateProvider.h"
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
        // The legacy conversion sets its own scheduler, so it is replaced to make the state carry
        // the descriptor in use for this review.
        state.scheduler = descriptor;
        return state;
    }
    SchedulerState state;
    state.schemaVersion = 1;
    state.scheduler = descriptor;
    state.dueAt = reviewState.dueDate;
    state.lastReviewedAt = reviewState.lastReviewedAt;
    // Only the due date and last review are carried over for other algorithms; the empty payload
    // means no algorithm-specific values are taken from the legacy fields.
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
    // Writes the instant as contract text and reads it back, giving the value a later reader of
    // that text would get. It is empty when the text cannot be read back.
    return ReleaseContractJSON::date(ReleaseContractJSON::string(instant));
}

QDateTime SubmitReviewRatingUseCase::reviewInstant(const QDateTime &now)
{
    // QDateTime already holds whole milliseconds; the floor is taken on them.
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(now.toMSecsSinceEpoch(), Qt::UTC);
    const QDateTime candidate = roundTripped(t).value_or(t);
    // The round trip may shift the instant, and one later than now is not accepted. If now is 1000
    // ms and the text reads back as 1001, the instant 999 is round-tripped instead; if it reads
    // back as 1000 or less, that value is used.
    if (candidate <= now)
        return candidate;
    const QDateTime earlier = t.addMSecs(-1);
    return roundTripped(earlier).value_or(earlier);
}

std::optional<ReviewState> SubmitReviewRatingUseCase::execute(const QUuid &deckId, const QUuid &cardId,
                                                              ReviewRating rating, const QUuid &sessionID) const
{
    // The deck's header and the one card: reading the whole deck would cost a large deck's every card.
    const std::optional<Deck> deck = deckRepository->deckMetadata(deckId);
    if (!deck)
        return std::nullopt;
    const std::optional<Flashcard> found = deckRepository->deckCard(deckId, cardId);
    if (!found)
        return std::nullopt;
    const Flashcard &card = *found;

    const QDateTime reviewedAt = reviewInstant(dateProvider->now());
    // Null for any other scheduler. This one cast decides both where the descriptor comes from and
    // which of the two paths below is taken.
    const auto *release = dynamic_cast<const ReleaseReviewScheduler *>(scheduler.get());
    const SchedulerDescriptor descriptor =
        release ? deck->scheduler : SchedulerDescriptor{scheduler->algorithmID(), scheduler->algorithmVersion()};
    // A stored scheduler state is used as it is, even if its descriptor differs from the one
    // chosen above; only a card without one gets a derived state.
    const SchedulerState previousState =
        card.schedulerState ? *card.schedulerState : derivedPreviousState(card.reviewState, descriptor);
    // Read once, so the fold and the committer get the same zone for this review.
    const QString timezoneID = currentTimezoneID();

    // Both paths end here: one write through the committer, or the two separate writes without one.
    const auto store = [&](const ReviewEvent &event, const SchedulerState &state,
                           const ReviewState &legacy) -> std::optional<ReviewState> {
        // With a committer set, its result alone decides the outcome, and the two separate writes
        // below are not attempted.
        if (reviewEventCommitter) {
            if (reviewEventCommitter->commitReview(event, state, legacy, card, deckId, timezoneID))
                return legacy;
            qCWarning(ratingLog) << "review of card" << card.id << "was not saved";
            return std::nullopt;
        }
        try {
            // The card's state is written before the event, so a failure here leaves no event in
            // the history for a state that was never saved.
            deckRepository->updateSchedulerState(state, legacy, card.id, deckId);
        } catch (const std::exception &error) {
            // The store kept nothing: the review is reported as unsaved, so the card stays on screen.
            qCWarning(ratingLog) << "review of card" << card.id << "was not saved:" << error.what();
            return std::nullopt;
        }
        // Without a history store the saved card state alone counts as success.
        if (learningHistoryStore) {
            try {
                learningHistoryStore->appendReviewEvent(event);
            } catch (const std::exception &error) {
                // The card's state is saved but its review is not in the history: reported as
                // unsaved, so the card stays on screen and a second rating records it.
                qCWarning(ratingLog) << "review of card" << card.id << "was not recorded:" << error.what();
                return std::nullopt;
            }
        }
        return legacy;
    };

    if (!release) {
        const ReviewState legacy = scheduler->schedule(card.reviewState, rating, reviewedAt);
        SchedulerState resultingState = SchedulerState::legacySM2(legacy);
        resultingState.scheduler = descriptor;
        const ReviewEvent event{1, QUuid::createUuid(), card.memoryUnitID, sessionID, rating,
                                previousState, resultingState, reviewedAt};
        return store(event, resultingState, legacy);
    }

    // The resulting state is not known until the fold has run, so the previous state holds its
    // place. It is replaced before the event is stored.
    const ReviewEvent pending{1, QUuid::createUuid(), card.memoryUnitID, sessionID, rating,
                              previousState, previousState, reviewedAt};

    // The committer is asked first, and the history store only when the committer is unset or
    // cannot supply fold input.
    const LearningFoldInputProviding *source = dynamic_cast<const LearningFoldInputProviding *>(reviewEventCommitter.get());
    if (!source)
        source = dynamic_cast<const LearningFoldInputProviding *>(learningHistoryStore.get());

    std::optional<LearningEventFold::Result> folded;
    try {
        LearningFoldInput input;
        if (source)
            input = source->foldInput(card.memoryUnitID, deckId);
        // With no source the input was empty until now, so the fold sees just this one rating.
        input = input.appendingPendingReview(pending, timezoneID);
        const LearningEventFold fold{[release](const SchedulerState &state, ReviewRating stepRating,
                                               const QDateTime &at, const QString &zone, double desiredRetention,
                                               const std::vector<double> &parameters) {
            return release->schedule(state, stepRating, at, zone, desiredRetention, parameters);
        }};
        folded = fold.fold(card.memoryUnitID, input);
    } catch (...) {
        // Nothing has been stored at this point, so a failed fold leaves card and history as they
        // were.
        qCWarning(ratingLog) << "history of memory unit" << card.memoryUnitID
                             << "could not be folded:" << describeErrorText(std::current_exception());
        return std::nullopt;
    }
    if (!folded)
        return std::nullopt;

    const ReviewState legacy = folded->legacyReviewState();
    ReviewEvent event = pending;
    // The event and the card get the same folded state, and the legacy fields come from that fold
    // too, so the three agree.
    event.resultingState = folded->state;
    return store(event, folded->state, legacy);
}

} // namespace tavrel
