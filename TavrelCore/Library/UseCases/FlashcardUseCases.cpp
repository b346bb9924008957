/*
 * Puts the domain checks in front of the repository's card writes. Creation validates the cards,
 * then looks up their decks, then writes, so a rejected card stops the call before the store is
 * touched. Edits validate the card but do not look up its deck. Deletion works in two steps on two
 * collaborators, and a standard exception from the second is logged instead of reaching the
 * caller.
 */
#include "Library/UseCases/FlashcardUseCases.h"

#include "Foundation/DomainValidationError.h"
#include "Library/DeckRepository.h"
#include "Library/CardOriginForgetting.h"

#include <QLoggingCategory>
#include <QSet>

namespace tavrel {

Q_LOGGING_CATEGORY(libraryUseCasesLog, "library.usecases")

namespace {

// Remembers the decks already found, so cards in decks A, A and B cost two lookups, not three. An
// empty list passes without any lookup.
void requireDecks(const DeckRepository &repository, const QList<Flashcard> &cards)
{
    QSet<QUuid> found;
    for (const Flashcard &card : cards) {
        if (found.contains(card.deckId))
            continue;
        if (!repository.deckMetadata(card.deckId))
            throw DomainValidationError(DomainValidationError::Case::deckNotFound);
        found.insert(card.deckId);
    }
}

} // namespace

void CreateFlashcardUseCase::execute(const QList<Flashcard> &cards) const
{
    for (const Flashcard &card : cards)
        card.validate();
    requireDecks(*deckRepository, cards);
    deckRepository->createCards(cards);
}

void CreateFlashcardUseCase::execute(const Flashcard &card) const
{
    card.validate();
    requireDecks(*deckRepository, {card});
    deckRepository->createFlashcard(card);
}

void UpdateFlashcardUseCase::execute(const Flashcard &card) const
{
    card.validate();
    deckRepository->updateFlashcard(card);
}

void UpdateFlashcardUseCase::execute(const Flashcard &card, const std::optional<SyncEditBaseline> &editedFrom) const
{
    card.validate();
    deckRepository->updateCard(card, editedFrom);
}

std::optional<SyncEditBaseline> UpdateFlashcardUseCase::editBaseline(const QUuid &forCard) const
{
    return deckRepository->editBaseline(forCard);
}

void DeleteFlashcardUseCase::execute(const QUuid &id) const
{
    // An exception here leaves the method at once, so the note origin is kept for a card that was
    // not deleted.
    deckRepository->deleteFlashcard(id);
    if (!noteOrigins)
        return;
    try {
        noteOrigins->deleteOrigins({id});
    } catch (const std::exception &error) {
        // The card is gone either way; a stale origin record only costs a lookup.
        qCWarning(libraryUseCasesLog) << "could not forget the note origin of a deleted card:" << error.what();
    }
}

} // namespace tavrel
