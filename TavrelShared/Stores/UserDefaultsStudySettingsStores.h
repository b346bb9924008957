#pragma once

// The study settings as the application kept them in the user defaults before they moved into the
// object store: the session settings under "study.session.settings" and each deck's settings under
// "deck.study.settings." followed by the deck's upper-case identifier, as compact JSON. Only read at
// start-up now, to move earlier values into the object store. Nothing here fails: absent or
// undecodable data reads as the defaults, and a value that cannot be encoded is not written.

#include "Study/DeckStudySettingsStore.h"
#include "Study/StudySettingsStore.h"

#include <QSettings>
#include <QString>
#include <QUuid>

#include <memory>

namespace tavrel {

class UserDefaultsStudySettingsStore final : public StudySettingsStore {
public:
    static inline const QString key = QStringLiteral("study.session.settings");

    explicit UserDefaultsStudySettingsStore(std::shared_ptr<QSettings> defaults) : m_defaults(std::move(defaults)) {}

    [[nodiscard]] StudySessionSettings loadStudySettings() const override;
    void saveStudySettings(const StudySessionSettings &settings) override;

private:
    std::shared_ptr<QSettings> m_defaults;
};

class UserDefaultsDeckStudySettingsStore final : public DeckStudySettingsStore {
public:
    // "deck.study.settings." followed by the deck's identifier in upper case.
    [[nodiscard]] static QString key(const QUuid &deckID);

    explicit UserDefaultsDeckStudySettingsStore(std::shared_ptr<QSettings> defaults)
        : m_defaults(std::move(defaults))
    {
    }

    [[nodiscard]] DeckStudySettings settings(const QUuid &deckID) const override;
    void save(const DeckStudySettings &settings, const QUuid &deckID) override;

private:
    std::shared_ptr<QSettings> m_defaults;
};

} // namespace tavrel
