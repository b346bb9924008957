#pragma once

// The library store kept in memory: the fixture of use-case and view-model
// tests and of previews. It follows the contract exactly: visibility under
// archived ancestors (up to 64 steps up, as the stored library walks), position
// order (folders numbered across the library, decks within their folder, as the
// stored library numbers them), the full, summary and header shapes, an edit
// reaching the other cards of its note, archive rows with subtree counts,
// unique names on restore, purge.

#include "Library/DeckRepository.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <functional>
#include <vector>

namespace tavrel {

class InMemoryDeckRepository final : public DeckRepository {
public:
    // A scheduler policy the repository recorded for a deck's learning history.
    struct RecordedSchedulerPolicy {
        QUuid deckID;
        SchedulerDescriptor scheduler;
        friend bool operator==(const RecordedSchedulerPolicy &, const RecordedSchedulerPolicy &) = default;
    };

    // The clock gives the instant at which summary counts are formed.
    explicit InMemoryDeckRepository(std::function<QDateTime()> clock = [] {
        return QDateTime::currentDateTimeUtc();
    });

    // Called with the operation's name before every write that may throw; an
    // exception thrown here fails that write with nothing changed.
    void setWriteHook(std::function<void(QStringView operation)> hook) { m_writeHook = std::move(hook); }

    // Everything stored, archived content included (decks with their cards).
    [[nodiscard]] const QList<Folder> &storedFolders() const { return m_folders; }
    [[nodiscard]] const QList<Deck> &storedDecks() const { return m_decks; }
    [[nodiscard]] const QList<RecordedSchedulerPolicy> &recordedSchedulerPolicies() const { return m_policies; }

    using DeckRepository::folderLibrarySnapshot;

    [[nodiscard]] QList<Folder> fetchFolders() const override;
    [[nodiscard]] QList<Folder> folderSummaries() const override;
    [[nodiscard]] QList<Folder> fetchFoldersInParent(const std::optional<QUuid> &parentID) const override;
    [[nodiscard]] QList<Deck> fetchDecks() const override;
    [[nodiscard]] QList<Deck> fetchDecksInFolder(const std::optional<QUuid> &folderID) const override;
    [[nodiscard]] std::optional<Deck> fetchDeck(const QUuid &deckID) const override;
    [[nodiscard]] QList<Deck> fetchRecentDecks(qsizetype limit) const override;
    [[nodiscard]] QList<Deck> deckSummaries() const override;
    [[nodiscard]] std::optional<Deck> deckSummary(const QUuid &deckID) const override;
    [[nodiscard]] std::optional<Deck> deckMetadata(const QUuid &deckID) const override;
    [[nodiscard]] QList<Deck> allDeckMetadata() const override;
    [[nodiscard]] FolderLibrarySnapshot folderLibrarySnapshot(bool includingCards) const override;
    // Card reads are not filtered by archive state: a card of an archived deck,
    // or of a deck inside an archived folder, is still found by id and by deck.
    [[nodiscard]] QList<CardSchedulingState> cardSchedulingStates(const QUuid &deckID) const override;
    [[nodiscard]] QList<Flashcard> cards(const QList<QUuid> &cardIDs) const override;

    void saveReviewState(const ReviewState &state, const QUuid &cardID, const QUuid &deckID) override;
    void updateSchedulerState(const SchedulerState &state, const ReviewState &legacyReviewState, const QUuid &cardID,
                              const QUuid &deckID) override;

    void createFolder(const Folder &folder) override;
    void updateFolder(const Folder &folder) override;
    void deleteFolder(const QUuid &folderID) override;
    void createDeck(const Deck &deck) override;
    void updateDeck(const Deck &deck) override;
    void deleteDeck(const QUuid &deckID) override;
    void createFlashcard(const Flashcard &card) override;
    void updateFlashcard(const Flashcard &card) override;
    void deleteFlashcard(const QUuid &cardID) override;
    void createDeckWithCards(const Deck &deck, const QList<Flashcard> &cards) override;
    void createContent(const QList<Folder> &folders, const QList<Deck> &decks,
                       const QList<Flashcard> &cards) override;

    [[nodiscard]] QList<ArchivedItem> archivedItems() const override;
    void archiveFolder(const QUuid &folderID, const QDateTime &at) override;
    void archiveDeck(const QUuid &deckID, const QDateTime &at) override;
    void restoreFolder(const QUuid &folderID) override;
    void restoreDeck(const QUuid &deckID) override;
    PurgedContent purgeFolder(const QUuid &folderID) override;
    PurgedContent purgeDeck(const QUuid &deckID) override;

private:
    enum class Shape { full, summary, header };
    // Where a card sits: its deck's index in m_decks and its own in that deck's cards.
    struct CardSlot {
        qsizetype deck = -1;
        qsizetype card = -1;
    };

    void beforeWrite(QStringView operation) const;
    // The archived folders and every folder whose walk up from its parent meets one within 64 steps.
    [[nodiscard]] QSet<QUuid> hiddenFolderIDs() const;
    [[nodiscard]] static bool isDeckActive(const Deck &deck, const QSet<QUuid> &hidden);
    [[nodiscard]] Deck shaped(const Deck &deck, Shape shape) const;
    [[nodiscard]] QList<Deck> activeDecks(const QSet<QUuid> &hidden, Shape shape) const;
    [[nodiscard]] QList<Deck> activeDecksInFolder(const QSet<QUuid> &hidden, const std::optional<QUuid> &folderID,
                                                  Shape shape) const;
    [[nodiscard]] std::optional<Deck> activeDeck(const QUuid &deckID, Shape shape) const;
    [[nodiscard]] QList<Folder> activeFolders(Shape deckShape, bool withDeckLists,
                                              const std::optional<std::optional<QUuid>> &parent = std::nullopt) const;
    [[nodiscard]] qsizetype indexOfFolder(const QUuid &folderID) const;
    [[nodiscard]] qsizetype indexOfDeck(const QUuid &deckID) const;
    Folder *storedFolder(const QUuid &folderID);
    Deck *storedDeck(const QUuid &deckID);
    Flashcard *storedCard(const QUuid &cardID, const QUuid &deckID);
    // The card and note indexes of the writes, built on first need and dropped by every change that
    // moves a card, so that writing every card of a large deck costs each write a lookup, not a scan.
    void ensureCardIndex();
    void dropCardIndex() { m_cardIndexBuilt = false; }
    void indexAppendedCard(qsizetype deckIndex);
    void indexCard(const Flashcard &card, CardSlot slot);
    [[nodiscard]] std::optional<CardSlot> slotOfCard(const QUuid &cardID);
    // The edited card's document, in each sibling's own direction, for the other cards of its note
    // in the same deck while that deck is active.
    void shareWithNoteSiblings(const Flashcard &card, qsizetype deckIndex);
    // Positions: the next after every folder, and the next among the decks carrying that folder id.
    [[nodiscard]] std::int64_t nextFolderOrder() const;
    [[nodiscard]] std::int64_t nextDeckOrder(const std::optional<QUuid> &folderID) const;
    // The stored folders and decks in position order (stable: equal positions keep insertion order),
    // valid until the next write.
    [[nodiscard]] std::vector<const Folder *> foldersByPosition() const;
    [[nodiscard]] std::vector<const Deck *> decksByPosition() const;
    void insertDeck(const Deck &deck, std::int64_t order);

    std::function<QDateTime()> m_clock;
    std::function<void(QStringView)> m_writeHook;
    QList<Folder> m_folders; // stored without decks
    QList<Deck> m_decks;     // stored with their cards, never with precomputed counts
    QList<RecordedSchedulerPolicy> m_policies;
    QHash<QUuid, std::int64_t> m_folderOrders;
    QHash<QUuid, std::int64_t> m_deckOrders;

    bool m_cardIndexBuilt = false;
    QHash<QUuid, CardSlot> m_cardSlots;        // card id -> its card (ids are unique across decks)
    QHash<QUuid, QList<CardSlot>> m_noteSlots; // note id -> every card made from it, for notes of two or more
    QHash<QUuid, CardSlot> m_soleNoteSlots;    // note id -> its one card
    CardSlot m_lastWritten;                    // where the last edit wrote, a hint for the next one
};

} // namespace tavrel
