#pragma once

// The start-up move of the study settings the application kept in the user defaults into the object
// store, in the data scope selected at that moment. The application container runs it every time it
// is built, after building the two object-store settings stores and before handing them out.

#include <QSettings>

#include <memory>

namespace tavrel {

class DeckRepository;
class StoredDeckStudySettingsStore;
class StoredStudySettingsStore;

// The object store always wins, and the user-defaults values are never removed or rewritten:
// - session settings move only while the scope's settings row holds none, and only when the earlier
//   value differs from the defaults; they are saved through `sessionStore`;
// - each active deck of `decks` without stored settings takes its earlier value when that differs from
//   the defaults; all such decks are saved in one write through `deckStore`. Nothing moves while the
//   stored per-deck value cannot be read: it stays in place for a save by the user to replace.
// Nothing is reported: a failed save leaves the earlier value to be moved at the next start.
void moveEarlierStudySettings(const std::shared_ptr<QSettings> &defaults, StoredStudySettingsStore &sessionStore,
                              StoredDeckStudySettingsStore &deckStore, const DeckRepository &decks);

} // namespace tavrel
