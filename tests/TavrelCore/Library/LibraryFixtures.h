/*
 * Builds library values from the few arguments a test cares about and fills in the rest with fixed
 * defaults. The builders stack: sideOf feeds card, and storedDeck puts together the results of
 * deck and card. Cards, decks and folders get a random id on each call, so two values built from
 * equal arguments still carry different ids. Only storedDeck writes to a repository; the others
 * return plain values.
 */
#pragma once

// Small builders of library values for the tests.

#include "Library/DeckRepository.h"
#include "Library/LibraryEntities.h"

#include <QDateTime>
#include <QUuid>

#include <initializer_list>

namespace tavrel::testing {

// Text that does not parse gives an invalid QDateTime, not an error. End the text in Z or an
// offset, since Qt takes an instant without one as local time.
inline QDateTime instant(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
}

inline CardSide sideOf(std::initializer_list<const char *> paragraphs)
{
    CardSide side;
    for (const char *text : paragraphs)
        side.blocks.push_back(CardContentBlock::text(QString::fromUtf8(text)));
    return side;
}

inline Flashcard card(const QUuid &deckID, CardType type, std::initializer_list<const char *> front,
                      std::initializer_list<const char *> back, ReviewState state = {})
{
    return Flashcard::make(QUuid::createUuid(), deckID, std::nullopt, 0, CardDirection::forward, {}, std::nullopt,
                           type, CardContentDocument::fromLegacySides(sideOf(front), sideOf(back)), {}, state);
}

inline Flashcard basicCard(const QUuid &deckID, ReviewState state = {})
{
    return card(deckID, CardType::basic, {"Q"}, {"A"}, state);
}

inline ReviewState reviewed(std::int64_t intervalDays, std::optional<QDateTime> due,
                            const QDateTime &lastReviewed = instant("2026-01-01T00:00:00Z"))
{
    ReviewState state;
    state.intervalDays = intervalDays;
    state.lastReviewedAt = lastReviewed;
    state.dueDate = std::move(due);
    return state;
}

// The cards come by value because each one's deckId is overwritten with the new deck's id; a card
// built for another deck ends up in this one.
inline Deck deck(const QString &title, std::optional<QUuid> folderID = std::nullopt, QList<Flashcard> cards = {})
{
    const QUuid id = QUuid::createUuid();
    for (Flashcard &c : cards)
        c.deckId = id;
    return Deck::full(id, folderID, title, QString(), QStringLiteral("book"), DeckAccent::blue,
                      SchedulerDescriptor::fsrs6(), std::nullopt, std::move(cards));
}

inline Folder folder(const QString &name, std::optional<QUuid> parentID = std::nullopt)
{
    return Folder{QUuid::createUuid(), parentID, name, QStringLiteral("folder"), DeckAccent::green, std::nullopt, {}};
}

// A deck stored in the library with one basic card per front, each answered "answer", its cards listed.
inline Deck storedDeck(DeckRepository &library, const QString &title, QList<const char *> fronts,
                       std::optional<QUuid> folderID = std::nullopt)
{
    Deck d = deck(title, folderID);
    // The deck goes in before its cards, as each card names it by id.
    library.createDeck(d);
    for (const char *front : fronts) {
        Flashcard c = card(d.id, CardType::basic, {front}, {"answer"});
        library.createFlashcard(c);
        d.cards.append(c);
    }
    return d;
}

} // namespace tavrel::testing
