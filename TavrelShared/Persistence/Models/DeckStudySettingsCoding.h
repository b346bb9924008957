#pragma once

// The stored form of a scope's per-deck study settings (the settings row's `deckStudySettingsData`):
// one JSON array alternating each deck's upper-case identifier and its settings object (keys sorted),
// in the hash's order. The deck study settings store and the incoming settings write it alike.

#include "Study/DeckStudySettings.h"

#include <QByteArray>
#include <QHash>
#include <QUuid>

#include <optional>

namespace tavrel::persistence {

using DeckStudySettingsMap = QHash<QUuid, DeckStudySettings>;

// EncodingError when a value has no JSON form; nothing is written.
[[nodiscard]] QByteArray encodeDeckStudySettingsMap(const DeckStudySettingsMap &values);
// None when the bytes are not that form (a text that is not an identifier, an odd length, a settings
// object that does not decode). Each entry normalised; a deck listed twice keeps its last settings.
[[nodiscard]] std::optional<DeckStudySettingsMap> decodeDeckStudySettingsMap(const QByteArray &data);

} // namespace tavrel::persistence
