#pragma once

// What deleting a card asks of the store that remembers the note each card was drafted from, so the
// library's use cases need not know the notes.

#include <QList>
#include <QUuid>

namespace tavrel {

class CardOriginForgetting {
public:
    virtual ~CardOriginForgetting() = default;

    // Removes the cards' origins, skipping cards without one; on the store's error removes none.
    virtual void deleteOrigins(const QList<QUuid> &cardIDs) = 0;
};

} // namespace tavrel
