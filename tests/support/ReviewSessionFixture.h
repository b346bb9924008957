#pragma once

// A library for the review screens' tests: the application container's stored graph over one shared
// in-memory store, and decks of new cards of any type written straight into it.

#include "InMemoryAppContainer.h"
#include "Library/LibraryEntities.h"

#include <QList>
#include <QString>
#include <QUuid>

namespace tavrel::testing {

class ReviewSessionFixture : public InMemoryAppContainerFixture {
public:
    [[nodiscard]] static Flashcard reviewCard(const QUuid &deckID, const QString &front, const QString &back,
                                              CardType type = CardType::basic, QList<AnswerOption> options = {})
    {
        return Flashcard::make(QUuid::createUuid(), deckID, std::nullopt, 0, CardDirection::forward, {}, std::nullopt,
                               type,
                               CardContentDocument::fromLegacySides(CardSide::withText(front), CardSide::withText(back)),
                               std::move(options), ReviewState::newState());
    }

    // A deck of the given cards (their deck set to it) in no folder; answers the deck's id.
    static QUuid addReviewDeck(AppContainer &app, const QString &title, QList<Flashcard> cards)
    {
        const Deck deck = Deck::full(QUuid::createUuid(), std::nullopt, title, QString(), QStringLiteral("book"),
                                     DeckAccent::blue, SchedulerDescriptor::fsrs6(), std::nullopt, {});
        for (Flashcard &card : cards)
            card.deckId = deck.id;
        app.deckRepository()->createDeckWithCards(deck, cards);
        return deck.id;
    }

    // Three new basic cards, "Q1" to "Q3" with answers "A1" to "A3".
    static QUuid addBasicDeck(AppContainer &app, const QString &title, int count = 3)
    {
        QList<Flashcard> cards;
        for (int c = 1; c <= count; ++c)
            cards.append(reviewCard({}, QStringLiteral("Q%1").arg(c), QStringLiteral("A%1").arg(c)));
        return addReviewDeck(app, title, cards);
    }
};

} // namespace tavrel::testing
