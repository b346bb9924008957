#pragma once

// The profile section's figures: the repository's profile completed with the
// day streak, the number of cards studied and the name chosen on this device.

#include "Library/LibraryRecords.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tavrel {

class DateProvider;
class ProfileRepository;
class ProgressRepository;

struct LoadProfileStatsUseCase {
    std::shared_ptr<ProfileRepository> profileRepository;
    std::shared_ptr<ProgressRepository> progressRepository;
    std::shared_ptr<DateProvider> dateProvider;
    // The display name chosen on this device; an empty function counts as none.
    std::function<std::optional<QString>()> localDisplayName;

    LoadProfileStatsUseCase(std::shared_ptr<ProfileRepository> profileRepository,
                            std::shared_ptr<ProgressRepository> progressRepository,
                            std::shared_ptr<DateProvider> dateProvider,
                            std::function<std::optional<QString>()> localDisplayName = {})
        : profileRepository(std::move(profileRepository))
        , progressRepository(std::move(progressRepository))
        , dateProvider(std::move(dateProvider))
        , localDisplayName(std::move(localDisplayName))
    {
    }

    // Never fails. The name is the local display name trimmed, when something is
    // left of it; otherwise the repository's, or the neutral default name when
    // the repository gives a blank one.
    [[nodiscard]] UserProfile execute() const;
};

} // namespace tavrel
