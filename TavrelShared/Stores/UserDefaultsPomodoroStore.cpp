#include "Stores/UserDefaultsPomodoroStore.h"

#include "LearningHistory/ReleaseContractJSON.h"
#include "Stores/UserDefaults.h"

#include <QMetaType>
#include <QVariant>

namespace tavrel {

namespace {

template <typename T>
std::optional<T> storedPomodoroValue(const QSettings &defaults, const QString &key)
{
    const auto data = UserDefaults::data(defaults, key);
    if (!data)
        return std::nullopt;
    try {
        return ReleaseContractJSON::makeDecoder().decode<T>(std::string_view(data->constData(), std::size_t(data->size())));
    } catch (const Error &) {
    } catch (const nlohmann::json::exception &) {
    }
    return std::nullopt;
}

template <typename T>
bool storePomodoroValue(QSettings &defaults, const QString &key, const T &value)
{
    try {
        const std::string text = ReleaseContractJSON::makeEncoder().encode(value);
        defaults.setValue(key, QByteArray(text.data(), qsizetype(text.size())));
        return true;
    } catch (const Error &) {
        return false;
    }
}

bool storedPomodoroFlag(const QSettings &defaults, const QString &key, bool fallback)
{
    const QVariant value = defaults.value(key);
    return value.typeId() == QMetaType::Bool ? value.toBool() : fallback;
}

} // namespace

PomodoroSettings UserDefaultsPomodoroStore::loadSettings()
{
    auto settings = storedPomodoroValue<PomodoroSettings>(*m_defaults, settingsKey);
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
    storePomodoroValue(*m_defaults, settingsKey, settings);
}

std::optional<PomodoroRun> UserDefaultsPomodoroStore::loadRun() const
{
    return storedPomodoroValue<PomodoroRun>(*m_defaults, m_runKey);
}

void UserDefaultsPomodoroStore::saveRun(const std::optional<PomodoroRun> &run)
{
    if (!run || !storePomodoroValue(*m_defaults, m_runKey, *run))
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
