#pragma once

// The rating use case over in-memory stores: each rating written in two steps (the card's states, then
// the review into `history`, when given), and a scheduler of scheduler-neutral states folding `history`.

#include "Foundation/DateProvider.h"
#include "LearningHistory/TwoStepReviewCommitter.h"
#include "LearningHistory/UseCases/SubmitReviewRatingUseCase.h"
#include "Library/DeckRepository.h"
#include "Study/LearningEngine.h"

#include <memory>

namespace tavrel::testing {

// `History`: a LearningHistoryStore that provides fold input as well.
template <typename History = InMemoryLearningHistoryStore>
[[nodiscard]] SubmitReviewRatingUseCase twoStepRating(std::shared_ptr<DeckRepository> repository,
                                                      std::shared_ptr<ReviewScheduler> scheduler,
                                                      std::shared_ptr<DateProvider> clock,
                                                      std::shared_ptr<History> history = nullptr)
{
    auto committer = std::make_shared<TwoStepReviewCommitter>(repository, history);
    return SubmitReviewRatingUseCase(std::move(repository), std::move(scheduler), std::move(clock),
                                     std::move(committer), std::move(history));
}

} // namespace tavrel::testing
