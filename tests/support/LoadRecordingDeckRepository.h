#pragma once

#include "ReadOnlyDeckRepository.h"

#include "Library/InMemoryDeckRepository.h"

#include <memory>
#include <utility>

namespace tavrel::testing {

// Forwards every read to an in-memory library and records each deck whose cards are loaded whole, and
// counts the reads of every deck's metadata.
class LoadRecordingDeckRepository : public ReadOnlyDeckRepository {
public:
    explicit LoadRecordingDeckRepository(std::shared_ptr<InMemoryDeckRepository> inner) : m_inner(std::move(inner)) {}
    mutable QList<QUuid> loadedDecks;
    mutable int metadataReads = 0;

    QList<Folder> fetchFolders() const override { return m_inner->fetchFolders(); }
    QList<Folder> folderSummaries() const override { return m_inner->folderSummaries(); }
    QList<Folder> fetchFoldersInParent(const std::optional<QUuid> &id) const override
    {
        return m_inner->fetchFoldersInParent(id);
    }
    QList<Deck> fetchDecks() const override { return m_inner->fetchDecks(); }
    QList<Deck> fetchDecksInFolder(const std::optional<QUuid> &id) const override
    {
        return m_inner->fetchDecksInFolder(id);
    }
    std::optional<Deck> fetchDeck(const QUuid &id) const override
    {
        loadedDecks.append(id);
        deckLoading(id);
        return m_inner->fetchDeck(id);
    }
    std::optional<Flashcard> deckCard(const QUuid &deckID, const QUuid &cardID) const override
    {
        return m_inner->deckCard(deckID, cardID);
    }
    QList<Flashcard> cards(const QList<QUuid> &ids) const override { return m_inner->cards(ids); }
    QList<Deck> fetchRecentDecks(qsizetype limit) const override { return m_inner->fetchRecentDecks(limit); }
    QList<Deck> deckSummaries() const override { return m_inner->deckSummaries(); }
    QList<Deck> allDeckMetadata() const override
    {
        ++metadataReads;
        return m_inner->allDeckMetadata();
    }

protected:
    // Told of each whole load once it is recorded, before the deck is read.
    virtual void deckLoading(const QUuid &) const {}

private:
    std::shared_ptr<InMemoryDeckRepository> m_inner;
};

} // namespace tavrel::testing
