/*
 * Saves a rated card's states, then appends the review event, and turns a standard exception from
 * either store into a logged warning and a false result.
 */
#include "LearningHistory/TwoStepReviewCommitter.h"

#include "Library/DeckRepository.h"

#include <QLoggingCategory>

#include <exception>

namespace tavrel {

namespace {

// Shares its category name with the rating use case, so one logging rule governs both.
Q_LOGGING_CATEGORY(twoStepRatingLog, "study.rating")

} // namespace

TwoStepReviewCommitter::TwoStepReviewCommitter(std::shared_ptr<DeckRepository> deckRepository,
                                               std::shared_ptr<LearningHistoryStore> history)
    : m_deckRepository(std::move(deckRepository)), m_history(std::move(history))
{
}

bool TwoStepReviewCommitter::commitReview(const ReviewEvent &event, const SchedulerState &state,
                                          const ReviewState &reviewState, const Flashcard &card, const QUuid &deckID,
                                          const QString &)
{
    // Exceptions not derived from std::exception pass through to the caller.
    try {
        m_deckRepository->updateSchedulerState(state, reviewState, card.id, deckID);
    } catch (const std::exception &error) {
        qCWarning(twoStepRatingLog) << "state of card" << card.id << "was not saved:" << error.what();
        return false;
    }
    if (!m_history)
        return true;
    try {
        m_history->appendReviewEvent(event);
    } catch (const std::exception &error) {
        // The result is false for either failure; only the log text tells which step it was.
        qCWarning(twoStepRatingLog) << "review of card" << card.id << "was not recorded:" << error.what();
        return false;
    }
    return true;
}

} // namespace tavrel
