#pragma once

#include "Library/LibraryEntities.h"

#include <QList>
#include <QString>
#include <QUuid>

namespace tavrel {

// A built review session: the deck and its cards in the order they are shown.
struct StudySession {
    QUuid deckId;
    QString deckTitle;
    QList<Flashcard> cards;

    [[nodiscard]] qsizetype count() const { return cards.size(); }

    friend bool operator==(const StudySession &, const StudySession &) = default;
};

} // namespace tavrel
