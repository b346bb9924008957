/*
 * Runs each deck change through checkedDeck and hands the repository the deck it returns, not the
 * caller's, so the trimmed title is what gets stored. Renaming and moving first fetch the deck,
 * alter one field and then check the whole. Deleting and loading pass straight through.
 */
#include "Library/UseCases/DeckUseCases.h"

#include "Foundation/DomainValidationError.h"
#include "Foundation/LibraryText.h"
#include "Library/DeckRepository.h"
#include "Library/UseCases/LibraryChecks.h"

#include <QSet>

namespace tavrel {

namespace {

// The title trimmed, the folder present, the deck valid and its title free.
Deck checkedDeck(const DeckRepository &repository, Deck deck)
{
    // Trimming comes first so that the later checks see the title to be stored: " Verbs " is
    // tested as "Verbs". The folder is checked before the deck itself, so a missing folder is
    // reported ahead of an invalid title.
    deck.title = trimmedLibraryText(deck.title);
    libraryChecks::requireFolder(repository, deck.folderId);
    deck.validate();
    libraryChecks::requireUniqueDeckTitle(repository, deck);
    return deck;
}

Deck readBack(const DeckRepository &repository, const Deck &saved)
{
    // The write has already gone through by now, so finding no deck is not treated as a failure.
    if (auto stored = repository.fetchDeck(saved.id))
        return *stored;
    return saved;
}

} // namespace

Deck CreateDeckUseCase::execute(const QString &title, const QString &subtitle, const std::optional<QUuid> &folderId,
                                const QString &symbolName, DeckAccent accent) const
{
    Deck deck;
    deck.id = QUuid::createUuid();
    deck.folderId = folderId;
    deck.title = title;
    deck.subtitle = subtitle;
    deck.symbolName = symbolName;
    deck.accent = accent;
    deck.scheduler = SchedulerDescriptor::fsrs6();
    deck = checkedDeck(*deckRepository, std::move(deck));
    deckRepository->createDeck(deck);
    // Returns the checked deck with its trimmed title, without the read back that renaming and
    // moving do.
    return deck;
}

void CreateDeckUseCase::execute(const Deck &deck) const
{
    deckRepository->createDeck(checkedDeck(*deckRepository, deck));
}

void CreateDeckUseCase::execute(const Deck &deck, const QList<Flashcard> &withCards) const
{
    const Deck checked = checkedDeck(*deckRepository, deck);
    // Every card is validated before the first deck lookup, so an invalid card is reported ahead
    // of an unknown deck.
    for (const Flashcard &card : withCards)
        card.validate();
    // A store drops a card whose deck does not exist; refuse it here instead of
    // reporting cards as created that were never stored.
    QSet<QUuid> knownDecks{checked.id};
    for (const Flashcard &card : withCards) {
        // The set starts with the new deck, which is not stored yet and would fail the lookup.
        // Other decks are looked up once each: 200 cards of one existing deck cost a single query.
        if (knownDecks.contains(card.deckId))
            continue;
        if (!deckRepository->deckMetadata(card.deckId))
            throw DomainValidationError(DomainValidationError::Case::deckNotFound);
        knownDecks.insert(card.deckId);
    }
    deckRepository->createDeckWithCards(checked, withCards);
}

void UpdateDeckUseCase::execute(const Deck &deck) const
{
    deckRepository->updateDeck(checkedDeck(*deckRepository, deck));
}

Deck RenameDeckUseCase::execute(const QUuid &id, const QString &title) const
{
    std::optional<Deck> deck = deckRepository->fetchDeck(id);
    if (!deck)
        throw DomainValidationError(DomainValidationError::Case::deckNotFound);
    deck->title = title;
    const Deck checked = checkedDeck(*deckRepository, std::move(*deck));
    deckRepository->updateDeck(checked);
    return readBack(*deckRepository, checked);
}

Deck MoveDeckUseCase::execute(const QUuid &id, const std::optional<QUuid> &toFolder) const
{
    std::optional<Deck> deck = deckRepository->fetchDeck(id);
    if (!deck)
        throw DomainValidationError(DomainValidationError::Case::deckNotFound);
    // The folder is set before the check, so the title is compared with those in the destination,
    // not in the folder being left.
    deck->folderId = toFolder;
    const Deck checked = checkedDeck(*deckRepository, std::move(*deck));
    deckRepository->updateDeck(checked);
    return readBack(*deckRepository, checked);
}

void DeleteDeckUseCase::execute(const QUuid &id) const
{
    // No lookup comes first, unlike renaming; what an unknown id leads to is up to the repository.
    deckRepository->deleteDeck(id);
}

std::optional<Deck> LoadDeckDetailUseCase::execute(const QUuid &deckId) const
{
    return deckRepository->fetchDeck(deckId);
}

} // namespace tavrel
