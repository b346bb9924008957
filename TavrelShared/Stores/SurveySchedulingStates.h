#pragma once

// The scheduling states of one deck's cards as the progress survey reads them: from the card scheduling
// table (its scheduler-state columns, no JSON) with each card's first review state by row, in the deck's
// order. A card whose stored state is not in the canonical form has its stored text decoded as the deck
// repository decodes it, so every card reads as DeckRepository::cardSchedulingStates reads it, without
// its tags.

#include "Library/CardSchedulingState.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace tavrel::store {
class ModelContext;
}

namespace tavrel {

// None when the store cannot be read (a store opened without its derived tables).
[[nodiscard]] std::optional<QList<CardSchedulingState>>
readSurveySchedulingStates(store::ModelContext &context, const QString &scope, const QUuid &deckID);

} // namespace tavrel
