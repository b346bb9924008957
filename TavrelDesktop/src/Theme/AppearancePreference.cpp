/*
 * Maps each appearance choice to its stored text, title, symbol and forced darkness, and keeps the
 * choice in QSettings. Writing goes through rawValue and reading through its inverse, under one
 * key, so changing a raw value or the key makes choices saved earlier read as system.
 */
#include "AppearancePreference.h"

#include <QSettings>

namespace tavrel {

std::span<const AppearancePreference> allAppearancePreferences()
{
    // Static because the returned span only points at the array. The lookup by raw value walks
    // this list, so a case missing here could be stored but would read back as system.
    static constexpr std::array values{AppearancePreference::system, AppearancePreference::light,
                                       AppearancePreference::dark};
    return values;
}

QString rawValue(AppearancePreference preference)
{
    switch (preference) {
    case AppearancePreference::system:
        return QStringLiteral("system");
    case AppearancePreference::light:
        return QStringLiteral("light");
    case AppearancePreference::dark:
        return QStringLiteral("dark");
    }
    return {};
}

std::optional<AppearancePreference> appearancePreferenceFromRawValue(QStringView text)
{
    for (AppearancePreference preference : allAppearancePreferences())
        if (rawValue(preference) == text)
            return preference;
    return std::nullopt;
}

QString title(AppearancePreference preference)
{
    switch (preference) {
    case AppearancePreference::system:
        return QStringLiteral("System");
    case AppearancePreference::light:
        return QStringLiteral("Light");
    case AppearancePreference::dark:
        return QStringLiteral("Dark");
    }
    return {};
}

QString symbolName(AppearancePreference preference)
{
    switch (preference) {
    case AppearancePreference::system:
        return QStringLiteral("circle.lefthalf.filled");
    case AppearancePreference::light:
        return QStringLiteral("sun.max.fill");
    case AppearancePreference::dark:
        return QStringLiteral("moon.fill");
    }
    return {};
}

std::optional<bool> forcedDark(AppearancePreference preference)
{
    switch (preference) {
    case AppearancePreference::system:
        return std::nullopt;
    case AppearancePreference::light:
        return false;
    case AppearancePreference::dark:
        return true;
    }
    return std::nullopt;
}

QString appearancePreferenceStorageKey()
{
    return QStringLiteral("settings.appearance.v1");
}

AppearancePreference storedAppearancePreference(const QSettings &defaults)
{
    // A key that was never written gives an invalid QVariant, which fails the type test below. A
    // stored "Dark" passes that test but matches no raw value, so value_or turns it into system.
    const QVariant stored = defaults.value(appearancePreferenceStorageKey());
    if (stored.typeId() != QMetaType::QString)
        return AppearancePreference::system;
    return appearancePreferenceFromRawValue(stored.toString()).value_or(AppearancePreference::system);
}

void storeAppearancePreference(QSettings &defaults, AppearancePreference preference)
{
    defaults.setValue(appearancePreferenceStorageKey(), rawValue(preference));
}

} // namespace tavrel
