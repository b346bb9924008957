/*
 * Writes a finished session's feed entry and the daily goal target through the repository, then
 * runs the optional callback, which is tested first because calling an empty std::function throws.
 */
#include "Progress/StudyActivity.h"

#include "Foundation/DateProvider.h"
#include "Foundation/SentenceText.h"
#include "Progress/ProgressRepository.h"

#include <QUuid>

namespace tavrel {

QString reviewedCardsTitle(std::int64_t cardsReviewed)
{
    return QStringLiteral("Reviewed ") + countedNoun(cardsReviewed, QStringLiteral("card"));
}

void RecordStudyActivityUseCase::execute(const QString &deckTitle, std::int64_t cardsReviewed) const
{
    if (cardsReviewed < 1)
        return;
    ActivityEvent event;
    event.date = dateProvider->now();
    event.id = QUuid::createUuid();
    event.kind = ActivityEvent::Kind::reviewed;
    event.title = reviewedCardsTitle(cardsReviewed);
    event.detail = deckTitle;
    event.count = cardsReviewed;
    progressRepository->recordActivity(event);
    if (onRecorded)
        onRecorded();
}

DailyGoal UpdateDailyGoalUseCase::execute(std::int64_t target) const
{
    // A target of 900 is stored as 500, and one of 0 as 1.
    const std::int64_t clamped = DailyGoalTargetLimits::clamped(target);
    // The completed count goes back unchanged with the new target, so only the target differs.
    const DailyGoal current = progressRepository->dailyGoal();
    progressRepository->setDailyGoalTarget(DailyGoal{clamped, current.completed});
    if (onUpdated)
        onUpdated();
    return progressRepository->dailyGoal();
}

} // namespace tavrel
