#pragma once

// Commits a rating through stores that write apart: the card's states through the deck repository,
// then the review into the history. A failed state save records nothing; a failed append leaves the
// state saved and reports the rating unsaved, so the card stays on screen and a second rating records
// it. For the in-memory stores of previews and tests; the stored history commits both as one unit.

#include "LearningHistory/LearningHistoryStore.h"

#include <memory>

namespace tavrel {

class DeckRepository;

class TwoStepReviewCommitter final : public ReviewEventCommitting {
public:
    // Without a history only the card's states are saved.
    TwoStepReviewCommitter(std::shared_ptr<DeckRepository> deckRepository,
                           std::shared_ptr<LearningHistoryStore> history);

    [[nodiscard]] bool commitReview(const ReviewEvent &event, const SchedulerState &state,
                                    const ReviewState &reviewState, const Flashcard &card, const QUuid &deckID,
                                    const QString &timezoneID) override;

private:
    std::shared_ptr<DeckRepository> m_deckRepository;
    std::shared_ptr<LearningHistoryStore> m_history;
};

} // namespace tavrel
