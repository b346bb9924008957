#pragma once

// The library store as the domain layer sees it. Reads never fail (an
// implementation that cannot read answers an empty list or no value); writes
// pass the store's error on unchanged and keep nothing of a failed change.
// Folder and deck reads return active content only: a folder is active when
// neither it nor any folder above it is archived, a deck when it is not
// archived and its folder, if any, is active.

#include "Foundation/SyncEditBaseline.h"
#include "Library/CardSchedulingState.h"
#include "Library/LibraryEntities.h"
#include "Library/LibraryRecords.h"
#include "Library/SchedulerState.h"

#include <QDateTime>
#include <QList>
#include <QUuid>

#include <functional>
#include <optional>

namespace tavrel {

// The library tree as the folder screen needs it.
struct FolderLibrarySnapshot {
    QList<Folder> folders;    // the active folders, flat, each with its active decks
    QList<Deck> unfiledDecks; // the active decks outside every folder

    friend bool operator==(const FolderLibrarySnapshot &, const FolderLibrarySnapshot &) = default;
};

class DeckRepository {
public:
    virtual ~DeckRepository() = default;

    // Reads. Folders, decks and cards come in position order, which travels to
    // other devices: folders numbered across the library, decks within their
    // folder (or among the unfiled decks), cards within their deck; equal
    // positions keep insertion order. A full deck carries its cards; a summary deck no cards and
    // the counts at the moment of the read; a header deck no cards and empty counts.

    // Every active folder with its active decks, full.
    [[nodiscard]] virtual QList<Folder> fetchFolders() const = 0;
    // The same folders with empty decks. Default: fetchFolders().
    [[nodiscard]] virtual QList<Folder> folderSummaries() const;
    // The active folders under the parent (none: the top level), with their active decks, full.
    [[nodiscard]] virtual QList<Folder> fetchFoldersInParent(const std::optional<QUuid> &parentID) const = 0;
    // Every active deck, full.
    [[nodiscard]] virtual QList<Deck> fetchDecks() const = 0;
    // The active decks of the folder (none: the unfiled decks), full.
    [[nodiscard]] virtual QList<Deck> fetchDecksInFolder(const std::optional<QUuid> &folderID) const = 0;
    // The deck, full, when it exists and is active.
    [[nodiscard]] virtual std::optional<Deck> fetchDeck(const QUuid &deckID) const = 0;
    // The first `limit` active decks, full.
    [[nodiscard]] virtual QList<Deck> fetchRecentDecks(qsizetype limit) const = 0;
    // Every active deck as a summary deck. Default: fetchDecks().
    [[nodiscard]] virtual QList<Deck> deckSummaries() const;
    // The first `limit` entries of deckSummaries().
    [[nodiscard]] virtual QList<Deck> recentDeckSummaries(qsizetype limit) const;
    // The active deck as a summary deck. Default: fetchDeck().
    [[nodiscard]] virtual std::optional<Deck> deckSummary(const QUuid &deckID) const;
    // The active deck as a header deck. Default: deckSummary().
    [[nodiscard]] virtual std::optional<Deck> deckMetadata(const QUuid &deckID) const;
    // Every active deck as a header deck. Default: deckSummaries().
    [[nodiscard]] virtual QList<Deck> allDeckMetadata() const;
    // The first card (in position order) with the id in the active deck; none when the deck is not
    // active or holds no such card. What a rating reads instead of the whole deck. Default: fetchDeck().
    [[nodiscard]] virtual std::optional<Flashcard> deckCard(const QUuid &deckID, const QUuid &cardID) const;
    // One projection per card of the deck, archived or not, in card order; empty for an absent deck.
    [[nodiscard]] virtual QList<CardSchedulingState> cardSchedulingStates(const QUuid &deckID) const;
    // The cards with the given ids, whatever their deck's archive state, in the
    // order of the ids; an id requested twice gives its card twice, an unknown
    // id is skipped.
    [[nodiscard]] virtual QList<Flashcard> cards(const QList<QUuid> &cardIDs) const;
    // The tree with every deck full.
    [[nodiscard]] virtual FolderLibrarySnapshot folderLibrarySnapshot() const;
    // The tree with full decks when includingCards is set, summary decks otherwise.
    // Default: folderLibrarySnapshot(), the flag ignored.
    [[nodiscard]] virtual FolderLibrarySnapshot folderLibrarySnapshot(bool includingCards) const;

    // Review state writes: an unknown card (or one under another deck) is ignored;
    // a failed save is thrown with nothing kept, so the caller can report the
    // review as unsaved.
    virtual void saveReviewState(const ReviewState &state, const QUuid &cardID, const QUuid &deckID) = 0;
    // Stores both states together. Default: saveReviewState, the scheduler state dropped.
    virtual void updateSchedulerState(const SchedulerState &state, const ReviewState &legacyReviewState,
                                      const QUuid &cardID, const QUuid &deckID);

    // Writes; each may throw the store's error.

    // Inserts after every existing folder; an existing id behaves as updateFolder.
    virtual void createFolder(const Folder &folder) = 0;
    // Writes name, symbol name, accent and parent of the stored folder; its
    // position and archive date stay.
    virtual void updateFolder(const Folder &folder) = 0;
    // Deletes an empty folder; an unknown id changes nothing. A folder that still
    // holds a deck or a sub-folder, active or archived, stays and the call raises
    // DomainValidationError folderNotEmpty, so a caller never takes it as deleted.
    virtual void deleteFolder(const QUuid &folderID) = 0;
    // Inserts after the decks of its folder (its cards are not stored; a folder id
    // naming no folder places it after the unfiled decks and is kept) and records
    // the deck's initial scheduler policy; an existing id behaves as updateDeck.
    virtual void createDeck(const Deck &deck) = 0;
    // Writes the deck's fields (not its cards); a deck that changes folder goes after
    // the decks already there; a changed scheduler (algorithm or version) is
    // recorded as a policy change.
    virtual void updateDeck(const Deck &deck) = 0;
    // Deletes the deck with all its cards; an unknown id changes nothing.
    virtual void deleteDeck(const QUuid &deckID) = 0;
    // Inserts the card at the end of its deck; nothing happens for an id held by
    // a card of any deck or for a missing deck.
    virtual void createFlashcard(const Flashcard &card) = 0;
    // Inserts or replaces the card with that id, its review and scheduler states
    // included (a changed deck moves it there, to the end). A card whose deck
    // does not exist is not written: DomainValidationError deckNotFound.
    virtual void updateFlashcard(const Flashcard &card) = 0;
    virtual void deleteFlashcard(const QUuid &cardID) = 0;

    // The server revisions the card and its note were last synced at. Default: none.
    [[nodiscard]] virtual std::optional<SyncEditBaseline> editBaseline(const QUuid &cardID) const;
    // updateFlashcard with the baseline recorded. Default: updateFlashcard, the baseline ignored.
    virtual void updateCard(const Flashcard &card, const std::optional<SyncEditBaseline> &editedFrom);
    // Several cards in one write; ids held by a card of any deck and cards of a
    // missing deck are skipped. Default: createFlashcard per card in order; the
    // first failure ends the loop, the cards before it stay.
    virtual void createCards(const QList<Flashcard> &cards);
    // createDeck, then createCards; a failure of the first step skips the second.
    // A new deck takes only the cards naming it; for a known deck the cards go to
    // the decks they name.
    virtual void createDeckWithCards(const Deck &deck, const QList<Flashcard> &cards);
    // Folders, then decks, then cards, in one write (the bulk path of imports).
    // Only what is missing is added: known folders, decks and card ids stay as
    // they are. New folders go after the library's last folder, new decks after
    // the last deck carrying their folder id, in list order.
    virtual void createContent(const QList<Folder> &folders, const QList<Deck> &decks,
                               const QList<Flashcard> &cards);
    // One step of createContentInSteps: decks written before the step's cards, then the cards.
    struct ContentStep {
        QList<Deck> decks;
        QList<Flashcard> cards;
    };
    // createContent fed a step at a time, still all or nothing: the folders, then each step `next`
    // gives until it gives none; nothing of it shows until the last step is stored. What `next`
    // throws ends the write with nothing kept. A large import hands
    // its cards over this way, so that only one step of them is held at once. Default: every step
    // gathered, then createContent.
    virtual void createContentInSteps(const QList<Folder> &folders,
                                      const std::function<std::optional<ContentStep>()> &next);

    // The archive. Defaults: no rows, archive and restore do nothing, purges remove nothing.

    // One row per archived folder not inside another archived folder (counts over its
    // whole subtree) and per archived deck not inside an archived folder; newest first.
    [[nodiscard]] virtual QList<ArchivedItem> archivedItems() const;
    virtual void archiveFolder(const QUuid &folderID, const QDateTime &at);
    virtual void archiveDeck(const QUuid &deckID, const QDateTime &at);
    // Clears archivedAt; the name is made unique among the active siblings. A
    // folder whose parent (a deck whose folder) is gone or archived comes back at
    // the top level (unfiled), so a restore never leaves the item out of sight.
    virtual void restoreFolder(const QUuid &folderID);
    virtual void restoreDeck(const QUuid &deckID);
    // Deletes the folder, every folder below it and their decks and cards for good;
    // the folder ids come deepest first, the deck ids in stored order.
    virtual PurgedContent purgeFolder(const QUuid &folderID);
    virtual PurgedContent purgeDeck(const QUuid &deckID);
};

// The name a restored item takes: its own when its key (trimmed, lower-cased) is
// free among the sibling keys, otherwise the first free "name N" for N in 2...99,
// and its own again when all of those are taken.
[[nodiscard]] QString uniqueRestoredName(const QString &name, const QList<QString> &siblingNames);

} // namespace tavrel
