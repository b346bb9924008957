#include "Persistence/Models/StoreIndexes.h"

namespace tavrel::persistence {

std::vector<store::IndexDeclaration> currentIndexDeclarations()
{
    const auto index = [](const char *entity, const char *name, std::vector<QString> properties) {
        return store::IndexDeclaration{QString::fromLatin1(entity), QString::fromLatin1(name), std::move(properties)};
    };
    return {
        // Pending rows in apply order; applied and skipped rows by age for pruning.
        index("PersistedIncomingSyncEnvelope", "statusOrder", {"scopeId", "statusRaw", "orderIndex"}),
        index("PersistedIncomingSyncEnvelope", "statusReceived", {"scopeId", "statusRaw", "receivedAt", "orderIndex"}),
        // What the budget adds up of a scope's unapplied rows, the snapshot rule's keys included, so
        // the count and the byte sum read only the index. Led by the key, not the status: with the
        // status second it would tie with the two above for a status lookup, and the planner taking it
        // for the prune's oldest settled row sorts every settled row on each call.
        index("PersistedIncomingSyncEnvelope", "keyStatusLength", {"scopeId", "deliveryKey", "statusRaw", "rawEnvelopeLength"}),
        // One kind's rows after a row, and its parked rows (issue upkeep).
        index("PersistedIncomingSyncEnvelope", "kindStatusOrder", {"scopeId", "kind", "statusRaw", "orderIndex"}),
        // One entity's stuck rows below a row: what a later row of the entity supersedes.
        index("PersistedIncomingSyncEnvelope", "kindEntityStatusOrder", {"scopeId", "kind", "entityId", "statusRaw", "orderIndex"}),
        // Push order of the two outboxes.
        index("PersistedContentOutboxEntry", "pushOrder", {"scopeId", "dirtyGeneration"}),
        // A scope's refused rows, which every store open looks for to send again.
        index("PersistedContentOutboxEntry", "scopeTerminal", {"scopeId", "terminalCode"}),
        // Push answers find their rows by the mutation ids; parked rows are read by code and op.
        index("PersistedContentOutboxEntry", "pushedMutation", {"pushedMutationId"}),
        index("PersistedContentOutboxEntry", "clientMutation", {"clientMutationId"}),
        index("PersistedContentOutboxEntry", "scopeTerminalOp", {"scopeId", "terminalCode", "op"}),
        // The pending rows below an entity, which a conflict resolution walks to withdraw deletions.
        index("PersistedContentOutboxEntry", "scopeParent", {"scopeId", "parentId"}),
        index("PersistedLearningOutboxEntry", "pushOrder", {"scopeId", "enqueuedAt"}),
        // The learning row each push result names, by its mutation id: one answer per pushed event.
        index("PersistedLearningOutboxEntry", "scopeMutation", {"scopeId", "clientMutationId"}),
        // A memory unit's or deck's learning events by time.
        index("PersistedReviewEventRecord", "unitTime", {"scopeId", "memoryUnitId", "occurredAt"}),
        index("PersistedReviewEventRecord", "scopeTime", {"scopeId", "occurredAt"}),
        index("PersistedPracticeAttemptRecord", "unitTime", {"scopeId", "memoryUnitId", "occurredAt"}),
        index("PersistedSchedulerPolicyEventRecord", "deckTime", {"scopeId", "deckId", "occurredAt"}),
        // The library in position order, a deck's cards, and review states by due date.
        index("PersistedFolder", "scopeOrder", {"scopeId", "order"}),
        index("PersistedDeck", "scopeOrder", {"scopeId", "order"}),
        index("PersistedDeck", "scopeFolderOrder", {"scopeId", "folderId", "order"}),
        index("PersistedFlashcard", "deckOrder", {"scopeId", "deckId", "order"}),
        // Cards looked up by identifier (the weak cards of the progress figures, a session's cards):
        // without it a handful of identifiers walks every card of the scope.
        index("PersistedFlashcard", "scopeCardId", {"scopeId", "id"}),
        // The incoming appliers find a deck by identifier, and a memory unit's card for every card
        // and learning event they apply: without these each lookup walks the scope's decks or cards.
        index("PersistedDeck", "scopeDeckId", {"scopeId", "id"}),
        index("PersistedFlashcard", "scopeMemoryUnit", {"scopeId", "memoryUnitId"}),
        index("PersistedReviewState", "scopeDue", {"scopeId", "dueDate"}),
        // A card's state with what the due counts ask of it, so counting reads no state row.
        index("PersistedReviewState", "cardScopeDue", {"card", "scopeId", "dueDate"}),
        // The card lists by mastery: cards by position across decks, a card's state with what decides
        // its mastery, and the reviewed states in list order holding all a page's filter reads, so a
        // deep page skips its offset within the index.
        index("PersistedFlashcard", "scopeOrder", {"scopeId", "order"}),
        index("PersistedReviewState", "cardMastery", {"card", "lastReviewedAt", "intervalDays"}),
        index("PersistedReviewState", "scopeMasteryOrder",
              {"scopeId", "dueDate", "intervalDays", "lastReviewedAt", "card"}),
        // A note's blocks, which every block edit and note read fetches, in block order with what the
        // summaries and the edits read of a block beside its payload, so neither loads the rows of
        // the blocks it leaves alone; it also leads by the scope.
        index("PersistedStudyNoteBlock", "scopeNoteOrder", {"scopeId", "noteId", "orderKey", "id", "updatedAt"}),
        // Calendar days, each holding every column a day-range read takes, so that the read loads no
        // row; the events' in the order the read gives them (day, then time, untimed first).
        index("PersistedPersonalCalendarEvent", "dayTimeRead",
              {"scopeId", "dateISO", "timeISO", "deletedAt", "title", "id", "typeRaw", "colorTokenRaw", "deckId",
               "folderId"}),
        index("PersistedClassScheduleException", "originalDayRead",
              {"scopeId", "originalDateISO", "deletedAt", "id", "scheduleId", "kindRaw", "newDateISO", "newStartTimeISO",
               "newEndTimeISO"}),
        index("PersistedClassScheduleException", "newDayRead",
              {"scopeId", "newDateISO", "deletedAt", "id", "scheduleId", "originalDateISO", "kindRaw", "newStartTimeISO",
               "newEndTimeISO"}),
        // A conflict by the id the conflicts sheet names it by, and a note's card conflicts by age.
        index("PersistedSyncConflict", "scopeConflictId", {"scopeId", "conflictId"}),
        index("PersistedSyncConflict", "scopeKindCreated", {"scopeId", "kind", "createdAt"}),
        // A scope's rows, for the passes that census, move or delete whole scopes: the classes with no
        // index led by the scope above and not unique by it.
        index("PersistedNote", "scope", {"scopeId"}),
        index("PersistedStudyNote", "scope", {"scopeId"}),
        index("PersistedStudyNoteCardOrigin", "scope", {"scopeId"}),
        index("PersistedActivityEvent", "scope", {"scopeId"}),
        index("PersistedDeckStudyPlan", "scope", {"scopeId"}),
        index("PersistedClassSchedule", "scope", {"scopeId"}),
        index("PersistedKnownRevision", "scope", {"scopeId"}),
        index("PersistedSyncConflict", "scope", {"scopeId"}),
        index("PersistedSyncIssue", "scope", {"scopeId"}),
        index("PersistedSyncRecoveryCopy", "scope", {"scopeId"}),
        index("PersistedMediaSyncMetadata", "scope", {"scopeId"}),
        index("PersistedRetiredMemoryUnit", "scope", {"scopeId"}),
        index("PersistedStateCheckpoint", "scope", {"scopeId"}),
        index("PersistedDeckInstallation", "scope", {"scopeId"}),
    };
}

} // namespace tavrel::persistence
