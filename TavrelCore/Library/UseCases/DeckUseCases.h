#pragma once

// Creating, changing and deleting decks. Every change tests the request against
// the library as the repository returns it, validates the deck and only then
// writes; the checks raise DomainValidationError, the write passes the store's
// error on unchanged.

#include "Library/LibraryEntities.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace tavrel {

class DeckRepository;

struct CreateDeckUseCase {
    std::shared_ptr<DeckRepository> deckRepository;

    explicit CreateDeckUseCase(std::shared_ptr<DeckRepository> deckRepository)
        : deckRepository(std::move(deckRepository))
    {
    }

    // A new unfiled or filed deck: fresh id, no cards, scheduled with FSRS 6.
    Deck execute(const QString &title, const QString &subtitle, const std::optional<QUuid> &folderId,
                 const QString &symbolName, DeckAccent accent) const;
    void execute(const Deck &deck) const;
    // The deck and its cards in one write. Every card is validated first, and
    // each must belong to this deck or to an active one (else deckNotFound).
    void execute(const Deck &deck, const QList<Flashcard> &withCards) const;
};

struct UpdateDeckUseCase {
    std::shared_ptr<DeckRepository> deckRepository;

    explicit UpdateDeckUseCase(std::shared_ptr<DeckRepository> deckRepository)
        : deckRepository(std::move(deckRepository))
    {
    }

    void execute(const Deck &deck) const;
};

struct RenameDeckUseCase {
    std::shared_ptr<DeckRepository> deckRepository;

    explicit RenameDeckUseCase(std::shared_ptr<DeckRepository> deckRepository)
        : deckRepository(std::move(deckRepository))
    {
    }

    // The deck as read back after the write (as saved when the read finds nothing).
    Deck execute(const QUuid &id, const QString &title) const;
};

struct MoveDeckUseCase {
    std::shared_ptr<DeckRepository> deckRepository;

    explicit MoveDeckUseCase(std::shared_ptr<DeckRepository> deckRepository)
        : deckRepository(std::move(deckRepository))
    {
    }

    // Moves the deck into the folder (absent: unfiled); the title must be free there.
    Deck execute(const QUuid &id, const std::optional<QUuid> &toFolder) const;
};

struct DeleteDeckUseCase {
    std::shared_ptr<DeckRepository> deckRepository;

    explicit DeleteDeckUseCase(std::shared_ptr<DeckRepository> deckRepository)
        : deckRepository(std::move(deckRepository))
    {
    }

    void execute(const QUuid &id) const;
};

struct LoadDeckDetailUseCase {
    std::shared_ptr<DeckRepository> deckRepository;

    explicit LoadDeckDetailUseCase(std::shared_ptr<DeckRepository> deckRepository)
        : deckRepository(std::move(deckRepository))
    {
    }

    // The active deck with its cards.
    [[nodiscard]] std::optional<Deck> execute(const QUuid &deckId) const;
};

} // namespace tavrel
