#include "Repositories/LocalDeckRepositoryWriter.h"

#include "LearningHistory/LearningEventPayloads.h"
#include "Foundation/DecodingError.h"
#include "Foundation/DomainValidationError.h"
#include "ObjectStore/DerivedTables.h"
#include "ObjectStore/WholeUnitRollback.h"
#include "LearningHistory/SchedulerPolicyStaging.h"
#include "Persistence/Models/CardSearchTextTable.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/PendingImports.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Sync/Protocol/ContentSyncMapper.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace tavrel {

using namespace persistence;
using store::Predicate;
using store::Value;

namespace {

// The payload of the value as stored, which an edit compares its own with; none when the stored value
// has none (it cannot be written), so that the edit, which has one, is staged.
template <typename Build>
std::optional<JSONValue> storedPayload(Build build)
{
    try {
        return build();
    } catch (const EncodingError &) {
        return std::nullopt;
    }
}

} // namespace

// The writer

LocalDeckRepository::Writer::Writer(LocalDeckRepository &repository, const std::optional<SyncEditBaseline> *editedFrom)
    : r(repository)
    , context(repository.m_context)
    , scope(repository.selectedScopeID())
    , schema(repository.m_context.schema())
    , m_editedFrom(editedFrom)
{
}

PersistedFolder LocalDeckRepository::Writer::folderRow(const QUuid &id)
{
    return deckRepoFirst<PersistedFolder>(context, deckRepoScope(scope) && deckRepoEquals("id", id));
}

PersistedDeck LocalDeckRepository::Writer::deckRow(const QUuid &id)
{
    return deckRepoFirst<PersistedDeck>(context, deckRepoScope(scope) && deckRepoEquals("id", id));
}

PersistedFlashcard LocalDeckRepository::Writer::cardRow(const QUuid &id, const QUuid &deckID)
{
    return deckRepoFirst<PersistedFlashcard>(
        context, deckRepoScope(scope) && deckRepoEquals("id", id) && deckRepoEquals("deckId", deckID));
}

PersistedFlashcard LocalDeckRepository::Writer::cardRowAnyDeck(const QUuid &id)
{
    return deckRepoFirst<PersistedFlashcard>(context, deckRepoEquals("scopedKey", ScopedKeys::scopedKey(scope, id)));
}

QSet<QUuid> LocalDeckRepository::Writer::existingCardIDs(const QList<QUuid> &ids)
{
    QSet<QUuid> found;
    for (qsizetype from = 0; from < ids.size(); from += deckRepoIdChunk) {
        std::vector<Value> keys;
        for (qsizetype i = from; i < std::min(ids.size(), from + deckRepoIdChunk); ++i)
            keys.emplace_back(ScopedKeys::scopedKey(scope, ids[i]));
        for (const auto &row :
             deckRepoRows<PersistedFlashcard>(context, Predicate::in(QStringLiteral("scopedKey"), std::move(keys))))
            found.insert(row.id());
    }
    return found;
}

std::int64_t LocalDeckRepository::Writer::nextFolderOrder()
{
    const auto rows = deckRepoRows<PersistedFolder>(context, deckRepoScope(scope), deckRepoByOrder(false), 1);
    return rows.empty() ? 0 : rows.front().order() + 1;
}

std::int64_t LocalDeckRepository::Writer::nextDeckOrder(const std::optional<QUuid> &folderID)
{
    const auto rows = deckRepoRows<PersistedDeck>(context, deckRepoScope(scope) && deckRepoOptionalId("folderId", folderID),
                                                  deckRepoByOrder(false), 1);
    return rows.empty() ? 0 : rows.front().order() + 1;
}

std::int64_t LocalDeckRepository::Writer::nextCardOrder(const PersistedDeck &deck)
{
    const QUuid deckID = deck.id();
    auto it = m_nextCardOrders.find(deckID);
    if (it == m_nextCardOrders.end()) {
        const auto rows = deckRepoRows<PersistedFlashcard>(
            context, deckRepoScope(scope) && deckRepoEquals("deckId", deckID), deckRepoByOrder(false), 1);
        it = m_nextCardOrders.insert(deckID, rows.empty() ? 0 : rows.front().order() + 1);
    }
    return (*it)++;
}

void LocalDeckRepository::Writer::expectBatch(qsizetype cards)
{
    // A batch is stored all or nothing (write rolls the unit back on any failure), so its changes
    // need no savepoint each.
    store::expectWholeUnitRollback(context);
    // An import's rows outgrow the default page cache many times over.
    if (const std::optional<int> pageCache = batchPageCacheKiB(cards))
        context.expectManyChanges(*pageCache);
    else if (cards >= deckRepoManyCards)
        context.expectManyChanges();
    // Its cards' figures and texts are derived once when it ends, not card by card.
    store::beginDerivedBatch(context);
    m_derivedBatch = true;
}

std::optional<int> LocalDeckRepository::batchPageCacheKiB(qsizetype cards)
{
    if (cards < deckRepoImportCards)
        return std::nullopt;
    return int(std::min<qint64>(qint64(cards) * deckRepoPageCacheKiBPerCard / 2, deckRepoImportPageCacheKiB));
}

void LocalDeckRepository::Writer::finish()
{
    if (std::exchange(m_derivedBatch, false))
        store::endDerivedBatch(context);
}

// Staging

void LocalDeckRepository::Writer::stageChange(StoredContentOutbox::Change change)
{
    if (m_editedFrom)
        change.editedFrom = *m_editedFrom;
    r.m_with.outbox->stage(change);
}

void LocalDeckRepository::Writer::stage(SyncKind kind, const QUuid &id, SyncOp op, const std::optional<QUuid> &parent,
                                        QString position, std::optional<JSONValue> payload, bool deferredForMedia)
{
    if (r.m_with.outbox)
        stageChange({.kind = kind,
                     .entityId = id,
                     .op = op,
                     .parentId = parent,
                     .position = std::move(position),
                     .payload = std::move(payload),
                     .deferredForMedia = deferredForMedia});
}

// The pending mark of an import's top item never leaves the device: the row is staged as it will
// be once the import is published, and the push holds it back until then.
void LocalDeckRepository::Writer::stageFolderUpsert(const PersistedFolder &row)
{
    Folder folder = toDomain(row, {});
    if (isPendingImportMark(folder.archivedAt))
        folder.archivedAt.reset();
    stage(SyncKind::folder, row.id(), SyncOp::upsert, row.parentId(), QString::number(row.order()),
          ContentSyncMapper::folderPayload(folder));
}

void LocalDeckRepository::Writer::stageDeckUpsert(const PersistedDeck &row)
{
    Deck deck = toDomainWithCards(row, {});
    if (isPendingImportMark(deck.archivedAt))
        deck.archivedAt.reset();
    stage(SyncKind::deck, row.id(), SyncOp::upsert, row.folderId(), QString::number(row.order()),
          ContentSyncMapper::deckPayload(deck));
}

void LocalDeckRepository::Writer::stageCardUpsert(const Flashcard &card, std::int64_t order, const EncodedCard *ahead)
{
    if (!r.m_with.outbox)
        return;
    StoredContentOutbox::Change change{
        .kind = SyncKind::card, .entityId = card.id, .parentId = card.deckId, .position = QString::number(order)};
    if (m_editedFrom) {
        change.payload = ContentSyncMapper::cardPayload(card);
        stageChange(std::move(change));
        return;
    }
    // A new card's change is staged from its bytes: no JSON value is built for it.
    change.payloadData = ahead ? ahead->cardPayload.bytes : ContentSyncMapper::encodedCardPayload(card).bytes;
    stageChange(std::move(change));
}

void LocalDeckRepository::Writer::recordPolicy(const QUuid &deckID, const SchedulerDescriptor &scheduler)
{
    if (!r.m_with.policyStager || !recordsPolicies)
        return;
    r.m_with.policyStager->appendSchedulerPolicyEvent(
        SchedulerPolicyEvent{QUuid::createUuid(), deckID, r.now(),
                             SchedulerPolicyPayloadV1::defaultPolicy(scheduler.algorithmID, scheduler.algorithmVersion)});
}

std::vector<StoredContentOutbox::EntityKey> LocalDeckRepository::Writer::importKeys(const QList<Folder> &folders,
                                                                                    const QList<Deck> &decks,
                                                                                    const QList<Flashcard> &cards)
{
    std::vector<StoredContentOutbox::EntityKey> keys;
    keys.reserve(std::size_t(folders.size() + decks.size() + 2 * cards.size()));
    for (const Folder &folder : folders)
        keys.emplace_back(SyncKind::folder, folder.id);
    for (const Deck &deck : decks)
        keys.emplace_back(SyncKind::deck, deck.id);
    for (const Flashcard &card : cards) {
        keys.emplace_back(SyncKind::card, card.id);
        keys.emplace_back(SyncKind::note, card.noteID);
    }
    return keys;
}

// Folders and decks

void LocalDeckRepository::Writer::insertNewFolders(const QList<Folder> &folders, QHash<QUuid, PersistedFolder> &made,
                                                   const std::optional<QDateTime> &topMark, QList<QUuid> *tops)
{
    std::int64_t order = nextFolderOrder();
    for (const Folder &folder : folders) {
        if (made.contains(folder.id) || folderRow(folder.id))
            continue;
        if (topMark && !(folder.parentFolderId && made.contains(*folder.parentFolderId))) {
            Folder marked = folder;
            marked.archivedAt = *topMark;
            made.insert(folder.id, insertFolderRow(marked, order++));
            if (tops)
                tops->append(folder.id);
            continue;
        }
        made.insert(folder.id, insertFolderRow(folder, order++));
    }
}

void LocalDeckRepository::Writer::insertNewDecks(const QList<Deck> &decks, const QHash<QUuid, PersistedFolder> &folders,
                                                 QHash<QUuid, std::int64_t> &deckOrders,
                                                 QHash<QUuid, PersistedDeck> &made,
                                                 const std::optional<QDateTime> &topMark, QList<QUuid> *tops)
{
    for (const Deck &deck : decks) {
        if (made.contains(deck.id) || deckRow(deck.id))
            continue;
        PersistedFolder folder;
        if (deck.folderId)
            folder = folders.contains(*deck.folderId) ? folders.value(*deck.folderId) : folderRow(*deck.folderId);
        auto order = deckOrders.find(deck.folderId.value_or(QUuid()));
        if (order == deckOrders.end())
            order = deckOrders.insert(deck.folderId.value_or(QUuid()), nextDeckOrder(deck.folderId));
        if (topMark && !(deck.folderId && folders.contains(*deck.folderId))) {
            Deck marked = deck;
            marked.archivedAt = *topMark;
            made.insert(deck.id, insertDeckRow(marked, folder, (*order)++));
            if (tops)
                tops->append(deck.id);
            continue;
        }
        made.insert(deck.id, insertDeckRow(deck, folder, (*order)++));
    }
}

PersistedFolder LocalDeckRepository::Writer::insertFolderRow(const Folder &folder, std::int64_t order)
{
    auto row = makeFolderRow(schema, scope, folder, order);
    context.insert(row.record());
    stageFolderUpsert(row);
    return row;
}

void LocalDeckRepository::Writer::updateFolderRow(PersistedFolder &row, const Folder &folder)
{
    // The folder keeps its place and its archive date, which only the archive writes.
    Folder written = folder;
    written.archivedAt = row.archivedAt();
    writeFolderColumns(row, written, row.order());
    stageFolderUpsert(row);
}

PersistedDeck LocalDeckRepository::Writer::insertDeckRow(const Deck &deck, const PersistedFolder &folder,
                                                         std::int64_t order)
{
    auto row = makeDeckRow(schema, scope, deck, order);
    context.insert(row.record());
    if (folder)
        row.setFolder(folder);
    stageDeckUpsert(row);
    recordPolicy(deck.id, deck.scheduler);
    return row;
}

PersistedDeck LocalDeckRepository::Writer::insertDeck(const Deck &deck)
{
    const PersistedFolder folder = deck.folderId ? folderRow(*deck.folderId) : PersistedFolder();
    const std::int64_t order = nextDeckOrder(folder ? std::optional(folder.id()) : std::nullopt);
    return insertDeckRow(deck, folder, order);
}

void LocalDeckRepository::Writer::updateDeckRow(PersistedDeck &row, const Deck &deck)
{
    const SchedulerDescriptor previous = schedulerConfiguration(row);
    // A folder id naming no folder files the deck unfiled, as a restore does: kept, it would leave
    // the deck in no folder's list and not among the unfiled decks either.
    Deck written = deck;
    const PersistedFolder folder = written.folderId ? folderRow(*written.folderId) : PersistedFolder();
    if (written.folderId && !folder)
        written.folderId.reset();
    // A deck that moves goes after the decks of its new folder; one that stays keeps its place.
    std::int64_t order = row.order();
    if (row.folderId() != written.folderId) {
        row.setFolderId(written.folderId);
        row.setFolder(folder);
        order = nextDeckOrder(written.folderId);
    }
    writeDeckColumns(row, written, order);
    stageDeckUpsert(row);
    if (previous != deck.scheduler)
        recordPolicy(deck.id, deck.scheduler);
}

void LocalDeckRepository::Writer::deleteDeckCascade(const PersistedDeck &deck, const std::optional<QUuid> &parentID)
{
    const QUuid deckID = deck.id();
    const auto cards =
        deckRepoRows<PersistedFlashcard>(context, deckRepoScope(scope) && deckRepoEquals("deckId", deckID));
    QSet<QUuid> cardIDs;
    for (const auto &card : cards)
        cardIDs.insert(card.id());
    std::vector<PersistedNote> notes;
    QSet<QUuid> seenNotes;
    for (const auto &card : cards) {
        const PersistedNote note = card.note();
        if (!note || seenNotes.contains(note.id()))
            continue;
        seenNotes.insert(note.id());
        // A note that cards of other decks still use stays, as a single card delete keeps it.
        const auto users = note.cards();
        const bool usedElsewhere = std::any_of(users.cbegin(), users.cend(), [&](const PersistedFlashcard &user) {
            return !cardIDs.contains(user.id());
        });
        if (!usedElsewhere)
            notes.push_back(note);
    }
    std::vector<StoredContentOutbox::EntityKey> keys{{SyncKind::deck, deckID}};
    for (const auto &card : cards)
        keys.emplace_back(SyncKind::card, card.id());
    for (const auto &note : notes)
        keys.emplace_back(SyncKind::note, note.id());
    withPrefetched(keys, [&] {
        stage(SyncKind::deck, deckID, SyncOp::remove, parentID);
        for (const auto &card : cards) {
            if (const auto state = card.reviewState())
                context.remove(state.record());
            stage(SyncKind::card, card.id(), SyncOp::remove, deckID);
            context.remove(card.record());
        }
        for (const auto &note : notes) {
            stage(SyncKind::note, note.id(), SyncOp::remove, deckID);
            context.remove(note.record());
        }
    });
    context.remove(deck.record());
}

// Cards

PersistedNote LocalDeckRepository::Writer::upsertNote(const Flashcard &card, std::optional<NoteEdit> edit,
                                                      const EncodedCard *ahead)
{
    const QString key = ScopedKeys::scopedKey(scope, card.noteID);
    const QByteArray document = ahead ? ahead->noteDocument : encodeNoteDocument(card.document, card.direction);
    PersistedNote note = m_notes.value(key);
    if (!note && !m_absentNotes.contains(key))
        note = deckRepoFirst<PersistedNote>(context, deckRepoEquals("scopedKey", key));
    if (note) {
        updateNote(note, card.deckId, document);
        m_notes.insert(key, note);
    } else {
        // Inserted with the first card linked to it, in one statement each. Stored once that card is,
        // it is read back by a later card of the batch that shares it, so that an import holds no
        // new note (nor its document) past its card.
        note = initNote(schema, scope, card.noteID, card.deckId, document);
        m_absentNotes.remove(key);
    }
    if (r.m_with.outbox) {
        StoredContentOutbox::Change change{.kind = SyncKind::note, .entityId = note.id(), .parentId = card.deckId};
        if (edit || m_editedFrom) {
            // An edit compares the payload with the one before, and a claimed baseline stages it from
            // its JSON value.
            change.payload = ContentSyncMapper::notePayloadForCard(card);
            change.deferredForMedia = !ContentSyncMapper::attachmentIDs(change.payload).isEmpty();
            if (edit)
                change.before = std::move(edit->before);
            stageChange(std::move(change));
        } else {
            // A new note's change is staged from the bytes of the check that its payload can be
            // written: no JSON value is built for it, and staging writes nothing again.
            const ContentSyncMapper::EncodedPayload encoded =
                ahead ? ahead->notePayload : ContentSyncMapper::encodedNotePayloadForCard(card);
            change.deferredForMedia = encoded.namesAttachments;
            change.payloadData = encoded.bytes;
            stageChange(std::move(change));
        }
    }
    return note;
}

LocalDeckRepository::Writer::EncodedCard LocalDeckRepository::Writer::encodeCard(const Flashcard &card,
                                                                                bool withPayloads,
                                                                                AbsentSchedulerState absent)
{
    EncodedCard encoded;
    try {
        encoded.columns = encodeFlashcardColumns(card, absent);
        encoded.noteDocument = encodeNoteDocument(card.document, card.direction);
        // A payload that cannot be written refuses the card as its columns would.
        if (withPayloads) {
            encoded.notePayload = ContentSyncMapper::encodedNotePayloadForCard(card);
            encoded.cardPayload = ContentSyncMapper::encodedCardPayload(card);
        }
        // For the bytes the row and its new note will hold (a new card has no document of its own), as
        // the batch's fill would read them; the text from the card those bytes were encoded from.
        encoded.searchText = CardSearchTextTable::prepared(card.document, card.tags, encoded.noteDocument, std::nullopt,
                                                           encoded.columns.frontData, encoded.columns.backData,
                                                           rawValue(card.direction).toUtf8(), encoded.columns.tagsData);
    } catch (...) {
        encoded.failure = std::current_exception();
    }
    return encoded;
}

void LocalDeckRepository::Writer::insertCard(const Flashcard &card, const PersistedDeck &deck, const EncodedCard *ahead)
{
    const std::int64_t order = nextCardOrder(deck);
    if (ahead && ahead->failure)
        std::rethrow_exception(ahead->failure);
    auto row = initFlashcard(schema, card, ahead ? ahead->columns : encodeFlashcardColumns(card, insertedAbsentSchedulerState),
                             order, scope);
    const PersistedNote note = upsertNote(card, std::nullopt, ahead);
    auto state = initReviewState(schema, card.reviewState, scope);
    // Linked before they are stored, so that each insert writes the row's references: a new note
    // and the state wait for the card, which goes in with its deck, the new note before it and the
    // state after it.
    const bool newNote = !note.record().isInserted();
    if (newNote)
        row.setNote(note);
    state.setCard(row);
    row.setDeck(deck);
    if (!newNote)
        row.setNote(note);
    if (ahead && ahead->searchText && m_derivedBatch) {
        m_searchTexts.push_back(*ahead->searchText);
        m_searchTexts.back().row = row.record().id().row;
    }
    stageCardUpsert(card, order, ahead);
}

void LocalDeckRepository::Writer::prepareSearchTexts()
{
    CardSearchTextTable::prepare(context, m_searchTexts);
    m_searchTexts.clear();
}

void LocalDeckRepository::Writer::forgetBatchNotes()
{
    m_notes.clear();
    m_absentNotes.clear();
}

void LocalDeckRepository::Writer::readNotesAhead(const QList<Flashcard> &cards)
{
    QList<QString> keys;
    QSet<QString> listed;
    for (const Flashcard &card : cards) {
        QString key = ScopedKeys::scopedKey(scope, card.noteID);
        if (!m_notes.contains(key) && !listed.contains(key)) {
            listed.insert(key);
            keys.append(std::move(key));
        }
    }
    for (qsizetype from = 0; from < keys.size(); from += deckRepoIdChunk) {
        const QList<QString> chunk = keys.mid(from, deckRepoIdChunk);
        // A chunk that cannot be read is left to the lookups of its cards.
        try {
            for (auto &note : fetchAll<PersistedNote>(
                     context, Predicate::in(QStringLiteral("scopedKey"), std::vector<Value>(chunk.cbegin(), chunk.cend()))))
                m_notes.insert(note.scopedKey(), std::move(note));
        } catch (const store::ObjectStoreError &) {
            continue;
        }
        for (const QString &key : chunk) {
            if (!m_notes.contains(key))
                m_absentNotes.insert(key);
        }
    }
}

void LocalDeckRepository::Writer::insertCards(const QList<Flashcard> &cards, const QHash<QUuid, PersistedDeck> &decks,
                                              const std::optional<QUuid> &onlyDeck, EncodedCard *encoded)
{
    QList<QUuid> ids;
    ids.reserve(cards.size());
    for (const Flashcard &card : cards)
        ids.append(card.id);
    QSet<QUuid> taken = existingCardIDs(ids);
    readNotesAhead(cards);
    QHash<QUuid, PersistedDeck> found = decks;
    const auto skipped = [&](const Flashcard &card) {
        // An id held by a card of this or another deck is skipped, never collided with.
        return (onlyDeck && card.deckId != *onlyDeck) || taken.contains(card.id);
    };
    // A card whose deck is missing is not written.
    const auto insertIntoItsDeck = [&](const Flashcard &card, const EncodedCard *ahead) {
        auto deck = found.find(card.deckId);
        if (deck == found.end())
            deck = found.insert(card.deckId, deckRow(card.deckId));
        if (!*deck)
            return;
        insertCard(card, *deck, ahead);
        taken.insert(card.id);
    };
    if (encoded) {
        for (qsizetype i = 0; i < cards.size(); ++i) {
            if (skipped(cards[i]))
                continue;
            insertIntoItsDeck(cards[i], &encoded[i]);
            encoded[i] = {};
            if (m_derivedBatch && m_searchTexts.size() >= std::size_t(deckRepoEncodeAheadChunk))
                prepareSearchTexts();
        }
        if (m_derivedBatch)
            prepareSearchTexts();
        return;
    }
    // Many cards are encoded on the worker threads a chunk at a time; the rows are written here, in
    // list order, so that the rows and the failure thrown are those of writing the cards one by one.
    const bool encodeAhead = cards.size() >= deckRepoEncodeAheadCards;
    const bool withPayloads = r.m_with.outbox && !m_editedFrom;
    struct Slot {
        const Flashcard *card = nullptr;
        EncodedCard encoded;
    };
    // Two chunks: the encoders fill the next while this thread writes the one before.
    std::vector<Slot> chunk;
    std::vector<Slot> next;
    // Its own threads, every core but two, so that the window's thread keeps a core to itself while
    // this thread and the encoders run. Declared after the chunks: on a throw it waits for the
    // encoders before the chunks go.
    QThreadPool encoders;
    encoders.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 2));
    const auto fill = [&](qsizetype from, std::vector<Slot> &into) {
        into.clear();
        for (qsizetype i = from; i < std::min(cards.size(), from + deckRepoEncodeAheadChunk); ++i) {
            if (!skipped(cards[i]))
                into.push_back(Slot{&cards[i], {}});
        }
    };
    const auto encode = [&encoders, withPayloads, absent = insertedAbsentSchedulerState](std::vector<Slot> &pending) {
        return QtConcurrent::map(&encoders, pending, [withPayloads, absent](Slot &slot) {
            slot.encoded = encodeCard(*slot.card, withPayloads, absent);
        });
    };
    QFuture<void> encoding;
    if (!cards.isEmpty()) {
        fill(0, next);
        if (encodeAhead)
            encoding = encode(next);
    }
    for (qsizetype from = 0; from < cards.size(); from += deckRepoEncodeAheadChunk) {
        encoding.waitForFinished();
        std::swap(chunk, next);
        // A card skipped here for an id written since is skipped again when its chunk is written.
        if (from + deckRepoEncodeAheadChunk < cards.size()) {
            fill(from + deckRepoEncodeAheadChunk, next);
            if (encodeAhead)
                encoding = encode(next);
        }
        for (const Slot &slot : chunk) {
            if (taken.contains(slot.card->id))
                continue; // a second card of an id this write inserted
            insertIntoItsDeck(*slot.card, encodeAhead ? &slot.encoded : nullptr);
        }
        if (m_derivedBatch)
            prepareSearchTexts();
    }
}

void LocalDeckRepository::Writer::updateCard(PersistedFlashcard &row, const Flashcard &card, const PersistedDeck &deck)
{
    const Flashcard stored = toDomain(row);
    const PersistedNote storedNote = row.note();
    const bool moves = row.deckId() != card.deckId;
    // The card's own columns first: a refused value fails the edit with the row untouched.
    persistence::updateFlashcard(row, card);
    if (moves) {
        row.setDeckId(card.deckId);
        row.setOrder(nextCardOrder(deck));
        row.setDeck(deck);
    }
    const PersistedNote note = upsertNote(
        card, NoteEdit{storedNote ? storedPayload([&] { return ContentSyncMapper::notePayloadForCard(stored); })
                                  : std::nullopt});
    if (storedNote != note)
        row.setNote(note);
    // The card is replaced whole, its learning state included; state saves stage nothing.
    if (stored.reviewState != card.reviewState)
        writeReviewState(row, card.reviewState);
    if (r.m_with.outbox)
        stageChange({.kind = SyncKind::card,
                     .entityId = card.id,
                     .parentId = card.deckId,
                     .position = QString::number(row.order()),
                     .payload = ContentSyncMapper::cardPayload(card),
                     .before = storedPayload([&] { return ContentSyncMapper::cardPayload(stored); })});
}

void LocalDeckRepository::Writer::writeReviewState(PersistedFlashcard &card, const ReviewState &state)
{
    if (auto row = card.reviewState()) {
        updateReviewState(row, state);
        return;
    }
    auto row = initReviewState(schema, state, scope);
    context.insert(row.record());
    row.setCard(card);
}

// Review and scheduler state

void LocalDeckRepository::saveReviewState(const ReviewState &state, const QUuid &cardID, const QUuid &deckID)
{
    write([&](Writer &w) {
        auto card = w.cardRow(cardID, deckID);
        if (!card)
            return false;
        w.writeReviewState(card, state);
        return true;
    });
}

void LocalDeckRepository::updateSchedulerState(const SchedulerState &state, const ReviewState &legacyReviewState,
                                               const QUuid &cardID, const QUuid &deckID)
{
    write([&](Writer &w) {
        auto card = w.cardRow(cardID, deckID);
        if (!card)
            return false;
        const QByteArray data = encodeSchedulerState(state); // refused before anything is written
        if (card.schedulerStateData() != data)
            card.setSchedulerStateData(data);
        w.writeReviewState(card, legacyReviewState);
        return true;
    });
}

// Folders

void LocalDeckRepository::createFolder(const Folder &folder)
{
    write([&](Writer &w) { return w.upsert<PersistedFolder>(folder, true); });
}

void LocalDeckRepository::updateFolder(const Folder &folder)
{
    write([&](Writer &w) { return w.upsert<PersistedFolder>(folder, false); });
}

void LocalDeckRepository::deleteFolder(const QUuid &folderID)
{
    write([&](Writer &w) {
        const auto row = w.folderRow(folderID);
        if (!row)
            return false;
        const bool holdsDeck =
            !deckRepoRows<PersistedDeck>(w.context, deckRepoScope(w.scope) && deckRepoEquals("folderId", folderID), {}, 1)
                 .empty();
        const bool holdsFolder =
            !deckRepoRows<PersistedFolder>(w.context, deckRepoScope(w.scope) && deckRepoEquals("parentId", folderID),
                                           {}, 1)
                 .empty();
        // Archived content counts too: it is out of sight, so a silent no-op would pass for a delete.
        if (holdsDeck || holdsFolder)
            throw DomainValidationError(DomainValidationError::Case::folderNotEmpty);
        w.context.remove(row.record());
        w.stage(SyncKind::folder, folderID, SyncOp::remove, std::nullopt);
        return true;
    });
}

// Decks

void LocalDeckRepository::createDeck(const Deck &deck)
{
    write([&](Writer &w) { return w.upsert<PersistedDeck>(deck, true); });
}

void LocalDeckRepository::updateDeck(const Deck &deck)
{
    write([&](Writer &w) { return w.upsert<PersistedDeck>(deck, false); });
}

void LocalDeckRepository::deleteDeck(const QUuid &deckID)
{
    write([&](Writer &w) {
        const auto row = w.deckRow(deckID);
        if (!row)
            return false;
        w.deleteDeckCascade(row, std::nullopt);
        return true;
    });
}

// Cards

void LocalDeckRepository::createFlashcard(const Flashcard &card)
{
    write([&](Writer &w) {
        if (w.cardRowAnyDeck(card.id))
            return true;
        if (const auto deck = w.deckRow(card.deckId))
            w.insertCard(card, deck);
        return true;
    });
}

void LocalDeckRepository::updateFlashcard(const Flashcard &card)
{
    writeCard(card, nullptr);
}

void LocalDeckRepository::updateCard(const Flashcard &card, const std::optional<SyncEditBaseline> &editedFrom)
{
    writeCard(card, &editedFrom);
}

void LocalDeckRepository::writeCard(const Flashcard &card, const std::optional<SyncEditBaseline> *editedFrom)
{
    write(
        [&](Writer &w) {
            auto deck = w.deckRow(card.deckId);
            // A card lives in a deck: an edit whose deck is gone is refused rather than dropped unseen.
            if (!deck)
                throw DomainValidationError(DomainValidationError::Case::deckNotFound);
            if (auto row = w.cardRowAnyDeck(card.id))
                w.updateCard(row, card, deck);
            else
                w.insertCard(card, deck);
            return true;
        },
        editedFrom);
}

void LocalDeckRepository::deleteFlashcard(const QUuid &cardID)
{
    write([&](Writer &w) {
        const auto row = w.cardRowAnyDeck(cardID);
        if (!row)
            return false;
        const PersistedNote note = row.note();
        bool noteGoes = false;
        if (note) {
            const auto users = note.cards();
            noteGoes = std::all_of(users.cbegin(), users.cend(),
                                   [&](const PersistedFlashcard &user) { return user.id() == cardID; });
        }
        if (noteGoes)
            w.stage(SyncKind::note, note.id(), SyncOp::remove, std::nullopt);
        w.stage(SyncKind::card, cardID, SyncOp::remove, noteGoes ? std::optional(note.id()) : std::nullopt);
        if (const auto state = row.reviewState())
            w.context.remove(state.record());
        w.context.remove(row.record());
        if (noteGoes)
            w.context.remove(note.record());
        return true;
    });
}

std::optional<SyncEditBaseline> LocalDeckRepository::editBaseline(const QUuid &cardID) const
{
    if (!m_with.outbox)
        return std::nullopt;
    const auto row =
        deckRepoFirst<PersistedFlashcard>(m_context, deckRepoScope(selectedScopeID()) && deckRepoEquals("id", cardID));
    if (!row)
        return std::nullopt;
    // Only revisions the server gave (1 or more) are edits' starting points.
    SyncEditBaseline baseline;
    const auto record = [&](SyncKind kind, const QUuid &id) {
        if (const auto revision = m_with.outbox->baseRevision(kind, id); revision && *revision >= 1)
            baseline.setRevision(*revision, kind, id);
    };
    record(SyncKind::card, cardID);
    if (const auto noteID = row.noteId())
        record(SyncKind::note, *noteID);
    return baseline;
}

void LocalDeckRepository::createCards(const QList<Flashcard> &cards)
{
    write([&](Writer &w) {
        w.expectBatch(cards.size());
        w.withPrefetchedBatch(Writer::importKeys({}, {}, cards), [&] { w.insertCards(cards); });
        return true;
    });
}

void LocalDeckRepository::createDeckWithCards(const Deck &deck, const QList<Flashcard> &cards)
{
    // One save for the deck and its cards, a known deck included: all or nothing. A new deck's cards
    // are a store pack's: new cards that hold no scheduler state keep none, so that their first rating
    // starts from the deck's scheduler.
    write([&](Writer &w) {
        w.insertedAbsentSchedulerState = AbsentSchedulerState::keptAbsent;
        w.expectBatch(cards.size());
        w.withPrefetchedBatch(Writer::importKeys({}, {deck}, cards), [&] {
            if (auto row = w.deckRow(deck.id)) {
                w.updateDeckRow(row, deck);
                w.insertCards(cards);
            } else {
                const auto inserted = w.insertDeck(deck);
                w.insertCards(cards, {{deck.id, inserted}}, deck.id);
            }
        });
        return true;
    });
}

void LocalDeckRepository::createContent(const QList<Folder> &folders, const QList<Deck> &decks,
                                        const QList<Flashcard> &cards)
{
    write([&](Writer &w) {
        w.expectBatch(cards.size());
        w.withPrefetchedBatch(Writer::importKeys(folders, decks, cards), [&] {
            // Known folders and decks are left as they are.
            QHash<QUuid, PersistedFolder> newFolders;
            w.insertNewFolders(folders, newFolders);
            QHash<QUuid, std::int64_t> deckOrders;
            QHash<QUuid, PersistedDeck> newDecks;
            w.insertNewDecks(decks, newFolders, deckOrders, newDecks);
            w.insertCards(cards, newDecks);
        });
        return true;
    });
}

void LocalDeckRepository::createContentInSteps(const QList<Folder> &folders,
                                               const std::function<std::optional<ContentStep>()> &next)
{
    const QDateTime mark = pendingImportMark();
    QList<QUuid> topFolders;
    QList<QUuid> topDecks;
    QList<Deck> madeDecks; // in the order they were made, for their policies
    // One short save: what the body writes, committed on its own with no fault point or callback (the
    // import is out of sight until it is published), or rolled back and passed on.
    // A writer of another connection waiting meanwhile goes before the next save.
    qsizetype saveCards = deckRepoImportSaveCards;
    const auto saveStep = [this, &saveCards](const std::function<void(Writer &)> &body) {
        QElapsedTimer clock;
        clock.start();
        try {
            Writer writer(*this, nullptr);
            writer.recordsPolicies = false;
            body(writer);
            writer.finish();
            m_context.save();
        } catch (...) {
            m_context.rollback();
            throw;
        }
        const double took = std::max<double>(1.0, double(clock.elapsed()));
        const double target = double(deckRepoImportSaveTarget.count());
        saveCards = std::clamp(qsizetype(double(saveCards) * std::clamp(target / took, 0.5, 2.0)),
                               deckRepoImportSaveCardsLeast, deckRepoImportSaveCardsMost);
        m_context.letWaitingWritersGo(deckRepoImportYieldBound);
    };
    const int pageCache = m_context.setPageCacheKiB(deckRepoImportStepsPageCacheKiB);
    const auto restoreCache = qScopeGuard([&] { m_context.setPageCacheKiB(pageCache); });
    // The statements of a save journal the pages they change for their own rollback: kept in memory,
    // as a large single save keeps them, instead of a temporary file made, written and removed again
    // for every save.
    const store::ModelContext::TemporaryStorage temporaries =
        m_context.setTemporaryStorage(store::ModelContext::TemporaryStorage::memory);
    const auto restoreTemporaries = qScopeGuard([&] { m_context.setTemporaryStorage(temporaries); });
    // The cards are encoded on these threads ahead of the save that writes them, while the save
    // before it runs: a save holds the write lock for its rows only.
    QThreadPool encoders;
    encoders.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 2));
    const bool withPayloads = m_with.outbox != nullptr;
    // A step's encodings, one slot per card, filled a chunk at a time on the threads; a slot is
    // emptied once its card is written, so only the cards encoded ahead are held.
    class StepEncodings {
    public:
        StepEncodings(QThreadPool &pool, const QList<Flashcard> &cards, bool withPayloads)
            : m_pool(pool), m_cards(cards), m_slots(std::size_t(cards.size())), m_withPayloads(withPayloads)
        {
        }
        StepEncodings(const StepEncodings &) = delete;
        StepEncodings &operator=(const StepEncodings &) = delete;
        // The encoders write into the slots until they are done.
        ~StepEncodings()
        {
            for (QFuture<void> &chunk : m_chunks)
                chunk.waitForFinished();
        }
        // Hands the cards up to `end` (in list order) to the threads, those not handed over yet.
        void encodeUpTo(qsizetype end)
        {
            end = std::min(end, m_cards.size());
            for (; m_handed < end; m_handed += deckRepoEncodeAheadCards) {
                const qsizetype chunkEnd = std::min(m_handed + deckRepoEncodeAheadCards, m_cards.size());
                m_chunks.push_back(QtConcurrent::run(&m_pool, [this, begin = m_handed, chunkEnd] {
                    for (qsizetype i = begin; i < chunkEnd; ++i)
                        m_slots[std::size_t(i)] = Writer::encodeCard(m_cards[i], m_withPayloads);
                }));
            }
        }
        // The slots of the cards from `begin` to `end`, once encoded.
        Writer::EncodedCard *waitFor(qsizetype begin, qsizetype end)
        {
            encodeUpTo(end);
            for (qsizetype chunk = begin / deckRepoEncodeAheadCards; chunk * deckRepoEncodeAheadCards < end; ++chunk)
                m_chunks[std::size_t(chunk)].waitForFinished();
            return m_slots.data() + begin;
        }

    private:
        QThreadPool &m_pool;
        const QList<Flashcard> &m_cards;
        std::vector<Writer::EncodedCard> m_slots;
        std::vector<QFuture<void>> m_chunks;
        qsizetype m_handed = 0;
        bool m_withPayloads = false;
    };
    try {
        QHash<QUuid, PersistedFolder> newFolders;
        saveStep([&](Writer &w) {
            w.expectBatch(0);
            w.withPrefetchedBatch(Writer::importKeys(folders, {}, {}),
                                  [&] { w.insertNewFolders(folders, newFolders, mark, &topFolders); });
        });
        QHash<QUuid, std::int64_t> deckOrders; // the null id keys the unfiled decks
        QHash<QUuid, PersistedDeck> newDecks;
        while (std::optional<ContentStep> step = next()) {
            // The step's decks with its first cards, then its cards a short save at a time.
            StepEncodings encodings(encoders, step->cards, withPayloads);
            qsizetype from = 0;
            bool decksWritten = false;
            do {
                const qsizetype count = std::min(saveCards, step->cards.size() - from);
                const QList<Flashcard> cards =
                    from == 0 && count == step->cards.size() ? step->cards : step->cards.mid(from, count);
                const QList<Deck> decks = decksWritten ? QList<Deck>() : step->decks;
                // This save's cards, and the next one's (its size may double) to be encoded meanwhile.
                encodings.encodeUpTo(from + count + std::min(saveCards * 2, deckRepoImportSaveCardsMost));
                Writer::EncodedCard *encoded = encodings.waitFor(from, from + count);
                saveStep([&](Writer &w) {
                    w.expectBatch(cards.size());
                    w.withPrefetchedBatch(Writer::importKeys({}, decks, cards), [&] {
                        const qsizetype before = newDecks.size();
                        w.insertNewDecks(decks, newFolders, deckOrders, newDecks, mark, &topDecks);
                        if (newDecks.size() != before) {
                            for (const Deck &deck : decks) {
                                if (newDecks.contains(deck.id) && !std::any_of(madeDecks.cbegin(), madeDecks.cend(),
                                                                               [&](const Deck &made) { return made.id == deck.id; }))
                                    madeDecks.append(deck);
                            }
                        }
                        w.insertCards(cards, newDecks, std::nullopt, encoded);
                    });
                });
                decksWritten = true;
                from += count;
            } while (from < step->cards.size());
        }
        // Published in one small save: the marks cleared (the staged rows carry none already) and
        // the decks' policies recorded. This save is the one the commit's fault point claims.
        write([&](Writer &w) {
            for (const QUuid &id : std::as_const(topFolders)) {
                if (PersistedFolder row = w.folderRow(id); row && isPendingImportMark(row.archivedAt()))
                    row.setArchivedAt(std::nullopt);
            }
            for (const QUuid &id : std::as_const(topDecks)) {
                if (PersistedDeck row = w.deckRow(id); row && isPendingImportMark(row.archivedAt()))
                    row.setArchivedAt(std::nullopt);
            }
            for (const Deck &deck : std::as_const(madeDecks))
                w.recordPolicy(deck.id, deck.scheduler);
            return true;
        });
    } catch (...) {
        m_context.rollback();
        QSet<QUuid> tops(topFolders.cbegin(), topFolders.cend());
        tops.unite(QSet<QUuid>(topDecks.cbegin(), topDecks.cend()));
        try {
            discardPendingImport(m_context, selectedScopeID(), tops);
        } catch (const std::exception &) {
            // What is left keeps its mark, out of sight, for the next open's clean-up.
            m_context.rollback();
        }
        throw;
    }
}

namespace {

// One short save of the removal, rolled back and passed on when it fails.
template <typename Body>
void discardStep(store::ModelContext &context, Body &&body)
{
    try {
        body();
        if (context.hasChanges())
            context.save();
    } catch (...) {
        context.rollback();
        throw;
    }
    context.letWaitingWritersGo(deckRepoImportYieldBound);
}

// Removes the matching rows of one type a short save at a time, until none is left.
template <typename Row>
void discardRowsInSteps(store::ModelContext &context, const Predicate &predicate)
{
    for (;;) {
        const auto rows = fetchAll<Row>(context, predicate, {}, int(deckRepoImportSaveCards));
        if (rows.empty())
            return;
        discardStep(context, [&] {
            for (const auto &row : rows)
                context.remove(row.record());
        });
    }
}

} // namespace

void LocalDeckRepository::discardPendingImport(store::ModelContext &context, const QString &scope,
                                               const QSet<QUuid> &tops)
{
    if (tops.isEmpty())
        return;
    std::vector<PersistedFolder> markedFolders;
    std::vector<PersistedDeck> markedDecks;
    for (const QUuid &id : tops) {
        const Predicate byId = deckRepoScope(scope) && deckRepoEquals("id", id);
        if (auto folder = fetchFirst<PersistedFolder>(context, byId); folder && isPendingImportMark(folder.archivedAt()))
            markedFolders.push_back(folder);
        else if (auto deck = fetchFirst<PersistedDeck>(context, byId); deck && isPendingImportMark(deck.archivedAt()))
            markedDecks.push_back(deck);
    }
    if (markedFolders.empty() && markedDecks.empty())
        return;
    // The folders below the marked ones, parents before children; the decks in any of them.
    const auto allFolders = fetchAll<PersistedFolder>(context, deckRepoScope(scope));
    std::vector<PersistedFolder> below;
    QSet<QUuid> held;
    for (const auto &folder : markedFolders)
        held.insert(folder.id());
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto &row : allFolders) {
            if (const auto parent = row.parentId(); parent && held.contains(*parent) && !held.contains(row.id())) {
                held.insert(row.id());
                below.push_back(row);
                grew = true;
            }
        }
    }
    std::vector<PersistedDeck> decks = markedDecks;
    for (const auto &deck : fetchAll<PersistedDeck>(context, deckRepoScope(scope) && Predicate::isNotNull(QStringLiteral("folderId")))) {
        if (held.contains(*deck.folderId()) && !isPendingImportMark(deck.archivedAt()))
            decks.push_back(deck);
    }
    const auto outboxOf = [&](const QUuid &id) {
        return deckRepoScope(scope)
               && (deckRepoEquals("entityId", id) || deckRepoEquals("parentId", id));
    };
    // Each deck's cards (their states go with them), notes and outbox rows; then the deck itself
    // unless it is a marked one, which holds the rest out of sight until the end.
    const QSet<QUuid> markedDeckIDs = [&] {
        QSet<QUuid> ids;
        for (const auto &deck : markedDecks)
            ids.insert(deck.id());
        return ids;
    }();
    for (const auto &deck : decks) {
        discardRowsInSteps<PersistedFlashcard>(context, deckRepoScope(scope) && deckRepoEquals("deckId", deck.id()));
        discardRowsInSteps<PersistedNote>(context, deckRepoScope(scope) && deckRepoEquals("deckId", deck.id()));
        discardRowsInSteps<PersistedContentOutboxEntry>(context, outboxOf(deck.id()));
        if (!markedDeckIDs.contains(deck.id()))
            discardStep(context, [&] { context.remove(deck.record()); });
    }
    // The folders below, deepest first, each after its outbox row.
    for (auto folder = below.rbegin(); folder != below.rend(); ++folder) {
        discardRowsInSteps<PersistedContentOutboxEntry>(context, outboxOf(folder->id()));
        discardStep(context, [&] { context.remove(folder->record()); });
    }
    // Last, in one save: the marked rows and their outbox rows.
    discardStep(context, [&] {
        for (const auto &folder : markedFolders) {
            for (const auto &row : fetchAll<PersistedContentOutboxEntry>(context, outboxOf(folder.id())))
                context.remove(row.record());
            context.remove(folder.record());
        }
        for (const auto &deck : markedDecks) {
            for (const auto &row : fetchAll<PersistedContentOutboxEntry>(context, outboxOf(deck.id())))
                context.remove(row.record());
            context.remove(deck.record());
        }
    });
}

void LocalDeckRepository::discardUnfinishedImports(store::ModelContext &context)
{
    const Predicate marked = Predicate::equals(QStringLiteral("archivedAt"), store::instantFromDateTime(pendingImportMark()));
    for (const QString &scope : scopesWithPendingImports(context)) {
        QSet<QUuid> tops;
        for (const auto &row : fetchAll<PersistedFolder>(context, deckRepoScope(scope) && marked))
            tops.insert(row.id());
        for (const auto &row : fetchAll<PersistedDeck>(context, deckRepoScope(scope) && marked))
            tops.insert(row.id());
        discardPendingImport(context, scope, tops);
    }
}

} // namespace tavrel
