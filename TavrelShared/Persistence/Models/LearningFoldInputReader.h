#pragma once

// Everything the learning-event fold needs to rebuild one memory unit's scheduling state, read from
// the synced form of its events (the envelope kept on every event record), so that this device's
// events and those that arrived from other devices read alike. Reads only; repairs nothing.

#include "LearningHistory/LearningEventFold.h"
#include "ObjectStore/ModelContext.h"

#include <QString>
#include <QUuid>

namespace tavrel {

// The unit's reviews and its deck's policy events in stored row order (the fold orders them by
// their keys), one order key and one time zone per envelope read (the first of an id wins, reviews
// before policies) and the unit's checkpoint. Rows without an envelope, envelopes that do not decode
// or validate, and a checkpoint that does not decode are left out. Throws the object store's error
// when one of its three fetches fails; nothing partial is returned.
[[nodiscard]] LearningFoldInput readLearningFoldInput(store::ModelContext &context, const QString &scope,
                                                      const QUuid &memoryUnitID, const QUuid &deckID);

} // namespace tavrel
