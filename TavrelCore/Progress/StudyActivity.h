#pragma once

// The two use cases that change progress data: the activity entry of a
// finished review session and the daily goal target. Each calls its optional
// callback after a successful change, so the progress figures are loaded again.

#include "Library/LibraryRecords.h"

#include <QString>

#include <functional>
#include <memory>

namespace tavrel {

class DateProvider;
class ProgressRepository;

struct RecordStudyActivityUseCase {
    std::shared_ptr<ProgressRepository> progressRepository;
    std::shared_ptr<DateProvider> dateProvider;
    std::function<void()> onRecorded;

    RecordStudyActivityUseCase(std::shared_ptr<ProgressRepository> progressRepository,
                               std::shared_ptr<DateProvider> dateProvider, std::function<void()> onRecorded = {})
        : progressRepository(std::move(progressRepository))
        , dateProvider(std::move(dateProvider))
        , onRecorded(std::move(onRecorded))
    {
    }

    // Adds "Reviewed N card(s)" of the deck to the feed; nothing at all when
    // fewer than one card was reviewed. The store's error passes through
    // unchanged, and then onRecorded is not called.
    void execute(const QString &deckTitle, std::int64_t cardsReviewed) const;
};

// "Reviewed 1 card", "Reviewed 12 cards".
[[nodiscard]] QString reviewedCardsTitle(std::int64_t cardsReviewed);

struct UpdateDailyGoalUseCase {
    std::shared_ptr<ProgressRepository> progressRepository;
    std::function<void()> onUpdated;

    explicit UpdateDailyGoalUseCase(std::shared_ptr<ProgressRepository> progressRepository,
                                    std::function<void()> onUpdated = {})
        : progressRepository(std::move(progressRepository))
        , onUpdated(std::move(onUpdated))
    {
    }

    // Stores the target clamped to 1...500 and returns the goal as read back
    // (completed: today's reviews). The store's error passes through unchanged,
    // and then onUpdated is not called.
    DailyGoal execute(std::int64_t target) const;
};

} // namespace tavrel
