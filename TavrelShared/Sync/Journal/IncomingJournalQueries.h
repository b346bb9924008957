#pragma once

// The fetch conditions of the incoming journal and of the rows beside it, each within one scope,
// shared by the apply loop, the snapshot bootstrap and the image preparation.

#include "ObjectStore/Predicate.h"
#include "Sync/Protocol/IncomingJournalRecords.h"

#include <QString>

#include <cstdint>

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

} // namespace tavrel
