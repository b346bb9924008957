/*
 * Answers questions about one sync scope's stored state and keeps its outbox, conflict, issue and
 * sync-date rows consistent in a shared object store context. Rows are found by a key built from
 * the currently selected scope, the kind and the entity id, so the same entity has separate rows
 * in each scope. Media, learning and row lookups are handed to member objects. The record and
 * clear helpers only stage changes in the context; the requeue and reconcile passes that call them
 * then save, or roll back and rethrow on an error. Parked outbox rows are retried once their
 * parents reached the server, rebuilt from local content, dropped, or turned into conflicts.
 */
#include "Sync/Outbox/StoredPersonalSyncPersistence.h"

#include "Foundation/Cancellation.h"
#include "Foundation/Uuid.h"
#include "LearningHistory/LearningEventEnvelope.h"
#include "ObjectStore/ObjectStoreError.h"
#include "ObjectStore/WholeUnitRollback.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Sync/Journal/IncomingJournalVocabulary.h"
#include "Sync/Outbox/StoredContentOutbox.h"
#include "Sync/Outbox/StoredSyncPayload.h"
#include "Sync/Protocol/CloudSyncStatus.h"
#include "Sync/Protocol/ContentSyncMapper.h"
#include "Sync/Protocol/IncomingJournalRecords.h"
#include "Sync/Protocol/SyncJSON.h"
#include "Sync/Protocol/SyncOutgoingMessages.h"

#include <cmath>

namespace tavrel {

using namespace persistence;
using Outbox = PersistedContentOutboxEntry;

namespace {

// A numeric JSON value as a double, for comparing an integer with a number.
std::optional<double> numericValue(const JSONValue &value)
{
    // Above 2^53 this conversion can round: 9007199254740992 and 9007199254740993 give the same
    // double. For that reason equivalentValues compares two integers directly and uses these
    // doubles only when at least one side is not an integer.
    if (value.kind() == JSONValue::Kind::integer)
        return double(*value.intValue());
    if (value.kind() == JSONValue::Kind::number)
        return value.doubleValue();
    return std::nullopt;
}

// Decides whether two payloads mean the same, which is looser than ==: 1 equals 1.0, and a missing
// object key equals an explicit null. For example {"a":1,"b":null} matches {"a":1.0}, because "b"
// is looked up on the right, not found, and compared as null. Array order still matters.
bool equivalentValues(const JSONValue &lhs, const JSONValue &rhs)
{
    const auto leftNumber = numericValue(lhs);
    const auto rightNumber = numericValue(rhs);
    if (leftNumber || rightNumber) {
        // A number never matches a non-number, so a missing key is equal to null but not to 0.
        if (!leftNumber || !rightNumber)
            return false;
        // Both integers compare exactly; otherwise by numeric value.
        if (lhs.kind() == JSONValue::Kind::integer && rhs.kind() == JSONValue::Kind::integer)
            return *lhs.intValue() == *rhs.intValue();
        return *leftNumber == *rightNumber;
    }
    if (lhs.kind() != rhs.kind())
        return false;
    // Both sides have the same kind from here on, so the matching accessor on the right returns an
    // object whenever the left one does.
    if (const auto *left = lhs.objectValue()) {
        const auto *right = rhs.objectValue();
        const JSONValue null;
        for (const auto &[key, value] : *left) {
            const auto at = right->find(key);
            if (!equivalentValues(value, at == right->end() ? null : at->second))
                return false;
        }
        // The first loop covered the keys on the left, shared ones included. This one only has to
        // look at keys found on the right alone, which are acceptable only if their value is
        // equivalent to null.
        for (const auto &[key, value] : *right)
            if (left->find(key) == left->end() && !equivalentValues(null, value))
                return false;
        return true;
    }
    if (const auto *left = lhs.arrayValue()) {
        const auto *right = rhs.arrayValue();
        if (left->size() != right->size())
            return false;
        for (std::size_t i = 0; i < left->size(); ++i)
            if (!equivalentValues((*left)[i], (*right)[i]))
                return false;
        return true;
    }
    return lhs == rhs;
}

QString orphanedCardConflictMessage()
{
    return QStringLiteral("This item was deleted on another device.");
}

// Takes the type of the first card found in the scope, since cards of another scope must not
// influence the payload. A note with no card in the scope counts as "basic".
QString cardTypeOfNote(const PersistedNote &note, const QString &scope)
{
    for (const auto &card : note.cards())
        if (card.scopeId() == scope)
            return rawValue(toDomain(card).type);
    return QStringLiteral("basic");
}

} // namespace

QString StoredPersonalSyncPersistence::payloadUnreadableMessage()
{
    return QStringLiteral("This change couldn't be read on this device, so it hasn't been sent.");
}

// C++ initialises members in the order the class declares them, not the order of this list. The
// context, clock, media and fault members must therefore be declared before m_media, m_appliers
// and m_incomingMedia, which are built from them. m_incomingMedia also receives *this while
// construction is still running, so its constructor must not use members that are initialised
// after it. Without a supplied clock, the current UTC time is used.
StoredPersonalSyncPersistence::StoredPersonalSyncPersistence(store::ModelContext context,
                                                             persistence::SyncScopeSelection &scopeProvider,
                                                             Collaborators collaborators)
    : m_context(std::move(context)),
      m_scopeProvider(scopeProvider),
      m_learningEngine(std::move(collaborators.learningEngine)),
      m_identityProvider(collaborators.identityProvider),
      m_mediaClient(std::move(collaborators.mediaClient)),
      m_mediaStore(collaborators.mediaStore),
      m_faultInjector(std::move(collaborators.faultInjector)),
      m_journalBudget(collaborators.journalBudget),
      m_now(collaborators.now ? std::move(collaborators.now) : Clock([] { return QDateTime::currentDateTimeUtc(); })),
      m_media(m_context, [&scopeProvider] { return scopeProvider.syncSnapshot(); }, m_mediaClient, m_mediaStore, m_now,
              m_faultInjector),
      m_appliers(m_context, scopeProvider, {m_learningEngine, m_mediaStore, m_now}),
      m_incomingMedia(*this, m_context, scopeProvider, m_mediaClient, m_mediaStore, m_now, m_faultInjector),
      m_applyEnvelopeOverride(std::move(collaborators.applyEnvelopeOverride))
{
    // The learning side exists only when there is an identity provider. Without one,
    // nextLearningBatch answers from m_localOnly and the other learning calls do nothing, so
    // callers need no check of their own.
    if (m_identityProvider)
        m_learning.emplace(m_context, m_scopeProvider, *m_identityProvider, m_now, m_faultInjector);
}

StoredPersonalSyncPersistence::~StoredPersonalSyncPersistence() = default;

QString StoredPersonalSyncPersistence::selectedScope() const
{
    return m_scopeProvider.selectedScopeId();
}

// The id goes through syncEntityId before it enters the key. recordConflict and recordIssue pass
// an id that has already been through it, so mapping an id a second time must give the same id, or
// a row would be written under one key and sought under another.
QString StoredPersonalSyncPersistence::entityKey(const QString &kind, const QUuid &entityID) const
{
    return ScopedKeys::scopedEntityKey(selectedScope(), kind, syncEntityId(kind, entityID));
}

// Requirements 0 and 1, and the scope guard.

PersonalSyncScopeEpoch StoredPersonalSyncPersistence::scopeEpoch() const
{
    return m_scopeProvider.syncSnapshot().epoch;
}

bool StoredPersonalSyncPersistence::awaitsOwnershipDecision() const
{
    return selectedScope().startsWith(QLatin1String("legacyAmbiguous:"));
}

// Compares a snapshot taken earlier with the present one and throws OperationCancelled when the
// work no longer belongs to the current scope. An equal scope id is not enough: if the epoch went
// from 3 to 4 under the same id, the call still throws.
void StoredPersonalSyncPersistence::verifyScope(const SyncScopeSnapshot &expected) const
{
    const SyncScopeSnapshot now = m_scopeProvider.syncSnapshot();
    if (now.scope.rawValue() != expected.scope.rawValue() || now.epoch.rawValue != expected.epoch.rawValue
        || now.awaitsOwnershipDecision != expected.awaitsOwnershipDecision)
        throw OperationCancelled();
}

// The media and learning sides.

QCoro::Task<std::int64_t> StoredPersonalSyncPersistence::prepareMedia(std::int64_t limit)
{
    return m_media.prepareMedia(limit);
}

std::vector<LearningEventEnvelope> StoredPersonalSyncPersistence::nextLearningBatch(std::int64_t limit)
{
    return m_learning ? m_learning->nextLearningBatch(limit) : m_localOnly.nextLearningBatch(limit);
}

void StoredPersonalSyncPersistence::reconcileLearningOutbox()
{
    if (m_learning)
        (void)m_learning->reconcileLearningOutbox();
}

void StoredPersonalSyncPersistence::checkLearningClocks()
{
    if (m_learning)
        (void)m_learning->checkLearningClocks();
}

void StoredPersonalSyncPersistence::applyLearningResults(const std::vector<SyncResultV2DTO> &results)
{
    if (m_learning)
        m_learning->applyLearningResults(results);
}

QCoro::Task<bool> StoredPersonalSyncPersistence::prepareIncomingMedia(bool serverAnswered)
{
    return m_incomingMedia.prepareIncomingMedia(serverAnswered);
}

bool StoredPersonalSyncPersistence::takeReStagedFlag()
{
    // Reads and clears the flag in one step, so a second call returns false until the flag is set
    // again.
    return std::exchange(m_reStagedByRewoundBootstrap, false);
}

// Sync state and dates.

PersistedSyncState StoredPersonalSyncPersistence::storedSyncState() const
{
    try {
        // m_context is const inside a const method, so the lookup runs on a non-const copy. The
        // other const readers here do the same.
        auto context = m_context;
        return scopeRow<PersistedSyncState>(context, selectedScope());
    } catch (const store::ObjectStoreError &) {
        // A store failure looks the same as a missing row. The date getters then return nullopt,
        // which can mean no row, no stored date or a failed read.
        return {};
    }
}

PersistedSyncState StoredPersonalSyncPersistence::syncStateRowCreating()
{
    const QString scope = selectedScope();
    return scopeRowCreating<PersistedSyncState>(m_context, scope,
                                                [&](const SchemaRef &schema) { return initSyncState(schema, scope); });
}

std::optional<QDateTime> StoredPersonalSyncPersistence::lastSyncedAt() const
{
    const auto state = storedSyncState();
    return state ? state.lastSyncedAt() : std::nullopt;
}

std::optional<QDateTime> StoredPersonalSyncPersistence::nextAllowedAt() const
{
    const auto state = storedSyncState();
    return state ? state.nextAllowedAt() : std::nullopt;
}

// Shared path of the two date setters: fetch or create the scope's row, let the callback change
// it, then save. The save is given the whole context rather than this one row, so call it when no
// half-finished change is pending there. Errors are swallowed, and a caller cannot tell that the
// date was not kept.
void StoredPersonalSyncPersistence::writeSyncDate(const std::function<void(PersistedSyncState &)> &write)
{
    // A failed fetch writes nothing (a second row would replace the stored one); a failed save is
    // rolled back, so the date is simply not kept.
    try {
        auto state = syncStateRowCreating();
        write(state);
        store::saveOrRollBack(m_context);
    } catch (const std::exception &) {
    }
}

void StoredPersonalSyncPersistence::setLastSyncedAt(const QDateTime &date)
{
    writeSyncDate([&](PersistedSyncState &state) { state.setLastSyncedAt(date); });
}

// Passing nullopt removes the stored limit instead of leaving the old one in place.
void StoredPersonalSyncPersistence::setNextAllowedAt(const std::optional<QDateTime> &date)
{
    writeSyncDate([&](PersistedSyncState &state) { state.setNextAllowedAt(date); });
}

// Builds the counters from separate reads of the outboxes, the journal, issues, conflicts and the
// state row. An entity can appear in several of these tables, so the code below decides which
// counter it belongs to.
SyncPersistenceStatus StoredPersonalSyncPersistence::status() const
{
    // Every read passes its failure on: counters made of failed reads would report "Up to date" over
    // a store that cannot be read.
    auto context = m_context;
    const QString scope = selectedScope();
    SyncPersistenceStatus status;
    const auto inScope = [&] { return store::Predicate::equals(QStringLiteral("scopeId"), scope); };

    // Only two columns are fetched, not whole rows. Their order here fixes the indexes used later:
    // values[0] is the key and values[1] the terminal code.
    const auto content = context.fetchValues({QString(Outbox::entityName.toString()), inScope(), {}, {}},
                                             {QStringLiteral("scopedEntityKey"), QStringLiteral("terminalCode")});
    // Collected as a set of keys, so an entity with a media issue is counted once and can be
    // matched against its outbox row further down.
    QSet<QString> mediaIssues;
    for (const auto &issue : context.fetchValues(
             {QString(PersistedSyncIssue::entityName.toString()),
              inScope() && store::Predicate::in(QStringLiteral("code"), {QStringLiteral("media_unusable"),
                                                                         QStringLiteral("media_refused")}),
              {},
              {}},
             {QStringLiteral("scopedEntityKey")}))
        if (const auto *key = issue.values[0].getIf<QString>())
            mediaIssues.insert(*key);

    const QString learning = PersistedLearningOutboxEntry::entityName.toString();
    const std::int64_t learningPending =
        context.count(learning, inScope() && store::Predicate::isNull(QStringLiteral("terminalCode")));

    const QString journal = PersistedIncomingSyncEnvelope::entityName.toString();
    // Counts the journal rows having one of the given statuses. The three calls below use separate
    // statuses, so a journal row adds to at most one of the three counts.
    const auto journalCount = [&](std::vector<IncomingApplyStatus> statuses) {
        std::vector<store::Value> texts;
        for (const auto status : statuses)
            texts.emplace_back(rawValue(status));
        return context.count(journal, inScope() && store::Predicate::in(QStringLiteral("statusRaw"), std::move(texts)));
    };
    status.incomingPending = journalCount({IncomingApplyStatus::pending, IncomingApplyStatus::waitingForMedia});
    const std::int64_t blocked = journalCount({IncomingApplyStatus::blockedUnsupported});
    const std::int64_t parked = journalCount({IncomingApplyStatus::parked});

    const QString syncJournal = QString::fromLatin1(IncomingJournalTexts::syncJournalKind);
    // These issues sit under reserved ids rather than the id of a real entity, so the key is built
    // directly from the scope and id. Only their existence matters, and each adds 0 or 1 to a
    // counter: two blocked envelopes plus a budget issue give blockedIncoming 3.
    const auto fixedIssueExists = [&](const QUuid &entity) {
        return bool(fetchFirst<PersistedSyncIssue>(
            context, where<PersistedSyncIssue>(PersistedSyncIssue::Property::scopedEntityKey,
                                               ScopedKeys::scopedEntityKey(scope, syncJournal, entity))));
    };
    const bool applySaveIssue = fixedIssueExists(IncomingJournalIDs::journalSaveIssueID());
    const bool budgetIssue = fixedIssueExists(IncomingJournalIDs::journalBudgetIssueID());

    const auto conflicts = fetchAll<PersistedSyncConflict>(context, inScope());
    // Maps a conflict's key to its position in the vector, so the loops below can find a conflict
    // without another fetch.
    QHash<QString, std::size_t> conflictAt;
    for (std::size_t i = 0; i < conflicts.size(); ++i)
        conflictAt.insert(conflicts[i].scopedEntityKey(), i);

    // Sorts outbox rows into pending or rejected. Say A is unsent, B is unsent but has a media
    // issue, C has a terminal code and a conflict, and D has a terminal code only. Then
    // contentPending is 1 (A), rejected holds B and D, and C shows up only under conflicts.
    std::int64_t contentPending = 0;
    QSet<QString> rejected = mediaIssues;
    for (const auto &row : content) {
        const auto *key = row.values[0].getIf<QString>();
        if (!key)
            continue;
        if (row.values[1].isNull()) {
            if (!mediaIssues.contains(*key))
                ++contentPending;
        } else if (!conflictAt.contains(*key)) {
            // The set started as a copy of the media issues, so a key that has both such an issue
            // and a terminal code still counts once.
            rejected.insert(*key);
        }
    }
    const std::int64_t learningRejected =
        context.count(learning, inScope() && store::Predicate::isNotNull(QStringLiteral("terminalCode")));

    const auto state = scopeRow<PersistedSyncState>(context, scope);

    status.outgoingPending = contentPending + learningPending;
    status.blockedIncoming = blocked + (budgetIssue ? 1 : 0);
    status.incomingApplyFailures = parked + (applySaveIssue ? 1 : 0);
    status.rejectedItems = std::int64_t(rejected.size()) + learningRejected;
    // A card conflict that only mirrors its note's deletion is decided with the note: counted once.
    for (const auto &conflict : conflicts) {
        // A note deleted remotely whose three cards also have deletion conflicts makes four rows
        // but adds 1 here. A card conflict is still counted when its note id is unknown or the
        // note has no deletion conflict of its own.
        if (conflict.kind() == u"card" && isRemoteTombstone(conflict)) {
            if (const auto note = conflictNoteID(conflict)) {
                const auto at = conflictAt.constFind(ScopedKeys::scopedEntityKey(scope, u"note", *note));
                if (at != conflictAt.cend() && isRemoteTombstone(conflicts[*at]))
                    continue;
            }
        }
        ++status.conflicts;
    }
    if (state) {
        const auto stored = state.cursor();
        // The completion flag alone is not enough: with a missing or empty cursor the scope is
        // still reported as not bootstrapped. When there is no state row at all, these fields keep
        // their defaults.
        status.isBootstrapped = state.bootstrapComplete() && stored && !stored->isEmpty();
        status.lastSyncedAt = state.lastSyncedAt();
        status.nextAllowedAt = state.nextAllowedAt();
    }
    return status;
}

// Finds the note a card conflict belongs to, first from the noteID in the saved local change and
// then from the card row. The first source still works when the card row is gone; the second helps
// when the saved change has no usable noteID. If neither gives one, the result is nullopt.
std::optional<QUuid> StoredPersonalSyncPersistence::conflictNoteID(const PersistedSyncConflict &conflict) const
{
    if (const auto local = conflict.localMutationData()) {
        try {
            const SyncLocalMutationSnapshot snapshot = decodeLocalMutationSnapshot(*local);
            const JSONValue *note = snapshot.payload ? snapshot.payload->member(QStringLiteral("noteID")) : nullptr;
            if (const auto text = note ? note->stringValue() : std::nullopt)
                if (const auto id = parseUuidText(QStringView(*text)))
                    return id;
        } catch (const std::exception &) {
            // An unreadable local side falls back to the card row.
        }
    }
    if (const auto card = flashcardRow(conflict.entityId()))
        return card.noteId();
    return std::nullopt;
}

// Returns the note conflict under which a card conflict is decided, or an empty row if the card
// stands on its own. It applies the same test as the conflict loop in status, one conflict at a
// time, so the two must change together or the count will not match what is folded.
PersistedSyncConflict StoredPersonalSyncPersistence::foldingNoteConflict(const PersistedSyncConflict &conflict) const
{
    if (conflict.kind() != u"card" || !isRemoteTombstone(conflict))
        return {};
    const auto note = conflictNoteID(conflict);
    if (!note)
        return {};
    auto noteConflict = conflictRow(QStringLiteral("note"), *note);
    if (!noteConflict || !isRemoteTombstone(noteConflict))
        return {};
    return noteConflict;
}

// Kind tables and payload checks.

std::optional<QString> StoredPersonalSyncPersistence::parentKind(const QString &kind)
{
    // Names the single parent kind. For a card this is the deck, not the note; holdParentKinds
    // lists the note as well.
    if (kind == u"folder" || kind == u"deck" || kind == u"studyNote")
        return QStringLiteral("folder");
    if (kind == u"note" || kind == u"card")
        return QStringLiteral("deck");
    if (kind == u"studyNoteBlock")
        return QStringLiteral("studyNote");
    if (kind == u"classScheduleException")
        return QStringLiteral("classSchedule");
    return std::nullopt;
}

// Not simply parentKind as a list: a card has two entries here, note first, and a studyNote has
// none although parentKind gives it a folder. A new kind needs a decision in both tables, because
// an unknown kind quietly gives an empty list here and nullopt there.
std::vector<QString> StoredPersonalSyncPersistence::holdParentKinds(const QString &kind)
{
    if (kind == u"folder" || kind == u"deck")
        return {QStringLiteral("folder")};
    if (kind == u"note")
        return {QStringLiteral("deck")};
    if (kind == u"card")
        return {QStringLiteral("note"), QStringLiteral("deck")};
    if (kind == u"studyNoteBlock")
        return {QStringLiteral("studyNote")};
    if (kind == u"classScheduleException")
        return {QStringLiteral("classSchedule")};
    return {};
}

// Checks only that the keys are present, so a key holding null passes. Kinds other than note and
// card are always accepted, while a note or card whose payload is absent, undecodable or not an
// object is not. reconcileContentRows takes false as the sign to rebuild the payload from local
// rows.
bool StoredPersonalSyncPersistence::payloadHasRequiredKeys(const QString &kind, const std::optional<QByteArray> &payload)
{
    static const std::vector<QString> noteKeys{QStringLiteral("schemaVersion"), QStringLiteral("id"),
                                               QStringLiteral("deckID"), QStringLiteral("noteType"),
                                               QStringLiteral("document")};
    static const std::vector<QString> cardKeys{
        QStringLiteral("schemaVersion"), QStringLiteral("id"),        QStringLiteral("noteID"),
        QStringLiteral("deckID"),        QStringLiteral("templateOrdinal"), QStringLiteral("direction"),
        QStringLiteral("cardType"),      QStringLiteral("tags")};
    const bool isNote = kind == u"note";
    if (!isNote && kind != u"card")
        return true;
    const auto value = decodedStoredSyncPayload(payload);
    const auto *object = value ? value->objectValue() : nullptr;
    if (!object)
        return false;
    for (const QString &key : isNote ? noteKeys : cardKeys)
        if (object->find(key) == object->end())
            return false;
    return true;
}

bool StoredPersonalSyncPersistence::payloadsEquivalent(const std::optional<JSONValue> &lhs,
                                                       const std::optional<JSONValue> &rhs)
{
    // An absent payload is compared as JSON null, so nullopt and an explicit null count as the
    // same.
    return equivalentValues(lhs.value_or(JSONValue::null()), rhs.value_or(JSONValue::null()));
}

// Single-row lookups.

Outbox StoredPersonalSyncPersistence::outboxRow(const QString &kind, const QUuid &entityID) const
{
    try {
        auto context = m_context;
        return fetchFirst<Outbox>(context, where<Outbox>(Outbox::Property::scopedEntityKey, entityKey(kind, entityID)));
    } catch (const store::ObjectStoreError &) {
        // A failed read gives the same empty row as an entity with nothing queued.
        return {};
    }
}

std::optional<std::int64_t> StoredPersonalSyncPersistence::knownServerRevision(const QString &kind,
                                                                               const QUuid &entityID) const
{
    try {
        auto context = m_context;
        if (const auto known = fetchFirst<PersistedKnownRevision>(
                context, where<PersistedKnownRevision>(PersistedKnownRevision::Property::scopedEntityKey,
                                                       entityKey(kind, entityID))))
            return known.revision();
    } catch (const store::ObjectStoreError &) {
    }
    // Reached both when no revision is recorded for the entity and when the read failed.
    return std::nullopt;
}

PersistedFlashcard StoredPersonalSyncPersistence::flashcardRow(const QUuid &cardID) const
{
    return m_appliers.flashcardRow(cardID);
}

PersistedNote StoredPersonalSyncPersistence::noteRow(const QUuid &noteID) const
{
    return m_appliers.noteRow(noteID);
}

// The row's own base wins over the recorded server revision: with base 4 on the row and 7
// recorded, the result is 4. The recorded revision is used only when the row has none.
std::optional<std::int64_t> StoredPersonalSyncPersistence::mutationBaseRevision(const Row &row) const
{
    if (row.baseRevision())
        return row.baseRevision();
    return knownServerRevision(row.kind(), row.entityId());
}

// Returns the base a particular mutation was sent with, which may differ from the row's present
// one. If it went out with base 5 and the row has since moved to 6, the answer for that mutation
// is 5, read from the stored copy of what was pushed. Another mutation id, a missing copy or an
// undecodable one falls back to the row.
std::optional<std::int64_t> StoredPersonalSyncPersistence::sentBaseRevision(const Row &row,
                                                                            const QUuid &mutationID) const
{
    const auto data = row.pushedMutationData();
    if (row.pushedMutationId() == mutationID && data) {
        try {
            return SyncJSON::decoder()
                .decode<SyncContentMutationV2>(std::string_view(data->constData(), data->size()))
                .baseRevision;
        } catch (const std::exception &) {
        }
    }
    return mutationBaseRevision(row);
}

// Conflicts and issues.

void StoredPersonalSyncPersistence::clearConflict(const QString &kind, const QUuid &entityID)
{
    // Removes all rows under the key, should there be more than one. The removal is only staged,
    // so the caller has to save.
    try {
        for (const auto &conflict : fetchAll<PersistedSyncConflict>(
                 m_context, where<PersistedSyncConflict>(PersistedSyncConflict::Property::scopedEntityKey,
                                                         entityKey(kind, entityID))))
            m_context.remove(conflict.record());
    } catch (const store::ObjectStoreError &) {
    }
}

// Replaces the entity's conflict with a new one under a fresh conflict id, and leaves saving to
// the caller. It does not report failure to the caller.
void StoredPersonalSyncPersistence::recordConflict(const QString &kind, const QUuid &entityID,
                                                   std::int64_t serverRevision, const QString &message,
                                                   SyncConflictOrigin origin,
                                                   const std::optional<SyncLocalMutationSnapshot> &localMutation,
                                                   const std::optional<SyncRemoteSnapshot> &remoteSnapshot)
{
    const QUuid entity = syncEntityId(kind, entityID);
    // The earlier conflict goes first, so that the insert below leaves one row per key.
    clearConflict(kind, entity);
    const QString scope = selectedScope();
    const QDateTime now = m_now();
    // A side that cannot be encoded is stored as absent, which keeps the conflict itself rather
    // than losing it over one snapshot.
    const auto encoded = [](const auto &side) -> std::optional<QByteArray> {
        if (!side)
            return std::nullopt;
        try {
            return encodeSyncSnapshot(*side);
        } catch (const std::exception &) {
            return std::nullopt;
        }
    };
    try {
        auto conflict = initSyncConflict(m_context.schema(), scope, kind, entity, serverRevision, message, now);
        conflict.setConflictId(QUuid::createUuid());
        conflict.setUpdatedAt(now);
        conflict.setOriginRaw(rawValue(origin));
        // Without the server's version there is nothing to choose between yet, so the conflict is
        // marked as needing a remote snapshot instead of being open for a decision.
        conflict.setResolutionStateRaw(rawValue(remoteSnapshot ? SyncConflictResolutionState::unresolved
                                                               : SyncConflictResolutionState::needsRemoteSnapshot));
        conflict.setLocalMutationData(encoded(localMutation));
        conflict.setServerSnapshotData(encoded(remoteSnapshot));
        m_context.insert(conflict.record());
    } catch (const std::exception &) {
        // A conflict that cannot be stored (its earlier row could not be read away) is not recorded;
        // the row's terminal code still keeps the change out of the batches.
    }
}

PersistedSyncConflict StoredPersonalSyncPersistence::conflictRow(const QString &kind, const QUuid &entityID) const
{
    try {
        auto context = m_context;
        return fetchFirst<PersistedSyncConflict>(
            context,
            where<PersistedSyncConflict>(PersistedSyncConflict::Property::scopedEntityKey, entityKey(kind, entityID)));
    } catch (const store::ObjectStoreError &) {
        return {};
    }
}

// Keeps one issue per entity: a later problem overwrites the code, message and time of the
// existing row and does not add another. Like recordConflict, it only stages the change.
void StoredPersonalSyncPersistence::recordIssue(const QString &kind, const QUuid &entityID, const QString &code,
                                                const QString &message)
{
    const QUuid entity = syncEntityId(kind, entityID);
    const QString key = entityKey(kind, entity);
    const auto byKey = where<PersistedSyncIssue>(PersistedSyncIssue::Property::scopedEntityKey, key);
    // A fetch that fails twice records nothing rather than a second row under the key.
    std::optional<std::vector<PersistedSyncIssue>> found;
    for (int attempt = 0; attempt < 2 && !found; ++attempt) {
        try {
            found = fetchAll<PersistedSyncIssue>(m_context, byKey);
        } catch (const store::ObjectStoreError &) {
        }
    }
    if (!found)
        return;
    const QDateTime now = m_now();
    try {
        if (!found->empty()) {
            auto &issue = found->front();
            issue.setCode(code);
            issue.setMessage(message);
            issue.setCreatedAt(now);
            return;
        }
        auto issue = initSyncIssue(m_context.schema(), selectedScope(), QUuid::createUuid(), kind, entity, code,
                                   message, now);
        m_context.insert(issue.record());
    } catch (const std::exception &) {
    }
}

PersistedSyncIssue StoredPersonalSyncPersistence::issueRow(const QString &kind, const QUuid &entityID) const
{
    try {
        auto context = m_context;
        return fetchFirst<PersistedSyncIssue>(
            context, where<PersistedSyncIssue>(PersistedSyncIssue::Property::scopedEntityKey, entityKey(kind, entityID)));
    } catch (const store::ObjectStoreError &) {
        return {};
    }
}

// Stages the removal of the rows under this key without saving, so callers can pair it with
// changing or removing the outbox row and save both together.
void StoredPersonalSyncPersistence::clearIssue(const QString &kind, const QUuid &entityID)
{
    try {
        for (const auto &issue : fetchAll<PersistedSyncIssue>(
                 m_context,
                 where<PersistedSyncIssue>(PersistedSyncIssue::Property::scopedEntityKey, entityKey(kind, entityID))))
            m_context.remove(issue.record());
    } catch (const store::ObjectStoreError &) {
    }
}

// Copies the pending change into the form a conflict stores as its local side. The base is filled
// from the known server revision when the row has none, and conflictNoteID later reads the noteID
// out of this payload.
SyncLocalMutationSnapshot StoredPersonalSyncPersistence::localMutationSnapshot(const Row &row) const
{
    SyncLocalMutationSnapshot snapshot;
    snapshot.op = row.op();
    snapshot.kind = row.kind();
    snapshot.entityID = row.entityId();
    snapshot.payload = decodedStoredSyncPayload(row.payloadData());
    snapshot.parentID = row.parentId();
    snapshot.position = row.position();
    snapshot.baseRevision = mutationBaseRevision(row);
    snapshot.clientMutationID = row.clientMutationId();
    snapshot.updatedAt = row.updatedAt();
    return snapshot;
}

// Requeue of parked content.

bool StoredPersonalSyncPersistence::dependenciesReachedServer(const Row &row)
{
    // A row with no parents gives false, because there is nothing whose arrival would justify
    // another try.
    const auto parents = dependencies(row, nullptr);
    if (parents.empty())
        return false;
    // A parent must have a known server revision and no outbox row left. If a card's deck is
    // settled but its note still has a queued edit, the card keeps waiting.
    for (const auto &[kind, id] : parents)
        if (!knownServerRevision(kind, id) || outboxRow(kind, id))
            return false;
    return true;
}

// Makes a refused row sendable again. It gets a new mutation id, so the next attempt is distinct
// from the refused one, and a null terminal code makes status count it as pending. The caller
// saves.
void StoredPersonalSyncPersistence::requeueRow(Row &row)
{
    row.setClientMutationId(QUuid::createUuid());
    row.setTerminalCode(std::nullopt);
    clearIssue(row.kind(), row.entityId());
}

// Gives upserts refused with subjectNotFound another try once their parents are settled, and
// returns how many were requeued. Rows with subjectNotFoundAfterParentSync are not selected, so
// this pass does not retry them.
std::int64_t StoredPersonalSyncPersistence::requeueParkedContentRows()
{
    const QString scope = selectedScope();
    auto candidates = fetchAll<Outbox>(m_context, where<Outbox>(Outbox::Property::scopeId, scope)
                                                      && where<Outbox>(Outbox::Property::terminalCode,
                                                                       QString::fromLatin1(SyncResultText::subjectNotFound))
                                                      && where<Outbox>(Outbox::Property::op, QStringLiteral("upsert")));
    // Eligibility is settled for all candidates before any row changes, so the checks see the
    // outbox as it was at the start.
    std::vector<Row> eligible;
    for (auto &row : candidates)
        if (dependenciesReachedServer(row))
            eligible.push_back(row);
    if (eligible.empty())
        return 0;
    // The eligible rows are requeued as one unit: an error on the third undoes the first two as
    // well.
    try {
        for (auto &row : eligible)
            requeueRow(row);
    } catch (...) {
        m_context.rollback();
        throw;
    }
    store::saveOrRollBack(m_context);
    return std::int64_t(eligible.size());
}

// Reconciling the content outbox.

bool StoredPersonalSyncPersistence::waitsForParent(const Row &row) const
{
    const auto code = row.terminalCode();
    if (code == QLatin1String(SyncResultText::subjectNotFound)
        || code == QLatin1String(SyncResultText::subjectNotFoundAfterParentSync))
        return true;
    // A card may carry a different terminal code while its issue message still says the subject
    // was not found; that also counts as waiting. Other kinds are judged by the code alone.
    if (row.kind() != u"card")
        return false;
    const auto issue = issueRow(row.kind(), row.entityId());
    return issue && issue.message() == QLatin1String(SyncResultText::subjectNotFound);
}

// Deals with parked card changes whose card no longer exists locally. If the note was deleted
// remotely, the card is recreated as a conflict; if the note still exists or is queued, the row is
// left alone; otherwise the row and its issue are dropped. The result counts recreated and dropped
// rows.
std::int64_t StoredPersonalSyncPersistence::settleOrphanedCardUpserts()
{
    const QString scope = selectedScope();
    const auto rows = fetchAll<Outbox>(
        m_context,
        where<Outbox>(Outbox::Property::scopeId, scope) && where<Outbox>(Outbox::Property::kind, QStringLiteral("card"))
            && where<Outbox>(Outbox::Property::op, QStringLiteral("upsert"))
            && store::Predicate::isNotNull(QStringLiteral("terminalCode")),
        {{QStringLiteral("dirtyGeneration")}});
    std::int64_t settled = 0;
    for (auto row : rows) {
        // A present card is not orphaned, an existing conflict already awaits a decision, and a
        // card with no known server revision has no revision to recreate it at. Such rows stay as
        // they are.
        if (!waitsForParent(row) || flashcardRow(row.entityId()) || conflictRow(QStringLiteral("card"), row.entityId())
            || !knownServerRevision(QStringLiteral("card"), row.entityId()))
            continue;
        const auto payload = decodedStoredSyncPayload(row.payloadData());
        const auto *noteText = payload && payload->objectValue() ? payload->member(QStringLiteral("noteID")) : nullptr;
        const auto noteID = noteText && noteText->stringValue() ? parseUuidText(QStringView(*noteText->stringValue()))
                                                                : std::nullopt;
        // Without a readable noteID the note's fate cannot be checked, so the row stays parked.
        if (!noteID)
            continue;
        const std::optional<std::int64_t> revision = knownServerRevision(QStringLiteral("card"), row.entityId());
        if (!revision)
            continue;
        // A note deleted on another device: the card comes back from this device's pending version and
        // waits, as a conflict, for the same decision as its note.
        if (const auto noteConflict = conflictRow(QStringLiteral("note"), *noteID);
            noteConflict && isRemoteTombstone(noteConflict)) {
            if (recreateOrphanedCard(row, *payload, *revision))
                ++settled;
            continue;
        }
        if (noteRow(*noteID) || outboxRow(QStringLiteral("note"), *noteID))
            continue;
        // Each dropped row is saved on its own, so a later failure does not undo the ones already
        // settled.
        try {
            clearIssue(QStringLiteral("card"), row.entityId());
            m_context.remove(row.record());
        } catch (...) {
            m_context.rollback();
            throw;
        }
        store::saveOrRollBack(m_context);
        ++settled;
    }
    return settled;
}

// Brings the card back by applying its pending payload as if the server had sent it, then records
// a conflict against a deletion. The two stages fail differently: an apply error returns false,
// while an error in the second stage is rethrown. After success the card and conflict rows exist,
// so settleOrphanedCardUpserts skips this row next time.
bool StoredPersonalSyncPersistence::recreateOrphanedCard(Row &row, const JSONValue &payload, std::int64_t revision)
{
    // The values are matched to the struct's fields by position, so a change to the field order or
    // a new field in RawSyncEnvelope must be carried over here.
    const RawSyncEnvelope envelope{2,
                                   std::nullopt,
                                   QStringLiteral("card"),
                                   1,
                                   SyncCompatibilityClass::required,
                                   row.entityId(),
                                   revision,
                                   std::nullopt,
                                   row.parentId(),
                                   row.position(),
                                   payload};
    try {
        applyIncomingEnvelope(envelope);
    } catch (const std::exception &) {
        // Nothing of the failed apply stays; the row stays parked and is tried again next cycle.
        m_context.rollback();
        return false;
    }
    // The server side has a deletion time and no payload, so it describes a deleted card. The time
    // is this device's clock, not one received from the server.
    SyncRemoteSnapshot server;
    server.kind = QStringLiteral("card");
    server.entityID = row.entityId();
    server.serverRevision = revision;
    server.deletedAt = m_now();
    try {
        recordConflict(QStringLiteral("card"), row.entityId(), revision,
                       orphanedCardConflictMessage(),
                       SyncConflictOrigin::incomingCollision, localMutationSnapshot(row), server);
        // This code keeps the row out of sending, and since a conflict exists under the same key,
        // status counts it as a conflict and not as a rejected item.
        row.setTerminalCode(QStringLiteral("conflict"));
        clearIssue(QStringLiteral("card"), row.entityId());
    } catch (...) {
        m_context.rollback();
        throw;
    }
    store::saveOrRollBack(m_context);
    return true;
}

// Settles orphaned cards, then rebuilds notes and cards refused by schema validation because
// required keys were missing. The result is the sum of both: two settled and three rebuilt rows
// give 5.
std::int64_t StoredPersonalSyncPersistence::reconcileContentRows()
{
    const std::int64_t settled = settleOrphanedCardUpserts();
    const QString scope = selectedScope();
    auto rows = fetchAll<Outbox>(m_context,
                                 where<Outbox>(Outbox::Property::scopeId, scope)
                                     && where<Outbox>(Outbox::Property::terminalCode,
                                                      QStringLiteral("schema_validation_failed")),
                                 {{QStringLiteral("dirtyGeneration")}});
    std::vector<Row> repairs;
    // Only rows that lack a required key are rebuilt. A deletion, another kind, or a payload with
    // all its keys present keeps its terminal code.
    for (auto &row : rows)
        if (row.op() == u"upsert" && (row.kind() == u"note" || row.kind() == u"card")
            && !payloadHasRequiredKeys(row.kind(), row.payloadData()))
            repairs.push_back(row);
    // Notes are staged before cards, since a card refers to its note. The partition is stable, so
    // each group keeps its dirtyGeneration order: card1, note1, card2, note2 becomes note1, note2,
    // card1, card2.
    std::stable_partition(repairs.begin(), repairs.end(), [](const Row &row) { return row.kind() == u"note"; });

    std::int64_t restaged = 0;
    try {
        StoredContentOutbox outbox(m_context, m_scopeProvider, m_now);
        for (const auto &row : repairs) {
            if (row.kind() == u"card") {
                // The new payload comes from the local row as it is now, not from the incomplete
                // stored one. If that row is gone there is nothing to build from, and the outbox
                // entry is left untouched and uncounted.
                const auto card = flashcardRow(row.entityId());
                if (!card)
                    continue;
                outbox.stage({SyncKind::card, card.id(), SyncOp::upsert, card.deckId(), QString::number(card.order()),
                              ContentSyncMapper::cardPayload(toDomain(card)), false});
            } else {
                const auto note = noteRow(row.entityId());
                if (!note)
                    continue;
                // A note document that cannot be decoded is skipped in the same way, so one
                // unreadable note does not stop the other repairs.
                const auto document = decodeNoteDocument(note.documentData());
                if (!document)
                    continue;
                auto payload = ContentSyncMapper::notePayload(note.id(), note.deckId(), cardTypeOfNote(note, scope),
                                                              *document);
                // The attachments must be read before the payload is moved into the stage call on
                // the next line.
                const bool withImages = !ContentSyncMapper::attachmentIDs(payload).isEmpty();
                outbox.stage({SyncKind::note, note.id(), SyncOp::upsert, note.deckId(), QString(), std::move(payload),
                              withImages});
            }
            ++restaged;
        }
    } catch (...) {
        m_context.rollback();
        throw;
    }
    // The rebuilt rows are saved together, and not at all if nothing was staged. Cards settled at
    // the start were already saved, so a failure in this part does not bring them back.
    if (restaged > 0)
        store::saveOrRollBack(m_context);
    return settled + restaged;
}

} // namespace tavrel
