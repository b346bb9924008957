/*
 * Copies earlier study settings from QSettings into the object store in two passes, first the
 * session settings, then those of each deck. Both passes skip what the store already holds and
 * whatever equals the defaults. A standard exception from a save is logged and not passed on, so a
 * failed session save does not keep the deck pass from running.
 */
#include "Stores/EarlierStudySettingsMove.h"

#include "Foundation/Error.h"
#include "Library/DeckRepository.h"
#include "Stores/StoredStudySettingsStores.h"
#include "Stores/UserDefaultsStudySettingsStores.h"

#include <QLoggingCategory>

namespace tavrel {

namespace {

Q_LOGGING_CATEGORY(earlierStudySettingsLog, "settings.study.move")

void moveEarlierSessionSettings(const std::shared_ptr<QSettings> &defaults, StoredStudySettingsStore &sessionStore)
{
    const auto row = sessionStore.fetchSettingsRow(false);
    // The row can exist without session settings, so finding a row is not enough to end the move.
    if (row && row.studySessionData())
        return;
    const StudySessionSettings earlier = UserDefaultsStudySettingsStore(defaults).loadStudySettings();
    if (earlier == StudySessionSettings::defaultValue())
        return;
    try {
        sessionStore.saveStudySettings(earlier);
        qCInfo(earlierStudySettingsLog) << "Moved the earlier session settings into the store";
    } catch (const std::exception &error) {
        qCWarning(earlierStudySettingsLog) << "The earlier session settings stay for the next start:" << error.what();
    }
}

void moveEarlierDeckSettings(const std::shared_ptr<QSettings> &defaults, StoredDeckStudySettingsStore &deckStore,
                             const DeckRepository &decks)
{
    if (!deckStore.loadValues()) {
        qCWarning(earlierStudySettingsLog) << "The stored deck settings cannot be read; nothing is moved into them";
        return;
    }
    const UserDefaultsDeckStudySettingsStore earlierStore(defaults);
    const DeckStudySettings defaultSettings = DeckStudySettings::defaultValue();
    qsizetype moved = 0;
    for (const Deck &deck : decks.allDeckMetadata()) {
        // Being stored is what counts, not the value: a deck whose stored settings equal the
        // defaults keeps them, even if its earlier settings differ.
        if (deckStore.values().contains(deck.id))
            continue;
        const DeckStudySettings earlier = earlierStore.settings(deck.id);
        if (earlier == defaultSettings)
            continue;
        deckStore.setValue(deck.id, earlier);
        ++moved;
    }
    // Without this return, a start with nothing to move would still write the deck values.
    if (moved == 0)
        return;
    try {
        deckStore.persistValues();
        qCInfo(earlierStudySettingsLog) << "Moved the earlier settings of" << moved << "decks into the store";
    } catch (const std::exception &error) {
        qCWarning(earlierStudySettingsLog) << "The earlier deck settings stay for the next start:" << error.what();
    }
}

} // namespace

void moveEarlierStudySettings(const std::shared_ptr<QSettings> &defaults, StoredStudySettingsStore &sessionStore,
                              StoredDeckStudySettingsStore &deckStore, const DeckRepository &decks)
{
    moveEarlierSessionSettings(defaults, sessionStore);
    moveEarlierDeckSettings(defaults, deckStore, decks);
}

} // namespace tavrel
