#pragma once

// Where the user's profile comes from. The figures of the profile section are
// completed from the progress store and the display name chosen on this
// device (LoadProfileStatsUseCase); the repository gives the rest.

#include "Library/LibraryRecords.h"

#include <QString>

namespace tavrel {

class ProfileRepository {
public:
    virtual ~ProfileRepository() = default;

    // Never fails.
    [[nodiscard]] virtual UserProfile loadProfile() const = 0;
};

// The name shown while the user has not chosen one: neutral, never a sample person.
[[nodiscard]] inline QString defaultProfileName()
{
    return QStringLiteral("Learner");
}

// A local profile: a fresh id, the default name, no handle, local only, no figures yet.
[[nodiscard]] UserProfile defaultUserProfile();

// Answers one profile kept in memory, the default one unless another is given.
// It is the profile repository of a real user as much as of previews: the
// name the user chose on this device replaces the default one.
class InMemoryProfileRepository final : public ProfileRepository {
public:
    explicit InMemoryProfileRepository(UserProfile profile = defaultUserProfile()) : profile(std::move(profile)) {}

    [[nodiscard]] UserProfile loadProfile() const override { return profile; }

    UserProfile profile;
};

} // namespace tavrel
