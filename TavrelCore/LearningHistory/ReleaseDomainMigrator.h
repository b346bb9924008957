#pragma once

// Converts a library of the earlier card model into the release domain. A pure function: it reads no
// store, checks nothing and cannot fail.

#include "LearningHistory/ReleaseDomain.h"

#include <QList>

namespace tavrel {

struct Deck;

namespace ReleaseScheduling {
// The target probability of recall at a memory unit's due moment.
inline constexpr double defaultDesiredRetention = 0.9;
} // namespace ReleaseScheduling

namespace ReleaseDomainMigrator {
// One release deck per deck and one note, card and memory unit per card, in input order; the i-th note,
// card and memory unit come from the same card. Identifiers are taken over; notes are never merged.
// Each memory unit's state is the SM-2 state of the card's review state (its stored scheduler state
// is ignored), and a card's deck is the enclosing deck whatever the card itself says.
[[nodiscard]] ReleaseDomainSnapshot migrate(const QList<Deck> &decks);
} // namespace ReleaseDomainMigrator

} // namespace tavrel
