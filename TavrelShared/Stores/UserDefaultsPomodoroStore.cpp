#include "Stores/UserDefaultsPomodoroStore.h"

#include "Foundation/QtJson.h"
#include "Stores/UserDefaultsJSON.h"

#include <QMetaType>
#include <QVariant>

namespace tavrel {

namespace {

bool storedPomodoroFlag(const QSettings &defaults, const QString &key, bool fallback)
{
    const QVariant value = defaults.value(key);
    return value.typeId() == QMetaType::Bool ? value.toBool() : fallback;
}

} // namespace

PomodoroSettings UserDefaultsPomodoroStore::loadSettings()
{
    auto settings = UserDefaults::decodedData<PomodoroSettings>(*m_defaults, settingsKey);
    if (!settings)
        return PomodoroSettings();
    if (storedPomodoroFlag(*m_defaults, autoContinueDefaultKey, false))
        return *settings;
    m_defaults->setValue(autoContinueDefaultKey, true);
    if (!settings->autoContinue) {
        settings->autoContinue = true;
        saveSettings(*settings);
    }
    return *settings;
}

void UserDefaultsPomodoroStore::saveSettings(const PomodoroSettings &settings)
{
    // Settings written by this version already hold the user's choice of auto-continue; without the
    // marker the next read would take them for settings from before the default and turn it on again.
    if (UserDefaults::setEncodedData(*m_defaults, settingsKey, settings))
        m_defaults->setValue(autoContinueDefaultKey, true);
}

std::optional<PomodoroRun> UserDefaultsPomodoroStore::loadRun() const
{
    return UserDefaults::decodedData<PomodoroRun>(*m_defaults, m_runKey);
}

void UserDefaultsPomodoroStore::saveRun(const std::optional<PomodoroRun> &run)
{
    if (!run || !UserDefaults::setEncodedData(*m_defaults, m_runKey, *run))
        m_defaults->remove(m_runKey);
}

bool UserDefaultsPomodoroStore::isChimeEnabled() const
{
    return storedPomodoroFlag(*m_defaults, chimeKey, true);
}

void UserDefaultsPomodoroStore::setChimeEnabled(bool enabled)
{
    m_defaults->setValue(chimeKey, enabled);
}

} // namespace tavrel
