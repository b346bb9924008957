/*
 * Keeps parked outgoing content moving: rows the server refused are requeued once their parents
 * have arrived, settled when the parent is gone, or staged again when their payload lacks required
 * keys. Media and learning calls are passed on to two helper objects built over the same store
 * context. The passes share that one context, so each either saves its changes or rolls them back
 * before returning or throwing. Reconciling settles orphaned cards first, with a save for each,
 * and then restages the incomplete payloads under one save.
 */
#include "Sync/Outbox/StoredOutgoingSync.h"

#include "Foundation/Uuid.h"
#include "LearningHistory/LearningEventEnvelope.h"
#include "ObjectStore/ObjectStoreError.h"
#include "ObjectStore/WholeUnitRollback.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Sync/Outbox/StoredContentOutbox.h"
#include "Sync/Protocol/ContentSyncMapper.h"
#include "Sync/Protocol/IncomingJournalRecords.h"
#include "Sync/Protocol/SyncOutgoingMessages.h"
#include "Sync/Scope/IncomingChangeApplier.h"
#include "Sync/Scope/StoredSyncPayload.h"

#include <algorithm>

namespace tavrel {

using namespace persistence;
using Outbox = PersistedContentOutboxEntry;

namespace {

QString orphanedCardConflictMessage()
{
    return QStringLiteral("This item was deleted on another device.");
}

} // namespace

// The base is built first, so the media helper takes its context, clock and hook from the
// inherited members; the scope parameter has been moved from by then. The lambda keeps the
// provider's address and asks it anew on each call, so a changed selection is seen.
StoredOutgoingSync::StoredOutgoingSync(StoredSyncScope scope, Collaborators collaborators)
    : StoredSyncScope(std::move(scope)),
      m_incomingApplier(collaborators.incomingApplier),
      m_media(m_context, [provider = &m_scopeProvider] { return provider->syncSnapshot(); },
              std::move(collaborators.mediaClient), collaborators.mediaStore, m_now, m_faultInjector)
{
    // Without an identity provider the learning side stays empty: the batch is then an empty
    // vector and the other learning calls do nothing.
    if (collaborators.identityProvider)
        m_learning.emplace(m_context, m_scopeProvider, *collaborators.identityProvider, m_now, m_faultInjector);
}

StoredOutgoingSync::~StoredOutgoingSync() = default;

// The media and learning sides.

QCoro::Task<std::int64_t> StoredOutgoingSync::prepareMedia(std::int64_t limit, CancellationToken cancellation)
{
    return m_media.prepareMedia(limit, std::move(cancellation));
}

std::vector<LearningEventEnvelope> StoredOutgoingSync::nextLearningBatch(std::int64_t limit)
{
    return m_learning ? m_learning->nextLearningBatch(limit) : std::vector<LearningEventEnvelope>();
}

void StoredOutgoingSync::reconcileLearningOutbox()
{
    if (m_learning)
        (void)m_learning->reconcileLearningOutbox();
}

void StoredOutgoingSync::checkLearningClocks()
{
    if (m_learning)
        (void)m_learning->checkLearningClocks();
}

void StoredOutgoingSync::applyLearningResults(const std::vector<SyncResultV2DTO> &results)
{
    if (m_learning)
        m_learning->applyLearningResults(results);
}

// Requeue of parked content.

bool StoredOutgoingSync::dependenciesReachedServer(const Row &row)
{
    const auto parents = dependencies(row, nullptr);
    // A row that depends on nothing has no parent whose arrival could change the server's answer,
    // so it stays parked.
    if (parents.empty())
        return false;
    // Every parent needs a known server revision and no outbox row of its own. A note known at
    // revision 4 that still has a pending change therefore keeps its card parked.
    for (const auto &[kind, id] : parents)
        if (!knownServerRevision(kind, id) || outboxRow(kind, id))
            return false;
    return true;
}

// The fresh id makes the next push a new mutation instead of a repeat of the one already answered.
// Nothing is saved here; the caller must save or roll back.
void StoredOutgoingSync::requeueRow(Row &row)
{
    row.setClientMutationId(QUuid::createUuid());
    row.setTerminalCode(std::nullopt);
    clearIssue(row.kind(), row.entityId());
}

// Takes upserts parked with the plain subject-not-found code; those refused again after a parent
// sync carry another code and are left alone. With three candidates of which two have their
// parents on the server, two rows are requeued in one save and the answer is 2.
std::int64_t StoredOutgoingSync::requeueParkedContentRows()
{
    const QString scope = selectedScope();
    auto candidates = fetchAll<Outbox>(m_context, where<Outbox>(Outbox::Property::scopeId, scope)
                                                      && where<Outbox>(Outbox::Property::terminalCode,
                                                                       QString::fromLatin1(SyncResultText::subjectNotFound))
                                                      && where<Outbox>(Outbox::Property::op, QStringLiteral("upsert")));
    std::vector<Row> eligible;
    for (auto &row : candidates)
        if (dependenciesReachedServer(row))
            eligible.push_back(row);
    if (eligible.empty())
        return 0;
    // A failure at the second row also undoes the first, so the rows are requeued together or not
    // at all.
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

bool StoredOutgoingSync::waitsForParent(const Row &row) const
{
    const auto code = row.terminalCode();
    if (code == QLatin1String(SyncResultText::subjectNotFound)
        || code == QLatin1String(SyncResultText::subjectNotFoundAfterParentSync))
        return true;
    // A card may be parked under a different code while its issue still carries the
    // subject-not-found text; that counts as waiting too. Other kinds are judged by the code
    // alone.
    if (row.kind() != u"card")
        return false;
    const auto issue = issueRow(row.kind(), row.entityId());
    return issue && issue.message() == QLatin1String(SyncResultText::subjectNotFound);
}

// Handles parked card upserts in the order they were staged. Each settled row is saved on its own,
// so an error at a later row leaves the earlier ones settled.
std::int64_t StoredOutgoingSync::settleOrphanedCardUpserts()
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
        // Skips cards that still exist locally, already have a conflict, or have no known server
        // revision. The conflict check also keeps a card brought back by an earlier pass from
        // being processed again.
        if (!waitsForParent(row) || flashcardRow(row.entityId()) || conflictRow(QStringLiteral("card"), row.entityId())
            || !knownServerRevision(QStringLiteral("card"), row.entityId()))
            continue;
        const auto payload = decodedStoredSyncPayload(row.payloadData());
        // An unreadable payload, or one without a valid note id, leaves the row as it is, because
        // its parent cannot be determined.
        const auto *noteText = payload && payload->objectValue() ? payload->member(QStringLiteral("noteID")) : nullptr;
        const auto noteID = noteText && noteText->stringValue() ? parseUuidText(QStringView(*noteText->stringValue()))
                                                                : std::nullopt;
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
        // While the note exists locally or has a pending change, the card can still get its parent
        // and keeps waiting. With neither, the row and its issue are dropped.
        if (noteRow(*noteID) || outboxRow(QStringLiteral("note"), *noteID))
            continue;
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

// Feeds the pending payload through the incoming applier as if the server had sent it, then
// records the conflict and parks the row under it. With a known revision of 7, both the envelope
// and the server side of the conflict carry 7.
bool StoredOutgoingSync::recreateOrphanedCard(Row &row, const JSONValue &payload, std::int64_t revision)
{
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
        m_incomingApplier->applyIncomingChange(envelope);
    } catch (const std::exception &) {
        // Nothing of the failed apply stays; the row stays parked and is tried again next cycle.
        m_context.rollback();
        return false;
    }
    SyncRemoteSnapshot server;
    server.kind = QStringLiteral("card");
    server.entityID = row.entityId();
    server.serverRevision = revision;
    // The deletion time is this device's current time, not the moment the other device deleted the
    // note.
    server.deletedAt = m_now();
    try {
        recordConflict(QStringLiteral("card"), row.entityId(), revision,
                       orphanedCardConflictMessage(),
                       SyncConflictOrigin::incomingCollision, localMutationSnapshot(row), server);
        row.setTerminalCode(QStringLiteral("conflict"));
        clearIssue(QStringLiteral("card"), row.entityId());
    } catch (...) {
        m_context.rollback();
        throw;
    }
    store::saveOrRollBack(m_context);
    return true;
}

// Answers the sum of both passes: two settled cards and three restaged rows give 5. The settled
// cards are already saved, so a rollback below does not undo them.
std::int64_t StoredOutgoingSync::reconcileContentRows()
{
    const std::int64_t settled = settleOrphanedCardUpserts();
    const QString scope = selectedScope();
    auto rows = fetchAll<Outbox>(m_context,
                                 where<Outbox>(Outbox::Property::scopeId, scope)
                                     && where<Outbox>(Outbox::Property::terminalCode,
                                                      QStringLiteral("schema_validation_failed")),
                                 {{QStringLiteral("dirtyGeneration")}});
    std::vector<Row> repairs;
    // A row refused by schema validation whose payload has all required keys is left parked.
    for (auto &row : rows)
        if (row.op() == u"upsert" && (row.kind() == u"note" || row.kind() == u"card")
            && !payloadHasRequiredKeys(row.kind(), row.payloadData()))
            repairs.push_back(row);
    // Notes are staged ahead of cards, each group keeping its order: card 3, note 5, card 6, note
    // 8 becomes note 5, note 8, card 3, card 6.
    std::stable_partition(repairs.begin(), repairs.end(), [](const Row &row) { return row.kind() == u"note"; });

    std::int64_t restaged = 0;
    try {
        StoredContentOutbox outbox(m_context, m_scopeProvider, m_now);
        for (const auto &row : repairs) {
            // The payload is rebuilt from the local record, not patched. If that record is gone,
            // the row stays parked and is not counted.
            if (row.kind() == u"card") {
                const auto card = flashcardRow(row.entityId());
                if (!card)
                    continue;
                outbox.stage({.kind = SyncKind::card,
                              .entityId = card.id(),
                              .parentId = card.deckId(),
                              .position = QString::number(card.order()),
                              .payload = ContentSyncMapper::cardPayload(toDomain(card))});
            } else {
                const auto note = noteRow(row.entityId());
                if (!note)
                    continue;
                // A document that cannot be decoded is skipped, so no payload is staged from it.
                const auto document = decodeNoteDocument(note.documentData());
                if (!document)
                    continue;
                auto payload = ContentSyncMapper::notePayload(note.id(), note.deckId(), cardTypeOfNote(note, scope),
                                                              *document);
                // Must be read before the payload is moved into the staged change. A note with
                // images is deferred until they are uploaded.
                const bool withImages = !ContentSyncMapper::attachmentIDs(payload).isEmpty();
                outbox.stage({.kind = SyncKind::note,
                              .entityId = note.id(),
                              .parentId = note.deckId(),
                              .payload = std::move(payload),
                              .deferredForMedia = withImages});
            }
            ++restaged;
        }
    } catch (...) {
        m_context.rollback();
        throw;
    }
    if (restaged > 0)
        store::saveOrRollBack(m_context);
    return settled + restaged;
}

} // namespace tavrel
