#pragma once

#include "CardContent/CardTag.h"
#include "Library/LibraryEntities.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

namespace tavrel {

// Tag work across many cards for the card grid: selection by tags, search by
// tag text, and assigning, removing and renaming one tag. Pure functions over
// card lists; the caller persists what comes back.
struct CardTagOperations {
    CardTagOperations() = delete;

    // Cards carrying any of the tags, in input order; every card when the set is empty.
    [[nodiscard]] static QList<Flashcard> cards(const QList<Flashcard> &cards, const QSet<QUuid> &matchingTagIDs);
    // Cards with a tag whose normalised name contains the normalised query; every card for a blank query.
    [[nodiscard]] static QList<Flashcard> search(const QString &query, const QList<Flashcard> &cards);
    // Adds the tag to each selected card (Flashcard::addTag decides whether it may).
    static void assign(const CardTag &tag, const QSet<QUuid> &cardIDs, QList<Flashcard> &cards);
    // Removes the tag identity from each selected card.
    static void remove(const QUuid &tagID, const QSet<QUuid> &cardIDs, QList<Flashcard> &cards);
    // Renames the tag identity on every card; neither validity nor duplicates are checked.
    static void rename(const QUuid &tagID, const QString &newName, QList<Flashcard> &cards);
};

// A card whose sides are written in the legacy form (the built-in sample
// decks): the document is CardContentDocument::fromLegacySides(front, back).
[[nodiscard]] Flashcard flashcardFromLegacySides(const QUuid &id, const QUuid &deckId, std::optional<QUuid> noteID,
                                                 std::int64_t templateOrdinal, CardDirection direction, QList<CardTag> tags,
                                                 std::optional<QUuid> memoryUnitID, CardType type, const CardSide &front,
                                                 const CardSide &back, QList<AnswerOption> options = {},
                                                 ReviewState reviewState = {},
                                                 std::optional<SchedulerState> schedulerState = std::nullopt);

} // namespace tavrel
