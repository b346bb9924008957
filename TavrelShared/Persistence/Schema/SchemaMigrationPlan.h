#pragma once

// The migration plan of the store: the fourteen schema versions and the thirteen stages between
// neighbours. Four stages run a step of their own: 2.0.0 to 2.1.0 stamps every row with the
// placeholder scope and its key, 3.0.0 to 4.0.0 completes every stored sync conflict, 11.0.0 to
// 12.0.0 gives every journal row its entity, 12.0.0 to 13.0.0 its envelope's length. The object
// store runs the whole chain in one transaction, so a failing step leaves the file as it was.

#include "ObjectStore/Migration.h"

#include <optional>

namespace tavrel::persistence {

// Built once on first use (safe from any thread); lives for the process.
[[nodiscard]] const store::MigrationPlan &schemaMigrationPlan();

// The same plan with the review history, folders, decks, cards and their review states of a store
// written before scopes stamped straight into `scope`, the scope its import is known to move them
// into, with the keys and versions the move gives: the import then finds none of those rows to move.
// Only for a copy that is thrown away when the import does not follow (a crash between the two would
// leave rows in a scope nothing registered).
[[nodiscard]] store::MigrationPlan schemaMigrationPlanWithLibraryIn(const QString &scope);

// The step of stage 2, on the context of that stage over 2.1.0: every row of the twelve types gets
// the placeholder scope and, where the type has one, its key; of the daily goals only the one with
// the largest target stays (ties: the lowest row number, so the oldest row). One statement per type
// and one for the goals, then one save; a failed statement or save is the store's error and
// nothing of the step is saved.
void stampScopes(store::ModelContext &context);

// The stamp of stampScopes as row values of the step from 2.0.0 (`version2`), which the plan writes
// as it copies the rows into the 2.1.0 layout, and the rest of it as that stage's step: of the daily
// goals only the one stampScopes keeps stays, then one save. With `libraryScope`, the review events,
// folders, decks, cards and the review states of cards are stamped into that scope as the import's
// move would leave them.
store::StageRowValues scopeStampValues(const std::shared_ptr<const store::Schema> &version2,
                                       const std::optional<QString> &libraryScope = std::nullopt);
void keepOneDailyGoalStep(store::ModelContext &context);

// The step of stage 4, on a context over 4.0.0: completes every conflict row (normalizeConflict),
// then saves once.
void normalizeConflicts(store::ModelContext &context);

// The step of stage 12, on a context over 12.0.0: every journal row whose envelope decodes gets the
// entity it names (journalEntityOf, as a new row gets it); a row that does not decode keeps none.
// Then one save.
void recordJournalEntities(store::ModelContext &context);

// The step of stage 13, on a context over 13.0.0: every journal row gets its envelope's stored length
// (bytes, as SQLite's length() measures the stored value the budget summed before), in one
// statement; then one save.
void recordJournalLengths(store::ModelContext &context);

// Completes one conflict row in place: without a local side it takes the pending content outbox
// row of the same scope, kind and entity (fetched through the generic row, so any stored outbox
// shape serves) and stores its snapshot; without a server side it marks the row as needing the
// remote snapshot. Never fails and never saves: a failed fetch, a missing row or a snapshot that
// cannot be encoded leave the local side empty.
void normalizeConflict(store::Record &conflict, store::ModelContext &context);

class PersistedSyncConflict;

// The same completion for a conflict row read from a store at the current schema, as the conflict
// read applies it to every row of the selected scope that lacks a side before handing the rows on.
// Changes the row in the context and saves nothing: the completed fields become durable with the
// context's next save.
void normalizeConflictOnRead(PersistedSyncConflict &conflict, store::ModelContext &context);

} // namespace tavrel::persistence
