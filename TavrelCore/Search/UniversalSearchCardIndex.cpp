/*
 * Builds the lower-cased byte text of a card and keeps whole decks of such texts in m_decks,
 * guarded by one mutex. findOrRead either returns a filed deck, waits for the thread named by a
 * mark in m_reading, or sets that mark and runs the caller's read itself; endRead then files the
 * result, clears the mark and wakes the waiters.
 */
#include "Search/UniversalSearchCardIndex.h"

#include "Foundation/UnicodeText.h"

namespace tavrel {

namespace {

void appendIndexedField(std::string &text, const QString &field)
{
    text += field.toStdString();
    // Appends the character, since appending the literal "\0" would add nothing. Question "Ab",
    // answer "C" and tag "x" give "ab\0c\0x\0".
    text += '\0';
}

} // namespace

UniversalSearchIndexedCard UniversalSearchIndexedCard::make(const QUuid &cardID, CardType type, const QString &question,
                                                            const QString &answer, const QList<CardTag> &tags)
{
    UniversalSearchIndexedCard indexed{cardID, type, {}};
    appendIndexedField(indexed.searchText, lowercasedText(question));
    appendIndexedField(indexed.searchText, lowercasedText(answer));
    for (const CardTag &tag : tags)
        appendIndexedField(indexed.searchText, tag.normalizedName);
    return indexed;
}

std::shared_ptr<const UniversalSearchIndexedDeck> UniversalSearchCardIndex::find(const QUuid &deckID,
                                                                                 std::int64_t revision) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_decks.constFind(deckID);
    if (found == m_decks.cend() || !*found || (*found)->revision != revision)
        return nullptr;
    return *found;
}

void UniversalSearchCardIndex::store(const QUuid &deckID, std::shared_ptr<const UniversalSearchIndexedDeck> deck)
{
    const std::lock_guard lock(m_mutex);
    m_decks.insert(deckID, std::move(deck));
}

std::shared_ptr<const UniversalSearchIndexedDeck>
UniversalSearchCardIndex::findOrRead(const QUuid &deckID, std::int64_t revision, const DeckRead &read,
                                     const std::stop_token &stop)
{
    {
        std::unique_lock lock(m_mutex);
        // Every pass checks the filed deck again, because after a wait the entry may carry another
        // revision or another waiter may have set the mark first.
        for (;;) {
            const auto found = m_decks.constFind(deckID);
            if (found != m_decks.cend() && *found && (*found)->revision == revision)
                return *found;
            if (!m_reading.contains(deckID))
                break;
            // Whatever revision the other thread reads, its end decides whether this one reads too.
            if (!m_readEnded.wait(lock, stop, [&] { return !m_reading.contains(deckID); }))
                return nullptr;
        }
        // Set under the same lock as the check above, so two threads cannot both become the deck's
        // reader.
        m_reading.insert(deckID);
    }
    std::shared_ptr<const UniversalSearchIndexedDeck> deck;
    try {
        // Runs with the mutex released, so lookups go on meanwhile; a nested findOrRead for this
        // deck would wait for itself.
        deck = read();
    } catch (...) {
        // Without this the mark would stay and later callers would wait for a read that has ended.
        endRead(deckID, nullptr);
        throw;
    }
    endRead(deckID, deck);
    return deck;
}

void UniversalSearchCardIndex::endRead(const QUuid &deckID, const std::shared_ptr<const UniversalSearchIndexedDeck> &deck)
{
    {
        const std::lock_guard lock(m_mutex);
        // A null result leaves an earlier entry in place.
        if (deck)
            m_decks.insert(deckID, deck);
        // Cleared under the lock that files the deck, so a waiter that sees the mark gone also
        // sees the entry.
        m_reading.remove(deckID);
    }
    // Waiters for different decks share this condition, so waking just one could pick a thread
    // whose deck is still being read.
    m_readEnded.notify_all();
}

void UniversalSearchCardIndex::keepOnly(const QList<QUuid> &deckIDs)
{
    const QSet<QUuid> kept(deckIDs.cbegin(), deckIDs.cend());
    const std::lock_guard lock(m_mutex);
    // An empty list drops every deck. Holders of a dropped deck keep it through their shared
    // pointer, and a read still under way files its deck afterwards.
    m_decks.removeIf([&](const auto &entry) { return !kept.contains(entry.key()); });
}

qsizetype UniversalSearchCardIndex::deckCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_decks.size();
}

} // namespace tavrel
