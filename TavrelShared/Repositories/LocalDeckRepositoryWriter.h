#pragma once

// What the deck repository's reads, writes and archive share: the row reads that never fail, and the
// writer every write goes through. Only the repository's own sources include this header.

#include "Repositories/LocalDeckRepository.h"

#include "ObjectStore/DerivedTables.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Sync/Outbox/StoredContentOutbox.h"
#include "Sync/Protocol/ContentSyncMapper.h"

#include <QHash>

#include <chrono>

#include <exception>
#include <optional>
#include <vector>

namespace tavrel {

// An archived ancestor further up than this does not hide a folder, so any shape of parent links,
// cycles included, ends.
inline constexpr int deckRepoAncestorBound = 64;
// Id lists are read in chunks below SQLite's limit of bound variables per statement.
inline constexpr qsizetype deckRepoIdChunk = 500;
// A batch of this many cards writes with a large page cache, sized by its cards from the import's
// size on: about 2.5 KiB of pages a card, up to 256 MiB (100,000 cards).
inline constexpr qsizetype deckRepoManyCards = 1'000;
inline constexpr qsizetype deckRepoImportCards = 26'000;
inline constexpr int deckRepoPageCacheKiBPerCard = 5; // halves of KiB
inline constexpr int deckRepoImportPageCacheKiB = 256 * 1024;
// The page cache of a write in steps (createContentInSteps): what it keeps of the store in memory
// whatever the size of the import.
inline constexpr int deckRepoStepPageCacheKiB = 16 * 1024;
// A write of this many cards encodes them ahead on the worker threads, this many at a time, while
// this thread writes the rows: enough to keep the threads busy, few enough to hold little memory.
inline constexpr qsizetype deckRepoEncodeAheadCards = 64;
inline constexpr qsizetype deckRepoEncodeAheadChunk = 512;
// An import is saved a few hundred cards at a time, the count of each save set from the length of
// the one before so that it holds the store's write lock about this long: a learner's write made
// meanwhile waits no longer than one save, and goes before the next (letWaitingWritersGo).
// A save has a cost of its own that grows with the library (its derived tables' batch end), so it
// never shrinks below a few hundred cards: smaller saves would make a large import many times longer.
inline constexpr std::chrono::milliseconds deckRepoImportSaveTarget{40};
inline constexpr qsizetype deckRepoImportSaveCards = 250;
inline constexpr qsizetype deckRepoImportSaveCardsLeast = 250;
inline constexpr qsizetype deckRepoImportSaveCardsMost = 2'000;
inline constexpr std::chrono::milliseconds deckRepoImportYieldBound{200};
// The page cache of the import's connection between its saves: the pages of the indexes its saves
// insert into stay read, instead of being read again for each save.
inline constexpr int deckRepoImportStepsPageCacheKiB = 64 * 1024;

inline store::Predicate deckRepoEquals(const char *property, store::Value value)
{
    return store::Predicate::equals(QString::fromLatin1(property), std::move(value));
}

inline store::Predicate deckRepoScope(const QString &scope)
{
    return deckRepoEquals("scopeId", scope);
}

// Equal to the id, or absent when no id is given.
inline store::Predicate deckRepoOptionalId(const char *property, const std::optional<QUuid> &id)
{
    return id ? deckRepoEquals(property, *id) : store::Predicate::isNull(QString::fromLatin1(property));
}

inline std::vector<store::SortKey> deckRepoByOrder(bool ascending = true)
{
    return {store::SortKey{QStringLiteral("order"), ascending}};
}

// Reads never fail: a failed fetch reads as no rows.
template <typename T>
std::vector<T> deckRepoRows(store::ModelContext &context, store::Predicate predicate, std::vector<store::SortKey> sort = {},
                    std::optional<int> limit = {})
{
    try {
        return persistence::fetchAll<T>(context, std::move(predicate), std::move(sort), limit);
    } catch (const store::ObjectStoreError &) {
        return {};
    }
}

template <typename T>
T deckRepoFirst(store::ModelContext &context, store::Predicate predicate)
{
    try {
        return persistence::fetchFirst<T>(context, std::move(predicate));
    } catch (const store::ObjectStoreError &) {
        return T();
    }
}

// The steps writes share, bound to one operation's scope and context. Nothing here saves: every
// write ends with the repository's commit, or rolls the context back.
class LocalDeckRepository::Writer {
public:
    // What the writes that treat folders and decks alike do differently for each.
    template <typename Row>
    struct RowKind;

    // `editedFrom`, when given, is the baseline of the card edit this write saves: its staged rows
    // claim it in place of the outbox's standing one.
    Writer(LocalDeckRepository &repository, const std::optional<SyncEditBaseline> *editedFrom);

    LocalDeckRepository &r;
    store::ModelContext &context;
    const QString scope;
    const persistence::SchemaRef schema;

    // Rows.
    persistence::PersistedFolder folderRow(const QUuid &id);
    persistence::PersistedDeck deckRow(const QUuid &id);
    persistence::PersistedFlashcard cardRow(const QUuid &id, const QUuid &deckID);
    // A card of the scope under any deck: its key is unique in the scope, so this is the one row a
    // new card of that id would collide with.
    persistence::PersistedFlashcard cardRowAnyDeck(const QUuid &id);
    // The ids among `ids` that already have a card row in the scope, read in chunks.
    QSet<QUuid> existingCardIDs(const QList<QUuid> &ids);

    // Before the first change of a write of `cards` cards: a large one tells the context so, and the
    // derived tables take the batch's rows when it finishes.
    void expectBatch(qsizetype cards);
    // After the write's last change, before its commit.
    void finish();

    std::int64_t nextFolderOrder();
    std::int64_t nextDeckOrder(const std::optional<QUuid> &folderID);
    std::int64_t nextCardOrder(const persistence::PersistedDeck &deck);

    // Staging.
    void stage(SyncKind kind, const QUuid &id, SyncOp op, const std::optional<QUuid> &parent, QString position = {},
               std::optional<JSONValue> payload = std::nullopt, bool deferredForMedia = false);
    void stageFolderUpsert(const persistence::PersistedFolder &row);
    void stageDeckUpsert(const persistence::PersistedDeck &row);
    template <typename Body>
    void withPrefetched(const std::vector<StoredContentOutbox::EntityKey> &keys, Body &&body)
    {
        if (r.m_with.outbox)
            r.m_with.outbox->withPrefetched(keys, std::forward<Body>(body));
        else
            body();
    }
    // The same for a batch (see expectBatch): its new outbox rows are inserted when the body ends.
    template <typename Body>
    void withPrefetchedBatch(const std::vector<StoredContentOutbox::EntityKey> &keys, Body &&body)
    {
        if (r.m_with.outbox)
            r.m_with.outbox->withPrefetchedBatch(keys, std::forward<Body>(body));
        else
            body();
    }
    void recordPolicy(const QUuid &deckID, const SchedulerDescriptor &scheduler);
    // Off for an import's steps: its decks' policies are recorded when it is published, so nothing
    // of an unpublished import reaches the learning outbox.
    bool recordsPolicies = true;

    // Folders and decks.
    persistence::PersistedFolder insertFolderRow(const Folder &folder, std::int64_t order);
    // The folder's own fields; its archive date is the archive's to write.
    void updateFolderRow(persistence::PersistedFolder &row, const Folder &folder);
    persistence::PersistedDeck insertDeckRow(const Deck &deck, const persistence::PersistedFolder &folder,
                                             std::int64_t order);
    // An import's folders and decks that the scope does not hold yet, each folder after the last and
    // each deck after the last of its folder, numbered on in memory (`deckOrders`: the null id keys the
    // unfiled decks); the rows made are kept by id, and a deck finds its folder among them first.
    // With `topMark`, a folder whose parent is not among the folders made, and a deck whose folder is
    // not, are stored with that archive date (the import's top items); their ids go to `tops`.
    void insertNewFolders(const QList<Folder> &folders, QHash<QUuid, persistence::PersistedFolder> &made,
                          const std::optional<QDateTime> &topMark = std::nullopt, QList<QUuid> *tops = nullptr);
    void insertNewDecks(const QList<Deck> &decks, const QHash<QUuid, persistence::PersistedFolder> &folders,
                        QHash<QUuid, std::int64_t> &deckOrders, QHash<QUuid, persistence::PersistedDeck> &made,
                        const std::optional<QDateTime> &topMark = std::nullopt, QList<QUuid> *tops = nullptr);
    // A deck whose folder id names no folder of the scope keeps that id and is placed after the
    // unfiled decks.
    persistence::PersistedDeck insertDeck(const Deck &deck);
    // Writes the deck's fields; a changed folder moves it after the decks there; a changed scheduler
    // records a policy.
    void updateDeckRow(persistence::PersistedDeck &row, const Deck &deck);
    // Removes a deck with its cards, their review states and the notes no card outside the deck
    // still uses; stages the deck, then each card, then each removed note.
    void deleteDeckCascade(const persistence::PersistedDeck &deck, const std::optional<QUuid> &parentID);

    // Cards.
    // What inserting a card encodes from the card alone: its row's columns, its note's document and
    // the payloads staged for both. A failure to encode is kept, and thrown when the card is inserted.
    struct EncodedCard {
        persistence::FlashcardEncodedColumns columns;
        QByteArray noteDocument;
        ContentSyncMapper::EncodedPayload notePayload;
        ContentSyncMapper::EncodedPayload cardPayload;
        std::optional<store::PreparedDerivedValue> searchText; // the row's search text, for a batch's fill
        std::exception_ptr failure;
    };
    // Safe on any thread: it reads the card only. The payloads only `withPayloads`.
    static EncodedCard encodeCard(const Flashcard &card, bool withPayloads,
                                  persistence::AbsentSchedulerState absent =
                                      persistence::AbsentSchedulerState::derivedFromReviewState);
    // `ahead`, when given, is the card's encodeCard.
    void insertCard(const Flashcard &card, const persistence::PersistedDeck &deck, const EncodedCard *ahead = nullptr);
    // Hands the batch the search texts its inserted cards' encodings worked out, and forgets them.
    void prepareSearchTexts();
    // Inserts each card whose id the scope does not hold yet into the deck its own deck id names;
    // cards whose deck is missing are skipped. `decks` answers rows inserted in the same batch.
    // `encoded`, when given, holds each card's encodeCard in list order, made ahead by the caller;
    // each is emptied once its card is written.
    void insertCards(const QList<Flashcard> &cards, const QHash<QUuid, persistence::PersistedDeck> &decks = {},
                     const std::optional<QUuid> &onlyDeck = std::nullopt, EncodedCard *encoded = nullptr);
    // Forgets the notes the cards inserted so far read, so that a write in steps holds only
    // its current step's: a later step reads the notes it needs from the store again.
    void forgetBatchNotes();
    // What the cards inserted from here on store when they hold no scheduler state.
    persistence::AbsentSchedulerState insertedAbsentSchedulerState =
        persistence::AbsentSchedulerState::derivedFromReviewState;
    // Replaces a stored card whole, its learning state included, and stages what its payloads changed.
    void updateCard(persistence::PersistedFlashcard &row, const Flashcard &card, const persistence::PersistedDeck &deck);
    void writeReviewState(persistence::PersistedFlashcard &card, const ReviewState &state);

    // Folders and decks alike (Row: PersistedFolder or PersistedDeck): false when the scope holds no
    // row of the id, and then nothing changes. A create (`insertWhenMissing`) of a stored one updates
    // it.
    template <typename Row, typename Value>
    bool upsert(const Value &value, bool insertWhenMissing);
    template <typename Row>
    bool archive(const QUuid &id, const QDateTime &at);
    // An archived folder or deck brought back.
    template <typename Row>
    bool restore(const QUuid &id);

    static std::vector<StoredContentOutbox::EntityKey> importKeys(const QList<Folder> &folders,
                                                                   const QList<Deck> &decks,
                                                                   const QList<Flashcard> &cards);

private:
    // Staged with the write's edit baseline, when it has one. Only with an outbox.
    void stageChange(StoredContentOutbox::Change change);
    void stageCardUpsert(const Flashcard &card, std::int64_t order, const EncodedCard *ahead);
    // The note of an edit is staged only when its payload changed (the change's `before`).
    struct NoteEdit {
        std::optional<JSONValue> before; // none: the card had no stored note
    };
    // The card's note, its deck and document written; a note made here is inserted by the link of
    // the card to it. A new card's note is staged; an edited one's as `edit` says.
    persistence::PersistedNote upsertNote(const Flashcard &card, std::optional<NoteEdit> edit,
                                          const EncodedCard *ahead = nullptr);

    const std::optional<SyncEditBaseline> *m_editedFrom;
    // The stored notes of a batch's cards read in chunks, so that an import looks up no note card by
    // card; the keys read to have no note are kept too.
    void readNotesAhead(const QList<Flashcard> &cards);

    // One batch's stored notes by key (those it read or updated; a note it makes is read back by the
    // next card sharing it) and next card positions by deck, so that cards sharing a stored note or a
    // deck cost one lookup each.
    QHash<QString, persistence::PersistedNote> m_notes;
    QSet<QString> m_absentNotes;
    QHash<QUuid, std::int64_t> m_nextCardOrders;
    bool m_derivedBatch = false;
    std::vector<store::PreparedDerivedValue> m_searchTexts; // of inserted cards, not yet handed to the batch
};

template <>
struct LocalDeckRepository::Writer::RowKind<persistence::PersistedFolder> {
    static constexpr const char *parentProperty = "parentId";
    static persistence::PersistedFolder row(Writer &w, const QUuid &id) { return w.folderRow(id); }
    static std::optional<QUuid> parent(const persistence::PersistedFolder &row) { return row.parentId(); }
    static void detach(persistence::PersistedFolder &row) { row.setParentId(std::nullopt); }
    static QString name(const persistence::PersistedFolder &row) { return row.name(); }
    static void rename(persistence::PersistedFolder &row, const QString &name) { row.setName(name); }
    static std::int64_t nextOrder(Writer &w, const persistence::PersistedFolder &) { return w.nextFolderOrder(); }
    static void stage(Writer &w, const persistence::PersistedFolder &row) { w.stageFolderUpsert(row); }
    static void insert(Writer &w, const Folder &folder) { w.insertFolderRow(folder, w.nextFolderOrder()); }
    static void update(Writer &w, persistence::PersistedFolder &row, const Folder &folder)
    {
        w.updateFolderRow(row, folder);
    }
};

template <>
struct LocalDeckRepository::Writer::RowKind<persistence::PersistedDeck> {
    static constexpr const char *parentProperty = "folderId";
    static persistence::PersistedDeck row(Writer &w, const QUuid &id) { return w.deckRow(id); }
    static std::optional<QUuid> parent(const persistence::PersistedDeck &row) { return row.folderId(); }
    static void detach(persistence::PersistedDeck &row)
    {
        row.setFolderId(std::nullopt);
        row.setFolder(persistence::PersistedFolder());
    }
    static QString name(const persistence::PersistedDeck &row) { return row.title(); }
    static void rename(persistence::PersistedDeck &row, const QString &title) { row.setTitle(title); }
    static std::int64_t nextOrder(Writer &w, const persistence::PersistedDeck &row)
    {
        return w.nextDeckOrder(row.folderId());
    }
    static void stage(Writer &w, const persistence::PersistedDeck &row) { w.stageDeckUpsert(row); }
    static void insert(Writer &w, const Deck &deck) { w.insertDeck(deck); }
    static void update(Writer &w, persistence::PersistedDeck &row, const Deck &deck) { w.updateDeckRow(row, deck); }
};

template <typename Row, typename Value>
bool LocalDeckRepository::Writer::upsert(const Value &value, bool insertWhenMissing)
{
    if (Row row = RowKind<Row>::row(*this, value.id)) {
        RowKind<Row>::update(*this, row, value);
        return true;
    }
    if (insertWhenMissing)
        RowKind<Row>::insert(*this, value);
    return insertWhenMissing;
}

template <typename Row>
bool LocalDeckRepository::Writer::archive(const QUuid &id, const QDateTime &at)
{
    Row row = RowKind<Row>::row(*this, id);
    if (!row)
        return false;
    row.setArchivedAt(at);
    RowKind<Row>::stage(*this, row);
    return true;
}

template <typename Body>
void LocalDeckRepository::write(Body &&body, const std::optional<SyncEditBaseline> *editedFrom)
{
    bool changed = false;
    try {
        Writer writer(*this, editedFrom);
        changed = body(writer);
        writer.finish();
    } catch (...) {
        m_context.rollback();
        throw;
    }
    if (changed)
        commit();
}

} // namespace tavrel
