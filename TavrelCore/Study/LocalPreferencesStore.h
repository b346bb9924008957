#pragma once

// The device's local profile preferences (onboarding done, display name). Not scoped by data scope
// or account: they belong to the device. None of the operations fails.

#include "Study/DeckStudySettings.h"

namespace tavrel {

class LocalPreferencesStore {
public:
    virtual ~LocalPreferencesStore() = default;

    // The stored preferences with the display name trimmed, or the defaults.
    [[nodiscard]] virtual LocalPreferences loadPreferences() const = 0;
    // Stores the preferences with the display name trimmed.
    virtual void savePreferences(const LocalPreferences &preferences) = 0;
};

// Keeps the preferences in memory, trimmed on creation and on every save.
class InMemoryLocalPreferencesStore final : public LocalPreferencesStore {
public:
    explicit InMemoryLocalPreferencesStore(LocalPreferences current = LocalPreferences::defaultValue())
        : current(current.normalized())
    {
    }

    [[nodiscard]] LocalPreferences loadPreferences() const override { return current; }
    void savePreferences(const LocalPreferences &preferences) override { current = preferences.normalized(); }

    LocalPreferences current;
};

} // namespace tavrel
