#pragma once

// The card texts the universal search matches, kept per deck between searches so that a search
// reads a deck's cards again only after they changed. A deck's texts are filed under the deck's
// content revision (a number its store moves with every write of its cards); a different revision
// makes the search read the deck afresh. Shared by the searches of every thread: each deck's entry
// is a value that is replaced whole, never changed in place, and a deck is read by one thread at a
// time, the others waiting for its texts rather than reading them a second time.

#include "CardContent/CardTag.h"
#include "Library/LibraryEnumerations.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

namespace tavrel {

struct UniversalSearchIndexedCard {
    QUuid cardID;
    CardType type = CardType::basic;
    // The lower-cased question text, answer text and tag names in UTF-8, each ended by a NUL, so one
    // byte search finds a needle in any of them and never across two (a needle holds no NUL).
    std::string searchText;

    // The texts as the search matches them: the question and answer lower-cased, the tags' normalised
    // names as they are.
    [[nodiscard]] static UniversalSearchIndexedCard make(const QUuid &cardID, CardType type, const QString &question,
                                                         const QString &answer, const QList<CardTag> &tags);
};

struct UniversalSearchIndexedDeck {
    std::int64_t revision = 0;
    std::vector<UniversalSearchIndexedCard> cards; // in the deck's card order
};

class UniversalSearchCardIndex {
public:
    // The deck's texts filed under exactly that revision, or nothing.
    [[nodiscard]] std::shared_ptr<const UniversalSearchIndexedDeck> find(const QUuid &deckID,
                                                                       std::int64_t revision) const;
    void store(const QUuid &deckID, std::shared_ptr<const UniversalSearchIndexedDeck> deck);
    using DeckRead = std::function<std::shared_ptr<const UniversalSearchIndexedDeck>()>;
    // The deck's texts filed under exactly that revision; while another thread reads the deck, those
    // it files once it is done; else those `read` gives (filed under that revision for the next search;
    // none: nothing is filed). None when stopped while waiting. What `read` throws is passed on, and a thread that was
    // waiting reads the deck itself.
    [[nodiscard]] std::shared_ptr<const UniversalSearchIndexedDeck>
    findOrRead(const QUuid &deckID, std::int64_t revision, const DeckRead &read, const std::stop_token &stop = {});
    // Drops the decks that are not among these (deleted, archived or of another scope).
    void keepOnly(const QList<QUuid> &deckIDs);
    [[nodiscard]] qsizetype deckCount() const;

private:
    void endRead(const QUuid &deckID, const std::shared_ptr<const UniversalSearchIndexedDeck> &deck);

    mutable std::mutex m_mutex;
    std::condition_variable_any m_readEnded;
    QHash<QUuid, std::shared_ptr<const UniversalSearchIndexedDeck>> m_decks;
    QSet<QUuid> m_reading; // the decks a thread is reading now
};

} // namespace tavrel
