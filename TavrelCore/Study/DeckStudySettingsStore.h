#pragma once

#include "Study/DeckStudySettings.h"

#include <QHash>
#include <QUuid>

namespace tavrel {

// Per-deck study options.
class DeckStudySettingsStore {
public:
    virtual ~DeckStudySettingsStore() = default;

    // The deck's stored settings, or the defaults when it has none.
    [[nodiscard]] virtual DeckStudySettings settings(const QUuid &deckID) const = 0;
    // Stores the normalised settings for the deck. A store that can fail throws its error and keeps
    // what it had.
    virtual void save(const DeckStudySettings &settings, const QUuid &deckID) = 0;
};

// Keeps the settings in memory; never fails.
class InMemoryDeckStudySettingsStore final : public DeckStudySettingsStore {
public:
    [[nodiscard]] DeckStudySettings settings(const QUuid &deckID) const override
    {
        return m_settings.value(deckID, DeckStudySettings::defaultValue());
    }
    void save(const DeckStudySettings &settings, const QUuid &deckID) override
    {
        m_settings.insert(deckID, settings.normalized());
    }

private:
    QHash<QUuid, DeckStudySettings> m_settings;
};

} // namespace tavrel
