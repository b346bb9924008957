#include "Repositories/LocalDeckRepositoryWriter.h"

#include "Persistence/Models/DeckStatisticsTable.h"
#include "Persistence/Models/LibraryRowMapping.h"

#include <algorithm>

namespace tavrel {

using namespace persistence;
using store::Predicate;
using store::Value;

namespace {

// A number read by a select, 0 for none.
std::int64_t deckRepoInteger(const Value &value)
{
    if (const auto *number = value.getIf<std::int64_t>())
        return *number;
    if (const auto *real = value.getIf<double>())
        return std::int64_t(*real);
    return 0;
}

} // namespace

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
const std::string &LocalDeckRepository::oneDeckDueStatement()
{
    // The deck's cards from their index, each joined to its own state through an index led by the
    // card; only the deck's own states are read. The scope of the state is compared as a value (the
    // unary +), never looked up: the store keeps no statistics, and without them SQLite takes the
    // index led by the scope for each card, reading every state of the scope once per card.
    static const std::string statement = R"(SELECT c."deckId", count(*) FROM "PersistedFlashcard" c
        JOIN "PersistedReviewState" r ON r."card" = c."_pk" AND +r."scopeId" = ?1
        WHERE c."scopeId" = ?1 AND c."deckId" = ?3 AND r."lastReviewedAt" IS NOT NULL
          AND (r."dueDate" IS NULL OR r."dueDate" <= ?2)
        GROUP BY c."deckId")";
    return statement;
}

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
        const std::string &dueOne = oneDeckDueStatement();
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
    QSet<QUuid> folderIDs;
    for (const auto &row : folders)
        folderIDs.insert(row.id());
    QHash<QUuid, QList<Deck>> byFolder;
    for (qsizetype i = 0; i < values.size(); ++i) {
        // A deck naming a folder that is not here (deleted on another device while this one kept the
        // deck) is listed with the unfiled decks, where the tree shows it, rather than nowhere.
        const auto folderID = decks[std::size_t(i)].folderId();
        if (folderID && folderIDs.contains(*folderID))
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

} // namespace tavrel
