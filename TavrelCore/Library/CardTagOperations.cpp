/*
 * Selects and edits cards through the tags that each card holds as its own copies. The two
 * selections return copied cards in input order, while assign, remove and rename change the
 * caller's list in place. As a tag is repeated in each card that carries it, a rename reaches only
 * the cards in the list it is given.
 */
#include "Library/CardTagOperations.h"

namespace tavrel {

QList<Flashcard> CardTagOperations::cards(const QList<Flashcard> &cards, const QSet<QUuid> &matchingTagIDs)
{
    if (matchingTagIDs.isEmpty())
        return cards;
    QList<Flashcard> matching;
    for (const Flashcard &card : cards) {
        for (const CardTag &tag : card.tags) {
            if (matchingTagIDs.contains(tag.id)) {
                matching.append(card);
                // Stops at the first hit, as a card with two matching tags would otherwise be
                // appended twice.
                break;
            }
        }
    }
    return matching;
}

QList<Flashcard> CardTagOperations::search(const QString &query, const QList<Flashcard> &cards)
{
    // Uses the normalisation that rename applies to stored names, so both sides of the comparison
    // have one form. The early return matters: every string contains the empty one, so the loop
    // would drop just the untagged cards.
    const QString normalized = CardTag::normalize(query);
    if (normalized.isEmpty())
        return cards;
    QList<Flashcard> matching;
    for (const Flashcard &card : cards) {
        for (const CardTag &tag : card.tags) {
            if (tag.normalizedName.contains(normalized)) {
                matching.append(card);
                break;
            }
        }
    }
    return matching;
}

// Ids in `cardIDs` that match no card in the list are passed over silently.
void CardTagOperations::assign(const CardTag &tag, const QSet<QUuid> &cardIDs, QList<Flashcard> &cards)
{
    for (Flashcard &card : cards) {
        if (cardIDs.contains(card.id))
            card.addTag(tag);
    }
}

void CardTagOperations::remove(const QUuid &tagID, const QSet<QUuid> &cardIDs, QList<Flashcard> &cards)
{
    for (Flashcard &card : cards) {
        if (cardIDs.contains(card.id))
            card.removeTag(tagID);
    }
}

void CardTagOperations::rename(const QUuid &tagID, const QString &newName, QList<Flashcard> &cards)
{
    // Computed once, since it depends on the new name alone. Both name fields must change
    // together, or search would keep matching the old name.
    const QString normalized = CardTag::normalize(newName);
    for (Flashcard &card : cards) {
        for (CardTag &tag : card.tags) {
            if (tag.id == tagID) {
                tag.name = newName;
                tag.normalizedName = normalized;
            }
        }
    }
}

Flashcard flashcardFromLegacySides(const QUuid &id, const QUuid &deckId, std::optional<QUuid> noteID, std::int64_t templateOrdinal,
                                   CardDirection direction, QList<CardTag> tags, std::optional<QUuid> memoryUnitID, CardType type,
                                   const CardSide &front, const CardSide &back, QList<AnswerOption> options, ReviewState reviewState,
                                   std::optional<SchedulerState> schedulerState)
{
    // The sides are only read to build the document; the lists and states taken by value are moved
    // on rather than copied again.
    return Flashcard::make(id, deckId, noteID, templateOrdinal, direction, std::move(tags), memoryUnitID, type,
                           CardContentDocument::fromLegacySides(front, back), std::move(options), std::move(reviewState),
                           std::move(schedulerState));
}

} // namespace tavrel
