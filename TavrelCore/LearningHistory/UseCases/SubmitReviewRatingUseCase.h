#pragma once

// Records one rating of one card: computes the card's next scheduling state,
// hands the review event and the card's new state to the committer, which
// writes them, and returns the card's new legacy review state.
//
// With a scheduler that also schedules scheduler-neutral states, the new state
// is the fold of the memory unit's whole history with the new review appended,
// so reviews from other devices count; with any other scheduler the card's
// SM-2 review state is scheduled directly.

#include "Library/LibraryEnumerations.h"
#include "Library/ReviewState.h"
#include "Library/SchedulerState.h"

#include <QDateTime>
#include <QUuid>

#include <array>
#include <memory>
#include <optional>

namespace tavrel {

class DateProvider;
class DeckRepository;
class LearningFoldInputProviding;
class ReviewEventCommitting;
class ReviewScheduler;

// What each rating of a card would give it at one instant, nothing stored.
struct RatingOutcomes {
    QDateTime reviewedAt; // the review instant a rating would have been given
    std::array<ReviewState, 4> states; // by rating, in the ratings' order (again to easy)

    [[nodiscard]] const ReviewState &state(ReviewRating rating) const { return states.at(static_cast<std::size_t>(rating)); }
};

struct SubmitReviewRatingUseCase {
    std::shared_ptr<DeckRepository> deckRepository; // the deck and card a rating reads
    std::shared_ptr<ReviewScheduler> scheduler;
    std::shared_ptr<DateProvider> dateProvider;
    std::shared_ptr<ReviewEventCommitting> reviewCommitter; // writes every rating
    // The history a scheduler of scheduler-neutral states folds; none: the fold sees the new review alone.
    std::shared_ptr<const LearningFoldInputProviding> foldInputs;

    SubmitReviewRatingUseCase(std::shared_ptr<DeckRepository> deckRepository,
                              std::shared_ptr<ReviewScheduler> scheduler, std::shared_ptr<DateProvider> dateProvider,
                              std::shared_ptr<ReviewEventCommitting> reviewCommitter,
                              std::shared_ptr<const LearningFoldInputProviding> foldInputs = nullptr)
        : deckRepository(std::move(deckRepository)), scheduler(std::move(scheduler)),
          dateProvider(std::move(dateProvider)), reviewCommitter(std::move(reviewCommitter)),
          foldInputs(std::move(foldInputs))
    {
    }

    // The card's new review state once the rating was scheduled and committed; none when the
    // rating is not fully recorded (missing deck or card, a history that cannot be read or folded,
    // a committer that reports failure, or none). Never throws.
    [[nodiscard]] std::optional<ReviewState> execute(const QUuid &deckId, const QUuid &cardId, ReviewRating rating,
                                                     const QUuid &sessionID) const;

    // The new review state each rating would give the card now, computed exactly as execute computes
    // it (same scheduler, history, settings and review instant) but stored nowhere; none when the deck
    // or card is missing or scheduling fails. Never throws.
    [[nodiscard]] std::optional<RatingOutcomes> preview(const QUuid &deckId, const QUuid &cardId) const;

    // The review instant for `now`: whole milliseconds, rounded down, as they survive the
    // contract's RFC 3339 text, and never later than `now`.
    [[nodiscard]] static QDateTime reviewInstant(const QDateTime &now);
    // The instant written as the contract's RFC 3339 text and read back; none when the text does not parse.
    [[nodiscard]] static std::optional<QDateTime> roundTripped(const QDateTime &instant);
};

} // namespace tavrel
