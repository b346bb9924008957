#pragma once

// Creating, changing and deleting cards. A card is validated before any write;
// a new card must name an active deck, because a store drops a card whose deck
// is gone and the caller would otherwise take the card as saved.

#include "Foundation/SyncEditBaseline.h"
#include "Library/LibraryEntities.h"

#include <QList>
#include <QUuid>

#include <memory>
#include <optional>

namespace tavrel {

class DeckRepository;
class CardOriginForgetting;

struct CreateFlashcardUseCase {
    std::shared_ptr<DeckRepository> deckRepository;

    explicit CreateFlashcardUseCase(std::shared_ptr<DeckRepository> deckRepository)
        : deckRepository(std::move(deckRepository))
    {
    }

    // Every card is validated and its deck looked up before the one write of the
    // list; the first failure stops everything. deckNotFound for a missing deck.
    void execute(const QList<Flashcard> &cards) const;
    void execute(const Flashcard &card) const;
};

struct UpdateFlashcardUseCase {
    std::shared_ptr<DeckRepository> deckRepository;

    explicit UpdateFlashcardUseCase(std::shared_ptr<DeckRepository> deckRepository)
        : deckRepository(std::move(deckRepository))
    {
    }

    void execute(const Flashcard &card) const;
    // The edit with the server revisions it started from.
    void execute(const Flashcard &card, const std::optional<SyncEditBaseline> &editedFrom) const;
    [[nodiscard]] std::optional<SyncEditBaseline> editBaseline(const QUuid &forCard) const;
};

struct DeleteFlashcardUseCase {
    std::shared_ptr<CardOriginForgetting> noteOrigins; // may be absent
    std::shared_ptr<DeckRepository> deckRepository;

    explicit DeleteFlashcardUseCase(std::shared_ptr<DeckRepository> deckRepository,
                                    std::shared_ptr<CardOriginForgetting> noteOrigins = nullptr)
        : noteOrigins(std::move(noteOrigins)), deckRepository(std::move(deckRepository))
    {
    }

    // Deletes the card, then forgets its study-note origin; a failure of the
    // second step is ignored, the card stays deleted.
    void execute(const QUuid &id) const;
};

} // namespace tavrel
