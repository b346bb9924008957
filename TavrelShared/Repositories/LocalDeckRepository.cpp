#include "Repositories/LocalDeckRepository.h"

#include "Foundation/DomainValidationError.h"
#include "LearningHistory/LearningEventPayloads.h"
#include "LearningHistory/SchedulerPolicyStaging.h"
#include "ObjectStore/ModelContainer.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/DeckStatisticsTable.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Sync/Outbox/StoredContentOutbox.h"
#include "Sync/Protocol/ContentSyncMapper.h"

#include <QHash>

#include <algorithm>

namespace tavrel {

using namespace persistence;
using store::Predicate;
using store::Value;

namespace {

// An archived ancestor further up than this does not hide a folder, so any shape of parent links,
// cycles included, ends.
constexpr int deckRepoAncestorBound = 64;
// Id lists are read in chunks below SQLite's limit of bound variables per statement.
constexpr qsizetype deckRepoIdChunk = 500;

Predicate deckRepoEquals(const char *property, Value value)
{
    return Predicate::equals(QString::fromLatin1(property), std::move(value));
}

Predicate deckRepoScope(const QString &scope)
{
    return deckRepoEquals("scopeId", scope);
}

// Equal to the id, or absent when no id is given.
Predicate deckRepoOptionalId(const char *property, const std::optional<QUuid> &id)
{
    return id ? deckRepoEquals(property, *id) : Predicate::isNull(QString::fromLatin1(property));
}

std::vector<store::SortKey> deckRepoByOrder(bool ascending = true)
{
    return {store::SortKey{QStringLiteral("order"), ascending}};
}

// A number read by a select, 0 for none.
std::int64_t deckRepoInteger(const Value &value)
{
    if (const auto *number = value.getIf<std::int64_t>())
        return *number;
    if (const auto *real = value.getIf<double>())
        return std::int64_t(*real);
    return 0;
}

// Reads never fail: a failed fetch reads as no rows.
template <typename T>
std::vector<T> deckRepoRows(store::ModelContext &context, Predicate predicate, std::vector<store::SortKey> sort = {},
                            std::optional<int> limit = {})
{
    try {
        return fetchAll<T>(context, std::move(predicate), std::move(sort), limit);
    } catch (const store::ObjectStoreError &) {
        return {};
    }
}

template <typename T>
T deckRepoFirst(store::ModelContext &context, Predicate predicate)
{
    try {
        return fetchFirst<T>(context, std::move(predicate));
    } catch (const store::ObjectStoreError &) {
        return T();
    }
}

} // namespace

// The steps writes share, bound to one operation's scope and context. Nothing here saves: every
// write ends with the repository's commit, or rolls the context back.
class LocalDeckRepository::Writer {
public:
    explicit Writer(LocalDeckRepository &repository)
        : r(repository)
        , context(repository.m_context)
        , scope(repository.selectedScopeID())
        , schema(repository.m_context.schema())
    {
    }

    LocalDeckRepository &r;
    store::ModelContext &context;
    const QString scope;
    const SchemaRef schema;
    // One batch's notes by key and next card positions by deck, so that cards sharing a note or a
    // deck cost one lookup each.
    QHash<QString, PersistedNote> noteCache;
    QHash<QUuid, std::int64_t> nextCardOrders;

    // Rows.
    PersistedFolder folderRow(const QUuid &id)
    {
        return deckRepoFirst<PersistedFolder>(context, deckRepoScope(scope) && deckRepoEquals("id", id));
    }
    PersistedDeck deckRow(const QUuid &id)
    {
        return deckRepoFirst<PersistedDeck>(context, deckRepoScope(scope) && deckRepoEquals("id", id));
    }
    PersistedFlashcard cardRow(const QUuid &id, const QUuid &deckID)
    {
        return deckRepoFirst<PersistedFlashcard>(
            context, deckRepoScope(scope) && deckRepoEquals("id", id) && deckRepoEquals("deckId", deckID));
    }
    // A card of the scope under any deck: its key is unique in the scope, so this is the one row a
    // new card of that id would collide with.
    PersistedFlashcard cardRowAnyDeck(const QUuid &id)
    {
        return deckRepoFirst<PersistedFlashcard>(context,
                                                 deckRepoEquals("scopedKey", ScopedKeys::scopedKey(scope, id)));
    }
    // The ids among `ids` that already have a card row in the scope, read in chunks.
    QSet<QUuid> existingCardIDs(const QList<QUuid> &ids)
    {
        QSet<QUuid> found;
        for (qsizetype from = 0; from < ids.size(); from += deckRepoIdChunk) {
            std::vector<Value> keys;
            for (qsizetype i = from; i < std::min(ids.size(), from + deckRepoIdChunk); ++i)
                keys.emplace_back(ScopedKeys::scopedKey(scope, ids[i]));
            for (const auto &row : deckRepoRows<PersistedFlashcard>(
                     context, Predicate::in(QStringLiteral("scopedKey"), std::move(keys))))
                found.insert(row.id());
        }
        return found;
    }

    std::int64_t nextFolderOrder()
    {
        const auto rows = deckRepoRows<PersistedFolder>(context, deckRepoScope(scope), deckRepoByOrder(false), 1);
        return rows.empty() ? 0 : rows.front().order() + 1;
    }
    std::int64_t nextDeckOrder(const std::optional<QUuid> &folderID)
    {
        const auto rows = deckRepoRows<PersistedDeck>(
            context, deckRepoScope(scope) && deckRepoOptionalId("folderId", folderID), deckRepoByOrder(false), 1);
        return rows.empty() ? 0 : rows.front().order() + 1;
    }
    std::int64_t nextCardOrder(const PersistedDeck &deck)
    {
        const QUuid deckID = deck.id();
        auto it = nextCardOrders.find(deckID);
        if (it == nextCardOrders.end()) {
            const auto rows = deckRepoRows<PersistedFlashcard>(
                context, deckRepoScope(scope) && deckRepoEquals("deckId", deckID), deckRepoByOrder(false), 1);
            it = nextCardOrders.insert(deckID, rows.empty() ? 0 : rows.front().order() + 1);
        }
        return (*it)++;
    }

    // Staging.
    void stage(SyncKind kind, const QUuid &id, SyncOp op, const std::optional<QUuid> &parent, QString position = {},
               std::optional<JSONValue> payload = std::nullopt, bool deferredForMedia = false)
    {
        if (r.m_with.outbox)
            r.m_with.outbox->stage({kind, id, op, parent, std::move(position), std::move(payload), deferredForMedia});
    }
    void stageFolderUpsert(const PersistedFolder &row)
    {
        stage(SyncKind::folder, row.id(), SyncOp::upsert, row.parentId(), QString::number(row.order()),
              ContentSyncMapper::folderPayload(toDomain(row, {})));
    }
    void stageDeckUpsert(const PersistedDeck &row)
    {
        stage(SyncKind::deck, row.id(), SyncOp::upsert, row.folderId(), QString::number(row.order()),
              ContentSyncMapper::deckPayload(toDomainWithCards(row, {})));
    }
    void stageCardUpsert(const Flashcard &card, std::int64_t order)
    {
        stage(SyncKind::card, card.id, SyncOp::upsert, card.deckId, QString::number(order),
              ContentSyncMapper::cardPayload(card));
    }
    template <typename Body>
    void withPrefetched(const std::vector<StoredContentOutbox::EntityKey> &keys, Body &&body)
    {
        if (r.m_with.outbox)
            r.m_with.outbox->withPrefetched(keys, std::forward<Body>(body));
        else
            body();
    }

    void recordPolicy(const QUuid &deckID, const SchedulerDescriptor &scheduler)
    {
        if (!r.m_with.policyStager)
            return;
        r.m_with.policyStager->appendSchedulerPolicyEvent(
            SchedulerPolicyEvent{QUuid::createUuid(), deckID, r.now(),
                                 SchedulerPolicyPayloadV1::defaultPolicy(scheduler.algorithmID,
                                                                         scheduler.algorithmVersion)});
    }

    // Folders and decks.
    PersistedFolder insertFolderRow(const Folder &folder, std::int64_t order)
    {
        auto row = PersistedFolder::create(schema);
        row.setScopeId(scope);
        row.setScopedKey(ScopedKeys::scopedKey(scope, folder.id));
        row.setId(folder.id);
        row.setParentId(folder.parentFolderId);
        row.setOrder(order);
        row.setName(folder.name);
        row.setSymbolName(folder.symbolName);
        row.setAccentRaw(rawValue(folder.accent));
        row.setArchivedAt(folder.archivedAt);
        context.insert(row.record());
        stageFolderUpsert(row);
        return row;
    }

    PersistedDeck insertDeckRow(const Deck &deck, const PersistedFolder &folder, std::int64_t order)
    {
        auto row = PersistedDeck::create(schema);
        row.setScopeId(scope);
        row.setScopedKey(ScopedKeys::scopedKey(scope, deck.id));
        row.setId(deck.id);
        row.setFolderId(deck.folderId);
        row.setOrder(order);
        row.setTitle(deck.title);
        row.setSubtitle(deck.subtitle);
        row.setSymbolName(deck.symbolName);
        row.setAccentRaw(rawValue(deck.accent));
        writeDeckScheduler(row, deck.scheduler);
        row.setArchivedAt(deck.archivedAt);
        context.insert(row.record());
        if (folder)
            row.setFolder(folder);
        stageDeckUpsert(row);
        recordPolicy(deck.id, deck.scheduler);
        return row;
    }

    // A deck whose folder id names no folder of the scope keeps that id and is placed after the
    // unfiled decks.
    PersistedDeck insertDeck(const Deck &deck)
    {
        const PersistedFolder folder = deck.folderId ? folderRow(*deck.folderId) : PersistedFolder();
        const std::int64_t order = nextDeckOrder(folder ? std::optional(folder.id()) : std::nullopt);
        return insertDeckRow(deck, folder, order);
    }

    // Writes the deck's fields; a changed folder moves it after the decks there; a changed scheduler
    // records a policy.
    void updateDeckRow(PersistedDeck &row, const Deck &deck)
    {
        const SchedulerDescriptor previous = schedulerConfiguration(row);
        row.setTitle(deck.title);
        row.setSubtitle(deck.subtitle);
        row.setSymbolName(deck.symbolName);
        row.setAccentRaw(rawValue(deck.accent));
        writeDeckScheduler(row, deck.scheduler);
        row.setArchivedAt(deck.archivedAt);
        if (row.folderId() != deck.folderId) {
            row.setFolderId(deck.folderId);
            const PersistedFolder folder = deck.folderId ? folderRow(*deck.folderId) : PersistedFolder();
            row.setFolder(folder);
            row.setOrder(nextDeckOrder(deck.folderId));
        }
        stageDeckUpsert(row);
        if (previous != deck.scheduler)
            recordPolicy(deck.id, deck.scheduler);
    }

    // Cards.
    // The card's note, its deck and document written; a note made here is inserted by the link of
    // the card to it.
    PersistedNote upsertNote(const Flashcard &card, bool stageIt)
    {
        const QString key = ScopedKeys::scopedKey(scope, card.noteID);
        const QByteArray document = encodeNoteDocument(card.document, card.direction);
        PersistedNote note = noteCache.value(key);
        if (!note)
            note = deckRepoFirst<PersistedNote>(context, deckRepoEquals("scopedKey", key));
        if (note) {
            if (note.deckId() != card.deckId)
                note.setDeckId(card.deckId);
            if (note.documentData() != document)
                note.setDocumentData(document);
        } else {
            // Inserted with the first card linked to it, in one statement each.
            note = initNote(schema, scope, card.noteID, card.deckId, document);
        }
        noteCache.insert(key, note);
        if (stageIt && r.m_with.outbox) {
            JSONValue payload = ContentSyncMapper::notePayloadForCard(card);
            const bool deferred = !ContentSyncMapper::attachmentIDs(payload).isEmpty();
            stage(SyncKind::note, note.id(), SyncOp::upsert, card.deckId, QString(), std::move(payload), deferred);
        }
        return note;
    }

    void insertCard(const Flashcard &card, const PersistedDeck &deck)
    {
        const std::int64_t order = nextCardOrder(deck);
        auto row = initFlashcard(schema, card, order, scope);
        const PersistedNote note = upsertNote(card, true);
        auto state = initReviewState(schema, card.reviewState, scope);
        // Linked before they are stored, so that each insert writes the row's references: a new note
        // waits for the card, the card goes in with its deck (and the new note before it), the state
        // with its card.
        const bool newNote = !note.record().isInserted();
        if (newNote)
            row.setNote(note);
        row.setDeck(deck);
        if (!newNote)
            row.setNote(note);
        state.setCard(row);
        stageCardUpsert(card, order);
    }

    // Inserts each card whose id the scope does not hold yet into the deck its own deck id names;
    // cards whose deck is missing are skipped. `decks` answers rows inserted in the same batch.
    void insertCards(const QList<Flashcard> &cards, const QHash<QUuid, PersistedDeck> &decks = {},
                     const std::optional<QUuid> &onlyDeck = std::nullopt)
    {
        QList<QUuid> ids;
        ids.reserve(cards.size());
        for (const Flashcard &card : cards)
            ids.append(card.id);
        QSet<QUuid> taken = existingCardIDs(ids);
        QHash<QUuid, PersistedDeck> found = decks;
        for (const Flashcard &card : cards) {
            if (onlyDeck && card.deckId != *onlyDeck)
                continue;
            if (taken.contains(card.id))
                continue; // the id is held by a card of this or another deck: skip, never collide
            auto deck = found.find(card.deckId);
            if (deck == found.end())
                deck = found.insert(card.deckId, deckRow(card.deckId));
            if (!*deck)
                continue;
            insertCard(card, *deck);
            taken.insert(card.id);
        }
    }

    static std::vector<StoredContentOutbox::EntityKey> importKeys(const QList<Folder> &folders,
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

    // Removes a deck with its cards, their review states and the notes no card outside the deck
    // still uses; stages the deck, then each card, then each removed note.
    void deleteDeckCascade(const PersistedDeck &deck, const std::optional<QUuid> &parentID)
    {
        const QUuid deckID = deck.id();
        const auto cards = deckRepoRows<PersistedFlashcard>(context, deckRepoScope(scope) &&
                                                                         deckRepoEquals("deckId", deckID));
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
};

LocalDeckRepository::LocalDeckRepository(store::ModelContext context, const SelectedScope &scopeProvider,
                                         Collaborators collaborators)
    : m_context(std::move(context))
    , m_scope(scopeProvider)
    , m_with(std::move(collaborators))
{
}

LocalDeckRepository::LocalDeckRepository(store::ModelContext context, const SelectedScope &scopeProvider)
    : LocalDeckRepository(std::move(context), scopeProvider, Collaborators{})
{
}

LocalDeckRepository::~LocalDeckRepository() = default;

std::unique_ptr<LocalDeckRepository> LocalDeckRepository::readOnly(store::ModelContainer &container,
                                                                   const QString &scope)
{
    auto pinned = std::make_unique<FixedSelectedScope>(scope);
    auto repository = std::unique_ptr<LocalDeckRepository>(new LocalDeckRepository(container.newContext(), *pinned));
    repository->m_pinnedScope = std::move(pinned);
    return repository;
}

QDateTime LocalDeckRepository::now() const
{
    return m_with.now ? m_with.now() : QDateTime::currentDateTimeUtc();
}

void LocalDeckRepository::commit()
{
    commitStoreWrite(m_context, {m_with.commitFaultInjector, m_with.onSyncWorthyCommit});
}

template <typename Body>
void LocalDeckRepository::write(Body &&body)
{
    bool changed = false;
    try {
        Writer writer(*this);
        changed = body(writer);
    } catch (...) {
        m_context.rollback();
        throw;
    }
    if (changed)
        commit();
}

// Hidden folders

QSet<QUuid> LocalDeckRepository::hiddenFolderIDs() const
{
    const QString scope = selectedScopeID();
    const auto probe = deckRepoRows<PersistedFolder>(
        m_context, deckRepoScope(scope) && Predicate::isNotNull(QStringLiteral("archivedAt")), {}, 1);
    if (probe.empty())
        return {};
    return hiddenAmong(deckRepoRows<PersistedFolder>(m_context, deckRepoScope(scope), deckRepoByOrder()));
}

QSet<QUuid> LocalDeckRepository::hiddenAmong(const std::vector<PersistedFolder> &folders)
{
    QSet<QUuid> archived;
    QHash<QUuid, std::optional<QUuid>> parents;
    for (const auto &row : folders) {
        if (row.archivedAt())
            archived.insert(row.id());
        if (!parents.contains(row.id()))
            parents.insert(row.id(), row.parentId());
    }
    QSet<QUuid> hidden = archived;
    for (const auto &row : folders) {
        if (archived.contains(row.id()))
            continue;
        std::optional<QUuid> current = row.parentId();
        for (int step = 0; step < deckRepoAncestorBound && current; ++step) {
            if (archived.contains(*current)) {
                hidden.insert(row.id());
                break;
            }
            current = parents.value(*current);
        }
    }
    return hidden;
}

bool LocalDeckRepository::isDeckActive(const PersistedDeck &row, const QSet<QUuid> &hidden)
{
    if (row.archivedAt())
        return false;
    const auto folderID = row.folderId();
    return !folderID || !hidden.contains(*folderID);
}

std::vector<PersistedDeck> LocalDeckRepository::activeDeckRows(const QSet<QUuid> &hidden) const
{
    auto rows = deckRepoRows<PersistedDeck>(m_context, deckRepoScope(selectedScopeID()), deckRepoByOrder());
    std::erase_if(rows, [&](const PersistedDeck &row) { return !isDeckActive(row, hidden); });
    return rows;
}

// Values

QList<Deck> LocalDeckRepository::deckValues(const std::vector<PersistedDeck> &rows) const
{
    QList<Deck> decks;
    decks.reserve(qsizetype(rows.size()));
    for (const auto &row : rows)
        decks.append(toDomain(row));
    return decks;
}

QList<Deck> LocalDeckRepository::summaries(const std::vector<PersistedDeck> &rows) const
{
    QList<QUuid> ids;
    for (const auto &row : rows)
        ids.append(row.id());
    const QHash<QUuid, DeckStats> stats = deckStats(ids);
    QList<Deck> decks;
    decks.reserve(qsizetype(rows.size()));
    for (const auto &row : rows)
        decks.append(toDomainWithStats(row, stats.value(row.id())));
    return decks;
}

QList<Folder> LocalDeckRepository::folderValues(const std::vector<PersistedFolder> &folders, const QSet<QUuid> &hidden,
                                                bool withDecks) const
{
    QHash<QUuid, QList<Deck>> decksByFolder;
    if (withDecks) {
        for (const auto &row : activeDeckRows(hidden)) {
            if (const auto folderID = row.folderId())
                decksByFolder[*folderID].append(toDomain(row));
        }
    }
    QList<Folder> result;
    for (const auto &row : folders) {
        if (!hidden.contains(row.id()))
            result.append(toDomain(row, decksByFolder.value(row.id())));
    }
    return result;
}

// Statistics. Card, state, mastered and learning counts come from the statistics rows that triggers
// keep current with every write of cards and review states; due counts depend on the instant of the
// read. Due is what the deck page's tiles call due: a reviewed state whose due date is absent or not
// after the instant; a card never reviewed (or without a state) is new, not due. A reviewed state is
// mastered or learning, so it is either due or dated after the instant: the whole library's due
// states are its mastered and learning states less the reviewed ones dated later, read from the
// scope's due-date index without visiting the cards that have no such date (a new card's state has
// none). One deck counts its due states among its own cards. A store without the statistics rows is
// counted in one grouped read of cards and states; a failed read counts each deck from its own cards.
QHash<QUuid, DeckStats> LocalDeckRepository::deckStats(const QList<QUuid> &deckIDs) const
{
    QHash<QUuid, DeckStats> stats;
    if (deckIDs.isEmpty())
        return stats;
    const QString scope = selectedScopeID();
    const QDateTime asOf = now();
    const Value instant(store::Instant(std::chrono::milliseconds(asOf.toMSecsSinceEpoch())));
    const QSet<QUuid> wanted(deckIDs.cbegin(), deckIDs.cend());
    const bool one = deckIDs.size() == 1;
    using T = store::PropertyType;
    const auto integer = deckRepoInteger;
    const auto finish = [&](const QUuid &deckID, std::int64_t cards, std::int64_t dueStates,
                            std::int64_t masteredCount, std::int64_t learningCount) {
        stats.insert(deckID, DeckStats{cards, dueStates, masteredCount, learningCount});
    };
    try {
        static const std::string kept = std::string(R"(SELECT deckId, cardCount, stateCount, masteredCount,
            learningCount FROM ")") + DeckStatisticsTable::name + R"(" WHERE scopeId = ?1)";
        static const std::string keptOne = kept + " AND deckId = ?2";
        // The states dated after the instant are counted as the statistics rows group states, by the
        // state's scope and its card's deck: their cards from the index that holds scope and due date,
        // then every card's deck from the index that holds it (an index entry holds its row's key).
        // Two passes in index order, rather than a visit to each later state's card row, which reads
        // much of the card table on a connection that has not read it yet, and rather than grouping
        // in SQL, which would sort every later state.
        static const std::string laterCards = R"(SELECT r."card" FROM "PersistedReviewState" r
            WHERE r."scopeId" = ?1 AND r."dueDate" > ?2 AND r."card" IS NOT NULL
              AND r."lastReviewedAt" IS NOT NULL)";
        static const std::string cardDecks = R"(SELECT c."_pk", c."deckId" FROM "PersistedFlashcard" c)";
        // The deck's cards from their index, each joined to its state through the state index that
        // holds scope and due date; only the deck's own states are read, for their review instant.
        static const std::string dueOne = R"(SELECT c."deckId", count(*) FROM "PersistedFlashcard" c
            JOIN "PersistedReviewState" r ON r."card" = c."_pk" AND r."scopeId" = ?1
            WHERE c."scopeId" = ?1 AND c."deckId" = ?3 AND r."lastReviewedAt" IS NOT NULL
              AND (r."dueDate" IS NULL OR r."dueDate" <= ?2)
            GROUP BY c."deckId")";
        const auto rows = one ? m_context.select(keptOne, {Value(scope), Value(deckIDs.front())},
                                                 {T::uuid, T::int64, T::int64, T::int64, T::int64})
                              : m_context.select(kept, {Value(scope)}, {T::uuid, T::int64, T::int64, T::int64, T::int64});
        QHash<QUuid, std::int64_t> countedByDeck;
        if (one) {
            for (const auto &row : m_context.select(dueOne, {Value(scope), instant, Value(deckIDs.front())},
                                                    {T::uuid, T::int64})) {
                if (const auto *deckID = row[0].getIf<QUuid>())
                    countedByDeck.insert(*deckID, integer(row[1]));
            }
        } else {
            QHash<std::int64_t, std::int64_t> laterByCard;
            m_context.selectEach(laterCards, {Value(scope), instant}, 1, [&](const store::SelectedRow &row) {
                if (const std::optional<std::int64_t> card = row.integer(0))
                    ++laterByCard[*card];
            });
            if (!laterByCard.isEmpty()) {
                m_context.selectEach(cardDecks, {}, 2, [&](const store::SelectedRow &row) {
                    const std::optional<std::int64_t> card = row.integer(0);
                    const auto later = card ? laterByCard.constFind(*card) : laterByCard.cend();
                    if (later == laterByCard.cend())
                        return;
                    if (const std::optional<QUuid> deckID = row.uuid(1))
                        countedByDeck[*deckID] += *later;
                });
            }
        }
        for (const auto &row : rows) {
            const auto *deckID = row[0].getIf<QUuid>();
            if (!deckID || !wanted.contains(*deckID))
                continue;
            const std::int64_t reviewed = integer(row[3]) + integer(row[4]);
            const std::int64_t dueStates =
                one ? countedByDeck.value(*deckID) : reviewed - countedByDeck.value(*deckID);
            finish(*deckID, integer(row[1]), dueStates, integer(row[3]), integer(row[4]));
        }
        return stats;
    } catch (const store::ObjectStoreError &) {
        stats.clear();
    }
    try {
        static const std::string counted = R"(SELECT c."deckId", count(*), count(r."_pk"),
                  sum(r."lastReviewedAt" IS NOT NULL AND r."intervalDays" >= 21),
                  sum(r."lastReviewedAt" IS NOT NULL AND r."intervalDays" < 21),
                  sum(r."lastReviewedAt" IS NOT NULL AND (r."dueDate" IS NULL OR r."dueDate" <= ?2))
           FROM "PersistedFlashcard" c
           LEFT JOIN "PersistedReviewState" r ON r."card" = c."_pk" AND r."scopeId" = ?1
           WHERE c."scopeId" = ?1 GROUP BY c."deckId")";
        for (const auto &row : m_context.select(counted, {Value(scope), instant},
                                                {T::uuid, T::int64, T::int64, T::int64, T::int64, T::int64})) {
            const auto *deckID = row[0].getIf<QUuid>();
            if (deckID && wanted.contains(*deckID))
                finish(*deckID, integer(row[1]), integer(row[5]), integer(row[3]), integer(row[4]));
        }
    } catch (const store::ObjectStoreError &) {
        for (const QUuid &id : deckIDs) {
            const auto row = deckRepoFirst<PersistedDeck>(m_context, deckRepoScope(scope) && deckRepoEquals("id", id));
            stats.insert(id, row ? toDomain(row).stats(asOf) : DeckStats::empty());
        }
    }
    return stats;
}

// Reads

QList<Folder> LocalDeckRepository::fetchFolders() const
{
    const QSet<QUuid> hidden = hiddenFolderIDs();
    return folderValues(deckRepoRows<PersistedFolder>(m_context, deckRepoScope(selectedScopeID()), deckRepoByOrder()),
                        hidden, true);
}

QList<Folder> LocalDeckRepository::folderSummaries() const
{
    const QSet<QUuid> hidden = hiddenFolderIDs();
    return folderValues(deckRepoRows<PersistedFolder>(m_context, deckRepoScope(selectedScopeID()), deckRepoByOrder()),
                        hidden, false);
}

QList<Folder> LocalDeckRepository::fetchFoldersInParent(const std::optional<QUuid> &parentID) const
{
    const QSet<QUuid> hidden = hiddenFolderIDs();
    return folderValues(deckRepoRows<PersistedFolder>(m_context,
                                                      deckRepoScope(selectedScopeID()) &&
                                                          deckRepoOptionalId("parentId", parentID),
                                                      deckRepoByOrder()),
                        hidden, true);
}

QList<Deck> LocalDeckRepository::fetchDecks() const
{
    return deckValues(activeDeckRows(hiddenFolderIDs()));
}

QList<Deck> LocalDeckRepository::fetchDecksInFolder(const std::optional<QUuid> &folderID) const
{
    if (folderID && hiddenFolderIDs().contains(*folderID))
        return {};
    auto rows = deckRepoRows<PersistedDeck>(
        m_context, deckRepoScope(selectedScopeID()) && deckRepoOptionalId("folderId", folderID), deckRepoByOrder());
    std::erase_if(rows, [](const PersistedDeck &row) { return row.archivedAt().has_value(); });
    return deckValues(rows);
}

PersistedDeck LocalDeckRepository::activeDeckRow(const QUuid &deckID) const
{
    const auto row = deckRepoFirst<PersistedDeck>(m_context,
                                                  deckRepoScope(selectedScopeID()) && deckRepoEquals("id", deckID));
    return row && isDeckActive(row, hiddenFolderIDs()) ? row : PersistedDeck();
}

std::optional<Deck> LocalDeckRepository::fetchDeck(const QUuid &deckID) const
{
    const auto row = activeDeckRow(deckID);
    return row ? std::optional(toDomain(row)) : std::nullopt;
}

QList<Deck> LocalDeckRepository::fetchRecentDecks(qsizetype limit) const
{
    auto rows = activeDeckRows(hiddenFolderIDs());
    if (limit >= 0 && qsizetype(rows.size()) > limit)
        rows.resize(std::size_t(limit));
    return deckValues(rows);
}

QList<Deck> LocalDeckRepository::deckSummaries() const
{
    return summaries(activeDeckRows(hiddenFolderIDs()));
}

QList<Deck> LocalDeckRepository::recentDeckSummaries(qsizetype limit) const
{
    auto rows = activeDeckRows(hiddenFolderIDs());
    if (limit >= 0 && qsizetype(rows.size()) > limit)
        rows.resize(std::size_t(limit));
    return summaries(rows);
}

std::optional<Deck> LocalDeckRepository::deckSummary(const QUuid &deckID) const
{
    const auto row = activeDeckRow(deckID);
    if (!row)
        return std::nullopt;
    return toDomainWithStats(row, deckStats({deckID}).value(deckID));
}

std::optional<Deck> LocalDeckRepository::deckMetadata(const QUuid &deckID) const
{
    const auto row = activeDeckRow(deckID);
    return row ? std::optional(toDomainWithStats(row, DeckStats::empty())) : std::nullopt;
}

std::optional<Flashcard> LocalDeckRepository::deckCard(const QUuid &deckID, const QUuid &cardID) const
{
    if (!activeDeckRow(deckID))
        return std::nullopt;
    // Cards are indexed by scope and id, so this is one index probe, for the row fetchDeck's list would hold.
    const auto row = deckRepoFirst<PersistedFlashcard>(
        m_context, deckRepoScope(selectedScopeID()) && deckRepoEquals("id", cardID) && deckRepoEquals("deckId", deckID));
    return row ? std::optional(toDomain(row)) : std::nullopt;
}

QList<Deck> LocalDeckRepository::allDeckMetadata() const
{
    QList<Deck> decks;
    for (const auto &row : activeDeckRows(hiddenFolderIDs()))
        decks.append(toDomainWithStats(row, DeckStats::empty()));
    return decks;
}

QList<CardSchedulingState> LocalDeckRepository::cardSchedulingStates(const QUuid &deckID) const
{
    const QString scope = selectedScopeID();
    const std::optional<std::int64_t> revision =
        m_context.hasChanges() ? std::nullopt : schedulingRevision(scope, deckID);
    if (!revision)
        return readSchedulingStates(scope, deckID);
    const auto cached = std::find_if(m_schedulingViews.begin(), m_schedulingViews.end(), [&](const auto &entry) {
        return entry.deckID == deckID && entry.scope == scope;
    });
    if (cached != m_schedulingViews.end() && cached->revision == *revision) {
        std::rotate(m_schedulingViews.begin(), cached, cached + 1);
        return m_schedulingViews.front().view;
    }
    if (cached != m_schedulingViews.end())
        m_schedulingViews.erase(cached);
    else if (m_schedulingViews.size() >= schedulingViewCacheSize)
        m_schedulingViews.pop_back();
    QList<CardSchedulingState> view = readSchedulingStates(scope, deckID);
    m_schedulingViews.insert(m_schedulingViews.begin(), CachedSchedulingView{scope, deckID, *revision, view});
    return view;
}

// The deck's revision row; none when the deck has never held a card of the scope or the row cannot
// be read (a store opened without its derived tables).
std::optional<std::int64_t> LocalDeckRepository::deckContentRevision(const QUuid &deckID) const
{
    // The revision the scheduling views are kept by: triggers move it with every card and state write.
    return m_context.hasChanges() ? std::nullopt : schedulingRevision(selectedScopeID(), deckID);
}

std::optional<std::int64_t> LocalDeckRepository::schedulingRevision(const QString &scope, const QUuid &deckID) const
{
    static const std::string revisionOfDeck = std::string("SELECT revision FROM \"") + DeckRevisionTable::name
                                              + "\" WHERE scopeId = ?1 AND deckId = ?2";
    try {
        const auto rows =
            m_context.select(revisionOfDeck, {Value(scope), Value(deckID)}, {store::PropertyType::int64});
        if (rows.empty() || rows.front().empty())
            return std::nullopt;
        if (const auto *revision = rows.front().front().getIf<std::int64_t>())
            return *revision;
    } catch (const store::ObjectStoreError &) {
    }
    return std::nullopt;
}

// The deck's cards with their review states in one statement, reading only the columns the view
// needs: loading each card row whole and navigating to its state costs a read a card. A card holding
// several states reads the first by row, as navigation does; one with none reads as new.
QList<CardSchedulingState> LocalDeckRepository::readSchedulingStates(const QString &scope, const QUuid &deckID) const
{
    static const std::string cardsWithStates = R"(SELECT c."_pk", c."id", c."memoryUnitId", c."typeRaw",
            c."tagsData", c."schedulerStateData", r."_pk", r."repetitions", r."intervalDays", r."easeFactor",
            r."lapses", r."lastReviewedAt", r."dueDate"
        FROM "PersistedFlashcard" c LEFT JOIN "PersistedReviewState" r ON r."card" = c."_pk"
        WHERE c."scopeId" = ?1 AND c."deckId" = ?2 ORDER BY c."order", c."_pk", r."_pk")";
    // Each row is read in place as it comes: a large deck's rows are never held as values.
    QList<CardSchedulingState> states;
    std::optional<std::int64_t> previousCard;
    const auto readRow = [&](const store::SelectedRow &row) {
        const std::int64_t card = row.integer(0).value_or(0);
        if (previousCard == card)
            return; // a later state of the same card
        previousCard = card;
        // The two data columns are decoded before the row moves on, so their bytes are not copied.
        const auto bytes = [&](int column) -> std::optional<QByteArray> {
            if (row.isNull(column))
                return std::nullopt;
            const QByteArrayView data = row.bytes(column);
            return QByteArray::fromRawData(data.data(), data.size());
        };
        const auto instant = [&](int column) -> std::optional<QDateTime> {
            const std::optional<std::int64_t> at = row.integer(column);
            return at ? std::optional(store::dateTimeFromInstant(store::Instant(std::chrono::microseconds(*at))))
                      : std::nullopt;
        };
        // As toDomain reads a state row.
        const ReviewState reviewState =
            row.isNull(6) ? ReviewState::newState()
                          : ReviewState::make(row.integer(7).value_or(0), row.integer(8).value_or(0),
                                              row.real(9).value_or(0.0), row.integer(10).value_or(0), instant(11),
                                              instant(12));
        states.append(toSchedulingState(CardSchedulingColumns{row.uuid(1).value_or(QUuid()), row.uuid(2),
                                                              row.text(3).value_or(QString()), bytes(4), bytes(5)},
                                        reviewState));
    };
    try {
        m_context.selectEach(cardsWithStates, {Value(scope), Value(deckID)}, 13, readRow);
    } catch (const store::ObjectStoreError &) {
        return {}; // reads never fail: a failed read reads as no cards
    }
    return states;
}

QList<Flashcard> LocalDeckRepository::cards(const QList<QUuid> &cardIDs) const
{
    if (cardIDs.isEmpty())
        return {};
    const QString scope = selectedScopeID();
    QList<QUuid> distinct;
    QSet<QUuid> seen;
    for (const QUuid &id : cardIDs) {
        if (!seen.contains(id)) {
            seen.insert(id);
            distinct.append(id);
        }
    }
    QHash<QUuid, Flashcard> found;
    for (qsizetype from = 0; from < distinct.size(); from += deckRepoIdChunk) {
        std::vector<Value> ids;
        for (qsizetype i = from; i < std::min(distinct.size(), from + deckRepoIdChunk); ++i)
            ids.emplace_back(distinct[i]);
        for (const auto &row : deckRepoRows<PersistedFlashcard>(
                 m_context, deckRepoScope(scope) && Predicate::in(QStringLiteral("id"), std::move(ids)))) {
            if (!found.contains(row.id()))
                found.insert(row.id(), toDomain(row));
        }
    }
    QList<Flashcard> result;
    result.reserve(cardIDs.size());
    for (const QUuid &id : cardIDs) {
        const auto it = found.constFind(id);
        if (it != found.cend())
            result.append(*it);
    }
    return result;
}

FolderLibrarySnapshot LocalDeckRepository::folderLibrarySnapshot() const
{
    return folderLibrarySnapshot(true);
}

FolderLibrarySnapshot LocalDeckRepository::folderLibrarySnapshot(bool includingCards) const
{
    const QString scope = selectedScopeID();
    const QSet<QUuid> hidden = hiddenFolderIDs();
    const auto folders = deckRepoRows<PersistedFolder>(m_context, deckRepoScope(scope), deckRepoByOrder());
    const auto decks = activeDeckRows(hidden);

    QList<Deck> values;
    values.reserve(qsizetype(decks.size()));
    if (includingCards) {
        // All cards of the scope in one read, grouped in memory, instead of a read per deck.
        QHash<QUuid, QList<Flashcard>> cardsByDeck;
        for (const auto &row : deckRepoRows<PersistedFlashcard>(m_context, deckRepoScope(scope), deckRepoByOrder()))
            cardsByDeck[row.deckId()].append(toDomain(row));
        for (const auto &row : decks)
            values.append(toDomainWithCards(row, cardsByDeck.value(row.id())));
    } else {
        values = summaries(decks);
    }
    FolderLibrarySnapshot snapshot;
    QHash<QUuid, QList<Deck>> byFolder;
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (const auto folderID = decks[std::size_t(i)].folderId())
            byFolder[*folderID].append(values[i]);
        else
            snapshot.unfiledDecks.append(values[i]);
    }
    for (const auto &row : folders) {
        if (!hidden.contains(row.id()))
            snapshot.folders.append(toDomain(row, byFolder.value(row.id())));
    }
    return snapshot;
}

// Review and scheduler state

void LocalDeckRepository::saveReviewState(const ReviewState &state, const QUuid &cardID, const QUuid &deckID)
{
    write([&](Writer &w) {
        auto card = w.cardRow(cardID, deckID);
        if (!card)
            return false;
        writeReviewState(w, card, state);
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
        writeReviewState(w, card, legacyReviewState);
        return true;
    });
}

void LocalDeckRepository::writeReviewState(Writer &w, PersistedFlashcard &card, const ReviewState &state)
{
    if (auto row = card.reviewState()) {
        updateReviewState(row, state);
        return;
    }
    auto row = initReviewState(w.schema, state, w.scope);
    w.context.insert(row.record());
    row.setCard(card);
}

// Folders

void LocalDeckRepository::createFolder(const Folder &folder)
{
    write([&](Writer &w) {
        if (auto row = w.folderRow(folder.id)) {
            updateFolderRow(w, row, folder);
            return true;
        }
        w.insertFolderRow(folder, w.nextFolderOrder());
        return true;
    });
}

void LocalDeckRepository::updateFolderRow(Writer &w, PersistedFolder &row, const Folder &folder)
{
    // The archive date is the archive's to write; an edit leaves it as stored.
    row.setParentId(folder.parentFolderId);
    row.setName(folder.name);
    row.setSymbolName(folder.symbolName);
    row.setAccentRaw(rawValue(folder.accent));
    w.stageFolderUpsert(row);
}

void LocalDeckRepository::updateFolder(const Folder &folder)
{
    write([&](Writer &w) {
        auto row = w.folderRow(folder.id);
        if (!row)
            return false;
        updateFolderRow(w, row, folder);
        return true;
    });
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
    write([&](Writer &w) {
        if (auto row = w.deckRow(deck.id))
            w.updateDeckRow(row, deck);
        else
            w.insertDeck(deck);
        return true;
    });
}

void LocalDeckRepository::updateDeck(const Deck &deck)
{
    write([&](Writer &w) {
        auto row = w.deckRow(deck.id);
        if (!row)
            return false;
        w.updateDeckRow(row, deck);
        return true;
    });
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
    write([&](Writer &w) {
        auto deck = w.deckRow(card.deckId);
        // A card lives in a deck: an edit whose deck is gone is refused rather than dropped unseen.
        if (!deck)
            throw DomainValidationError(DomainValidationError::Case::deckNotFound);
        auto row = w.cardRowAnyDeck(card.id);
        if (!row) {
            w.insertCard(card, deck);
            return true;
        }
        const Flashcard stored = toDomain(row);
        const bool moved = row.deckId() != card.deckId;
        const bool hasOutbox = m_with.outbox != nullptr;
        bool stageNote = true;
        if (row.note() && ContentSyncMapper::notePayloadForCard(stored) == ContentSyncMapper::notePayloadForCard(card))
            stageNote = hasOutbox && m_with.outbox->hasTerminalEntry(SyncKind::note, card.noteID);
        bool stageCard = true;
        if (ContentSyncMapper::cardPayload(stored) == ContentSyncMapper::cardPayload(card))
            stageCard = hasOutbox && m_with.outbox->hasTerminalEntry(SyncKind::card, card.id);

        // Encoded first, so a refused value leaves the row untouched.
        const QByteArray options = encodeCardOptions(card.options);
        const QByteArray tags = encodeCardTags(card.tags);
        const QByteArray schedulerState =
            encodeSchedulerState(card.schedulerState.value_or(SchedulerState::legacySM2(card.reviewState)));
        if (moved) {
            row.setDeckId(card.deckId);
            row.setOrder(w.nextCardOrder(deck));
            row.setDeck(deck);
        }
        row.setTypeRaw(rawValue(card.type));
        row.setNote(w.upsertNote(card, stageNote));
        row.setOptionsData(options);
        row.setDomainContractVersion(1);
        row.setNoteId(card.noteID);
        row.setTemplateOrdinal(card.templateOrdinal);
        row.setDirectionRaw(rawValue(card.direction));
        row.setTagsData(tags);
        row.setMemoryUnitId(card.memoryUnitID);
        // The card is replaced whole, its learning state included; state saves stage nothing.
        if (row.schedulerStateData() != schedulerState)
            row.setSchedulerStateData(schedulerState);
        if (stored.reviewState != card.reviewState)
            writeReviewState(w, row, card.reviewState);
        if (stageCard)
            w.stageCardUpsert(card, row.order());
        return true;
    });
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
    const auto row = deckRepoFirst<PersistedFlashcard>(
        m_context, deckRepoScope(selectedScopeID()) && deckRepoEquals("id", cardID));
    if (!row)
        return std::nullopt;
    SyncEditBaseline baseline;
    baseline.setRevision(m_with.outbox->baseRevision(SyncKind::card, cardID), SyncKind::card, cardID);
    if (const auto noteID = row.noteId())
        baseline.setRevision(m_with.outbox->baseRevision(SyncKind::note, *noteID), SyncKind::note, *noteID);
    return baseline;
}

void LocalDeckRepository::updateCard(const Flashcard &card, const std::optional<SyncEditBaseline> &editedFrom)
{
    if (!m_with.outbox) {
        updateFlashcard(card);
        return;
    }
    struct Restore {
        StoredContentOutbox *outbox;
        std::optional<SyncEditBaseline> kept;
        ~Restore() { outbox->setEditBaseline(std::move(kept)); }
    } restore{m_with.outbox, m_with.outbox->editBaseline()};
    m_with.outbox->setEditBaseline(editedFrom);
    updateFlashcard(card);
}

void LocalDeckRepository::createCards(const QList<Flashcard> &cards)
{
    write([&](Writer &w) {
        w.withPrefetched(Writer::importKeys({}, {}, cards), [&] { w.insertCards(cards); });
        return true;
    });
}

void LocalDeckRepository::createDeckWithCards(const Deck &deck, const QList<Flashcard> &cards)
{
    // One save for the deck and its cards, a known deck included: all or nothing.
    write([&](Writer &w) {
        w.withPrefetched(Writer::importKeys({}, {deck}, cards), [&] {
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
        w.withPrefetched(Writer::importKeys(folders, decks, cards), [&] {
            // Folders after the scope's last folder, in list order; known ones are left as they are.
            std::int64_t folderOrder = w.nextFolderOrder();
            QHash<QUuid, PersistedFolder> newFolders;
            for (const Folder &folder : folders) {
                if (newFolders.contains(folder.id) || w.folderRow(folder.id))
                    continue;
                newFolders.insert(folder.id, w.insertFolderRow(folder, folderOrder++));
            }
            // Decks after the last deck of their folder, numbered on in memory.
            QHash<QUuid, std::int64_t> deckOrders; // the null id keys the unfiled decks
            QHash<QUuid, PersistedDeck> newDecks;
            for (const Deck &deck : decks) {
                if (newDecks.contains(deck.id) || w.deckRow(deck.id))
                    continue;
                PersistedFolder folder;
                if (deck.folderId)
                    folder = newFolders.contains(*deck.folderId) ? newFolders.value(*deck.folderId)
                                                                  : w.folderRow(*deck.folderId);
                auto order = deckOrders.find(deck.folderId.value_or(QUuid()));
                if (order == deckOrders.end())
                    order = deckOrders.insert(deck.folderId.value_or(QUuid()), w.nextDeckOrder(deck.folderId));
                newDecks.insert(deck.id, w.insertDeckRow(deck, folder, (*order)++));
            }
            w.insertCards(cards, newDecks);
        });
        return true;
    });
}

// Archive

QList<ArchivedItem> LocalDeckRepository::archivedItems() const
{
    const QString scope = selectedScopeID();
    const auto folders = deckRepoRows<PersistedFolder>(m_context, deckRepoScope(scope), deckRepoByOrder());
    const auto decks = deckRepoRows<PersistedDeck>(m_context, deckRepoScope(scope), deckRepoByOrder());
    QHash<QUuid, std::optional<QUuid>> parents;
    QSet<QUuid> archived;
    for (const auto &row : folders) {
        if (!parents.contains(row.id()))
            parents.insert(row.id(), row.parentId());
        if (row.archivedAt())
            archived.insert(row.id());
    }
    const auto cardCount = [&](const QUuid &deckID) -> std::int64_t {
        try {
            return m_context.count(QStringLiteral("PersistedFlashcard"),
                                   deckRepoScope(scope) && deckRepoEquals("deckId", deckID));
        } catch (const store::ObjectStoreError &) {
            return 0;
        }
    };
    QList<ArchivedItem> items;
    for (const auto &row : folders) {
        if (!row.archivedAt())
            continue;
        bool underArchived = false;
        std::optional<QUuid> current = row.parentId();
        for (int step = 0; step < deckRepoAncestorBound && current; ++step) {
            if (archived.contains(*current)) {
                underArchived = true;
                break;
            }
            current = parents.value(*current);
        }
        if (underArchived)
            continue;
        const QSet<QUuid> subtree = subtreeIDs(row.id(), folders);
        std::int64_t deckCount = 0;
        std::int64_t cards = 0;
        for (const auto &deck : decks) {
            if (deck.folderId() && subtree.contains(*deck.folderId())) {
                ++deckCount;
                cards += cardCount(deck.id());
            }
        }
        items.append(ArchivedItem{row.id(), ArchivedItem::Kind::folder, row.name(), row.symbolName(),
                                  readDeckAccent(row.accentRaw()), *row.archivedAt(), deckCount, cards});
    }
    const QSet<QUuid> hidden = hiddenAmong(folders);
    for (const auto &deck : decks) {
        if (!deck.archivedAt() || (deck.folderId() && hidden.contains(*deck.folderId())))
            continue;
        items.append(ArchivedItem{deck.id(), ArchivedItem::Kind::deck, deck.title(), deck.symbolName(),
                                  readDeckAccent(deck.accentRaw()), *deck.archivedAt(), 1, cardCount(deck.id())});
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const ArchivedItem &a, const ArchivedItem &b) { return a.archivedAt > b.archivedAt; });
    return items;
}

QSet<QUuid> LocalDeckRepository::subtreeIDs(const QUuid &rootID, const std::vector<PersistedFolder> &folders)
{
    QSet<QUuid> subtree{rootID};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto &row : folders) {
            const auto parent = row.parentId();
            if (parent && subtree.contains(*parent) && !subtree.contains(row.id())) {
                subtree.insert(row.id());
                grew = true;
            }
        }
    }
    return subtree;
}

void LocalDeckRepository::archiveFolder(const QUuid &folderID, const QDateTime &at)
{
    write([&](Writer &w) {
        auto row = w.folderRow(folderID);
        if (!row)
            return false;
        row.setArchivedAt(at);
        w.stageFolderUpsert(row);
        return true;
    });
}

void LocalDeckRepository::archiveDeck(const QUuid &deckID, const QDateTime &at)
{
    write([&](Writer &w) {
        auto row = w.deckRow(deckID);
        if (!row)
            return false;
        row.setArchivedAt(at);
        w.stageDeckUpsert(row);
        return true;
    });
}

void LocalDeckRepository::restoreFolder(const QUuid &folderID)
{
    write([&](Writer &w) {
        auto row = w.folderRow(folderID);
        if (!row)
            return false;
        if (const auto parentID = row.parentId()) {
            const auto parent = w.folderRow(*parentID);
            if (!parent || parent.archivedAt())
                row.setParentId(std::nullopt);
        }
        QList<QString> siblings;
        for (const auto &sibling : deckRepoRows<PersistedFolder>(
                 w.context, deckRepoScope(w.scope) && deckRepoOptionalId("parentId", row.parentId()))) {
            if (!sibling.archivedAt() && sibling.id() != folderID)
                siblings.append(sibling.name());
        }
        row.setName(uniqueRestoredName(row.name(), siblings));
        row.setArchivedAt(std::nullopt);
        row.setOrder(w.nextFolderOrder());
        w.stageFolderUpsert(row);
        return true;
    });
}

void LocalDeckRepository::restoreDeck(const QUuid &deckID)
{
    write([&](Writer &w) {
        auto row = w.deckRow(deckID);
        if (!row)
            return false;
        if (const auto folderID = row.folderId()) {
            const auto folder = w.folderRow(*folderID);
            if (!folder || folder.archivedAt()) {
                row.setFolderId(std::nullopt);
                row.setFolder(PersistedFolder());
            }
        }
        QList<QString> siblings;
        for (const auto &sibling : deckRepoRows<PersistedDeck>(
                 w.context, deckRepoScope(w.scope) && deckRepoOptionalId("folderId", row.folderId()))) {
            if (!sibling.archivedAt() && sibling.id() != deckID)
                siblings.append(sibling.title());
        }
        row.setTitle(uniqueRestoredName(row.title(), siblings));
        row.setArchivedAt(std::nullopt);
        row.setOrder(w.nextDeckOrder(row.folderId()));
        w.stageDeckUpsert(row);
        return true;
    });
}

PurgedContent LocalDeckRepository::purgeFolder(const QUuid &folderID)
{
    PurgedContent purged;
    write([&](Writer &w) {
        const auto folders = deckRepoRows<PersistedFolder>(w.context, deckRepoScope(w.scope), deckRepoByOrder());
        const bool exists = std::any_of(folders.cbegin(), folders.cend(),
                                        [&](const PersistedFolder &row) { return row.id() == folderID; });
        if (!exists)
            return false;
        const QSet<QUuid> subtree = subtreeIDs(folderID, folders);
        std::vector<PersistedFolder> collected;
        for (const auto &row : folders) {
            if (subtree.contains(row.id()))
                collected.push_back(row);
        }
        QHash<QUuid, std::optional<QUuid>> parents;
        for (const auto &row : folders) {
            if (!parents.contains(row.id()))
                parents.insert(row.id(), row.parentId());
        }
        const auto depth = [&](const QUuid &id) {
            int count = 0;
            for (std::optional<QUuid> current = parents.value(id); current; current = parents.value(*current)) {
                if (count == deckRepoAncestorBound)
                    break;
                ++count;
            }
            return count;
        };
        std::stable_sort(collected.begin(), collected.end(), [&](const PersistedFolder &a, const PersistedFolder &b) {
            return depth(a.id()) < depth(b.id());
        });
        std::vector<PersistedDeck> decks;
        for (const auto &deck : deckRepoRows<PersistedDeck>(w.context, deckRepoScope(w.scope), deckRepoByOrder())) {
            if (deck.folderId() && subtree.contains(*deck.folderId()))
                decks.push_back(deck);
        }
        std::vector<StoredContentOutbox::EntityKey> keys;
        for (const auto &row : collected)
            keys.emplace_back(SyncKind::folder, row.id());
        for (const auto &deck : decks)
            keys.emplace_back(SyncKind::deck, deck.id());
        w.withPrefetched(keys, [&] {
            for (const auto &row : collected)
                w.stage(SyncKind::folder, row.id(), SyncOp::remove,
                        row.id() == folderID ? std::nullopt : row.parentId());
            for (const auto &deck : decks)
                w.deleteDeckCascade(deck, deck.folderId());
        });
        for (const auto &row : collected)
            w.context.remove(row.record());
        for (auto it = collected.crbegin(); it != collected.crend(); ++it)
            purged.folderIDs.append(it->id());
        for (const auto &deck : decks)
            purged.deckIDs.append(deck.id());
        return true;
    });
    return purged;
}

PurgedContent LocalDeckRepository::purgeDeck(const QUuid &deckID)
{
    PurgedContent purged;
    write([&](Writer &w) {
        const auto row = w.deckRow(deckID);
        if (!row)
            return false;
        w.deleteDeckCascade(row, std::nullopt);
        purged.deckIDs.append(deckID);
        return true;
    });
    return purged;
}

} // namespace tavrel
