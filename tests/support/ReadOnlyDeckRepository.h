#pragma once

#include "Library/DeckRepository.h"

namespace tavrel::testing {

// Base of the tests' hand-made libraries: every write is accepted and dropped,
// so a fake spells out only the reads its test is about.
class ReadOnlyDeckRepository : public DeckRepository {
public:
    void saveReviewState(const ReviewState &, const QUuid &, const QUuid &) override {}
    void createFolder(const Folder &) override {}
    void updateFolder(const Folder &) override {}
    void deleteFolder(const QUuid &) override {}
    void createDeck(const Deck &) override {}
    void updateDeck(const Deck &) override {}
    void deleteDeck(const QUuid &) override {}
    void createFlashcard(const Flashcard &) override {}
    void updateFlashcard(const Flashcard &) override {}
    void deleteFlashcard(const QUuid &) override {}
};

} // namespace tavrel::testing
