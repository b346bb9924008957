#pragma once

// The card texts the universal search matches, kept per deck between searches so that a search
// reads a deck's cards again only after they changed. A deck's texts are filed under the deck's
// content revision (a number its store moves with every write of its cards); a different revision
// makes the search read the deck afresh. Shared by the searches of every thread: each deck's entry
// is a value that is replaced whole, never changed in place.

#include "Library/LibraryEnumerations.h"

#include <QHash>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tavrel {

struct UniversalSearchIndexedCard {
    QUuid cardID;
    CardType type = CardType::basic;
    // The lower-cased question text, answer text and tag names in UTF-8, each ended by a NUL, so one
    // byte search finds a needle in any of them and never across two (a needle holds no NUL).
    std::string searchText;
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
    // Drops the decks that are not among these (deleted, archived or of another scope).
    void keepOnly(const QList<QUuid> &deckIDs);
    [[nodiscard]] qsizetype deckCount() const;

private:
    mutable std::mutex m_mutex;
    QHash<QUuid, std::shared_ptr<const UniversalSearchIndexedDeck>> m_decks;
};

} // namespace tavrel
