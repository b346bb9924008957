#include "Stores/UserDefaultsStudySettingsStores.h"

#include "Foundation/PersistenceJSON.h"
#include "Foundation/QtJson.h"
#include "Foundation/Uuid.h"
#include "Stores/UserDefaults.h"

namespace tavrel {

namespace {

// The value stored under the key, decoded and normalised; none when absent or undecodable.
template <typename T>
std::optional<T> storedStudySettings(const QSettings &defaults, const QString &key)
{
    const auto data = UserDefaults::data(defaults, key);
    if (!data)
        return std::nullopt;
    try {
        const nlohmann::json tree =
            PersistenceJSON::decoder().decode(std::string_view(data->constData(), std::size_t(data->size())));
        return tree.get<T>().normalized();
    } catch (const Error &) {
    } catch (const nlohmann::json::exception &) {
    }
    return std::nullopt;
}

template <typename T>
void storeStudySettings(QSettings &defaults, const QString &key, const T &settings)
{
    try {
        const std::string text = PersistenceJSON::encoder().encode(nlohmann::json(settings.normalized()));
        defaults.setValue(key, QByteArray(text.data(), qsizetype(text.size())));
    } catch (const Error &) {
        // Nothing is reported: the stored value stays as it was.
    }
}

} // namespace

StudySessionSettings UserDefaultsStudySettingsStore::loadStudySettings() const
{
    return storedStudySettings<StudySessionSettings>(*m_defaults, key).value_or(StudySessionSettings::defaultValue());
}

void UserDefaultsStudySettingsStore::saveStudySettings(const StudySessionSettings &settings)
{
    storeStudySettings(*m_defaults, key, settings);
}

QString UserDefaultsDeckStudySettingsStore::key(const QUuid &deckID)
{
    return QStringLiteral("deck.study.settings.") + uuidUpperText(deckID);
}

DeckStudySettings UserDefaultsDeckStudySettingsStore::settings(const QUuid &deckID) const
{
    return storedStudySettings<DeckStudySettings>(*m_defaults, key(deckID)).value_or(DeckStudySettings::defaultValue());
}

void UserDefaultsDeckStudySettingsStore::save(const DeckStudySettings &settings, const QUuid &deckID)
{
    storeStudySettings(*m_defaults, key(deckID), settings);
}

} // namespace tavrel
