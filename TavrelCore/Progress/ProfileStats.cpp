/*
 * Fills the loaded profile with the streak and review total, then settles its name, preferring the
 * one chosen on this device.
 */
#include "Progress/ProfileStats.h"

#include "Foundation/DateProvider.h"
#include "Library/ProfileRepository.h"
#include "Progress/ProgressRepository.h"

namespace tavrel {

UserProfile LoadProfileStatsUseCase::execute() const
{
    UserProfile profile = profileRepository->loadProfile();
    profile.dayStreak = progressRepository->dayStreak(dateProvider->now());
    profile.totalCardsStudied = progressRepository->totalReviewCount();

    std::optional<QString> chosen = localDisplayName ? localDisplayName() : std::nullopt;
    if (chosen)
        chosen = chosen->trimmed();
    // Trimming the repository's name only tests it for blankness; a name with visible text keeps
    // its surrounding spaces.
    if (chosen && !chosen->isEmpty())
        profile.name = *chosen;
    else if (profile.name.trimmed().isEmpty())
        profile.name = defaultProfileName();
    return profile;
}

} // namespace tavrel
