#pragma once

// The fetch conditions of the incoming journal and of the rows beside it, each within one scope,
// shared by the apply loop, the snapshot bootstrap and the image preparation; and the reader of the
// journal's tally.

#include "ObjectStore/Predicate.h"
#include "Sync/Protocol/IncomingJournalRecords.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace tavrel::store {
class ModelContext;
}

namespace tavrel {

// The rows the apply loop may take next: pending, blocked as unsupported, or waiting for images.
[[nodiscard]] store::Predicate nextIncomingPredicate(const QString &scope);
[[nodiscard]] store::Predicate journalPredicate(const QString &scope, IncomingApplyStatus status);
[[nodiscard]] store::Predicate blockedUnsupportedPredicate(const QString &scope);
[[nodiscard]] store::Predicate journalStatusPairPredicate(const QString &scope, IncomingApplyStatus first,
                                                          IncomingApplyStatus second);
[[nodiscard]] store::Predicate journalKindPredicate(const QString &scope, const QString &kind);
// Parked or parent-waiting rows of the kind strictly below the order index.
[[nodiscard]] store::Predicate supersededCandidatePredicate(const QString &scope, const QString &kind,
                                                            std::int64_t orderIndex);
// Rows of the kind strictly above the order index.
[[nodiscard]] store::Predicate laterRowsPredicate(const QString &scope, const QString &kind, std::int64_t orderIndex);
[[nodiscard]] store::Predicate learningJournalPredicate(const QString &scope);
// Single equalities of the neighbouring records.
[[nodiscard]] store::Predicate learningOutboxScopePredicate(const QString &scope);
[[nodiscard]] store::Predicate policyEventScopePredicate(const QString &scope);
[[nodiscard]] store::Predicate reviewEventScopePredicate(const QString &scope);
[[nodiscard]] store::Predicate practiceAttemptScopePredicate(const QString &scope);
[[nodiscard]] store::Predicate issueScopePredicate(const QString &scope);
[[nodiscard]] store::Predicate knownRevisionKeyPredicate(const QString &entityKey);
[[nodiscard]] store::Predicate awaitingSnapshotConflictPredicate(const QString &entityKey);

// A share of a scope's journal as its tally (IncomingJournalTallyTable) keeps it: the rows and the
// summed lengths of their envelopes, read from a few rows whatever the journal holds.
struct JournalTallyFigures {
    std::int64_t rows = 0;
    std::int64_t bytes = 0;
};
enum class JournalTallyShare {
    settled,  // "applied" or "skipped"
    unsettled // every other status, whatever its text
};
// Sees the context's unsaved changes. None where the store keeps no tally (one opened without its
// derived tables); a failed read throws the store's error.
[[nodiscard]] std::optional<JournalTallyFigures> talliedJournal(store::ModelContext &context, const QString &scope,
                                                                JournalTallyShare share);

} // namespace tavrel
