/*
 * Reads and writes study settings as JSON, under one fixed key for sessions and one key per deck.
 * Loading normalises what it decodes and saving normalises before encoding, so both directions
 * apply the same rules.
 */
#include "Stores/UserDefaultsStudySettingsStores.h"

#include "Foundation/QtJson.h"
#include "Foundation/Uuid.h"
#include "Stores/UserDefaultsJSON.h"

namespace tavrel {

namespace {

// The value stored under the key, normalised; none when absent or undecodable.
template <typename T>
std::optional<T> storedStudySettings(const QSettings &defaults, const QString &key)
{
    const auto settings = UserDefaults::decodedData<T>(defaults, key);
    // Only the returned value is normalised; the stored bytes stay as they were until the next
    // save.
    return settings ? std::optional<T>(settings->normalized()) : std::nullopt;
}

} // namespace

StudySessionSettings UserDefaultsStudySettingsStore::loadStudySettings() const
{
    return storedStudySettings<StudySessionSettings>(*m_defaults, key).value_or(StudySessionSettings::defaultValue());
}

void UserDefaultsStudySettingsStore::saveStudySettings(const StudySessionSettings &settings)
{
    // The result is dropped: if encoding fails, the next load still gives the earlier settings.
    UserDefaults::setEncodedData(*m_defaults, key, settings.normalized());
}

QString UserDefaultsDeckStudySettingsStore::key(const QUuid &deckID)
{
    // Loading and saving both build their key here, so a changed prefix would leave settings
    // already stored unfound.
    return QStringLiteral("deck.study.settings.") + uuidUpperText(deckID);
}

DeckStudySettings UserDefaultsDeckStudySettingsStore::settings(const QUuid &deckID) const
{
    return storedStudySettings<DeckStudySettings>(*m_defaults, key(deckID)).value_or(DeckStudySettings::defaultValue());
}

void UserDefaultsDeckStudySettingsStore::save(const DeckStudySettings &settings, const QUuid &deckID)
{
    UserDefaults::setEncodedData(*m_defaults, key(deckID), settings.normalized());
}

} // namespace tavrel
