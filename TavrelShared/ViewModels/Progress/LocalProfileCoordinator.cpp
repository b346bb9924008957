/*
 * Holds the local preferences in memory beside their store, and save() writes the store before it
 * publishes, field by field.
 */
#include "ViewModels/Progress/LocalProfileCoordinator.h"

#include "Foundation/PublishedValue.h"
#include "Study/LocalPreferencesStore.h"

namespace tavrel {

// m_preferences is loaded through m_store, so m_store must stay declared before it, and the store
// must not be null.
LocalProfileCoordinator::LocalProfileCoordinator(std::shared_ptr<LocalPreferencesStore> store, QObject *parent)
    : QObject(parent), m_store(std::move(store)), m_preferences(m_store->loadPreferences())
{
}

void LocalProfileCoordinator::save(const LocalPreferences &preferences)
{
    const LocalPreferences normalized = preferences.normalized();
    m_store->savePreferences(normalized);
    publishValue(this, m_preferences.hasCompletedOnboarding, normalized.hasCompletedOnboarding,
                 &LocalProfileCoordinator::hasCompletedOnboardingChanged);
    publishValue(this, m_preferences.displayName, normalized.displayName,
                 &LocalProfileCoordinator::displayNameChanged);
}

} // namespace tavrel
