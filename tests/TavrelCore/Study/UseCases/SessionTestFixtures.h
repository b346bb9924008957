#pragma once

// A deck in the in-memory library with a fixed clock, for the session and rating tests.

#include "Library/LibraryFixtures.h"

#include "Foundation/DateProvider.h"
#include "Library/InMemoryDeckRepository.h"

#include <memory>

namespace tavrel::testing {

struct SessionLibrary {
    std::shared_ptr<FixedDateProvider> clock;
    std::shared_ptr<InMemoryDeckRepository> repository;
    Deck deck;

    explicit SessionLibrary(const QDateTime &now, SchedulerDescriptor scheduler = SchedulerDescriptor::fsrs6())
        : clock(std::make_shared<FixedDateProvider>(now)),
          repository(std::make_shared<InMemoryDeckRepository>([c = clock] { return c->now(); })),
          deck(testing::deck(QStringLiteral("Biology")))
    {
        deck.scheduler = scheduler;
        repository->createDeck(deck);
    }

    // Adds a card of the type and state to the deck, after the cards already there.
    Flashcard add(CardType type = CardType::basic, ReviewState state = {})
    {
        Flashcard c = card(deck.id, type, {"Q"}, {"A"}, std::move(state));
        repository->createFlashcard(c);
        return c;
    }

    [[nodiscard]] Flashcard stored(const QUuid &cardID) const
    {
        const std::optional<Deck> current = repository->fetchDeck(deck.id);
        for (const Flashcard &c : current->cards) {
            if (c.id == cardID)
                return c;
        }
        return {};
    }
};

inline QList<QUuid> idsOf(const QList<Flashcard> &cards)
{
    QList<QUuid> ids;
    for (const Flashcard &c : cards)
        ids.append(c.id);
    return ids;
}

// A review state reviewed once at `lastReviewed`, with the given figures.
inline ReviewState reviewedState(std::int64_t intervalDays, std::int64_t lapses, std::optional<QDateTime> due,
                                 const QDateTime &lastReviewed = instant("2026-01-01T00:00:00Z"))
{
    ReviewState state = reviewed(intervalDays, std::move(due), lastReviewed);
    state.repetitions = 1;
    state.lapses = lapses;
    return state;
}

} // namespace tavrel::testing
