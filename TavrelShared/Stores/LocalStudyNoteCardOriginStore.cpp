/*
 * Keeps, for each card, the note and block it was made from, in rows found by a key built from
 * scope and card id. Reads turn rows into plain values and answer a store error with an empty
 * result. Writes share one staging step that updates or inserts a row and queues its sync change,
 * all unsaved until a commit. Plain recording and deletion leave that commit to stageThenCommit,
 * while recording along with a caller's work runs its own sequence, because that work may save the
 * shared context itself.
 */
#include "Stores/LocalStudyNoteCardOriginStore.h"

#include "LearningHistory/LearningEventClock.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Persistence/Models/StudyNoteRows.h"
#include "Sync/Outbox/StoredContentOutbox.h"
#include "Sync/Protocol/ContentRecordPayloads.h"

#include <QSet>

#include <algorithm>

namespace tavrel {

using namespace persistence;

namespace {

using OriginRow = PersistedStudyNoteCardOrigin;

StudyNoteCardOrigin storedOriginValue(const OriginRow &row)
{
    return StudyNoteCardOrigin{row.cardId(), row.noteId(), row.blockId(), row.createdAt()};
}

// Every row of the scope matching `extra`; a failed fetch reads as none.
std::vector<OriginRow> storedOriginRows(store::ModelContext &context, const QString &scope,
                                        std::optional<store::Predicate> extra = std::nullopt)
{
    // The scope condition is in every query, so `extra` can only narrow the result and no row of
    // another scope gets through.
    std::vector<store::Predicate> parts{where<OriginRow>(OriginRow::Property::scopeId, scope)};
    if (extra)
        parts.push_back(std::move(*extra));
    try {
        return fetchAll<OriginRow>(context, store::Predicate::allOf(std::move(parts)));
    } catch (const store::ObjectStoreError &) {
        return {};
    }
}

} // namespace

LocalStudyNoteCardOriginStore::LocalStudyNoteCardOriginStore(store::ModelContext context,
                                                             const persistence::SelectedScope &scopeProvider,
                                                             Collaborators collaborators)
    : m_context(std::move(context))
    , m_scope(scopeProvider)
    , m_with(std::move(collaborators))
{
}

// Lets the store's error through: origin() turns it into no origin, while the writes must stop on
// it, or a failed lookup would pass for a missing row and a second one would be inserted.
OriginRow LocalStudyNoteCardOriginStore::fetchRow(const QString &scope, const QUuid &cardID) const
{
    // Sees rows inserted earlier in the same unsaved change set.
    return fetchFirst<OriginRow>(m_context, where<OriginRow>(OriginRow::Property::scopedKey,
                                                             ScopedKeys::scopedKey(scope, cardID)));
}

QList<StudyNoteCardOrigin> LocalStudyNoteCardOriginStore::originsOfNote(const QUuid &noteID) const
{
    QList<StudyNoteCardOrigin> found;
    for (const OriginRow &row : storedOriginRows(m_context, m_scope.selectedScopeId(),
                                                 where<OriginRow>(OriginRow::Property::noteId, noteID)))
        found.append(storedOriginValue(row));
    // Newest first, with the card id settling ties so that the order does not vary between reads:
    // of cards made at 10:00, 10:05 and 10:05, the two later ones come first, in id order.
    std::sort(found.begin(), found.end(), [](const StudyNoteCardOrigin &lhs, const StudyNoteCardOrigin &rhs) {
        if (lhs.createdAt != rhs.createdAt)
            return lhs.createdAt > rhs.createdAt;
        return compareUUIDBytes(lhs.cardID, rhs.cardID) < 0; // the order of the identifiers' text
    });
    return found;
}

std::optional<StudyNoteCardOrigin> LocalStudyNoteCardOriginStore::origin(const QUuid &cardID) const
{
    try {
        const OriginRow row = fetchRow(m_scope.selectedScopeId(), cardID);
        return row ? std::optional(storedOriginValue(row)) : std::nullopt;
    } catch (const store::ObjectStoreError &) {
        return std::nullopt;
    }
}

QHash<QUuid, StudyNoteCardOrigin> LocalStudyNoteCardOriginStore::originsOfCards(const QList<QUuid> &cardIDs) const
{
    QHash<QUuid, StudyNoteCardOrigin> found;
    if (cardIDs.isEmpty())
        return found;
    // One query reads the whole scope and the set filters it here, so the cost follows the number
    // of stored origins, not of ids asked for. Repeated ids collapse, and a card without an origin
    // is absent from the result.
    const QSet<QUuid> wanted(cardIDs.cbegin(), cardIDs.cend());
    for (const OriginRow &row : storedOriginRows(m_context, m_scope.selectedScopeId())) {
        const QUuid cardID = row.cardId();
        if (wanted.contains(cardID) && !found.contains(cardID)) // should two rows name a card, the first stays
            found.insert(cardID, storedOriginValue(row));
    }
    return found;
}

void LocalStudyNoteCardOriginStore::stageOrigins(const QList<StudyNoteCardOrigin> &origins)
{
    // Read once, so the whole batch lands in one scope.
    const QString scope = m_scope.selectedScopeId();
    for (const StudyNoteCardOrigin &origin : origins) {
        // With a card listed twice, the second pass finds the row the first one inserted and
        // updates it, so the last entry wins and the card keeps one row.
        if (OriginRow row = fetchRow(scope, origin.cardID))
            updateStudyNoteCardOriginRow(row, origin);
        else
            m_context.insert(makeStudyNoteCardOriginRow(m_context.schema(), scope, origin).record());
        if (m_with.outbox) {
            m_with.outbox->stage({.kind = SyncKind::studyNoteCardOrigin,
                                  .entityId = origin.cardID,
                                  .payload = ContentSyncMapper::studyNoteCardOriginPayload(origin)});
        }
    }
}

void LocalStudyNoteCardOriginStore::recordOrigins(const QList<StudyNoteCardOrigin> &origins)
{
    if (origins.isEmpty())
        return;
    stageThenCommit(m_context, m_with.hooks, [&] {
        stageOrigins(origins);
        return true;
    });
}

// A failure while staging stops the call before the work runs. An empty list still runs the work
// and commits.
void LocalStudyNoteCardOriginStore::recordOriginsAlongWith(const QList<StudyNoteCardOrigin> &origins,
                                                           const std::function<void()> &work)
{
    try {
        stageOrigins(origins);
        // Raised ahead of the work, which may save: a failure here still finds the origins unsaved
        // and the rollback drops them.
        if (m_with.hooks.commitFaultInjector)
            m_with.hooks.commitFaultInjector(S3DomainCommitFaultPoint::beforeSave);
        work();
    } catch (...) {
        m_context.rollback();
        throw;
    }
    // The work may have saved the shared context itself, origins included.
    if (m_context.hasChanges()) {
        try {
            m_context.save();
        } catch (...) {
            // The work has returned by now and only the save failed, so the error gets its own
            // type, carrying the original, which is captured before the rollback.
            const std::exception_ptr failure = std::current_exception();
            m_context.rollback();
            throw StudyNoteCardOriginsNotRecorded(failure);
        }
    }
    if (m_with.hooks.commitFaultInjector) {
        try {
            m_with.hooks.commitFaultInjector(S3DomainCommitFaultPoint::afterSave);
        } catch (...) {
            // Saved already: a failure after the save changes nothing.
        }
    }
    // Reached also when the work did the saving and nothing was left to save here.
    if (m_with.hooks.onSyncWorthyCommit)
        m_with.hooks.onSyncWorthyCommit();
}

void LocalStudyNoteCardOriginStore::deleteOrigins(const QList<QUuid> &cardIDs)
{
    if (cardIDs.isEmpty())
        return;
    stageThenCommit(m_context, m_with.hooks, [&] {
        const QString scope = m_scope.selectedScopeId();
        for (const QUuid &cardID : cardIDs) {
            const OriginRow row = fetchRow(scope, cardID);
            // A card without a row queues no removal for sync either.
            if (!row)
                continue;
            m_context.remove(row.record());
            if (m_with.outbox)
                m_with.outbox->stage({.kind = SyncKind::studyNoteCardOrigin, .entityId = cardID, .op = SyncOp::remove});
        }
        return true;
    });
}

} // namespace tavrel
