#pragma once

// The steps of the earlier library's import, each on the context of the pass that calls it. The
// pass (LegacyScopeMigrator) orders them and saves between them; a step saves only where it says so.

#include "ObjectStore/ModelContext.h"
#include "Persistence/Models/PersistedRecords.h"

#include <QString>

#include <functional>

class QDateTime;
class QTimeZone;

namespace tavrel::store {
class TableFillBeside;
}

namespace tavrel::legacy {

// Stages the scope's learning journal (reviews, practice attempts, policy events) into the learning
// outbox, `batchSize` (at least 1) records per save; on a disposable copy (an upgrade that a crash starts
// over) without a save, the caller saving the whole journal at once. A record whose payload does not read
// is left as it is and logged; returns how many were left out. Throws the first store error.
// `outboxFill`: a fill of the learning outbox that takes its new rows instead of the store (the caller
// copies it in). `advanced` hears the share of the records written, 0 to 1, after each batch.
int stageLearningJournal(store::ModelContext &context, const QString &scope, int batchSize,
                         store::TableFillBeside *outboxFill = nullptr, const std::function<void(double)> &advanced = {});

// Stages the scope's folders, decks, notes, cards and calendar rows for upload once, and marks the
// scope's sync state as taken over. No save. Throws the store's errors.
void stageLibraryForUpload(store::ModelContext &context, const QString &scope);

// Stages the scope's study notes, their blocks and card origins, and its activity events; saves.
// A scope awaiting its owner's decision, or a text of no scope kind, returns at once. Throws the
// store's errors.
void stageLegacyStudyContent(store::ModelContext &context, const QString &scope);

// Moves rows written before scopes existed (placeholder scope) into `target` and ties every card of
// the target to a card note of the target. A placeholder row whose key the target already holds stays
// where it is (logged); rows moved under it hang on the target's row instead. No save. Throws the
// first fetch failure.
void moveUnmigratedRows(store::ModelContext &context, const QString &target);

// "yyyy-MM-dd" of the instant's day in the calendar's zone ("1970-01-01" when it has none).
[[nodiscard]] QString dayKey(const QDateTime &date, const QTimeZone &calendar);

// The scope's one sync-state row, inserted when missing. Throws a fetch failure.
[[nodiscard]] persistence::PersistedSyncState syncStateRow(store::ModelContext &context, const QString &scope);

} // namespace tavrel::legacy
