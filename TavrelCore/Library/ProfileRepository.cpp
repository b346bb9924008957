/*
 * Builds the starting profile; each call draws a new random id, so two defaults do not compare
 * equal.
 */
#include "Library/ProfileRepository.h"

#include <QUuid>

namespace tavrel {

UserProfile defaultUserProfile()
{
    UserProfile profile;
    profile.id = QUuid::createUuid();
    profile.name = defaultProfileName();
    profile.syncStatus = UserProfile::SyncStatus::localOnly;
    return profile;
}

} // namespace tavrel
