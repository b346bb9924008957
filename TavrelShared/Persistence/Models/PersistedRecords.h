/*
 * Describes the stored rows as macro lists from which the record classes are built. Each
 * TAVREL_FIELDS_ list calls whatever FIELD and RELATION macros it is handed, so the columns are
 * written down once. A FIELD row gives the name, its capitalised form, the column type, whether a
 * value is required, and a property function such as plain or unique. A RELATION row gives the
 * name, its capitalised form, the kind, the target type, the inverse relation and the delete rule.
 * The trait and concept at the end let templates accept just the chosen types with one row per
 * scope.
 */
#pragma once

// The 34 record types of the current store schema, each declared once (see RecordDeclaration.h):
// the library (folder, deck, card, review state, card note), the learning journal, goals and
// activity, study plans, the calendar, the data-scope registry, the sync outboxes, journal, state,
// known revisions, conflicts, issues and recovery copies, the installation clock, media links and the
// media index, retired memory units, fold checkpoints, user settings, deck installations and the
// study notes. Every row but the media record and the account deletion carries its data scope in
// `scopeId`; the composite keys are built by ScopedKeys.h.

#include "Persistence/Models/RecordDeclaration.h"

#include <vector>

namespace tavrel::persistence {

// Library.
#define TAVREL_FIELDS_PersistedFolder(FIELD, RELATION)                                                           \
    FIELD(scopedKey, ScopedKey, text, required, uniqueFreshUuidText)                                              \
    FIELD(scopeId, ScopeId, text, required, unmigratedScope)                                                      \
    FIELD(id, Id, uuid, required, plain)                                                                          \
    FIELD(parentId, ParentId, uuid, optional, plain)                                                              \
    FIELD(order, Order, int64, required, plain)                                                                   \
    FIELD(name, Name, text, required, plain)                                                                      \
    FIELD(symbolName, SymbolName, text, required, plain)                                                          \
    FIELD(accentRaw, AccentRaw, text, required, plain)                                                            \
    FIELD(archivedAt, ArchivedAt, instant, optional, plain)                                                       \
    RELATION(decks, Decks, toMany, PersistedDeck, folder, cascade)

// A deck names its folder twice, in the folderId column and in the folder relation.
// pendingImportIDs and the SQL condition beside it go by the column, so a deck joined to a folder
// through the relation alone would not count as part of a pending import. Those queries spell
// scopeId, folderId and archivedAt as strings, so a rename here still compiles and shows up when
// the query runs. folderId is optional: a deck outside any folder is held by an import when it
// carries the mark itself.
#define TAVREL_FIELDS_PersistedDeck(FIELD, RELATION)                                                             \
    FIELD(scopedKey, ScopedKey, text, required, uniqueFreshUuidText)                                              \
    FIELD(scopeId, ScopeId, text, required, unmigratedScope)                                                      \
    FIELD(id, Id, uuid, required, plain)                                                                          \
    FIELD(folderId, FolderId, uuid, optional, plain)                                                              \
    FIELD(order, Order, int64, required, plain)                                                                   \
    FIELD(title, Title, text, required, plain)                                                                    \
    FIELD(subtitle, Subtitle, text, required, plain)                                                              \
    FIELD(symbolName, SymbolName, text, required, plain)                                                          \
    FIELD(accentRaw, AccentRaw, text, required, plain)                                                            \
    FIELD(domainContractVersion, DomainContractVersion, int64, optional, plain)                                   \
    FIELD(schedulerAlgorithmRaw, SchedulerAlgorithmRaw, text, optional, plain)                                    \
    FIELD(schedulerAlgorithmVersion, SchedulerAlgorithmVersion, int64, optional, plain)                           \
    FIELD(archivedAt, ArchivedAt, instant, optional, plain)                                                       \
    RELATION(folder, Folder, toOne, PersistedFolder, decks, noRule)                                               \
    RELATION(cards, Cards, toMany, PersistedFlashcard, deck, cascade)

// Deletes run down the relations: a folder takes its decks, a deck its cards and a card its review
// state, because the cascade rule stands on the owner's side of each pair. The links back to deck
// and note carry noRule, so removing a card leaves both in place. Optional columns such as
// documentData and schedulerStateData have to be tested before use. A card without a memoryUnitId
// cannot be matched to review events by that id, since the journal rows require one.
#define TAVREL_FIELDS_PersistedFlashcard(FIELD, RELATION)                                                        \
    FIELD(scopedKey, ScopedKey, text, required, uniqueFreshUuidText)                                              \
    FIELD(scopeId, ScopeId, text, required, unmigratedScope)                                                      \
    FIELD(id, Id, uuid, required, plain)                                                                          \
    FIELD(deckId, DeckId, uuid, required, plain)                                                                  \
    FIELD(order, Order, int64, required, plain)                                                                   \
    FIELD(typeRaw, TypeRaw, text, required, plain)                                                                \
    FIELD(frontData, FrontData, bytes, required, plain)                                                           \
    FIELD(backData, BackData, bytes, required, plain)                                                             \
    FIELD(documentData, DocumentData, bytes, optional, plain)                                                     \
    FIELD(optionsData, OptionsData, bytes, required, plain)                                                       \
    FIELD(domainContractVersion, DomainContractVersion, int64, optional, plain)                                   \
    FIELD(noteId, NoteId, uuid, optional, plain)                                                                  \
    FIELD(templateOrdinal, TemplateOrdinal, int64, optional, plain)                                               \
    FIELD(directionRaw, DirectionRaw, text, optional, plain)                                                      \
    FIELD(tagsData, TagsData, bytes, optional, plain)                                                             \
    FIELD(memoryUnitId, MemoryUnitId, uuid, optional, plain)                                                      \
    FIELD(schedulerStateData, SchedulerStateData, bytes, optional, plain)                                         \
    RELATION(deck, Deck, toOne, PersistedDeck, cards, noRule)                                                     \
    RELATION(note, Note, toOne, PersistedNote, cards, noRule)                                                     \
    RELATION(reviewState, ReviewState, toOne, PersistedReviewState, card, cascade)

// The row has neither a scopedKey nor an id, and no unique column, so a review state is found
// through its card and not by key. The counters and the ease factor must be present, while both
// dates may be empty, so code that sorts or compares by dueDate has to decide what an empty one
// means.
#define TAVREL_FIELDS_PersistedReviewState(FIELD, RELATION)                                                      \
    FIELD(scopeId, ScopeId, text, required, unmigratedScope)                                                      \
    FIELD(repetitions, Repetitions, int64, required, plain)                                                       \
    FIELD(intervalDays, IntervalDays, int64, required, plain)                                                     \
    FIELD(easeFactor, EaseFactor, real, required, plain)                                                          \
    FIELD(lapses, Lapses, int64, required, plain)                                                                 \
    FIELD(lastReviewedAt, LastReviewedAt, instant, optional, plain)                                               \
    FIELD(dueDate, DueDate, instant, optional, plain)                                                             \
    RELATION(card, Card, toOne, PersistedFlashcard, reviewState, noRule)

// Deleting a note nullifies the link on its cards, so the cards stay, whereas deleting a deck
// cascades to them. The note is tied to its deck by the deckId column alone, so the deck's cascade
// reaches the cards but not their notes. scopedKey and scopeId use unique and plain here, not the
// uniqueFreshUuidText and unmigratedScope of the folder, deck and card lists; copying rows between
// the two groups changes how the column is declared.
#define TAVREL_FIELDS_PersistedNote(FIELD, RELATION)                                                             \
    FIELD(scopedKey, ScopedKey, text, required, unique)                                                           \
    FIELD(scopeId, ScopeId, text, required, plain)                                                                \
    FIELD(id, Id, uuid, required, plain)                                                                          \
    FIELD(deckId, DeckId, uuid, required, plain)                                                                  \
    FIELD(documentData, DocumentData, bytes, required, plain)                                                     \
    FIELD(provenanceData, ProvenanceData, bytes, optional, plain)                                                 \
    RELATION(cards, Cards, toMany, PersistedFlashcard, note, nullify)

// Learning journal: one row per event and scope.
#define TAVREL_JOURNAL_FIELDS(FIELD, subjectName, SubjectName)                                                   \
    FIELD(scopedKey, ScopedKey, text, required, uniqueFreshUuidText)                                              \
    FIELD(scopeId, ScopeId, text, required, unmigratedScope)                                                      \
    FIELD(id, Id, uuid, required, plain)                                                                          \
    FIELD(subjectName, SubjectName, uuid, required, plain)                                                        \
    FIELD(occurredAt, OccurredAt, instant, required, plain)                                                       \
    FIELD(payloadData, PayloadData, bytes, required, plain)                                                       \
    FIELD(transportEnvelopeData, TransportEnvelopeData, bytes, optional, plain)
// The shared list puts the names passed here into its fourth row, which becomes
// FIELD(memoryUnitId, MemoryUnitId, uuid, required, plain) between id and occurredAt. Both
// spellings are passed because the preprocessor cannot change the case of a letter. RELATION goes
// unused: a journal row has no relations, so no cascade from a card or deck removes it.
#define TAVREL_FIELDS_PersistedReviewEventRecord(FIELD, RELATION) TAVREL_JOURNAL_FIELDS(FIELD, memoryUnitId, MemoryUnitId)
// The columns equal those of the review event, yet the two are separate record types, so a query
// over one does not return rows of the other. A column added to the shared list reaches all three
// journal types at once.
#define TAVREL_FIELDS_PersistedPracticeAttemptRecord(FIELD, RELATION) TAVREL_JOURNAL_FIELDS(FIELD, memoryUnitId, MemoryUnitId)
// Here the subject is a deck, so the fourth column is deckId and there is no memoryUnitId. Code
// written for all three journal types can share occurredAt and payloadData but has to pick the
// subject column by type.
#define TAVREL_FIELDS_PersistedSchedulerPolicyEventRecord(FIELD, RELATION) TAVREL_JOURNAL_FIELDS(FIELD, deckId, DeckId)

// Goals and activity.
#define TAVREL_FIELDS_PersistedDailyGoal(FIELD, RELATION)                                                        \
    FIELD(scopeId, ScopeId, text, required, uniqueUnmigratedScope)                                                \
    FIELD(target, Target, int64, required, plain)                                                                 \
    FIELD(completed, Completed, int64, required, plain)

// date is an instant, not the date text that the calendar rows keep, so the day an activity falls
// on depends on the time zone used to read it. count is the one optional column: an empty count
// differs from zero, and a reader that adds up counts has to choose a value for it. kindRaw is
// plain text, so the column itself accepts words a reader may not know.
#define TAVREL_FIELDS_PersistedActivityEvent(FIELD, RELATION)                                                    \
    FIELD(scopedKey, ScopedKey, text, required, uniqueFreshUuidText)                                              \
    FIELD(scopeId, ScopeId, text, required, unmigratedScope)                                                      \
    FIELD(id, Id, uuid, required, plain)                                                                          \
    FIELD(kindRaw, KindRaw, text, required, plain)                                                                \
    FIELD(title, Title, text, required, plain)                                                                    \
    FIELD(detail, Detail, text, required, plain)                                                                  \
    FIELD(date, Date, instant, required, plain)                                                                   \
    FIELD(count, Count, int64, optional, plain)

// The plan names its deck in deckId without a relation, so the cascade from a deck does not reach
// it. There is no id column; a row is told apart by scopedKey. scopeKindRaw may be empty even
// though the payload is not, so a reader has to allow for a plan without it.
#define TAVREL_FIELDS_PersistedDeckStudyPlan(FIELD, RELATION)                                                    \
    FIELD(scopedKey, ScopedKey, text, required, uniqueFreshUuidText)                                              \
    FIELD(scopeId, ScopeId, text, required, unmigratedScope)                                                      \
    FIELD(deckId, DeckId, uuid, required, plain)                                                                  \
    FIELD(scopeKindRaw, ScopeKindRaw, text, optional, plain)                                                      \
    FIELD(payloadData, PayloadData, bytes, required, plain)

// Calendar; the five sync fields sit in the row itself.
#define TAVREL_CALENDAR_SYNC_FIELDS(FIELD)                                                                       \
    FIELD(baseRevision, BaseRevision, int64, optional, plain)                                                     \
    FIELD(serverRevision, ServerRevision, int64, optional, plain)                                                 \
    FIELD(clientUpdatedAt, ClientUpdatedAt, instant, required, plain)                                             \
    FIELD(serverModifiedAt, ServerModifiedAt, instant, optional, plain)                                           \
    FIELD(deletedAt, DeletedAt, instant, optional, plain)

// dateISO is required and timeISO optional, so an event can have a day without a time, which is
// distinct from midnight. deckId and folderId are plain ids with no relation: they can name a row
// that has been deleted, so they need a lookup before use. The sync macro takes FIELD alone
// because it declares no relations. Of its columns clientUpdatedAt is the required one, so a row
// can be stored while both revisions are empty. Setting deletedAt leaves the row in the table, and
// a read that wants live events has to test it.
#define TAVREL_FIELDS_PersistedPersonalCalendarEvent(FIELD, RELATION)                                            \
    FIELD(scopedKey, ScopedKey, text, required, uniqueFreshUuidText)                                              \
    FIELD(scopeId, ScopeId, text, required, unmigratedScope)                                                      \
    FIELD(id, Id, uuid, required, plain)                                                                          \
    FIELD(title, Title, text, required, plain)                                                                    \
    FIELD(dateISO, DateISO, text, required, plain)                                                                \
    FIELD(timeISO, TimeISO, text, optional, plain)                                                                \
    FIELD(typeRaw, TypeRaw, text, required, plain)                                                                \
    FIELD(colorTokenRaw, ColorTokenRaw, text, required, plain)                                                    \
    FIELD(deckId, DeckId, uuid, optional, plain)                                                                  \
    FIELD(folderId, FolderId, uuid, optional, plain)                                                              \
    TAVREL_CALENDAR_SYNC_FIELDS(FIELD)

// The start and end texts need timeZoneIdentifier beside them: "09:00" is a different instant in
// another zone. The column declarations check neither the range of the numbers in weekdaysRaw nor
// that an end follows its start, so whoever writes the row has to have settled both. All four time
// and date texts are required, so a schedule with no planned end still has to carry an end date.
#define TAVREL_FIELDS_PersistedClassSchedule(FIELD, RELATION)                                                    \
    FIELD(scopedKey, ScopedKey, text, required, uniqueFreshUuidText)                                              \
    FIELD(scopeId, ScopeId, text, required, unmigratedScope)                                                      \
    FIELD(id, Id, uuid, required, plain)                                                                          \
    FIELD(title, Title, text, required, plain)                                                                    \
    FIELD(weekdaysRaw, WeekdaysRaw, int64Array, required, plain)                                                  \
    FIELD(startTimeISO, StartTimeISO, text, required, plain)                                                      \
    FIELD(endTimeISO, EndTimeISO, text, required, plain)                                                          \
    FIELD(startDateISO, StartDateISO, text, required, plain)                                                      \
    FIELD(endDateISO, EndDateISO, text, required, plain)                                                          \
    FIELD(timeZoneIdentifier, TimeZoneIdentifier, text, required, plain)                                          \
    FIELD(colorTokenRaw, ColorTokenRaw, text, required, plain)                                                    \
    FIELD(deckId, DeckId, uuid, optional, plain)                                                                  \
    FIELD(folderId, FolderId, uuid, optional, plain)                                                              \
    TAVREL_CALENDAR_SYNC_FIELDS(FIELD)

// An exception is tied to its schedule by scheduleId alone, so no cascade from the schedule takes
// its exceptions along. originalDateISO is required, while the three replacement texts are
// optional one by one. A class that keeps its day but starts at 10:00 instead of 09:00 can be
// stored with newStartTimeISO filled and newDateISO empty, so a reader has to handle each gap
// separately.
#define TAVREL_FIELDS_PersistedClassScheduleException(FIELD, RELATION)                                           \
    FIELD(scopedKey, ScopedKey, text, required, uniqueFreshUuidText)                                              \
    FIELD(scopeId, ScopeId, text, required, unmigratedScope)                                                      \
    FIELD(id, Id, uuid, required, plain)                                                                          \
    FIELD(scheduleId, ScheduleId, uuid, required, plain)                                                          \
    FIELD(originalDateISO, OriginalDateISO, text, required, plain)                                                \
    FIELD(kindRaw, KindRaw, text, required, plain)                                                                \
    FIELD(newDateISO, NewDateISO, text, optional, plain)                                                          \
    FIELD(newStartTimeISO, NewStartTimeISO, text, optional, plain)                                                \
    FIELD(newEndTimeISO, NewEndTimeISO, text, optional, plain)                                                    \
    TAVREL_CALENDAR_SYNC_FIELDS(FIELD)

// Data scopes and accounts.
#define TAVREL_FIELDS_PersistedLocalDataScope(FIELD, RELATION)                                                   \
    FIELD(scopeId, ScopeId, text, required, unique)                                                               \
    FIELD(createdAt, CreatedAt, instant, required, plain)                                                         \
    FIELD(migrationStateRaw, MigrationStateRaw, text, required, plain)                                            \
    FIELD(isActive, IsActive, boolean, required, plain)

// accountId is unique, so a repeated request for the same account has to find the row already
// there; a second row would clash. requestedAt must be set, while confirmedAt may be empty, and
// that gap is what tells an unconfirmed deletion from a confirmed one. The row has no scopeId, so
// a query that filters by scope cannot be used on it.
#define TAVREL_FIELDS_PersistedAccountDeletion(FIELD, RELATION)                                                  \
    FIELD(accountId, AccountId, text, required, unique)                                                           \
    FIELD(requestedAt, RequestedAt, instant, required, plain)                                                     \
    FIELD(confirmedAt, ConfirmedAt, instant, optional, plain)

// Sync outboxes.
#define TAVREL_FIELDS_PersistedContentOutboxEntry(FIELD, RELATION)                                               \
    FIELD(scopedEntityKey, ScopedEntityKey, text, required, unique)                                               \
    FIELD(scopeId, ScopeId, text, required, plain)                                                                \
    FIELD(clientMutationId, ClientMutationId, uuid, required, plain)                                              \
    FIELD(kind, Kind, text, required, plain)                                                                      \
    FIELD(entityId, EntityId, uuid, required, plain)                                                              \
    FIELD(op, Op, text, required, plain)                                                                          \
    FIELD(parentId, ParentId, uuid, optional, plain)                                                              \
    FIELD(position, Position, text, required, plain)                                                              \
    FIELD(updatedAt, UpdatedAt, instant, required, plain)                                                         \
    FIELD(payloadData, PayloadData, bytes, optional, plain)                                                       \
    FIELD(deferredForMedia, DeferredForMedia, boolean, required, plain)                                           \
    FIELD(dirtyGeneration, DirtyGeneration, int64, required, plain)                                               \
    FIELD(terminalCode, TerminalCode, text, optional, plain)                                                      \
    FIELD(baseRevision, BaseRevision, int64, optional, plain)                                                     \
    FIELD(pushedMutationId, PushedMutationId, uuid, optional, plain)                                              \
    FIELD(pushedMutationData, PushedMutationData, bytes, optional, plain)

// envelopeData is required here, unlike payloadData in the content outbox, so an event cannot be
// queued without its bytes. The unique scopedEventKey keeps one key from being queued twice. The
// list has no dirtyGeneration, baseRevision or pushed copy, so code shared with the content outbox
// can count on scopeId, clientMutationId and terminalCode but not on those.
#define TAVREL_FIELDS_PersistedLearningOutboxEntry(FIELD, RELATION)                                              \
    FIELD(scopedEventKey, ScopedEventKey, text, required, unique)                                                 \
    FIELD(scopeId, ScopeId, text, required, plain)                                                                \
    FIELD(eventId, EventId, uuid, required, plain)                                                                \
    FIELD(clientMutationId, ClientMutationId, uuid, required, plain)                                              \
    FIELD(envelopeData, EnvelopeData, bytes, required, plain)                                                     \
    FIELD(enqueuedAt, EnqueuedAt, instant, required, plain)                                                       \
    FIELD(terminalCode, TerminalCode, text, optional, plain)

// Sync journal and state. A journal row keeps the entity its envelope names (`syncEntityId`: the one
// settings entity for every settings envelope), so the earlier rows of an entity are found through an
// index; a row whose envelope does not decode names none. It also keeps its envelope's length in
// bytes, so the journal's budget sums an index instead of reading every waiting row's envelope.
#define TAVREL_FIELDS_PersistedIncomingSyncEnvelope(FIELD, RELATION)                                             \
    FIELD(scopedDeliveryKey, ScopedDeliveryKey, text, required, unique)                                           \
    FIELD(scopeId, ScopeId, text, required, plain)                                                                \
    FIELD(deliveryKey, DeliveryKey, text, required, plain)                                                        \
    FIELD(orderIndex, OrderIndex, int64, required, plain)                                                         \
    FIELD(rawEnvelopeData, RawEnvelopeData, bytes, required, plain)                                               \
    FIELD(kind, Kind, text, required, plain)                                                                      \
    FIELD(compatibilityRaw, CompatibilityRaw, text, required, plain)                                              \
    FIELD(statusRaw, StatusRaw, text, required, plain)                                                            \
    FIELD(receivedAt, ReceivedAt, instant, required, plain)                                                       \
    FIELD(appliedAt, AppliedAt, instant, optional, plain)                                                         \
    FIELD(entityId, EntityId, uuid, optional, plain)                                                              \
    FIELD(rawEnvelopeLength, RawEnvelopeLength, int64, optional, plain)

// The unique scopeId puts a scope's whole sync position in one row. cursor, snapshotId and
// nextSnapshotPageToken are optional, so a row can exist before there is a position to resume
// from. The three flags and dirtyGeneration are required and need no test for an empty value.
// lastRestoreEpoch and pendingRestoreEpoch are separate columns, so one may be set while the other
// is empty, and an empty epoch is not the same as 0.
#define TAVREL_FIELDS_PersistedSyncState(FIELD, RELATION)                                                        \
    FIELD(scopeId, ScopeId, text, required, unique)                                                               \
    FIELD(cursor, Cursor, text, optional, plain)                                                                  \
    FIELD(snapshotId, SnapshotId, text, optional, plain)                                                          \
    FIELD(nextSnapshotPageToken, NextSnapshotPageToken, text, optional, plain)                                    \
    FIELD(bootstrapCoveredKindsData, BootstrapCoveredKindsData, bytes, optional, plain)                           \
    FIELD(bootstrapComplete, BootstrapComplete, boolean, required, plain)                                         \
    FIELD(dirtyGeneration, DirtyGeneration, int64, required, plain)                                               \
    FIELD(lastSyncedAt, LastSyncedAt, instant, optional, plain)                                                   \
    FIELD(nextAllowedAt, NextAllowedAt, instant, optional, plain)                                                 \
    FIELD(needsUpgrade, NeedsUpgrade, boolean, required, plain)                                                   \
    FIELD(jsonMigrationComplete, JsonMigrationComplete, boolean, required, plain)                                 \
    FIELD(lastRestoreEpoch, LastRestoreEpoch, int64, optional, plain)                                             \
    FIELD(pendingRestoreEpoch, PendingRestoreEpoch, int64, optional, plain)                                       \
    FIELD(rewoundBootstrapData, RewoundBootstrapData, bytes, optional, plain)                                     \
    FIELD(restagedEntityKeysData, RestagedEntityKeysData, bytes, optional, plain)

// revision is required, so an entity whose revision is not known has no row here, and a lookup
// that finds nothing is a normal answer. baseRevision in the content outbox is optional instead,
// because an entry there can exist without one. As scopedEntityKey is unique, a newer revision has
// to overwrite the value in the row, and no history of revisions is kept.
#define TAVREL_FIELDS_PersistedKnownRevision(FIELD, RELATION)                                                    \
    FIELD(scopedEntityKey, ScopedEntityKey, text, required, unique)                                               \
    FIELD(scopeId, ScopeId, text, required, plain)                                                                \
    FIELD(kind, Kind, text, required, plain)                                                                      \
    FIELD(entityId, EntityId, uuid, required, plain)                                                              \
    FIELD(revision, Revision, int64, required, plain)                                                             \
    FIELD(seenInBootstrap, SeenInBootstrap, boolean, required, plain)                                             \
    FIELD(ownLineageFloor, OwnLineageFloor, int64, optional, plain)

// Conflicts, issues, recovery copies.
#define TAVREL_FIELDS_PersistedSyncConflict(FIELD, RELATION)                                                     \
    FIELD(scopedEntityKey, ScopedEntityKey, text, required, unique)                                               \
    FIELD(conflictId, ConflictId, uuid, required, freshUuid)                                                      \
    FIELD(scopeId, ScopeId, text, required, plain)                                                                \
    FIELD(kind, Kind, text, required, plain)                                                                      \
    FIELD(entityId, EntityId, uuid, required, plain)                                                              \
    FIELD(serverRevision, ServerRevision, int64, required, plain)                                                 \
    FIELD(message, Message, text, required, plain)                                                                \
    FIELD(createdAt, CreatedAt, instant, required, plain)                                                         \
    FIELD(updatedAt, UpdatedAt, instant, required, currentInstant)                                                \
    FIELD(originRaw, OriginRaw, text, required, pushConflictOrigin)                                               \
    FIELD(resolutionStateRaw, ResolutionStateRaw, text, required, unresolvedState)                                \
    FIELD(localMutationData, LocalMutationData, bytes, optional, plain)                                           \
    FIELD(serverSnapshotData, ServerSnapshotData, bytes, optional, plain)

// scopedEntityKey is unique within this type, and the content outbox, known revisions and
// conflicts have a column of the same name. One entity can therefore have a row in all four at
// once, and deleting its issue does not touch the others. Unlike a conflict, an issue keeps no
// data of either side and no resolution state. issueId is declared plain, where conflictId is
// freshUuid.
#define TAVREL_FIELDS_PersistedSyncIssue(FIELD, RELATION)                                                        \
    FIELD(scopedEntityKey, ScopedEntityKey, text, required, unique)                                               \
    FIELD(issueId, IssueId, uuid, required, plain)                                                                \
    FIELD(scopeId, ScopeId, text, required, plain)                                                                \
    FIELD(kind, Kind, text, required, plain)                                                                      \
    FIELD(entityId, EntityId, uuid, required, plain)                                                              \
    FIELD(code, Code, text, required, plain)                                                                      \
    FIELD(message, Message, text, required, plain)                                                                \
    FIELD(createdAt, CreatedAt, instant, required, plain)

// The unique column is recoveryId, not an entity key, so one entity can have several copies, and a
// lookup by kind and entityId has to expect more than one row, told apart in time by createdAt.
// payloadData is optional, so a copy may come back with no content to restore.
#define TAVREL_FIELDS_PersistedSyncRecoveryCopy(FIELD, RELATION)                                                 \
    FIELD(recoveryId, RecoveryId, uuid, required, unique)                                                         \
    FIELD(scopeId, ScopeId, text, required, plain)                                                                \
    FIELD(kind, Kind, text, required, plain)                                                                      \
    FIELD(entityId, EntityId, uuid, required, plain)                                                              \
    FIELD(payloadData, PayloadData, bytes, optional, plain)                                                       \
    FIELD(createdAt, CreatedAt, instant, required, plain)

// Installation clock and media links.
#define TAVREL_FIELDS_PersistedInstallationClock(FIELD, RELATION)                                                \
    FIELD(scopeId, ScopeId, text, required, unique)                                                               \
    FIELD(installationId, InstallationId, uuid, required, plain)                                                  \
    FIELD(storeInstanceNonce, StoreInstanceNonce, uuid, required, plain)                                          \
    FIELD(deviceSeq, DeviceSeq, int64, required, plain)                                                           \
    FIELD(hlcPhysicalMillis, HlcPhysicalMillis, int64, required, plain)                                           \
    FIELD(hlcLogicalCounter, HlcLogicalCounter, int64, required, plain)

// This row belongs to one scope, whereas the media record is keyed by attachmentId and has no
// scope. An attachment used in two scopes can thus have two rows here and one there. ownerKind and
// ownerId are both optional and nothing in the declaration ties them together, so a reader has to
// allow for one without the other.
#define TAVREL_FIELDS_PersistedMediaSyncMetadata(FIELD, RELATION)                                                \
    FIELD(scopedAttachmentKey, ScopedAttachmentKey, text, required, unique)                                       \
    FIELD(scopeId, ScopeId, text, required, plain)                                                                \
    FIELD(localAttachmentId, LocalAttachmentId, uuid, required, plain)                                            \
    FIELD(remoteAssetId, RemoteAssetId, uuid, optional, plain)                                                    \
    FIELD(checksum, Checksum, text, optional, plain)                                                              \
    FIELD(ownerKind, OwnerKind, text, optional, plain)                                                            \
    FIELD(ownerId, OwnerId, uuid, optional, plain)

// Memory units.
#define TAVREL_FIELDS_PersistedRetiredMemoryUnit(FIELD, RELATION)                                                \
    FIELD(scopedMemoryUnitKey, ScopedMemoryUnitKey, text, required, unique)                                       \
    FIELD(scopeId, ScopeId, text, required, plain)                                                                \
    FIELD(memoryUnitId, MemoryUnitId, uuid, required, plain)                                                      \
    FIELD(cardId, CardId, uuid, required, plain)                                                                  \
    FIELD(retiredAt, RetiredAt, instant, required, plain)

// The unique key allows one checkpoint per memory unit key, so a later one has to replace the
// payload of the row that is there. Retired memory units use a key column of the same name, but
// uniqueness holds within a type, so a unit can have a row in both. There is no date or sequence
// column, so how far a checkpoint reaches has to come from its payload.
#define TAVREL_FIELDS_PersistedStateCheckpoint(FIELD, RELATION)                                                  \
    FIELD(scopedMemoryUnitKey, ScopedMemoryUnitKey, text, required, unique)                                       \
    FIELD(scopeId, ScopeId, text, required, plain)                                                                \
    FIELD(memoryUnitId, MemoryUnitId, uuid, required, plain)                                                      \
    FIELD(payloadData, PayloadData, bytes, required, plain)

// Settings and installations.
#define TAVREL_FIELDS_PersistedUserSettings(FIELD, RELATION)                                                     \
    FIELD(scopeId, ScopeId, text, required, unique)                                                               \
    FIELD(studySessionData, StudySessionData, bytes, optional, plain)                                             \
    FIELD(deckStudySettingsData, DeckStudySettingsData, bytes, optional, plain)

// Apart from the keys everything is inside payloadData, so a query can narrow by scope or id, but
// a test on any other detail needs the bytes decoded first. No relation to a deck is declared, so
// a deck's cascade does not remove this row.
#define TAVREL_FIELDS_PersistedDeckInstallation(FIELD, RELATION)                                                 \
    FIELD(scopedKey, ScopedKey, text, required, unique)                                                           \
    FIELD(scopeId, ScopeId, text, required, plain)                                                                \
    FIELD(id, Id, uuid, required, plain)                                                                          \
    FIELD(payloadData, PayloadData, bytes, required, plain)

// Study notes.
#define TAVREL_FIELDS_PersistedStudyNote(FIELD, RELATION)                                                        \
    FIELD(scopedKey, ScopedKey, text, required, unique)                                                           \
    FIELD(scopeId, ScopeId, text, required, plain)                                                                \
    FIELD(id, Id, uuid, required, plain)                                                                          \
    FIELD(folderId, FolderId, uuid, optional, plain)                                                              \
    FIELD(linkedDeckIdsData, LinkedDeckIdsData, bytes, optional, plain)                                           \
    FIELD(tagsData, TagsData, bytes, optional, plain)                                                             \
    FIELD(propertiesData, PropertiesData, bytes, optional, plain)                                                 \
    FIELD(createdAt, CreatedAt, instant, required, plain)                                                         \
    FIELD(metadataUpdatedAt, MetadataUpdatedAt, instant, required, plain)                                         \
    RELATION(blocks, Blocks, toMany, PersistedStudyNoteBlock, note, cascade)

// orderKey is text, where folders, decks and cards have an int64 order. Text compares character by
// character, so "10" comes before "9" and keys have to be made to sort as text. In return a key
// such as "am" fits between "a" and "b", and a block can be inserted without rewriting its
// neighbours. noteId repeats the note relation as a column. Deleting the study note cascades to
// its blocks, while deleting a block leaves the note alone.
#define TAVREL_FIELDS_PersistedStudyNoteBlock(FIELD, RELATION)                                                   \
    FIELD(scopedKey, ScopedKey, text, required, unique)                                                           \
    FIELD(scopeId, ScopeId, text, required, plain)                                                                \
    FIELD(id, Id, uuid, required, plain)                                                                          \
    FIELD(noteId, NoteId, uuid, required, plain)                                                                  \
    FIELD(orderKey, OrderKey, text, required, plain)                                                              \
    FIELD(blockType, BlockType, text, required, plain)                                                            \
    FIELD(payloadData, PayloadData, bytes, required, plain)                                                       \
    FIELD(updatedAt, UpdatedAt, instant, required, plain)                                                         \
    RELATION(note, Note, toOne, PersistedStudyNote, blocks, noRule)

// The card, note and block are named by ids alone. With no relations, no cascade removes this row
// when one of them is deleted, so a lookup by any of the three ids may find nothing. blockId may
// be empty, in which case the origin is known to the note but not to a block.
#define TAVREL_FIELDS_PersistedStudyNoteCardOrigin(FIELD, RELATION)                                              \
    FIELD(scopedKey, ScopedKey, text, required, unique)                                                           \
    FIELD(scopeId, ScopeId, text, required, plain)                                                                \
    FIELD(cardId, CardId, uuid, required, plain)                                                                  \
    FIELD(noteId, NoteId, uuid, required, plain)                                                                  \
    FIELD(blockId, BlockId, uuid, optional, plain)                                                                \
    FIELD(createdAt, CreatedAt, instant, required, plain)

// Media index (shared by every scope).
#define TAVREL_FIELDS_PersistedMediaRecord(FIELD, RELATION)                                                      \
    FIELD(attachmentId, AttachmentId, uuid, required, unique)                                                     \
    FIELD(filename, Filename, text, required, plain)                                                              \
    FIELD(mimeType, MimeType, text, required, plain)                                                              \
    FIELD(byteCount, ByteCount, int64, required, plain)                                                           \
    FIELD(width, Width, int64, optional, plain)                                                                   \
    FIELD(height, Height, int64, optional, plain)                                                                 \
    FIELD(checksum, Checksum, text, required, plain)                                                              \
    FIELD(remoteKey, RemoteKey, text, optional, plain)                                                            \
    FIELD(ownerKeysData, OwnerKeysData, bytes, required, plain)                                                   \
    FIELD(orphanedAt, OrphanedAt, instant, optional, plain)

// The conflict's own declared defaults.
[[nodiscard]] store::Property pushConflictOrigin(store::Property p);
// The conflict's field list names both functions further up, before they are declared. That works
// because names in a macro body are looked up where it is expanded, so these declarations have to
// stand above the first expansion that uses them.
[[nodiscard]] store::Property unresolvedState(store::Property p);

// These seven types are the ones that RELATION rows point at. Relations run both ways, folder to
// decks and deck to folder, so no order of the record declarations below would let each class be
// declared before another names it. A relation to a further type needs that type declared here too
// if its own declaration comes later.
class PersistedDeck;
class PersistedFlashcard;
class PersistedNote;
class PersistedReviewState;
class PersistedStudyNoteBlock;
// The relation called note leads to PersistedNote from a card but to this type from a study note
// block, so the two are not interchangeable.
class PersistedStudyNote;
class PersistedFolder;

// Adding a record takes a field list, a line here, a definition macro in the .cpp and an entry in
// currentRecordTypes(). A folder's one relation is to its decks. Subfolders hang on parentId
// alone, so the cascade from a folder does not reach them, and code that needs a whole subtree, as
// pendingImportIDs does, walks parentId itself.
TAVREL_DECLARE_RECORD(PersistedFolder)
TAVREL_DECLARE_RECORD(PersistedDeck)
TAVREL_DECLARE_RECORD(PersistedFlashcard)
TAVREL_DECLARE_RECORD(PersistedReviewState)
TAVREL_DECLARE_RECORD(PersistedReviewEventRecord)
TAVREL_DECLARE_RECORD(PersistedPracticeAttemptRecord)
TAVREL_DECLARE_RECORD(PersistedSchedulerPolicyEventRecord)
TAVREL_DECLARE_RECORD(PersistedDailyGoal)
TAVREL_DECLARE_RECORD(PersistedActivityEvent)
TAVREL_DECLARE_RECORD(PersistedDeckStudyPlan)
TAVREL_DECLARE_RECORD(PersistedPersonalCalendarEvent)
TAVREL_DECLARE_RECORD(PersistedClassSchedule)
TAVREL_DECLARE_RECORD(PersistedClassScheduleException)
TAVREL_DECLARE_RECORD(PersistedLocalDataScope)
TAVREL_DECLARE_RECORD(PersistedNote)
TAVREL_DECLARE_RECORD(PersistedContentOutboxEntry)
TAVREL_DECLARE_RECORD(PersistedLearningOutboxEntry)
TAVREL_DECLARE_RECORD(PersistedIncomingSyncEnvelope)
TAVREL_DECLARE_RECORD(PersistedSyncState)
TAVREL_DECLARE_RECORD(PersistedKnownRevision)
TAVREL_DECLARE_RECORD(PersistedSyncConflict)
TAVREL_DECLARE_RECORD(PersistedSyncIssue)
TAVREL_DECLARE_RECORD(PersistedSyncRecoveryCopy)
TAVREL_DECLARE_RECORD(PersistedInstallationClock)
TAVREL_DECLARE_RECORD(PersistedMediaSyncMetadata)
TAVREL_DECLARE_RECORD(PersistedRetiredMemoryUnit)
TAVREL_DECLARE_RECORD(PersistedUserSettings)
TAVREL_DECLARE_RECORD(PersistedStateCheckpoint)
TAVREL_DECLARE_RECORD(PersistedDeckInstallation)
TAVREL_DECLARE_RECORD(PersistedStudyNote)
TAVREL_DECLARE_RECORD(PersistedStudyNoteBlock)
TAVREL_DECLARE_RECORD(PersistedStudyNoteCardOrigin)
TAVREL_DECLARE_RECORD(PersistedMediaRecord)
TAVREL_DECLARE_RECORD(PersistedAccountDeletion)

// The record types of the current schema in schema order (the library's four, the journal, goals,
// plans, calendar, scopes, notes, sync bookkeeping, memory units, settings, installations, study
// notes, the media index and account deletions): 34 entity descriptions.
[[nodiscard]] std::vector<store::EntityDescription> currentRecordTypes();

// The one-row-per-scope record types (daily goal, user settings, sync state, installation clock): their
// unique attribute is the scope itself, and moving rows between scopes treats them alike. The scope
// registry also has one row per scope but is not one of them.
template <typename T>
inline constexpr bool isScopedSingletonRow = false;
// The general template is false, so a type joins by a specialisation of its own. That has to come
// before the first use of the value for the type, since the language does not allow a
// specialisation after one has been generated from the template. The daily goal declares its
// scopeId with uniqueUnmigratedScope, where the other three types use unique.
template <>
inline constexpr bool isScopedSingletonRow<PersistedDailyGoal> = true;
// Both data columns of the settings row are optional, so a row that holds just its scope is valid.
// Code that brings two scopes together has to tell such a row from one with saved settings.
template <>
inline constexpr bool isScopedSingletonRow<PersistedUserSettings> = true;
// As scopeId is unique, giving a row the id of a scope that already has one clashes. Moving the
// sync state from scope A to scope B therefore needs a row of B dealt with first, and the same
// holds for the other three types.
template <>
inline constexpr bool isScopedSingletonRow<PersistedSyncState> = true;
// Every column of the clock row is required, so code that moves it has no partly filled clock to
// allow for.
template <>
inline constexpr bool isScopedSingletonRow<PersistedInstallationClock> = true;

// Asks for the opt-in as well as the two accessors. PersistedDeck has a scopeId and fails on the
// first half, since many decks share a scope; PersistedLocalDataScope fails there too, although
// its scopeId is unique. The second half is not tried once the first is false, so a type without a
// scopeId, such as PersistedMediaRecord, is turned down without an error.
template <typename T>
concept ScopedSingletonRow = isScopedSingletonRow<T> && requires(T row, QString scope) {
    { row.scopeId() } -> std::convertible_to<QString>;
    // The compiler checks that this call is valid but it never runs, so no row is changed. The
    // setter's return type is left open.
    row.setScopeId(scope);
};

} // namespace tavrel::persistence
