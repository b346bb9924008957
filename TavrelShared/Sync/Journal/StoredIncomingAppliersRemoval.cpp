// Removing what the library holds for one synced entity of any kind, and forgetting its sync
// bookkeeping.

#include "Sync/Journal/StoredIncomingAppliers.h"

#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"

namespace tavrel {

using namespace persistence;

namespace {

template <typename Row>
void entityRemovalDeleteFound(store::ModelContext &context, const Row &row)
{
    if (row)
        context.remove(row.record());
}

// Every row of the type in the scope; a failed fetch is thrown, rows deleted before it stay deleted
// until the caller rolls back.
template <typename Row>
void entityRemovalDeleteScope(store::ModelContext &context, const QString &scope)
{
    for (const auto &row : fetchAll<Row>(context, where<Row>(Row::Property::scopeId, scope)))
        context.remove(row.record());
}

// Every row matching the predicate; a fetch that fails reads as none, so each kind of bookkeeping
// is forgotten on its own.
template <typename Row>
void entityRemovalDeleteMatching(store::ModelContext &context, typename Row::Property property, const QString &value)
{
    std::vector<Row> rows;
    try {
        rows = fetchAll<Row>(context, where<Row>(property, value));
    } catch (const store::ObjectStoreError &) {
        return;
    }
    for (const Row &row : rows)
        context.remove(row.record());
}

} // namespace

void StoredIncomingAppliers::removeLocalEntity(const QString &kind, const QUuid &entityID)
{
    // Unlike a tombstone, a removal keeps the learning history of the cards it takes attached to a
    // known unit: each card's memory unit is recorded as retired before the card goes.
    const auto retireCardsOf = [this](const PersistedDeck &deck) {
        for (const auto &card : deck.cards())
            if (const auto memoryUnitID = card.memoryUnitId())
                retireMemoryUnit(*memoryUnitID, card.id());
    };

    if (kind == u"folder") {
        // Only the folder: its decks are removed by removals of their own, as an incoming deletion
        // of the folder leaves them.
        if (const auto folder = folderRow(entityID)) {
            releaseFolder(folder);
            m_context.remove(folder.record());
        }
    } else if (kind == u"deck") {
        if (const auto deck = deckRow(entityID)) {
            retireCardsOf(deck);
            m_context.remove(deck.record());
        }
    } else if (kind == u"note") {
        RawSyncEnvelope tombstone;
        tombstone.envelopeVersion = 2;
        tombstone.kind = kind;
        tombstone.schemaVersion = 1;
        tombstone.compatibility = SyncCompatibilityClass::required;
        tombstone.entityID = entityID;
        tombstone.deletedAt = m_now();
        applyNote(tombstone);
    } else if (kind == u"card") {
        if (const auto card = flashcardRow(entityID)) {
            retireCardMemoryUnit(card);
            m_context.remove(card.record());
        }
    } else if (kind == u"settings") {
        const QString scopeText = scope();
        entityRemovalDeleteScope<PersistedUserSettings>(m_context, scopeText);
        entityRemovalDeleteScope<PersistedDailyGoal>(m_context, scopeText);
        entityRemovalDeleteScope<PersistedDeckStudyPlan>(m_context, scopeText);
    } else if (kind == u"calendarEvent") {
        entityRemovalDeleteFound(m_context, calendarEventRow(entityID));
    } else if (kind == u"classSchedule") {
        entityRemovalDeleteFound(m_context, classScheduleRow(entityID));
    } else if (kind == u"classScheduleException") {
        entityRemovalDeleteFound(m_context, classScheduleExceptionRow(entityID));
    } else if (kind == u"deckInstallation") {
        entityRemovalDeleteFound(m_context, deckInstallationRow(entityID));
    } else if (kind == u"studyNote") {
        deleteStudyNote(entityID);
    } else if (kind == u"studyNoteBlock") {
        if (const auto block = studyNoteBlockRow(entityID)) {
            m_changedStudyNoteIDs.insert(block.noteId());
            m_context.remove(block.record());
        }
    } else if (kind == u"studyNoteCardOrigin") {
        entityRemovalDeleteFound(m_context, studyNoteCardOriginRow(entityID));
    } else if (kind == u"activityEvent") {
        entityRemovalDeleteFound(m_context, activityEventRow(entityID));
    }
}

void StoredIncomingAppliers::discardSyncBookkeeping(const QString &kind, const QUuid &entityID)
{
    // The one key builder of the bookkeeping rows: "settings" rows are only ever written under the
    // fixed settings entity, so a key made any other way would miss them and forget nothing.
    const QString key = ScopedKeys::scopedEntityKey(scope(), kind, entityID);
    using Outbox = PersistedContentOutboxEntry;
    using Issue = PersistedSyncIssue;
    using Conflict = PersistedSyncConflict;
    entityRemovalDeleteMatching<Outbox>(m_context, Outbox::Property::scopedEntityKey, key);
    entityRemovalDeleteMatching<Issue>(m_context, Issue::Property::scopedEntityKey, key);
    entityRemovalDeleteMatching<Conflict>(m_context, Conflict::Property::scopedEntityKey, key);
}

} // namespace tavrel
