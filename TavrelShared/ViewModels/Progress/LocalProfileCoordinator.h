#pragma once

// The device's local profile as the screens see it: the display name chosen on this device and whether
// onboarding is done, read once from the local preferences and published again after every save.

#include "Study/DeckStudySettings.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace tavrel {

class LocalPreferencesStore;

class LocalProfileCoordinator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application container owns the local profile.")
    // As stored: may be empty.
    Q_PROPERTY(QString displayName READ displayName NOTIFY displayNameChanged)
    Q_PROPERTY(bool hasCompletedOnboarding READ hasCompletedOnboarding NOTIFY hasCompletedOnboardingChanged)

public:
    // Reads the stored preferences; unreadable ones read as the defaults and stay stored as they are.
    explicit LocalProfileCoordinator(std::shared_ptr<LocalPreferencesStore> store, QObject *parent = nullptr);

    [[nodiscard]] const LocalPreferences &preferences() const { return m_preferences; }
    [[nodiscard]] QString displayName() const { return m_preferences.displayName; }
    [[nodiscard]] bool hasCompletedOnboarding() const { return m_preferences.hasCompletedOnboarding; }
    // The trimmed display name, none when nothing is left of it.
    [[nodiscard]] std::optional<QString> resolvedDisplayName() const { return m_preferences.resolvedDisplayName(); }

    // Stores the preferences (display name trimmed) and publishes what changed. The store never fails.
    void save(const LocalPreferences &preferences);

signals:
    void displayNameChanged();
    void hasCompletedOnboardingChanged();

private:
    std::shared_ptr<LocalPreferencesStore> m_store;
    LocalPreferences m_preferences;
};

} // namespace tavrel
