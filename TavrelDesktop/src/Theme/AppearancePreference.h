#pragma once

// The user's choice of appearance: follow the system, or always light or dark. Stored as its raw
// value under "settings.appearance.v1" in the application's user defaults.

#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <span>

class QSettings;

namespace tavrel {

enum class AppearancePreference { system, light, dark };

[[nodiscard]] std::span<const AppearancePreference> allAppearancePreferences();
[[nodiscard]] QString rawValue(AppearancePreference preference);
// Exact, case-sensitive match of a raw value.
[[nodiscard]] std::optional<AppearancePreference> appearancePreferenceFromRawValue(QStringView text);
[[nodiscard]] QString title(AppearancePreference preference);
[[nodiscard]] QString symbolName(AppearancePreference preference);
// The forced appearance: none for system, else whether it is dark.
[[nodiscard]] std::optional<bool> forcedDark(AppearancePreference preference);

[[nodiscard]] QString appearancePreferenceStorageKey();

// The stored preference: "light" and "dark" give their cases; nothing stored, "system" and any
// other value (such as the retired "sepia") give system. Nothing is written back.
[[nodiscard]] AppearancePreference storedAppearancePreference(const QSettings &defaults);
void storeAppearancePreference(QSettings &defaults, AppearancePreference preference);

} // namespace tavrel
